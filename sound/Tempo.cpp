/*
 * Holds the tempo, the tick length and the running play time as state shared by playing and by
 * position jumps. A tempo sets the tick length, each tick adds it to the play time, and the order
 * list keeps the time at which positions were entered. The valid flag decides the direction on
 * entering a position: a valid time is stored there, an invalid one is replaced from it.
 */
#include "sound/Tempo.h"

#include "sound/SoundDevice.h"

#include <cstdio>

namespace kvb {

namespace {

int g_tempo = 0;
u32 g_tickDuration = 0;
u32 g_elapsed = 0;
bool g_elapsedValid = true;

} // namespace

// The division drops the remainder: tempo 125 gives 23863 counts, about 20 ms.
u32 tickDurationFor(int tempo) { return tempo > 0 ? TICK_DURATION_SCALE / u32(tempo) : 0; }

int getTempo() { return g_tempo; }

void setTempo(int tempo) {
    g_tempo = tempo;
    // Tempo 0 is remembered, but the device and the tick length keep their last values.
    if (tempo == 0) return;
    if (voiceOps.setTempo) voiceOps.setTempo(tempo);
    g_tickDuration = tickDurationFor(tempo);
}

u32 tickDuration() { return g_tickDuration; }
u32 elapsedTime() { return g_elapsed; }
bool elapsedValid() { return g_elapsedValid; }
void advanceElapsed() { g_elapsed += g_tickDuration; }

void resetElapsed() {
    g_elapsed = 0;
    g_elapsedValid = true;
}

void invalidateElapsed() { g_elapsedValid = false; }

void enterPositionTiming(Module& module, u16 position, u16 row) {
    if (position == 0) {
        resetElapsed();
        return;
    }
    if (!module.orders || position >= module.positionCount) return;
    OrderEntry& entry = module.orders[position];
    if (g_elapsedValid) {
        entry.startTime = g_elapsed;
    } else if (entry.startTime != 0 && row == 0) {
        g_elapsed = entry.startTime;
        g_elapsedValid = true;
    }
}

void setPositionTiming(Module& module, u16 position) {
    if (position == 0) {
        resetElapsed();
        return;
    }
    if (!module.orders || position >= module.positionCount) return;
    // With 0, meaning no time stored, the elapsed time and its validity stay as they were.
    const OrderEntry& entry = module.orders[position];
    if (entry.startTime != 0) {
        g_elapsed = entry.startTime;
        g_elapsedValid = true;
    }
}

void clearStartTimes(Module& module) {
    for (u32 i = 0; module.orders && i < module.positionCount; ++i) module.orders[i].startTime = 0;
}

void formatElapsed(u32 counts, char* buffer, int size) {
    if (!buffer || size <= 0) return;
    // 3725 seconds, for example, come out as 1:02:05.
    u32 seconds = counts / TIMER_CLOCK_HZ;
    std::snprintf(buffer, size_t(size), "%1i:%02i:%02i", int(seconds / 3600), int(seconds / 60 % 60),
                  int(seconds % 60));
}

} // namespace kvb
