// The editing operations on a module without a screen.
#include "tracker/common/PatternOps.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

using kvb::Module;
using kvb::PatternEvent;
using namespace zk;

// Pairs with `kvb::createModule`, so a test that a failed ASSERT ends early still gives its module
// back.
struct ModuleDeleter {
    void operator()(Module* m) const { kvb::destroyModule(m); }
};

// A song of `tracks` tracks with patterns of the given row counts, every cell
// holding a distinct note/instrument so moves can be followed.
std::unique_ptr<Module, ModuleDeleter> makeSong(int tracks, std::initializer_list<int> rows) {
    std::unique_ptr<Module, ModuleDeleter> m(kvb::createModule());
    // Both widths start out equal. The block limit test later lowers `trackCount` alone, to tell
    // the song's tracks from the columns held in memory.
    m->patternWidth = kvb::u8(tracks);
    m->trackCount = tracks;
    m->patternCount = kvb::u16(rows.size());
    m->patterns = kvb::allocatePatterns(m->patternCount);
    int p = 0;
    for (int n : rows) {
        // `lastRow` is an index and not a count: 64 rows are stored as 63. A count of 0 would wrap
        // around, so callers pass at least 1.
        m->patterns[p].lastRow = kvb::u16(n - 1);
        // Fresh cells must come out empty, since the paste test takes any filled cell outside the
        // pasted area for a stray write.
        m->patterns[p].events = kvb::allocateEvents(kvb::u32(n), kvb::u32(tracks));
        ++p;
    }
    return m;
}

PatternEvent& cell(Module& m, int p, int t, int r) {
    return *cellAt(m, p, t, r);
}

// Marks each cell with where it came from: the instrument is the track plus 1, `leftParameter` is
// the row. Instruments start at 1, so even row 0 of track 0 does not count as empty. Rows are cut
// to 8 bits, so row 300 holds 44 and notes repeat after 120 rows; tests that compare
// `leftParameter` with the row stay below 256.
void fillDistinct(Module& m, int p) {
    for (int r = 0; r <= m.patterns[p].lastRow; ++r)
        for (int t = 0; t < m.patternWidth; ++t) {
            PatternEvent& e = cell(m, p, t, r);
            e.note = kvb::u8(r % 120);
            e.instrument = kvb::u8(t + 1);
            e.leftParameter = kvb::u8(r);
        }
}

// Locks, undo journal, clipboards and paste mask are global and outlive a test's module. Without
// this reset a lock or a copied block from one test would change the result of the next.
struct PatternOpsTest : ::testing::Test {
    void SetUp() override {
        trackLocks().fill(false);
        undoJournal().reset();
        for (RegionKind k : {RegionKind::Block, RegionKind::Track, RegionKind::Pattern})
            clipboard(k).clear();
        pasteMask() = PasteMask{};
    }
};

// Corners are given as track, row, track, row, and both ends are included. The origin is separate
// from them: it is where a paste puts the top left cell, so one source block can be aimed
// anywhere.
Region blockOf(int pattern, int t1, int r1, int t2, int r2, int originTrack, int originRow) {
    Region r;
    r.pattern = pattern;
    r.firstTrack = t1;
    r.firstRow = r1;
    r.lastTrack = t2;
    r.lastRow = r2;
    r.originTrack = originTrack;
    r.originRow = originRow;
    r.clipboard = &clipboard(RegionKind::Block);
    return r;
}

