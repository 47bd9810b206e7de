// How long a module plays: the song is played silently, a row at a time,
// until it first comes back to a row it has already played in the same
// state of its pattern loops. Loops are played out as they sound, so their
// repeated rows count; a loop that never ends comes back to a row with the
// same counters, which ends the song there.
#pragma once

#include "sound/Module.h"

namespace kvb {

struct SongLength {
    u64 counts = 0;               // play time in counts of the 1193181 Hz timer clock
    double seconds = 0.0;         // the same in seconds
    u32 rows = 0;                 // rows played
    u32 ticks = 0;                // ticks played
    bool complete = true;         // false when a limit ended the song before it came back
    bool beyondTimeLimit = false; // ... and that limit was SONG_LENGTH_TIME_LIMIT
};

// The longest song measured: 24 hours. Measuring costs one step per row,
// whatever the speed, tempo and delays, so any song is measured in bounded
// time; one that plays longer is reported as longer than that.
constexpr u64 SONG_LENGTH_TIME_LIMIT = 24ull * 3600 * 1193181;
constexpr u32 SONG_LENGTH_TICK_LIMIT = 0xFFFFFFFFu;

// The module is only read, and neither the library's player nor the sound
// device is touched, so this may run while a song plays. `tickLimit` cuts
// the song sooner (in ticks played).
SongLength measureSongLength(const Module& module, u32 tickLimit = SONG_LENGTH_TICK_LIMIT);

} // namespace kvb
