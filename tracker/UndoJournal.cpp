/*
 * Keeps the cells that edits overwrite in a ring and puts them back one operation at a time. An
 * edit calls beginGroup once, then recordCell before each write; undo asks newestGroup for a span
 * of slots and hands it to applyGroup. All of them meet in next_, the slot the next record takes,
 * and in the flag bits that mark where an operation or the whole history ends.
 */
#include "tracker/UndoJournal.h"

#include "pc/Platform.h"

namespace zk {

namespace {

// Masking works because kSize is a power of two, and it also steps back over the start: wrap(-1)
// is 2047.
constexpr int wrap(int slot) {
    return slot & (UndoJournal::kSize - 1);
}

// PC timer channel 2 drives the speaker through the gate at port 0x61.
constexpr pc::u16 kPitChannel2 = 0x42;
constexpr pc::u16 kPitCommand = 0x43;
constexpr pc::u16 kSpeakerPort = 0x61;
constexpr pc::u8 kChannel2SquareWave = 0xB6;
constexpr pc::u8 kSpeakerGateAndData = 0x03;
constexpr pc::u32 kPitClock = 1193181;

} // namespace

void UndoJournal::reset() {
    records_.fill(UndoRecord{});
    records_[0].word = UndoRecord::kStopper;
    next_ = 1;
}

void UndoJournal::beginGroup() {
    // The mark goes on the record before the group. After reset that is slot 0, which then carries
    // both flags.
    records_[std::size_t(wrap(next_ - 1))].word |= UndoRecord::kGroupEnd;
}

void UndoJournal::recordCell(const kvb::Module& m, int p, int t, int r) {
    UndoRecord& rec = records_[std::size_t(next_)];
    // Plain assignment also clears the flags the slot held, including the stopper set by the
    // previous call. Pattern 3, track 2, row 16 gives 12 + 8192 + 2097152 = 2105356.
    rec.word =
        (kvb::u32(p & 0x3FF) << 2) | (kvb::u32(t & 0x1F) << 12) | (kvb::u32(r & 0x3FF) << 17);
    // A cell the record cannot name (pattern 1024 and beyond) would come back
    // in another pattern: the slot becomes a stopper, so this change and
    // those before it are not undone.
    if (p < 0 || p > 0x3FF || t < 0 || t > 0x1F || r < 0 || r > 0x3FF)
        rec.word = UndoRecord::kStopper;
    rec.cell = kvb::PatternEvent{};
    if (p >= 0 && p < m.patternCount) {
        const kvb::Pattern& pattern = m.patterns[p];
        if (pattern.events && r >= 0 && r <= pattern.lastRow && t >= 0 && t < m.patternWidth)
            rec.cell = kvb::eventAt(m, pattern, kvb::u32(r), kvb::u32(t));
    }
    next_ = wrap(next_ + 1);
    // Once the ring is full this slot is the oldest record, so at most 2047 can be walked back. A
    // group that has lost its start meets this stopper and is refused whole.
    records_[std::size_t(next_)].word |= UndoRecord::kStopper;
}

bool UndoJournal::newestGroup(int& newest, int& first) const {
    newest = wrap(next_ - 1);
    int slot = newest;
    for (int steps = 0; steps < kSize; ++steps) {
        if (at(slot).word & UndoRecord::kStopper) return false;
        int before = wrap(slot - 1);
        // Looked at before the stopper bit of the same slot, or the first group after a reset
        // could not be undone.
        if (at(before).word & UndoRecord::kGroupEnd) {
            first = slot;
            return true;
        }
        slot = before;
    }
    return false;
}

int UndoJournal::applyGroup(kvb::Module& m, int newest, int first) {
    int applied = 0;
    // Newest first, so a cell written twice in the group ends with its oldest value.
    for (int slot = newest;; slot = wrap(slot - 1)) {
        const UndoRecord& rec = at(slot);
        int p = rec.pattern(), t = rec.track(), r = rec.row();
        if (p < m.patternCount && m.patterns[p].events && r <= m.patterns[p].lastRow &&
            t < m.patternWidth) {
            kvb::eventAt(m, m.patterns[p], kvb::u32(r), kvb::u32(t)) = rec.cell;
            ++applied;
        }
        if (slot == first) break;
    }
    next_ = first;
    return applied;
}

UndoJournal& undoJournal() {
    static UndoJournal journal;
    return journal;
}

void undoBeep() {
    // 1193181 / 440 gives 2711 (0x0A97), sent as 0x97 and then 0x0A, the order the command byte
    // announces.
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
