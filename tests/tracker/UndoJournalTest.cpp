// Undo walks the journal back one operation at a time.
#include "tracker/UndoJournal.h"
#include "tracker/PatternOps.h"

#include <gtest/gtest.h>

namespace {

using kvb::Module;
using kvb::PatternEvent;
using namespace zk;

// Checks that undo restores recorded cells group by group, newest first, and that groups which
// cannot be restored properly are refused. The fixture makes one pattern of 64 rows and 8 tracks
// whose cells hold their own place, so a restored cell proves where it came from. Edits go through
// the pattern operations or straight into the journal; undo() then asks for the newest group and
// applies it to the module. The journal is shared by the whole program, so it is reset before each
// test.
struct UndoJournalTest : ::testing::Test {
    Module* m = nullptr;
    void SetUp() override {
        // Locks left by another test are cleared too, so they cannot influence the edits.
        trackLocks().fill(false);
        undoJournal().reset();
        m = kvb::createModule();
        m->patternWidth = 8;
        m->trackCount = 8;
        m->patternCount = 1;
        m->patterns = kvb::allocatePatterns(1);
        m->patterns[0].lastRow = 63;
        m->patterns[0].events = kvb::allocateEvents(64, 8);
        // The note is the row and the instrument is the track plus one: track 2, row 5 holds note
        // 5 and instrument 3.
        for (int r = 0; r < 64; ++r)
            for (int t = 0; t < 8; ++t)
                *cellAt(*m, 0, t, r) = PatternEvent{kvb::u8(r), kvb::u8(t + 1), 1, 2, 3, 4};
    }
    void TearDown() override { kvb::destroyModule(m); }

    // Undoes the newest group; the number of records applied, -1 when none.
    int undo() {
        int newest = 0, first = 0;
        if (!undoJournal().newestGroup(newest, first)) return -1;
        return undoJournal().applyGroup(*m, newest, first);
    }
    // Both corners are inclusive, so rect(1, 1, 2, 2) covers four cells.
    Region rect(int t1, int r1, int t2, int r2) {
        Region r = patternRegion(*m, 0);
        r.firstTrack = t1;
        r.firstRow = r1;
        r.lastTrack = t2;
        r.lastRow = r2;
        return r;
    }
};

TEST_F(UndoJournalTest, ClearOfTwoByTwoAppliesTwentyFourRecords) {
    clearRegion(*m, rect(1, 1, 2, 2));
    EXPECT_TRUE(eventEmpty(*cellAt(*m, 0, 2, 2)));
    // Four cells with six fields each make 24 records.
    EXPECT_EQ(undo(), 24);
    for (int t = 1; t <= 2; ++t)
        for (int r = 1; r <= 2; ++r) {
            const PatternEvent& e = *cellAt(*m, 0, t, r);
            EXPECT_EQ(e.note, r);
            EXPECT_EQ(e.instrument, t + 1);
            EXPECT_EQ(e.leftParameter, 4);
        }
    EXPECT_EQ(undo(), -1);
}

TEST_F(UndoJournalTest, SeparateEditsUndoOneByOneThenNothing) {
    for (int t : {0, 1}) {
        // A group for each edit is what makes the two undo separately.
        undoJournal().beginGroup();
        // Recorded before the change, since the journal has to hold the old note.
        undoJournal().recordCell(*m, 0, t, 5);
        cellAt(*m, 0, t, 5)->note = 99;
    }
    EXPECT_EQ(undo(), 1);
    EXPECT_EQ(cellAt(*m, 0, 1, 5)->note, 5);
    // The older edit must survive the first undo untouched.
    EXPECT_EQ(cellAt(*m, 0, 0, 5)->note, 99);
    EXPECT_EQ(undo(), 1);
    EXPECT_EQ(cellAt(*m, 0, 0, 5)->note, 5);
    EXPECT_EQ(undo(), -1);
    // After an undo the next edit reuses the slots and is undone alone.
    deleteField(*m, 0, 3, 3, 0);
    EXPECT_EQ(undo(), 1);
    EXPECT_EQ(cellAt(*m, 0, 3, 3)->note, 3);
}

TEST_F(UndoJournalTest, OperationsOfTheJournalsSizeCannotBeUndone) {
    // 2047 records still fit with their group end before them.
    undoJournal().beginGroup();
    // Runs over the 512 cells again and again: 511 is track 7, row 63, and 512 starts over at
    // track 0, row 0.
    for (int i = 0; i < UndoJournal::kSize - 1; ++i)
        undoJournal().recordCell(*m, 0, i % 8, i / 8 % 64);
    EXPECT_EQ(undo(), UndoJournal::kSize - 1);
    // Expanding 64 rows of 8 tracks makes 3584 records: too many.
    ASSERT_EQ(expandPattern(*m, 0), ResizeResult::Done);
    EXPECT_EQ(undo(), -1);
    // The expansion itself stands, 64 rows having become 128; only its undo is refused.
    EXPECT_EQ(m->patterns[0].lastRow, 127);
}

TEST_F(UndoJournalTest, RecordsOfVanishedCellsAreSkipped) {
    clearRegion(*m, rect(0, 60, 0, 63));
    ASSERT_TRUE(setPatternRows(*m, 0, 62));
    // The clear made 4 * 6 = 24 records, of which the two remaining rows account for 12.
    EXPECT_EQ(undo(), 12); // rows 60 and 61 come back, 62 and 63 are gone
    EXPECT_EQ(cellAt(*m, 0, 0, 61)->note, 61);
}

} // namespace

namespace {

using namespace zk;

TEST(UndoJournalLimits, ChangesInPatternsTheRecordCannotNameAreNotUndoneElsewhere) {
    undoJournal().reset();
    Module* m = kvb::createModule();
    m->patternWidth = 1;
    m->trackCount = 1;
    m->patternCount = 1100;
    m->patterns = kvb::allocatePatterns(1100);
    for (int p = 0; p < 1100; ++p)
        m->patterns[p].events = kvb::allocateEvents(1, 1);
    // Different notes in the two patterns, so that a restore into the wrong one would show as 30
    // in pattern 6.
    cellAt(*m, 6, 0, 0)->note = 6;
    cellAt(*m, 1030, 0, 0)->note = 30;
    deleteField(*m, 1030, 0, 0, 0);
    int newest = 0, first = 0;
    EXPECT_FALSE(undoJournal().newestGroup(newest, first)); // 1030 would come back as 6
    EXPECT_EQ(cellAt(*m, 6, 0, 0)->note, 6);
    // Later edits undo as usual, as far back as the stopper.
    deleteField(*m, 6, 0, 0, 0);
    ASSERT_TRUE(undoJournal().newestGroup(newest, first));
    undoJournal().applyGroup(*m, newest, first);
    EXPECT_EQ(cellAt(*m, 6, 0, 0)->note, 6);
    // The search ends at the stopper, so the deletion in pattern 1030 stays out of reach after the
    // later edit is undone.
    EXPECT_FALSE(undoJournal().newestGroup(newest, first));
    kvb::destroyModule(m);
}

} // namespace