TEST_F(PatternOpsTest, PasteClipsAtTheLastTrackAndRowAndSkipsLockedColumns) {
    struct Case {
        int tracks, rows, originTrack, originRow, lockedTrack;
        int expectLastTrack, expectLastRow; // last written cell
    };
    const Case cases[] = {
        {32, 64, 30, 0, -1, 31, 3}, // a 4-track block at track 30 writes 30 and 31
        {32, 64, 0, 60, -1, 3, 63}, // 16 rows at row 60 stop at row 63
        {32, 1, 31, 0, -1, 31, 0},  // a one-row pattern
        {32, 999, 31, 990, -1, 31, 998},
        {32, 64, 28, 0, 31, 30, 3}, // a locked track keeps its cells
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << c.originTrack << "," << c.originRow << " rows " << c.rows);
        // Called by hand because gtest runs it once per test and not per case; otherwise a track
        // locked in one case would still be locked in the next.
        SetUp();
        auto m = makeSong(c.tracks, {16, c.rows});
        fillDistinct(*m, 0);
        copyRegion(*m, blockOf(0, 0, 0, 3, 15, 0, 0));
        ASSERT_EQ(clipboard(RegionKind::Block).width, 4);
        ASSERT_EQ(clipboard(RegionKind::Block).height, 16);
        // Locked after the copy, so the lock bears on the paste alone. A locked column is dropped
        // without shifting its neighbours: pasting at track 28 with 31 locked still puts
        // instrument 3 on track 30, and the clipboard's fourth column goes nowhere.
        if (c.lockedTrack >= 0) trackLocks()[std::size_t(c.lockedTrack)] = true;
        EXPECT_TRUE(pasteRegion(*m, blockOf(0, 0, 0, 3, 15, c.originTrack, c.originRow), 1));
        for (int r = 0; r < c.rows; ++r)
            for (int t = 0; t < c.tracks; ++t) {
                const PatternEvent& e = cell(*m, 1, t, r);
                // The expected area is the full 4 by 16 block at the origin; the loop bounds do
                // the clipping. From row 990 of 999 that leaves 9 rows, 990 to 998.
                bool inside = t >= c.originTrack && t < c.originTrack + 4 && r >= c.originRow &&
                              r < c.originRow + 16 && t != c.lockedTrack;
                if (inside) {
                    EXPECT_EQ(e.instrument, t - c.originTrack + 1) << t << "," << r;
                    EXPECT_EQ(e.leftParameter, r - c.originRow) << t << "," << r;
                } else {
                    EXPECT_TRUE(eventEmpty(e)) << t << "," << r;
                }
            }
        // Ties the table's hand-written last cell to the result, independently of the formula
        // above.
        EXPECT_FALSE(eventEmpty(cell(*m, 1, c.expectLastTrack, c.expectLastRow)));
    }
}

TEST_F(PatternOpsTest, TransparentMaskedPasteKeepsDestinationWhereTheClipboardIsEmpty) {
    auto m = makeSong(4, {8});
    cell(*m, 0, 0, 0) = PatternEvent{12, 3, 0, 0, 0, 0};
    // The second row has no note but does have other values, so it shows that emptiness is judged
    // field by field and not for the whole cell.
    cell(*m, 0, 0, 1) = PatternEvent{kvb::NOTE_NONE, 4, 0, 5, 0, 0x20};
    copyRegion(*m, blockOf(0, 0, 0, 0, 1, 0, 0));
    cell(*m, 0, 1, 0) = PatternEvent{40, 9, 1, 2, 3, 4};
    cell(*m, 0, 1, 1) = PatternEvent{41, 9, 1, 2, 3, 4};
    // The first entry switches the note on and the rest are off, which is why the destination
    // keeps instrument 9 although the clipboard holds 3.
    PasteMask onlyNote{1, 0, 0, 0, 0, 0};
    pasteMasked(*m, blockOf(0, 0, 0, 0, 1, 1, 0), 0, onlyNote, true);
    EXPECT_EQ(cell(*m, 0, 1, 0).note, 12);
    EXPECT_EQ(cell(*m, 0, 1, 0).instrument, 9);
    EXPECT_EQ(cell(*m, 0, 1, 1).note, 41); // empty clipboard note leaves it
    // Opaque with the full mask copies the empty fields too.
    pasteMasked(*m, blockOf(0, 0, 0, 0, 1, 1, 0), 0, PasteMask{}, false);
    EXPECT_EQ(cell(*m, 0, 1, 1).note, kvb::NOTE_NONE);
    EXPECT_EQ(cell(*m, 0, 1, 1).leftParameter, 0x20);
    EXPECT_EQ(cell(*m, 0, 1, 1).rightCommand, 0);
}

