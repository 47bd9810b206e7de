// The journal of cell changes that Undo walks back and Redo forward again.
// Each record is a cell as it was just before a write; the records of one
// operation form a group, undone and redone as one step. The journal grows
// as operations need it, up to a fixed budget; beyond it the oldest whole
// operations are dropped, never a part of one, so whatever can be undone is
// undone completely.
#pragma once

#include "sound/Module.h"

#include <cstddef>
#include <deque>

namespace zk {

struct UndoRecord {
    kvb::u16 pattern = 0;
    kvb::u16 row = 0;
    kvb::u8 track = 0;
    // Before an undo: the cell before the write. After it: the cell the
    // write made, for Redo.
    kvb::PatternEvent cell{};
};

class UndoJournal {
  public:
    // The memory the journal may take, records and their operations'
    // bounds; a cut of a whole pattern of 32 tracks and 999 rows takes about
    // 192,000 records.
    static constexpr std::size_t kMaxBytes = std::size_t(64) << 20;
    static constexpr std::size_t kMaxRecords = kMaxBytes / sizeof(UndoRecord);

    UndoJournal() = default;
    // Empty, with the full budget.
    void reset();
    // The next record starts a new operation. The operations undone before
    // it can no longer be redone once it records a cell.
    void beginGroup();
    // Records the cell (pattern p, track t, row r) just before it is written.
    void recordCell(const kvb::Module& m, int p, int t, int r);

    // The newest record of the operation that Undo (Redo) would take, where
    // the cursor goes; null when there is nothing to undo (redo).
    const UndoRecord* undoTarget() const;
    const UndoRecord* redoTarget() const;
    // Puts the cells of the newest operation back as they were before it,
    // newest first, and keeps what they held for Redo. Records whose cell no
    // longer exists are skipped. The number of records applied, -1 when
    // there is nothing to undo.
    int undo(kvb::Module& m);
    // Writes the undone operation again, oldest record first. -1 when there
    // is nothing to redo.
    int redo(kvb::Module& m);

    int undoSteps() const { return int(done_); }
    int redoSteps() const { return int(groups_.size() - done_); }
    std::size_t recordCount() const { return records_.size(); }
    // The memory taken now, as counted against the budget.
    std::size_t bytes() const {
        return records_.size() * sizeof(UndoRecord) + groups_.size() * sizeof(Group);
    }
    // A smaller budget, the room of this many records (tests); reset()
    // restores the full one.
    void setCapacity(std::size_t records) { budget_ = records * sizeof(UndoRecord); }
    // The records belong to one song: given another song's tag (its
    // generation), the journal empties, so that no Undo writes the cells of
    // a song that was replaced into the one that replaced it.
    void belongTo(kvb::u32 song) {
        if (song == song_) return;
        reset();
        song_ = song;
    }

  private:
    struct Group {
        std::size_t first = 0; // absolute index of its oldest record
        std::size_t count = 0;
    };
    void startGroup();
    void dropOldest();
    // Exchanges the record's cell with the module's; false when it is gone.
    static bool exchange(kvb::Module& m, UndoRecord& record);

    std::deque<UndoRecord> records_;
    std::deque<Group> groups_;
    std::size_t base_ = 0;  // absolute index of records_.front()
    std::size_t done_ = 0;  // groups_[0, done_) can be undone, the rest redone
    bool open_ = true;      // the next record starts a group
    bool overflow_ = false; // the operation under way outgrew the budget
    std::size_t budget_ = kMaxBytes;
    kvb::u32 song_ = 0;
};

// The journal of the run; it outlives the pattern editor window.
UndoJournal& undoJournal();

// The "nothing to undo" beep: 440 Hz for 10 ms on the PC speaker.
void undoBeep();

} // namespace zk
