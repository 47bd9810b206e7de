// The loop guard: the 2048 bytes after a sample's data are filled so that
// the mixer can read past the end within one chunk without a check. A sample
// whose loop ends at the data end gets its loop repeated there, any other
// zeros. The sample's own bytes are never touched: the mixer ends a chunk at
// a loop that ends before the data end.
#pragma once

#include "sound/Module.h"

namespace kvb {

constexpr u32 LOOP_GUARD_BYTES = 2048;

// A sample's loop in the unit the devices play it in: bytes for 8-bit data,
// whole 16-bit values for 16-bit data (begin and length halved, as the
// trackers that write such loops in bytes mean them). A loop that holds no
// whole value (a one-byte loop of 16-bit data) is no loop: the sample plays
// once and ends, as other players do with it.
struct LoopSpan {
    u32 begin = 0;  // first value of the loop
    u32 end = 0;    // loop end (looping) or data end, values
    u32 length = 0; // end - begin, 0 without a loop
    bool looping = false;
    bool pingPong = false;
};
LoopSpan loopSpan(const Sample& sample);

// Run when sample data is loaded or its loop changes.
void prepareLoopGuard(Sample& sample);
// Prepares the guard again (for an editor that changed the loop or the
// data), first writing back any bytes a guard saved.
void restoreLoopGuard(Sample& sample);
// Bytes a guard saved (guardSave), written back; the saved copy is freed.
void releaseLoopGuard(Sample& sample);
// The mixer may read past the voice's end into the guard: the loop ends at
// the data end, or there is no loop.
bool loopGuardCovers(const Sample& sample);

// Makes the library's sample storage prepare every loaded sample's guard.
void installLoopGuard();

} // namespace kvb