TEST_F(PatternOpsTest, InterpolationValues) {
    struct Case {
        int a, b, rows;
        std::vector<int> expected;
    };
    // Steps are cut towards zero and then added to the start value. From 0x40 down to 0 over 4
    // rows, -64/3 gives -21 and -128/3 gives -42, hence 43 (0x2B) and 22 (0x16); plain rounding
    // down of the result would give 42 and 21.
    const Case cases[] = {{0x00, 0x40, 5, {0x00, 0x10, 0x20, 0x30, 0x40}},
                          {0x40, 0x00, 4, {0x40, 0x2B, 0x16, 0x00}},
                          {0xFF, 0x01, 3, {0xFF, 0x80, 0x01}}};
    for (const Case& c : cases) {
        auto m = makeSong(2, {8});
        cell(*m, 0, 1, 0).rightParameter = kvb::u8(c.a);
        cell(*m, 0, 1, c.rows - 1).rightParameter = kvb::u8(c.b);
        cell(*m, 0, 1, 1).rightCommand = 7;
        // The last argument picks the column: false works on `rightParameter`, true on
        // `leftParameter`. Commands between the two ends stay as they are, as the 7 in row 1
        // shows.
        interpolate(*m, blockOf(0, 1, 0, 1, c.rows - 1, 0, 0), false);
        for (int r = 0; r < c.rows; ++r)
            EXPECT_EQ(cell(*m, 0, 1, r).rightParameter, c.expected[std::size_t(r)]);
        EXPECT_EQ(cell(*m, 0, 1, 1).rightCommand, 7);
        EXPECT_EQ(cell(*m, 0, 0, 1).leftParameter, 0); // the other column untouched
    }
    // A single row is left alone.
    auto m = makeSong(1, {4});
    cell(*m, 0, 0, 2).leftParameter = 9;
    interpolate(*m, blockOf(0, 0, 2, 0, 2, 0, 0), true);
    EXPECT_EQ(cell(*m, 0, 0, 2).leftParameter, 9);
}

TEST_F(PatternOpsTest, TransposeStaysInRangeAndLeavesKeyOffs) {
    struct Case {
        int note, semitones, expected;
    };
    // Notes stop at the ends of the range 0 to 119 instead of wrapping: 108 + 12 would be 120 and
    // becomes 119. The two special values pass through unchanged, whatever the distance.
    const Case cases[] = {{108, 12, 119},
                          {0, -1, 0},
                          {50, 1, 51},
                          {50, -12, 38},
                          {kvb::NOTE_OFF, 1, kvb::NOTE_OFF},
                          {kvb::NOTE_NONE, -1, kvb::NOTE_NONE}};
    for (const Case& c : cases) {
        auto m = makeSong(2, {4});
        cell(*m, 0, 0, 1).note = kvb::u8(c.note);
        Block b{0, 0, 0, 40, 40}; // reaches past the pattern and the tracks
        transposeBlock(*m, b, c.semitones);
        EXPECT_EQ(cell(*m, 0, 0, 1).note, c.expected) << c.note << " " << c.semitones;
    }
}

TEST_F(PatternOpsTest, ExpandAndContract) {
    auto m = makeSong(4, {64, 5, 500});
    fillDistinct(*m, 0);
    // Row r moves to row 2r and the odd rows become empty, so row 20 now holds what was in row 10.
    // That is also why contracting straight afterwards loses nothing.
    ASSERT_EQ(expandPattern(*m, 0), ResizeResult::Done);
    EXPECT_EQ(m->patterns[0].lastRow, 127);
    EXPECT_EQ(cell(*m, 0, 2, 20).leftParameter, 10);
    EXPECT_EQ(cell(*m, 0, 2, 20).instrument, 3);
    EXPECT_TRUE(eventEmpty(cell(*m, 0, 2, 21)));
    EXPECT_TRUE(eventEmpty(cell(*m, 0, 3, 127)));
    EXPECT_FALSE(contractLosesData(*m, 0));
    ASSERT_EQ(contractPattern(*m, 0), ResizeResult::Done);
    EXPECT_EQ(m->patterns[0].lastRow, 63);
    for (int r = 0; r < 64; ++r)
        EXPECT_EQ(cell(*m, 0, 1, r).leftParameter, r);

    // With an odd length the even rows 0, 2 and 4 survive, giving 3 rows from 5. Rows 1 and 3 are
    // filled here, so the loss is reported beforehand, yet the contraction itself still goes
    // ahead.
    fillDistinct(*m, 1);
    EXPECT_TRUE(contractLosesData(*m, 1));
    ASSERT_EQ(contractPattern(*m, 1), ResizeResult::Done);
    EXPECT_EQ(m->patterns[1].lastRow, 2);
    for (int r = 0; r < 3; ++r)
        EXPECT_EQ(cell(*m, 1, 0, r).leftParameter, 2 * r);

    // Doubling 500 rows would give 1000, one more than the limit of 999, so the pattern is refused
    // and keeps its length.
    EXPECT_EQ(expandPattern(*m, 2), ResizeResult::TooLong);
    EXPECT_EQ(m->patterns[2].lastRow, 499);
}

