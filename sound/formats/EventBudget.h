// How much pattern memory a module file may make a reader hold. A pattern
// header of a few bytes can claim 1024 rows of 32 tracks (192 KB of events)
// whatever data follows it, so a small damaged file could claim gigabytes.
// The events of one file together get 256 bytes per byte of the file plus
// 64 MB: far more than any real module needs (its events take at least a
// byte each in the file), far less than the memory of any machine.
#pragma once

#include "sound/Module.h"

namespace kvb {

class EventBudget {
  public:
    static constexpr u64 kBytesPerFileByte = 256;
    static constexpr u64 kBase = u64(64) << 20;

    explicit EventBudget(u32 fileLength) : left_(kBase + kBytesPerFileByte * fileLength) {}

    // Takes the memory of rows x tracks events; false when the file has
    // claimed more than its share (nothing is taken then).
    bool take(u32 rows, u32 tracks) {
        u64 bytes = u64(rows) * tracks * sizeof(PatternEvent);
        if (bytes > left_) return false;
        left_ -= bytes;
        return true;
    }

  private:
    u64 left_ = 0;
};

} // namespace kvb
