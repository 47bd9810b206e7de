// The loop guard: the 2048 bytes after a sample's loop end (or data end) are
// filled so that the mixer can read past the end within one chunk without a
// check. A looping sample gets its loop repeated there (the bytes it covers
// are saved and put back later); a sample without loop gets zeros.
#pragma once

#include "sound/Module.h"

namespace kvb {

constexpr u32 LOOP_GUARD_BYTES = 2048;

// Run when sample data is loaded or its loop changes.
void prepareLoopGuard(Sample& sample);
// Writes the saved bytes back and prepares the guard again (for an editor
// that changed the loop or the data).
void restoreLoopGuard(Sample& sample);
// The bytes a sample's guard saved, written back; the saved copy is freed.
void releaseLoopGuard(Sample& sample);

// Makes the library's sample storage prepare every loaded sample's guard.
void installLoopGuard();

} // namespace kvb
