// The packed form of a pattern's rows, as ZKM files store them: per event a
// flag byte naming the fields that follow (and the track when it is not the
// next one), per row a closing 0 byte. Songs read from ZKM files keep their
// patterns in this form until the rows are used (Module.h, patternRows).
#pragma once

#include "sound/Module.h"

#include <cstddef>
#include <vector>

namespace kvb {

// One pattern's events (`tracks` per row of `stride`) in the packed form.
void packZkmPattern(const PatternEvent* events, u32 rows, u32 stride, u32 tracks,
                    std::vector<u8>& out);
// Unpacks a stream into rows x tracks events (already empty). Events that
// name a track or a row outside the pattern are dropped. false when the
// stream ends inside an event.
bool unpackZkmPattern(const u8* data, std::size_t size, PatternEvent* events, u32 rows, u32 tracks);
// Unpacks the row that starts at `pos` into `tracks` events (already empty;
// null only steps over it) and leaves `pos` after its closing byte. false
// when the stream ends inside an event.
bool unpackZkmRow(const u8* data, std::size_t size, std::size_t& pos, PatternEvent* row,
                  u32 tracks);

} // namespace kvb
