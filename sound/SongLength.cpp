#include "sound/SongLength.h"

#include "sound/SubSongs.h"

namespace kvb {

// The main song is the sequence that starts at position 0.
SongLength measureSongLength(const Module& module, u32 tickLimit) {
    return measureSongFrom(module, 0, tickLimit);
}

} // namespace kvb
