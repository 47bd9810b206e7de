// How long a module plays: the song is played silently, as fast as the
// machine allows, until it first comes back to a row it has already played.
// Pattern loops are played out as they sound, so their repeated rows count.
#pragma once

#include "sound/Module.h"

namespace kvb {

struct SongLength {
    u64 counts = 0;       // play time in counts of the 1193181 Hz timer clock
    double seconds = 0.0; // the same in seconds
    u32 rows = 0;         // rows played
    u32 ticks = 0;        // ticks played
    bool complete = true; // false when the limit ended the song before it came back
};

// About ten hours at the fastest tempo: a song that never comes back to a row
// (a loop that never ends) is cut there.
constexpr u32 SONG_LENGTH_TICK_LIMIT = 255u * 2 / 5 * 3600 * 10;

// The module is only read, and neither the library's player nor the sound
// device is touched, so this may run while a song plays.
SongLength measureSongLength(const Module& module, u32 tickLimit = SONG_LENGTH_TICK_LIMIT);

} // namespace kvb
