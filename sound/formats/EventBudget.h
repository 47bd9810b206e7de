// How much pattern memory a module file may make a reader hold (and the
// envelope tables, one value per tick up to 65535 ticks, that its
// instruments make). A pattern
// header of a few bytes can claim 1024 rows of 32 tracks (192 KB of events)
// whatever data follows it, so a small damaged file could claim gigabytes.
// Empty patterns cost nothing (they share their rows); the events of the
// others get 14 bytes per byte of the file plus 28 MB. (ZKM patterns keep
// their rows packed as the file holds them and decode them when used, so
// only their instruments' tables count here.) So a load, and the
// copy zkplay reads back after a conversion, stay within 32 times the
// file's size plus 64 MB, far beyond what real modules need.
#pragma once

#include "sound/Module.h"

namespace kvb {

class EventBudget {
  public:
    static constexpr u64 kBytesPerFileByte = 14;
    static constexpr u64 kBase = u64(28) << 20;

    explicit EventBudget(u32 fileLength) : left_(kBase + kBytesPerFileByte * fileLength) {}

    // Takes the memory of rows x tracks events; false when the file has
    // claimed more than its share (nothing is taken then).
    bool take(u32 rows, u32 tracks) {
        u64 bytes = u64(rows) * tracks * sizeof(PatternEvent);
        if (bytes > left_) return false;
        left_ -= bytes;
        return true;
    }
    // Whether `bytes` more would fit.
    bool covers(u64 bytes) const { return bytes <= left_; }
    // Takes other memory the file's records make (envelope tables).
    bool takeBytes(u64 bytes) {
        if (bytes > left_) return false;
        left_ -= bytes;
        return true;
    }
    // Gives back what a pattern took that turned out empty.
    void giveBack(u32 rows, u32 tracks) { left_ += u64(rows) * tracks * sizeof(PatternEvent); }

  private:
    u64 left_ = 0;
};

// Memory of an instrument's envelope tables.
inline u64 envelopeBytes(const Instrument& ins) {
    return (u64(ins.volumeEnvelope.tableLength) + u64(ins.panningEnvelope.tableLength)) *
           sizeof(i16);
}

} // namespace kvb
