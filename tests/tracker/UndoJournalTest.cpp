// Undo walks the journal back one operation at a time, Redo forward again.
#include "tracker/common/UndoJournal.h"
#include "tracker/common/PatternOps.h"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

namespace {

using kvb::Module;
using kvb::PatternEvent;
using namespace zk;

// A change in a single field counts as a difference, so an undo that brings back the note but
// loses a parameter fails the comparison.
bool sameCell(const PatternEvent& a, const PatternEvent& b) {
    return a.note == b.note && a.instrument == b.instrument && a.rightCommand == b.rightCommand &&
           a.leftCommand == b.leftCommand && a.rightParameter == b.rightParameter &&
           a.leftParameter == b.leftParameter;
}

// The journal, the clipboards and the track locks are reached through functions rather than
// through the Module, so SetUp has to clear them apart from the song. Tests work on 8 tracks by 64
// rows unless they call makeSong again.
struct UndoJournalTest : ::testing::Test {
    // Owned by the fixture. gtest constructs a new fixture for each test, so the pointer freed in
    // TearDown is never seen by the next one.
    Module* m = nullptr;
    // A song of one pattern, every cell distinct in every field.
    void makeSong(int tracks, int rows) {
        // A test may call this again for another size. The journal is not touched here, so a
        // caller that already has steps in it resets it first.
        if (m) kvb::destroyModule(m);
        m = kvb::createModule();
        m->patternWidth = kvb::u8(tracks);
        m->trackCount = tracks;
        m->patternCount = 1;
        m->patterns = kvb::allocatePatterns(1);
        // lastRow is an index, not a count: 64 rows are stored as 63.
        m->patterns[0].lastRow = kvb::u16(rows - 1);
        m->patterns[0].events = kvb::allocateEvents(kvb::u32(rows), kvb::u32(tracks));
        // Below row 120 the note equals the row number, so a test can name the value it expects
        // back without saving it: row 61 must return as note 61.
        for (int r = 0; r < rows; ++r)
            for (int t = 0; t < tracks; ++t)
                *cellAt(*m, 0, t, r) =
                    PatternEvent{kvb::u8(r % 120),   kvb::u8(t + 1),   kvb::u8(r % 7 + 1),
                                 kvb::u8(r % 5 + 1), kvb::u8(r % 256), kvb::u8((r + t) % 256)};
    }
    void SetUp() override {
        trackLocks().fill(false);
        undoJournal().reset();
        for (RegionKind k : {RegionKind::Block, RegionKind::Track, RegionKind::Pattern})
            clipboard(k).clear();
        makeSong(8, 64);
    }
    void TearDown() override {
        kvb::destroyModule(m);
        undoJournal().reset();
    }