TEST_F(PatternOpsTest, LinesAndEventsMoveWithinThePattern) {
    // One row is the edge case: the inserted row pushes out the sole row there is, and nothing can
    // move down or up.
    for (int rows : {1, 4}) {
        SCOPED_TRACE(rows);
        auto m = makeSong(3, {rows});
        fillDistinct(*m, 0);
        trackLocks()[2] = true;
        // The length stays fixed, so the last row falls off the end. With 4 rows, row 3 then holds
        // the former row 2.
        insertRows(*m, 0, 0, 0, m->patternWidth - 1);
        EXPECT_TRUE(eventEmpty(cell(*m, 0, 0, 0)));
        if (rows > 1) {
            EXPECT_EQ(cell(*m, 0, 0, rows - 1).leftParameter, rows - 2);
        }
        EXPECT_EQ(cell(*m, 0, 2, 0).instrument, 3); // locked
        // Deletes on track 1 alone, which pulls its old first row back up and leaves the last one
        // empty. Track 0 must keep its inserted empty row.
        deleteRows(*m, 0, 0, 1, 1);
        EXPECT_TRUE(eventEmpty(cell(*m, 0, 1, rows - 1)));
        if (rows > 1) {
            EXPECT_EQ(cell(*m, 0, 1, 0).instrument, 2);
        }
        EXPECT_TRUE(eventEmpty(cell(*m, 0, 0, 0)));
    }
}

TEST_F(PatternOpsTest, PatternLengthKeepsRowsAndGrowsEmpty) {
    auto m = makeSong(2, {64});
    fillDistinct(*m, 0);
    ASSERT_TRUE(setPatternRows(*m, 0, 10));
    EXPECT_EQ(m->patterns[0].lastRow, 9);
    // Growing again must not bring back rows 10 to 63, which the cut to 10 rows dropped.
    ASSERT_TRUE(setPatternRows(*m, 0, 999));
    EXPECT_EQ(m->patterns[0].lastRow, 998);
    for (int r = 0; r < 10; ++r)
        EXPECT_EQ(cell(*m, 0, 1, r).leftParameter, r);
    for (int r = 10; r < 999; ++r)
        ASSERT_TRUE(eventEmpty(cell(*m, 0, 1, r))) << r;
    EXPECT_FALSE(setPatternRows(*m, 0, 0));
    EXPECT_FALSE(setPatternRows(*m, 0, 1000));
}

TEST_F(PatternOpsTest, ReverseRemapAndSwap) {
    auto m = makeSong(3, {5, 5});
    fillDistinct(*m, 0);
    fillDistinct(*m, 1);
    trackLocks()[1] = true;
    reverseRows(*m, blockOf(0, 0, 0, 1, 4, 0, 0));
    for (int r = 0; r < 5; ++r) {
        EXPECT_EQ(cell(*m, 0, 0, r).leftParameter, 4 - r);
        EXPECT_EQ(cell(*m, 0, 1, r).leftParameter, r);
    }
    // Limited to pattern 0. Pattern 1 still has instrument 1, which the check after the swap
    // relies on.
    remapInstrument(*m, patternRegion(*m, 0), 1, 7);
    EXPECT_EQ(cell(*m, 0, 0, 3).instrument, 7);
    EXPECT_EQ(cell(*m, 0, 2, 3).instrument, 3);
    // One locked track is enough to refuse the whole swap. The final true extends the swap to the
    // other patterns, so pattern 1 changes too in the next call.
    EXPECT_FALSE(swapTracks(*m, 0, 0, 1, true));
    EXPECT_TRUE(swapTracks(*m, 0, 0, 2, true));
    EXPECT_EQ(cell(*m, 1, 0, 2).instrument, 3);
    EXPECT_EQ(cell(*m, 1, 2, 2).instrument, 1);
    EXPECT_EQ(cell(*m, 0, 0, 2).instrument, 3);
}

TEST_F(PatternOpsTest, BlockRegionIsLimitedToTheSongAndThePatterns) {
    auto m = makeSong(8, {64, 16});
    // The cells are 8 tracks wide but the song plays 6, so the block has to end at track 5 and not
    // 7.
    m->trackCount = 6;
    Block b{1, 2, 4, 10, 40};
    Region r;
    // The two limits land in different places: the last track is trimmed in the block itself,
    // while the last row is trimmed just in the region. The block keeps row 40, though pattern 1
    // ends at row 15.
    ASSERT_TRUE(blockRegion(*m, b, 0, 3, 7, r));
    EXPECT_EQ(b.lastTrack, 5);
    EXPECT_EQ(b.lastRow, 40);
    EXPECT_EQ(r.lastRow, 15);
    EXPECT_EQ(r.originTrack, 3);
    EXPECT_EQ(r.originRow, 7);
    Block gone{5, 0, 0, 1, 1};
    EXPECT_FALSE(blockRegion(*m, gone, 0, 0, 0, r));
    Block beyond{1, 0, 20, 1, 30}; // rows the block's own pattern lacks
    ASSERT_TRUE(blockRegion(*m, beyond, 0, 0, 0, r));
    EXPECT_TRUE(r.empty());
    // Copying an empty region has to be harmless, since `blockRegion` reports success for one.
    copyRegion(*m, r);
    EXPECT_TRUE(clipboard(RegionKind::Block).empty());
}

} // namespace

