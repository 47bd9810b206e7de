/*
 * Keeps the tempo, the tick length derived from it and a running play time in one shared state.
 * The time is either valid or not: while valid it is written into the order entries that play
 * enters, and once invalidated it is picked up again from such an entry or reset at position 0.
 */
#include "sound/Tempo.h"

#include "sound/SoundDevice.h"

#include <cstdio>

namespace kvb {

namespace {

struct TempoState {
    int tempo = 0; // 0 until one is set
    u32 tickDuration = 0;
    u32 elapsed = 0;
    bool elapsedValid = true;
};

constinit TempoState g;

} // namespace

void resetTempo() {
    g = TempoState{};
}

u32 tickDurationFor(int tempo) {
    // Whole counts, rounded down: tempo 125 gives 2982952 / 125 = 23863.
    return tempo > 0 ? TICK_DURATION_SCALE / u32(tempo) : 0;
}

int getTempo() {
    return g.tempo;
}

void setTempo(int tempo) {
    g.tempo = tempo;
    // Tempo 0 is stored, but the device and the tick duration keep their last values, so
    // advanceElapsed goes on adding the old duration.
    if (tempo == 0) return;
    if (voiceOps.setTempo) voiceOps.setTempo(tempo);
    g.tickDuration = tickDurationFor(tempo);
}

u32 tickDuration() {
    return g.tickDuration;
}
u32 elapsedTime() {
    return g.elapsed;
}
bool elapsedValid() {
    return g.elapsedValid;
}
void advanceElapsed() {
    g.elapsed += g.tickDuration;
}

void resetElapsed() {
    g.elapsed = 0;
    g.elapsedValid = true;
}

void invalidateElapsed() {
    g.elapsedValid = false;
}

void enterPositionTiming(Module& module, u16 position, u16 row) {
    if (position == 0) {
        resetElapsed();
        return;
    }
    if (!module.orders || position >= module.positionCount) return;
    OrderEntry& entry = module.orders[position];
    if (g.elapsedValid) {
        // A startTime of 0 means none is recorded, so the branch below leaves the time invalid for
        // such an entry, or when play enters past row 0.
        entry.startTime = g.elapsed;
    } else if (entry.startTime != 0 && row == 0) {
        g.elapsed = entry.startTime;
        g.elapsedValid = true;
    }
}

void setPositionTiming(Module& module, u16 position) {
    if (position == 0) {
        resetElapsed();
        return;
    }
    if (!module.orders || position >= module.positionCount) return;
    const OrderEntry& entry = module.orders[position];
    // Only reads the entry; without a recorded time, elapsed and its validity stay as they were.
    if (entry.startTime != 0) {
        g.elapsed = entry.startTime;
        g.elapsedValid = true;
    }
}

TempoSnapshot saveTempo() {
    return TempoSnapshot{g.tempo, g.tickDuration, g.elapsed, g.elapsedValid};
}

void restoreTempo(const TempoSnapshot& saved) {
    g.tempo = saved.tempo;
    g.tickDuration = saved.tickDuration;
    g.elapsed = saved.elapsed;
    g.elapsedValid = saved.elapsedValid;
}

void clearStartTimes(Module& module) {
    for (u32 i = 0; module.orders && i < module.positionCount; ++i)
        module.orders[i].startTime = 0;
}

void formatElapsed(u32 counts, char* buffer, int size) {
    if (!buffer || size <= 0) return;
    // Part seconds are dropped: 119318100 counts are 100 seconds, shown as 0:01:40.
    u32 seconds = counts / TIMER_CLOCK_HZ;
    std::snprintf(buffer, size_t(size), "%1i:%02i:%02i", int(seconds / 3600),
                  int(seconds / 60 % 60), int(seconds % 60));
}

} // namespace kvb