    // Both return the number of records applied, or -1 when there is no step to take.
    int undo() { return undoJournal().undo(*m); }
    int redo() { return undoJournal().redo(*m); }
    // Copies the cells row by row, so a snapshot outlives later edits. The size follows the
    // current lastRow: 64 rows of 8 tracks give 512 cells.
    std::vector<PatternEvent> cells() const {
        const kvb::Pattern& p = m->patterns[0];
        return std::vector<PatternEvent>(p.events,
                                         p.events + std::size_t(p.lastRow + 1) * m->patternWidth);
    }
    // The first rows of the pattern as they were in `before`.
    ::testing::AssertionResult rowsAre(const std::vector<PatternEvent>& before) const {
        const std::vector<PatternEvent> now = cells();
        // Extra rows at the end are accepted, since an operation such as expand may leave the
        // pattern longer than the snapshot. Fewer rows are a failure and would also make the loop
        // read past the end.
        if (now.size() < before.size()) return ::testing::AssertionFailure() << "rows lost";
        // The message turns the index back into track and row: with 8 tracks, index 35 is reported
        // as "cell 3,4".
        for (std::size_t i = 0; i < before.size(); ++i)
            if (!sameCell(now[i], before[i]))
                return ::testing::AssertionFailure()
                       << "cell " << i % m->patternWidth << "," << i / m->patternWidth;
        return ::testing::AssertionSuccess();
    }
    // Starts from patternRegion so that the members not set here, such as the clipboard pointer,
    // stay filled in. The last track and row are inclusive: rect(1, 1, 2, 2) covers four cells.
    Region rect(int t1, int r1, int t2, int r2) {
        Region r = patternRegion(*m, 0);
        r.firstTrack = t1;
        r.firstRow = r1;
        r.lastTrack = t2;
        r.lastRow = r2;
        return r;
    }
    // One edit of one cell, as a typed note makes it.
    void typeNote(int track, int row, int note) {
        undoJournal().beginGroup();
        // Must come before the write, because the record has to hold the old note. The group then
        // has one record, so undoing it returns 1.
        undoJournal().recordCell(*m, 0, track, row);
        cellAt(*m, 0, track, row)->note = kvb::u8(note);
    }
};

TEST_F(UndoJournalTest, ClearOfTwoByTwoAppliesTwentyFourRecords) {
    const std::vector<PatternEvent> before = cells();
    clearRegion(*m, rect(1, 1, 2, 2));
    EXPECT_TRUE(eventEmpty(*cellAt(*m, 0, 2, 2)));
    // Four cells of six fields each make 24 records, applied together by one call.
    EXPECT_EQ(undo(), 24);
    EXPECT_TRUE(rowsAre(before));
    EXPECT_EQ(undo(), -1);
}

TEST_F(UndoJournalTest, SeparateEditsUndoOneByOneThenNothing) {
    // Each call begins its own group, so the two notes are two steps and the one on track 1 comes
    // back first.
    for (int t : {0, 1})
        typeNote(t, 5, 99);
    EXPECT_EQ(undo(), 1);
    EXPECT_EQ(cellAt(*m, 0, 1, 5)->note, 5);
    EXPECT_EQ(cellAt(*m, 0, 0, 5)->note, 99);
    EXPECT_EQ(undo(), 1);
    EXPECT_EQ(cellAt(*m, 0, 0, 5)->note, 5);
    EXPECT_EQ(undo(), -1);
    // A group begun without any record is no step.
    undoJournal().beginGroup();
    // An empty group is begun on each side of this edit. The undo below must pass over the later
    // one and still return 1, and the next undo must not count the earlier one.
    deleteField(*m, 0, 3, 3, 0);
    undoJournal().beginGroup();
    EXPECT_EQ(undo(), 1);
    EXPECT_EQ(cellAt(*m, 0, 3, 3)->note, 3);
    EXPECT_EQ(undo(), -1);
}

// Each operation over a whole pattern of 32 tracks and 999 rows (Expand: the
// 499 rows it takes) is one step: Undo gives back every cell, the edit made
// before it is still there to undo, and Redo makes both again.
TEST_F(UndoJournalTest, WholePatternOperationsUndoAndRedoAsOneStepKeepingTheHistory) {
    struct Case {
        const char* name;
        int rows;
        std::function<void(Module&)> run;
    } cases[] = {
        {"cut", 999, [](Module& s) { cutRegion(s, patternRegion(s, 0)); }},
        {"clear", 999, [](Module& s) { clearRegion(s, patternRegion(s, 0)); }},
        {"paste", 999,
         [](Module& s) {
             // Fills the clipboard that the region points to by hand. The cell count has to match
             // width times height, here 31968, and the constant event differs from the song's
             // cells so that the paste shows.
             Region r = patternRegion(s, 0);
             Clipboard& board = *r.clipboard;
             board.width = 32;
             board.height = 999;
             board.cells.assign(32 * 999, PatternEvent{7, 3, 0, 0, 0, 0});
             pasteRegion(s, r, 0);
         }},
        {"transpose", 999,
         [](Module& s) {
             transposeBlock(s, Block{0, 0, 0, 31, 998}, 5);
         }},
        {"interpolate", 999, [](Module& s) { interpolate(s, patternRegion(s, 0), true); }},
        {"reverse", 999, [](Module& s) { reverseRows(s, patternRegion(s, 0)); }},
        {"insert line", 999, [](Module& s) { insertRows(s, 0, 0, 0, 31); }},
        {"expand", 499, [](Module& s) { ASSERT_EQ(expandPattern(s, 0), ResizeResult::Done); }},
    };
    // Each case passes through three states: original, before (one typed note) and after (the
    // operation too). Two undos walk back through them and two redos walk forward again.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Records of the previous case belong to a song that makeSong is about to destroy, and the
        // -1 expected after two undos needs an empty history to start from.
        undoJournal().reset();
        makeSong(32, c.rows);
        const std::vector<PatternEvent> original = cells();
        // Row 10 starts with note 10, so 119 makes original and before differ.
        typeNote(4, 10, 119);
        const std::vector<PatternEvent> before = cells();
        c.run(*m);
        const std::vector<PatternEvent> after = cells();
        // Without this an operation that changed nothing would pass the comparisons that follow.
        ASSERT_FALSE(rowsAre(before));
        // The number of records depends on the operation, so a positive count is enough here; the
        // typed note below must give exactly 1.
        ASSERT_GT(undo(), 0);
        EXPECT_TRUE(rowsAre(before));
        EXPECT_EQ(undo(), 1);
        EXPECT_TRUE(rowsAre(original));
        EXPECT_EQ(undo(), -1);
        EXPECT_EQ(redo(), 1);
        EXPECT_TRUE(rowsAre(before));
        EXPECT_GT(redo(), 0);
        EXPECT_TRUE(rowsAre(after));
        EXPECT_EQ(redo(), -1);
    }
}

