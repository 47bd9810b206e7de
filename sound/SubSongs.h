// The sequences of an order list. Play from position 0 is the main song;
// positions it never reaches often hold further songs (a game's levels, a
// jingle after the main tune), each ended by its own jump back. Each of them
// starts at the lowest position that no earlier sequence reached.
#pragma once

#include "sound/Module.h"
#include "sound/SongLength.h"

#include <vector>

namespace kvb {

// A row as play reaches it: where, and after how many ticks and timer counts.
struct RowTime {
    u16 position = 0;
    u16 row = 0;
    u32 tick = 0;
    u64 counts = 0;
};

struct SubSong {
    u16 startPosition = 0;
    SongLength length;
    u16 positionsReached = 0; // distinct positions it plays
};

// Play from `startPosition` until it comes back to a row it has played, or
// enters a position `owned` marks (may be null: none). `rows`, when given,
// receives every row in the order it plays; `reached` (positionCount
// entries, may be null) gets a mark on each position entered.
SongLength measureSongFrom(const Module& module, u16 startPosition, u32 tickLimit,
                           const std::vector<bool>* owned = nullptr,
                           std::vector<RowTime>* rows = nullptr,
                           std::vector<bool>* reached = nullptr);

// The main song first, then the further sequences. An empty order list
// gives one song (play then reads pattern 0).
std::vector<SubSong> findSubSongs(const Module& module, u32 tickLimit = SONG_LENGTH_TICK_LIMIT);

} // namespace kvb
