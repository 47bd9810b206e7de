/*
 * Keeps the cells that edits overwrite, grouped by operation, and swaps them back and forth with
 * the module. beginGroup() only raises a flag; the group itself is made by the next recordCell(),
 * so an operation that writes nothing leaves redo intact. Groups hold absolute record indices, and
 * base_ turns these into places in records_ after old records have gone.
 */
#include "tracker/common/UndoJournal.h"

#include "pc/Platform.h"
#include "tracker/common/AppState.h"

#include <new>
#include <utility>

namespace zk {

namespace {

// PC timer channel 2 drives the speaker through the gate at port 0x61.
constexpr pc::u16 kPitChannel2 = 0x42;
constexpr pc::u16 kPitCommand = 0x43;
constexpr pc::u16 kSpeakerPort = 0x61;
constexpr pc::u8 kChannel2SquareWave = 0xB6;
constexpr pc::u8 kSpeakerGateAndData = 0x03;
constexpr pc::u32 kPitClock = 1193181;

} // namespace

void UndoJournal::reset() {
    records_ = {};
    groups_ = {};
    base_ = 0;
    done_ = 0;
    open_ = true;
    overflow_ = false;
    budget_ = kMaxBytes;
}

void UndoJournal::beginGroup() {
    open_ = true;
}

// Cuts records_ and groups_ back to the part that can still be undone, then opens an empty group
// at the end. With base_ 10 and a last done group of first 12 and count 3, kept is 12 + 3 - 10 = 5
// records.
void UndoJournal::startGroup() {
    // A new edit ends the chain of undone operations.
    const std::size_t kept =
        done_ ? groups_[done_ - 1].first + groups_[done_ - 1].count - base_ : 0;
    records_.resize(kept);
    groups_.resize(done_);
    groups_.push_back(Group{base_ + records_.size(), 0});
    ++done_;
    open_ = false;
    overflow_ = false;
}

// base_ grows by what was removed, so the first index of the remaining groups stays right without
// being rewritten.
void UndoJournal::dropOldest() {
    const Group g = groups_.front();
    records_.erase(records_.begin(), records_.begin() + std::ptrdiff_t(g.count));
    base_ += g.count;
    groups_.pop_front();
    --done_;
}

void UndoJournal::recordCell(const kvb::Module& m, int p, int t, int r) {
    if (open_) startGroup();
    if (overflow_) return;
    if (p < 0 || p > 0xFFFF || t < 0 || t > 0xFF || r < 0 || r > 0xFFFF) return;
    // The oldest operations make room; the one under way is never cut.
    while (bytes() + sizeof(UndoRecord) > budget_ && groups_.size() > 1)
        dropOldest();
    UndoRecord rec;
    rec.pattern = kvb::u16(p);
    rec.track = kvb::u8(t);
    rec.row = kvb::u16(r);
    // A cell the module does not hold is still recorded, with the empty default event as its
    // content.
    if (p < m.patternCount) {
        const kvb::Pattern& pattern = m.patterns[p];
        const kvb::PatternEvent* rows = kvb::patternRows(m, pattern);
        if (rows && r <= pattern.lastRow && t < m.patternWidth)
            rec.cell = rows[kvb::u32(r) * m.patternWidth + kvb::u32(t)];
    }
    bool stored = bytes() + sizeof(UndoRecord) <= budget_;
    if (stored) {
        try {
            records_.push_back(rec);
        } catch (const std::bad_alloc&) {
            stored = false;
        }
    }
    if (stored) {
        ++groups_.back().count;
        return;
    }
    // An operation larger than the whole journal cannot be undone at all:
    // it goes, and so does the rest of it as it is written.
    records_.resize(groups_.back().first - base_);
    groups_.pop_back();
    --done_;
    overflow_ = true;
}

// The newest record is the last of its group: first 12, count 3 and base_ 10 give records_[4].
const UndoRecord* UndoJournal::undoTarget() const {
    if (done_ == 0) return nullptr;
    const Group& g = groups_[done_ - 1];
    return &records_[g.first + g.count - 1 - base_];
}

const UndoRecord* UndoJournal::redoTarget() const {
    if (done_ >= groups_.size()) return nullptr;
    const Group& g = groups_[done_];
    return &records_[g.first + g.count - 1 - base_];
}

bool UndoJournal::exchange(kvb::Module& m, UndoRecord& rec) {
    const int p = rec.pattern, t = rec.track, r = rec.row;
    // The indices are checked before the cell is touched, since the pattern may have been removed
    // or shortened after the record was made.
    if (p >= m.patternCount || !kvb::hasRows(m.patterns[p]) || r > m.patterns[p].lastRow ||
        t >= m.patternWidth || !kvb::ownEvents(m, m.patterns[p]))
        return false;
    kvb::PatternEvent& cell = kvb::eventAt(m, m.patterns[p], kvb::u32(r), kvb::u32(t));
    // The swap lets one record serve both ways: after an undo it holds the newer content, which
    // redo swaps in again.
    std::swap(cell, rec.cell);
    return true;
}

int UndoJournal::undo(kvb::Module& m) {
    if (done_ == 0) return -1;
    const Group& g = groups_[done_ - 1];
    int applied = 0;
    // Newest first, so a cell written several times ends as it was first.
    for (std::size_t i = g.count; i-- > 0;)
        if (exchange(m, records_[g.first - base_ + i])) ++applied;
    --done_;
    // The next write must start a group of its own; otherwise it would be added to a group that no
    // longer matches what is done.
    open_ = true;
    return applied;
}

int UndoJournal::redo(kvb::Module& m) {
    if (done_ >= groups_.size()) return -1;
    const Group& g = groups_[done_];
    int applied = 0;
    // Redo runs oldest first, the reverse of undo, so a cell written several times ends with its
    // last content.
    for (std::size_t i = 0; i < g.count; ++i)
        if (exchange(m, records_[g.first - base_ + i])) ++applied;
    ++done_;
    open_ = true;
    return applied;
}

UndoJournal& undoJournal() {
    return app().undoJournal;
}

void undoBeep() {
    // 1193181 / 440 is 2711, or 0x0A97; the command byte announces two bytes, low first, so 0x97
    // is sent and then 0x0A.
    const pc::u16 divisor = pc::u16(kPitClock / 440);
    pc::outp(kPitCommand, kChannel2SquareWave);
    pc::outp(kPitChannel2, pc::u8(divisor & 0xFF));
    pc::outp(kPitChannel2, pc::u8(divisor >> 8));
    const pc::u8 gate = pc::inp(kSpeakerPort);
    pc::outp(kSpeakerPort, pc::u8(gate | kSpeakerGateAndData));
    const pc::Time end = pc::machineTime() + 10 * pc::kMillisecond;
    while (pc::machineTime() < end)
        pc::idle();
    pc::outp(kSpeakerPort, pc::u8(gate & ~kSpeakerGateAndData));
}

} // namespace zk