TEST_F(UndoJournalTest, ACutOfThirtyTwoTracksAndNineHundredNinetyNineRowsIsOneStep) {
    makeSong(32, 999);
    cutRegion(*m, patternRegion(*m, 0));
    // That is 191808 records: a cut writes six for each cell, and copying to the clipboard adds
    // none.
    EXPECT_EQ(undoJournal().recordCount(), std::size_t(32 * 999 * 6));
    EXPECT_EQ(undo(), 32 * 999 * 6);
}

TEST_F(UndoJournalTest, AnEditAfterAnUndoEndsTheRedoChain) {
    typeNote(0, 0, 50);
    typeNote(1, 0, 51);
    typeNote(2, 0, 52);
    EXPECT_EQ(undo(), 1);
    EXPECT_EQ(undo(), 1);
    EXPECT_EQ(redo(), 1);
    EXPECT_EQ(cellAt(*m, 0, 1, 0)->note, 51);
    // Of three notes two were undone and one redone, which leaves the note on track 2 waiting.
    EXPECT_EQ(undoJournal().redoSteps(), 1);
    // Beginning an operation is no edit yet; its first record is.
    undoJournal().beginGroup();
    EXPECT_EQ(undoJournal().redoSteps(), 1);
    typeNote(5, 0, 60);
    EXPECT_EQ(undoJournal().redoSteps(), 0);
    EXPECT_EQ(redo(), -1);
    EXPECT_EQ(cellAt(*m, 0, 2, 0)->note, 0); // the undone edit stays undone
    // The history is now the notes on tracks 0, 1 and 5. They come off newest first in three
    // steps; the discarded note on track 2 is not among them.
    EXPECT_EQ(undo(), 1);
    EXPECT_EQ(cellAt(*m, 0, 5, 0)->note, 0);
    EXPECT_EQ(undo(), 1);
    EXPECT_EQ(cellAt(*m, 0, 1, 0)->note, 0);
    EXPECT_EQ(undo(), 1);
    EXPECT_EQ(undo(), -1);
}

