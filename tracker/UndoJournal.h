// The journal of cell changes that Undo walks back: a ring of records, each
// the cell as it was before a write, with group ends between operations and
// a stopper at the oldest end.
#pragma once

#include "sound/Module.h"

#include <array>

namespace zk {

struct UndoRecord {
    // bit 0 stopper, bit 1 group end, bits 2-11 pattern, 12-16 track, 17-26 row
    kvb::u32 word = 0;
    kvb::PatternEvent cell{};

    static constexpr kvb::u32 kStopper = 1;
    static constexpr kvb::u32 kGroupEnd = 2;
    int pattern() const { return int((word >> 2) & 0x3FF); }
    int track() const { return int((word >> 12) & 0x1F); }
    int row() const { return int((word >> 17) & 0x3FF); }
};

class UndoJournal {
  public:
    static constexpr int kSize = 2048;

    UndoJournal() { reset(); }
    // Slot 0 holds the stopper and the next write goes to slot 1.
    void reset();
    // The record before the next slot ends the previous operation.
    void beginGroup();
    // Records the cell (pattern p, track t, row r) just before it is written.
    void recordCell(const kvb::Module& m, int p, int t, int r);

    // The newest complete group: its newest slot and its first (oldest)
    // slot. False when the stopper comes first: nothing can be undone.
    bool newestGroup(int& newest, int& first) const;
    // Puts the cells of the group back, newest first, skipping records whose
    // cell no longer exists; the next write then reuses the group's slots.
    // Returns the number of records applied.
    int applyGroup(kvb::Module& m, int newest, int first);

    const UndoRecord& at(int slot) const { return records_[std::size_t(slot & (kSize - 1))]; }
    int nextSlot() const { return next_; }

  private:
    std::array<UndoRecord, kSize> records_{};
    int next_ = 1;
};

// The journal of the run; it outlives the pattern editor window.
UndoJournal& undoJournal();

// The "nothing to undo" beep: 440 Hz for 10 ms on the PC speaker.
void undoBeep();

} // namespace zk