namespace {

using namespace zk;

// Every operation on patterns of 1 to 999 rows with blocks, origins and
// locks anywhere, then Undo all the way back: nothing is written outside a
// pattern (the sanitizer build checks the accesses) and the rows stay valid.
TEST_F(PatternOpsTest, OperationsAnywhereStayInsideThePatterns) {
    auto m = makeSong(32, {1, 2, 64, 999});
    for (int p = 0; p < 4; ++p)
        fillDistinct(*m, p);
    // A fixed seed draws the same numbers on each run, so a failing step can be repeated. The low
    // bits of such a generator repeat after short periods, hence the shift by 8.
    unsigned seed = 12345;
    auto next = [&](int n) {
        seed = seed * 1103515245u + 12345u;
        return int((seed >> 8) % unsigned(n));
    };
    for (int step = 0; step < 400; ++step) {
        // The row count is read anew each step because earlier steps may have resized the pattern.
        const int p = next(4), rows = m->patterns[p].lastRow + 1;
        trackLocks()[std::size_t(next(32))] = next(4) == 0;
        // Drawn beyond what exists on purpose: pattern 4 of 0 to 3, tracks up to 39 of 32, rows up
        // to 1099. The swaps below put the ends in order, and the limiting is left to the
        // operations.
        Block b{next(5), kvb::i16(next(40)), kvb::i16(next(1100)), kvb::i16(next(40)),
                kvb::i16(next(1100))};
        if (b.firstTrack > b.lastTrack) std::swap(b.firstTrack, b.lastTrack);
        if (b.firstRow > b.lastRow) std::swap(b.firstRow, b.lastRow);
        Region r;
        const int track = next(32), row = next(rows);
        const bool haveBlock = blockRegion(*m, b, p, track, row, r);
        switch (next(12)) {
        case 0:
            if (haveBlock) cutRegion(*m, r);
            break;
        case 1:
            if (haveBlock) copyRegion(*m, r);
            break;
        case 2:
            if (haveBlock) pasteMasked(*m, r, p, PasteMask{}, next(2) == 1);
            break;
        case 3:
            // Pasting before copying brings in the track clipboard left by an earlier step, often
            // from a pattern of another length, or still empty.
            pasteRegion(*m, trackRegion(*m, p, track), p);
            copyRegion(*m, trackRegion(*m, p, track));
            break;
        case 4:
            if (haveBlock) interpolate(*m, r, next(2) == 1);
            break;
        case 5:
            // Gets the block and not the region, and runs even when `blockRegion` failed, so it
            // must cope with a missing pattern itself.
            transposeBlock(*m, b, next(25) - 12);
            break;
        case 6:
            insertRows(*m, p, row, next(2) ? track : 0, next(2) ? track : 31);
            break;
        case 7:
            deleteRows(*m, p, row, track, track);
            break;
        case 8:
            // The result is ignored, as a refusal for length is a valid outcome here; the checks
            // after the switch still have to hold.
            expandPattern(*m, p);
            break;
        case 9:
            contractPattern(*m, p);
            break;
        case 10:
            setPatternRows(*m, p, 1 + next(999));
            break;
        default:
            if (haveBlock) reverseRows(*m, r);
            swapTracks(*m, p, track, next(32), next(2) == 1);
            break;
        }
        // Checks all four patterns and not just p, because cuts and swaps can reach others.
        for (int q = 0; q < 4; ++q) {
            ASSERT_NE(m->patterns[q].events, nullptr);
            ASSERT_LE(m->patterns[q].lastRow, 998);
        }
    }
    // Undo reaches back as far as whole groups remain, over patterns whose
    // sizes changed meanwhile.
    int groups = 0;
    // `undo` returns a negative value once nothing is left. The bound of 5000, far above the 400
    // steps, turns an undo that never runs out into a failure instead of a hang.
    while (undoJournal().undo(*m) >= 0 && groups < 5000)
        ++groups;
    EXPECT_LT(groups, 5000);
    EXPECT_EQ(undoJournal().undoTarget(), nullptr);
}

} // namespace
