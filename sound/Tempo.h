// Tempo, tick duration and the elapsed play time.
//
// A tick lasts 2982952 / tempo timer counts (tempo x 2 / 5 ticks per
// second). While the player plays, every tick adds one tick duration to the
// elapsed time; the order list caches the elapsed time at which play entered
// each position, so that jumping back to a position can restore it.
#pragma once

#include "sound/Module.h"

namespace kvb {

constexpr u32 TICK_DURATION_SCALE = 2982952; // 1193181 x 5 / 2
constexpr u32 TIMER_CLOCK_HZ = 1193181;

// No tempo, no elapsed time: the state at program start.
void resetTempo();
// The tempo in force (0 until one is set).
int getTempo();
// Stores t; for t other than 0 hands it to the device and recomputes the
// tick duration.
void setTempo(int tempo);
// Counts per tick at the current tempo (0 before any tempo).
u32 tickDuration();
u32 tickDurationFor(int tempo);

// Elapsed play time in timer counts.
u32 elapsedTime();
bool elapsedValid();
// The player's tick while playing: elapsed += tick duration.
void advanceElapsed();
// Elapsed 0 and valid (position 0, preparing play).
void resetElapsed();
// Set row: the elapsed time no longer matches the song position.
void invalidateElapsed();
// Play enters a position at a row (from a row read).
void enterPositionTiming(Module& module, u16 position, u16 row);
// The application jumps to a position (set position).
void setPositionTiming(Module& module, u16 position);
// Every startTime to 0 (preparing play).
void clearStartTimes(Module& module);
// The tempo, tick duration and elapsed time as they stand, for a render that
// borrows the player and gives it back as it found it; putting them back
// hands nothing to the device.
struct TempoSnapshot {
    int tempo = 0;
    u32 tickDuration = 0;
    u32 elapsed = 0;
    bool elapsedValid = true;
};
TempoSnapshot saveTempo();
void restoreTempo(const TempoSnapshot& saved);
// "%1i:%02i:%02i" of counts / 1193181, into a buffer of at least 16 bytes.
void formatElapsed(u32 counts, char* buffer, int size);

} // namespace kvb