// Past the budget the oldest whole operations go; one larger than the whole
// budget cannot be undone at all, and no part of it is.
TEST_F(UndoJournalTest, TheOldestWholeOperationsMakeRoomAndNoneIsCut) {
    // The capacity is given in records. Four clears of 30 need 120, so the first is dropped as a
    // whole and three remain with 90.
    undoJournal().setCapacity(100);
    for (int row = 0; row < 4; ++row)
        clearRegion(*m, rect(0, row, 4, row)); // 30 records each
    EXPECT_EQ(undoJournal().undoSteps(), 3);
    EXPECT_LE(undoJournal().bytes(), 100 * sizeof(UndoRecord));
    for (int row = 3; row >= 1; --row) {
        EXPECT_EQ(undo(), 30);
        EXPECT_EQ(cellAt(*m, 0, 2, row)->note, row);
    }
    EXPECT_EQ(undo(), -1);
    EXPECT_TRUE(eventEmpty(*cellAt(*m, 0, 2, 0))); // the dropped one stays done

    // Eight tracks by three rows by six fields exceed the 100 allowed. The clear itself must still
    // happen; it just leaves no step behind.
    clearRegion(*m, rect(0, 10, 7, 12)); // 144 records
    EXPECT_EQ(undo(), -1);
    for (int r = 10; r <= 12; ++r)
        for (int t = 0; t < 8; ++t)
            EXPECT_TRUE(eventEmpty(*cellAt(*m, 0, t, r))) << t << "," << r;
    // The journal works on after it; many small operations count their
    // bounds as well as their records.
    for (int i = 0; i < 500; ++i)
        typeNote(0, 20, i % 120);
    EXPECT_LE(undoJournal().bytes(), 100 * sizeof(UndoRecord));
    // A step of one record also pays for its group's bound, so fewer than 100 such steps fit into
    // the space of 100 records.
    const int steps = undoJournal().undoSteps();
    EXPECT_GT(steps, 10);
    EXPECT_LT(steps, 100);
    // The last note typed was 499 % 120 = 19. One undo brings back the note typed before it, 498 %
    // 120 = 18, and so on down the steps that were kept.
    for (int back = 1; back <= steps; ++back) {
        EXPECT_EQ(undo(), 1);
        EXPECT_EQ(cellAt(*m, 0, 0, 20)->note, (499 - back) % 120) << back;
    }
    EXPECT_EQ(undo(), -1);
}

// The full budget holds 29 whole-pattern cuts of 32 x 999; the thirtieth
// drops the oldest.
TEST_F(UndoJournalTest, SixtyFourMegabytesHoldTwentyNineWholePatternCuts) {
    makeSong(32, 999);
    constexpr std::size_t kCut = 32 * 999 * 6;
    const std::size_t fit = UndoJournal::kMaxRecords / kCut;
    ASSERT_EQ(fit, 29u);
    // Runs fit + 1 = 30 times. From the second pass on the cells are already empty, yet each clear
    // still writes its full set of records; otherwise the budget would not fill.
    for (std::size_t i = 0; i <= fit; ++i)
        clearRegion(*m, patternRegion(*m, 0));
    EXPECT_EQ(undoJournal().undoSteps(), int(fit));
    EXPECT_LE(undoJournal().bytes(), UndoJournal::kMaxBytes);
    EXPECT_EQ(undo(), int(kCut));
}

TEST_F(UndoJournalTest, RecordsOfVanishedCellsAreSkipped) {
    clearRegion(*m, rect(0, 60, 0, 63));
    // Leaves rows 0 to 61, so half of the 24 records now point outside the pattern. Undo and redo
    // count just the 12 they could apply.
    ASSERT_TRUE(setPatternRows(*m, 0, 62));
    EXPECT_EQ(undo(), 12); // rows 60 and 61 come back, 62 and 63 are gone
    EXPECT_EQ(cellAt(*m, 0, 0, 61)->note, 61);
    EXPECT_EQ(redo(), 12);
    EXPECT_TRUE(eventEmpty(*cellAt(*m, 0, 0, 61)));
}

} // namespace

namespace {

using namespace zk;

// 1030 is 1024 + 6, so a pattern index cut down to ten bits would land on pattern 6. That pattern
// holds a note of its own, which must stay untouched.
TEST(UndoJournalPatterns, EditsInPatternsBeyondAThousandComeBackInTheirOwnPattern) {
    undoJournal().reset();
    Module* m = kvb::createModule();
    m->patternWidth = 1;
    m->trackCount = 1;
    m->patternCount = 1100;
    m->patterns = kvb::allocatePatterns(1100);
    for (int p = 0; p < 1100; ++p)
        m->patterns[p].events = kvb::allocateEvents(1, 1);
    cellAt(*m, 6, 0, 0)->note = 6;
    cellAt(*m, 1030, 0, 0)->note = 30;
    deleteField(*m, 1030, 0, 0, 0);
    // The target is a pointer, null when nothing can be undone, so it is checked before it is
    // read.
    ASSERT_NE(undoJournal().undoTarget(), nullptr);
    EXPECT_EQ(undoJournal().undoTarget()->pattern, 1030);
    EXPECT_EQ(undoJournal().undo(*m), 1);
    EXPECT_EQ(cellAt(*m, 1030, 0, 0)->note, 30);
    EXPECT_EQ(cellAt(*m, 6, 0, 0)->note, 6);
    kvb::destroyModule(m);
    undoJournal().reset();
}

} // namespace
