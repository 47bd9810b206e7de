// Typing into the pattern editor through the keyboard, as a musician does.
#include "PatternEditorFixture.h"

#include "gui/MessageBox.h"
#include "pc/Pit.h"
#include "tracker/common/UndoJournal.h"

#include <cmath>
#include <cstring>

namespace {

using namespace apptest;

// Starts with edit mode on and two patterns of different length, so that crossing from one to the
// other shows in the row numbers. A failed ASSERT in SetUp keeps the test body from running, so
// the tests use the editor pointer without checking it.
struct Editor : PatternEditorFixture {
    zk::PatternEditor* editor = nullptr;
    void SetUp() override {
        PatternEditorFixture::SetUp();
        makeSong({64, 32});
        editor = openEditing();
        ASSERT_NE(editor, nullptr);
        ASSERT_TRUE(editor->editMode);
    }
    // Moves the cursor by columns. The flag marks the extended scan code that the separate arrow
    // keys send.
    void right(int times) {
        for (int i = 0; i < times; ++i)
            key(kScanRight, true);
    }
};

TEST_F(Editor, NotesAreWrittenWithTheInstrumentAndTheCursorAdvancesByTheStep) {
    // Steps run across pattern borders and around the ends of the order list. From row 62, a step
    // of 4 gives 66, which is row 2 of the next pattern after the 64 rows of the first. From row 3
    // of position 1, -8 gives -5, which is row 59 of the 64-row pattern before it. From row 20 of
    // the last position, 16 gives 36, which is row 4 of position 0 after its 32 rows.
    struct Case {
        int step;
        int startPosition, startRow;
        int position, row; // where the cursor goes
    } cases[] = {{1, 0, 0, 0, 1},   {0, 0, 5, 0, 5},   {4, 0, 62, 1, 2},
                 {-1, 0, 0, 1, 31}, {-8, 1, 3, 0, 59}, {16, 1, 20, 0, 4}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "step " << c.step << " from " << c.startRow);
        editor->step = c.step;
        kvb::setPosition(kvb::u16(c.startPosition));
        kvb::setRow(kvb::u16(c.startRow));
        // The position was changed behind the editor's back, so the program runs for a moment
        // before the key arrives.
        pump(20 * kMs);
        key(kScanZ);
        const kvb::PatternEvent& e = cell(c.startPosition, 0, c.startRow);
        EXPECT_EQ(e.note, 36);
        EXPECT_EQ(e.instrument, 1);
        EXPECT_EQ(position(), c.position);
        EXPECT_EQ(row(), c.row);
    }
    EXPECT_TRUE(zk::app().songModified);
    // Events count instruments from 1 and the array from 0, so instrument 1 is entry 0. Typing a
    // note must also mark its instrument as used.
    EXPECT_EQ(zk::song().instruments[0].usedInSong, 1);
}

TEST_F(Editor, LockedTracksAndEditModeOffOnlyPlay) {
    // The cursor is on track 0, so this lock alone must keep the note out of the pattern and the
    // cursor on its row.
    zk::trackLocks()[0] = true;
    key(kScanZ);
    EXPECT_EQ(cell(0, 0, 0).note, kvb::NOTE_NONE);
    EXPECT_EQ(row(), 0);
    zk::trackLocks()[0] = false;
    key(kScanSpace);
    EXPECT_FALSE(editor->editMode);
    key(kScanZ);
    EXPECT_EQ(cell(0, 0, 0).note, kvb::NOTE_NONE);
    EXPECT_FALSE(zk::app().songModified);
}

TEST_F(Editor, FieldEntryByColumn) {
    // Columns 1 and 2 are the tens and units of the instrument, 3 the left command, 4 and 5 the
    // hex digits of its parameter, and 6 to 8 the same for the right side. A digit replaces only
    // its own place: 5 in the tens turns 37 into 57, and A in the high digit turns 0x12 into 0xA2.
    // Keys that do not fit the column, such as D in an instrument or Q in a parameter, change
    // nothing. In the initializers the right command and parameter each come before the left one.
    struct Case {
        int column;
        kvb::PatternEvent before;
        u8 modifiers, scan;
        kvb::PatternEvent after;
    } cases[] = {
        {1, {kvb::NOTE_NONE, 37, 0, 0, 0, 0}, 0, kScan5, {kvb::NOTE_NONE, 57, 0, 0, 0, 0}},
        {2, {kvb::NOTE_NONE, 57, 0, 0, 0, 0}, 0, kScan2, {kvb::NOTE_NONE, 52, 0, 0, 0, 0}},
        {2, {kvb::NOTE_NONE, 57, 0, 0, 0, 0}, 0, kScanD, {kvb::NOTE_NONE, 57, 0, 0, 0, 0}},
        {3, {}, 0, kScanD, {kvb::NOTE_NONE, 0, 0, 13, 0, 0}},
        {3, {}, kShift, kScanD, {kvb::NOTE_NONE, 0, 0, 36, 0, 0}},
        {6, {}, kShift, kScanA, {kvb::NOTE_NONE, 0, 40, 0, 0, 0}},
        {6, {}, 0, kScanZ, {kvb::NOTE_NONE, 0, 35, 0, 0, 0}},
        // Letters without a lower-case command are taken with Shift too.
        {3, {}, kShift, kScanC, {kvb::NOTE_NONE, 0, 0, 12, 0, 0}},
        {6, {}, kShift, kScanZ, {kvb::NOTE_NONE, 0, 35, 0, 0, 0}},
        {4, {kvb::NOTE_NONE, 0, 0, 0, 0, 0x12}, 0, kScanA, {kvb::NOTE_NONE, 0, 0, 0, 0, 0xA2}},
        {5, {kvb::NOTE_NONE, 0, 0, 0, 0, 0x12}, 0, kScanF, {kvb::NOTE_NONE, 0, 0, 0, 0, 0x1F}},
        {8, {kvb::NOTE_NONE, 0, 0, 0, 0x34, 0}, 0, kScan1, {kvb::NOTE_NONE, 0, 0, 0, 0x31, 0}},
        {7, {kvb::NOTE_NONE, 0, 0, 0, 0x34, 0}, 0, kScanQ, {kvb::NOTE_NONE, 0, 0, 0, 0x34, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "column " << c.column << " scan " << int(c.scan));
        kvb::setRow(10);
        pump(20 * kMs);
        cell(0, 1, 10) = c.before;
        // The cursor reaches the column from track 0 with Right.
        zk::PatternEditor& e = *editor;
        e.setCursorTrack(0);
        e.cursorColumn = 0;
        // A track has nine columns, so nine steps from column 0 of track 0 reach column 0 of track
        // 1, and the rest select the column there.
        right(9 + c.column);
        ASSERT_EQ(e.cursorTrack, 1);
        ASSERT_EQ(e.cursorColumn, c.column);
        // Off the note column the keyboard hook must let note keys through to the BIOS, or the
        // digits and letters would be taken as notes.
        EXPECT_EQ(zk::app().globalKeysEnabled, c.column == 0 ? 1 : 0);
        // The journal grows from case to case, so only the difference in steps is compared.
        const int steps = zk::undoJournal().undoSteps();
        if (c.modifiers)
            keyWith(c.modifiers, c.scan);
        else
            key(c.scan);
        const kvb::PatternEvent& got = cell(0, 1, 10);
        EXPECT_EQ(got.note, c.after.note);
        EXPECT_EQ(got.instrument, c.after.instrument);
        EXPECT_EQ(got.leftCommand, c.after.leftCommand);
        EXPECT_EQ(got.leftParameter, c.after.leftParameter);
        EXPECT_EQ(got.rightCommand, c.after.rightCommand);
        EXPECT_EQ(got.rightParameter, c.after.rightParameter);
        // A key counts as accepted when it changed the event. A case that expects a key to be
        // accepted must therefore start from a different value, or it would be judged as refused.
        const bool accepted = std::memcmp(&got, &c.before, sizeof got) != 0;
        EXPECT_EQ(row(), accepted ? 11 : 10);
        // A refused key is no step to undo.
        EXPECT_EQ(zk::undoJournal().undoSteps(), steps + (accepted ? 1 : 0));
    }
}

TEST_F(Editor, KeyOffDeleteFieldAndUndoStepByStep) {
    // Z, X and Enter fill rows 0, 1 and 2, the cursor moving down one row after each.
    key(kScanZ);
    key(kScanX);
    key(kScanEnter);
    EXPECT_EQ(cell(0, 0, 2).note, kvb::NOTE_OFF);
    EXPECT_EQ(cell(0, 0, 2).instrument, 0);
    // Delete field in the instrument column empties the instrument only.
    kvb::setRow(0);
    right(1);
    key(kScanPeriod);
    EXPECT_EQ(cell(0, 0, 0).note, 36);
    EXPECT_EQ(cell(0, 0, 0).instrument, 0);
    EXPECT_EQ(row(), 1);
    // Undo takes back the latest edit first: the instrument deleted on row 0, then the key-off on
    // row 2, X on row 1 and Z on row 0. Each undo also puts the cursor on the row it restored.
    struct Step {
        int row;
        u8 note, instrument;
    } steps[] = {
        {0, 36, 1}, {2, kvb::NOTE_NONE, 0}, {1, kvb::NOTE_NONE, 0}, {0, kvb::NOTE_NONE, 0}};
    for (const Step& s : steps) {
        SCOPED_TRACE(s.row);
        keyWith(kShift, kScanBackspace);
        EXPECT_EQ(row(), s.row);
        EXPECT_EQ(cell(0, 0, s.row).note, s.note);
        EXPECT_EQ(cell(0, 0, s.row).instrument, s.instrument);
    }
    // Nothing left: Undo beeps and changes nothing.
    const std::size_t records = zk::undoJournal().recordCount();
    // The beep is recognised by the frequency left in the timer. This check shows that the value
    // was not there beforehand, so finding 440 Hz afterwards proves that the refused undo caused
    // it.
    EXPECT_GT(std::abs(pc.pit().speakerFrequency() - 440.0), 1.0); // not yet programmed
    keyWith(kShift, kScanBackspace);
    EXPECT_EQ(zk::undoJournal().recordCount(), records);
    EXPECT_EQ(zk::undoJournal().undoSteps(), 0);
    EXPECT_NEAR(pc.pit().speakerFrequency(), 440.0, 1.0);
    EXPECT_FALSE(pc.pit().speakerOn()); // and only for a moment
    EXPECT_EQ(cell(0, 0, 1).note, kvb::NOTE_NONE);
}

// Redo on its key and on Shift+Ctrl+Z; Ctrl+Z undoes while the key map
// leaves it free.
TEST_F(Editor, UndoAndRedoByTheirKeysAndTheKeysOfTodaysEditors) {
    for (int r = 0; r < 3; ++r)
        key(kScanZ);
    // The same note is on all three rows, so the number still present tells how far undo and redo
    // have gone.
    auto notes = [&] {
        int n = 0;
        for (int r = 0; r < 3; ++r)
            n += cell(0, 0, r).note == 36;
        return n;
    };
    ASSERT_EQ(notes(), 3);
    // The steps build on each other: the count falls from 3 to 0 by undo, climbs back to 3 by
    // redo, and stays there when redo has nothing left.
    struct Step {
        u8 modifiers, scan;
        int notes;
    } steps[] = {
        {kCtrl, kScanZ, 2},          {kCtrl, kScanZ, 1},          {kShift, kScanBackspace, 0},
        {kCtrl, kScanY, 1},          {kShift | kCtrl, kScanZ, 2}, {kCtrl, kScanY, 3},
        {kShift | kCtrl, kScanZ, 3}, // nothing left to redo
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(testing::Message() << int(s.modifiers) << " " << int(s.scan));
        keyWith(s.modifiers, s.scan);
        EXPECT_EQ(notes(), s.notes);
    }
    // Bound to another command, Ctrl+Z is that command's alone.
    zk::app().keyMap.codes[zk::kCmdDeselectAll] = 26;
    keyWith(kCtrl, kScanZ);
    EXPECT_EQ(notes(), 3);
    zk::resetKeyMap();
    keyWith(kCtrl, kScanZ);
    EXPECT_EQ(notes(), 2);
}

// The journal belongs to the song it was written for: after another song
// replaces it, Undo has nothing to give back and leaves the new song alone.
TEST_F(Editor, UndoAfterANewSongLeavesTheNewSongAlone) {
    key(kScanZ);
    ASSERT_EQ(cell(0, 0, 0).note, 36);
    // The new song has the same shape as the old one, so a leftover undo record would still fit
    // row 0 and overwrite the 50 put there. That makes a journal that was not emptied visible.
    makeSong({64, 32});
    kvb::setRow(0);
    cell(0, 0, 0).note = 50;
    pump(20 * kMs);
    keyWith(kShift, kScanBackspace);
    EXPECT_EQ(cell(0, 0, 0).note, 50);
    EXPECT_NEAR(pc.pit().speakerFrequency(), 440.0, 1.0); // nothing to undo
}

// The order list is a ring: down from the last row of position 1 leads to the top of position 0,
// and up from the top of position 0 leads to row 31 of position 1. With the pattern looping, the
// same keys wrap within the pattern. Page Down moves ten rows: 60 + 10 = 70, less the 64 rows of
// the first pattern, is row 6 of the next.
TEST_F(Editor, DownAndUpCrossPatternsUnlessThePatternLoops) {
    struct Case {
        int position, row;
        u8 scan;
        bool loop;
        int toPosition, toRow;
    } cases[] = {{0, 63, kScanDown, false, 1, 0},    {1, 31, kScanDown, false, 0, 0},
                 {0, 63, kScanDown, true, 0, 0},     {0, 0, kScanUp, false, 1, 31},
                 {1, 0, kScanUp, false, 0, 63},      {1, 0, kScanUp, true, 1, 31},
                 {0, 60, kScanPageDown, false, 1, 6}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.position << ":" << c.row << " loop " << c.loop);
        kvb::player().loopPattern = c.loop;
        kvb::setPosition(kvb::u16(c.position));
        kvb::setRow(kvb::u16(c.row));
        key(c.scan, true);
        EXPECT_EQ(position(), c.toPosition);
        EXPECT_EQ(row(), c.toRow);
    }
    kvb::player().loopPattern = 0;
}

TEST_F(Editor, TracksMoveWithTabHomeEndAndSkipLockedTracks) {
    makeSong({64}, 8);
    pump(20 * kMs);
    // With tracks 0 and 1 locked, 2 is the first track the cursor may enter. Tab from 7 wraps past
    // both locked ones to 2, and Shift+Tab from 2 goes back to 7. Plain Right moves one column and
    // so stays in track 7, while Shift+Right changes the track.
    zk::trackLocks()[1] = zk::trackLocks()[0] = true;
    struct Case {
        u8 modifiers, scan;
        bool extended;
        int from, to;
    } cases[] = {{0, kScanTab, false, 7, 2},     {kShift, kScanTab, false, 2, 7},
                 {0, kScanHome, true, 5, 2},     {0, kScanEnd, true, 2, 7},
                 {0, kScanRight, true, 7, 7},    {kShift, kScanRight, true, 7, 2},
                 {kShift, kScanLeft, true, 2, 7}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << int(c.scan) << " from " << c.from);
        editor->setCursorTrack(c.from);
        editor->cursorColumn = 0;
        if (c.modifiers)
            keyWith(c.modifiers, c.scan, c.extended);
        else
            key(c.scan, c.extended);
        EXPECT_EQ(editor->cursorTrack, c.to);
    }
    // With no unlocked track to find, Home and End ignore the locks and go to the outermost
    // tracks.
    zk::trackLocks().fill(true);
    key(kScanHome, true);
    EXPECT_EQ(editor->cursorTrack, 0);
    key(kScanEnd, true);
    EXPECT_EQ(editor->cursorTrack, 7);
}

TEST_F(Editor, BlockMarkingByKeysShiftAndPaste) {
    makeSong({64}, 32);
    pump(20 * kMs);
    // Each cell's note is its row and its instrument is its track plus 1, so a pasted cell shows
    // where it was copied from.
    for (int r = 0; r < 16; ++r)
        for (int t = 0; t < 4; ++t)
            cell(0, t, r) = kvb::PatternEvent{kvb::u8(r), kvb::u8(t + 1), 0, 0, 0, 0};
    // Ctrl+B starts the block at the cursor; Shift with the arrows then stretches it by 3 tracks
    // and 15 rows, to 4 tracks of 16 rows.
    keyWith(kCtrl, kScanB);
    for (int i = 0; i < 3; ++i)
        keyWith(kShift, kScanRight, true);
    for (int i = 0; i < 15; ++i)
        keyWith(kShift, kScanDown, true);
    const zk::Block& b = editor->block;
    EXPECT_EQ(b.pattern, 0);
    EXPECT_EQ(b.firstTrack, 0);
    EXPECT_EQ(b.lastTrack, 3);
    EXPECT_EQ(b.firstRow, 0);
    EXPECT_EQ(b.lastRow, 15);
    keyWith(kCtrl, kScanInsert, true); // copy block
    // Only 2 tracks and 4 rows remain to the right of and below this place, so the paste is cut at
    // the pattern's edges. Its last cell, track 31 on row 63, comes from row 3 of the second
    // copied track, hence note 3 and instrument 2. The cursor ends on the last row pasted.
    editor->setCursorTrack(30);
    kvb::setRow(60);
    pump(20 * kMs);
    keyWith(kShift, kScanInsert, true); // paste block
    EXPECT_EQ(cell(0, 30, 60).instrument, 1);
    EXPECT_EQ(cell(0, 31, 63).instrument, 2);
    EXPECT_EQ(cell(0, 31, 63).note, 3);
    EXPECT_EQ(row(), 63);
    // Shift+Enter deselects; Ctrl+L twice quickly marks every track.
    keyWith(kShift, kScanEnter);
    EXPECT_FALSE(editor->block.exists());
    keyWith(kCtrl, kScanL);
    EXPECT_EQ(editor->block.firstTrack, 30);
    EXPECT_EQ(editor->block.lastTrack, 30);
    keyWith(kCtrl, kScanL);
    EXPECT_EQ(editor->block.firstTrack, 0);
    EXPECT_EQ(editor->block.lastTrack, 31);
    EXPECT_EQ(editor->block.lastRow, 63);
    // Waits long enough for the next Ctrl+L to count as a first press again, which marks only the
    // cursor's track.
    pump(400 * kMs);
    keyWith(kCtrl, kScanL);
    EXPECT_EQ(editor->block.lastTrack, 30);
}

TEST_F(Editor, KeysLeftByOtherWindowsAndTheWheelMoveTheCursor) {
    // A command key the desktop handed on (Save, say) edits nothing and
    // leaves the song unmodified.
    for (u16 key : {u16(0x1F00), u16('k')}) {
        zk::app().pendingEditorKey = key;
        pump(20 * kMs);
        EXPECT_FALSE(zk::app().songModified) << key;
    }
    zk::app().pendingEditorKey = gfx::kKeyDown;
    pump(20 * kMs);
    EXPECT_EQ(row(), 1);
    // A low byte of 0xFF marks the pending key as taken, so that it is not handled a second time.
    EXPECT_EQ(zk::app().pendingEditorKey & 0xFF, 0xFF);
    const gui::Point inside = editor->clientOrigin() + gui::Point{100, 120};
    pc.moveMouse(inside.x, inside.y);
    // The wheel is turned a little later, while the program runs and after the pointer has reached
    // the editor. One notch moves three rows: two notches lead from row 1 to 7, and one back leads
    // to 4.
    pc.schedule(pc.now() + 3 * kMs, [this] { pc.mouse().hostWheel(2); });
    pump(30 * kMs);
    EXPECT_EQ(row(), 7);
    pc.schedule(pc.now() + 3 * kMs, [this] { pc.mouse().hostWheel(-1); });
    pump(30 * kMs);
    EXPECT_EQ(row(), 4);
}

TEST_F(Editor, ChordsGoToSuccessiveTracksAndMultiMovesOn) {
    // In this mode notes held together go side by side on one row, starting at the cursor's track.
    // The row advances only once the last key is up, and the next chord starts at the first track
    // again.
    editor->setEntryMode(zk::EntryMode::Chords);
    pc.keyboard().injectKey(pc.now(), kScanZ, false, true);
    pc.keyboard().injectKey(pc.now() + 5 * kMs, 0x2E, false, true); // C
    pump(50 * kMs);
    EXPECT_EQ(cell(0, 0, 0).note, 36);
    EXPECT_EQ(cell(0, 1, 0).note, 40);
    EXPECT_EQ(row(), 0); // the cursor waits while notes are held
    pc.keyboard().injectKey(pc.now(), kScanZ, false, false);
    pc.keyboard().injectKey(pc.now() + 5 * kMs, 0x2E, false, false);
    pump(50 * kMs);
    EXPECT_EQ(row(), 1);
    // A chord let go one key after the other, as hands do: the keys still
    // held are not written again over the chord.
    for (u8 scan : {kScanZ, u8(0x2E), u8(0x30)}) { // Z C B: C-3 E-3 G-3
        // The pause after each key lets the editor handle the presses one by one instead of
        // finding the whole chord at once.
        pc.keyboard().injectKey(pc.now(), scan, false, true);
        pump(60 * kMs);
    }
    for (u8 scan : {kScanZ, u8(0x2E), u8(0x30)}) {
        pc.keyboard().injectKey(pc.now(), scan, false, false);
        pump(60 * kMs);
    }
    EXPECT_EQ(cell(0, 0, 1).note, 36);
    EXPECT_EQ(cell(0, 1, 1).note, 40);
    EXPECT_EQ(cell(0, 2, 1).note, 43);
    EXPECT_EQ(row(), 2);
    // Here each note moves the cursor one row down and one track to the right: Z lands on track 0,
    // row 2, X on track 1, row 3, and the cursor ends on track 2.
    editor->setEntryMode(zk::EntryMode::Multi);
    key(kScanZ);
    key(kScanX);
    EXPECT_EQ(cell(0, 0, 2).note, 36);
    EXPECT_EQ(cell(0, 1, 3).note, 38);
    EXPECT_EQ(editor->cursorTrack, 2);
}

} // namespace

namespace {

using namespace apptest;

// The message box hook is a plain function pointer and can carry no state, so the button to press
// and the question asked are passed through globals. A test sets the answer before the call and
// reads the question after it; an empty question means that no box came up.
int g_answer = 0;
std::string g_asked;
int answerBox(const char* title, const char* text, const char*) {
    g_asked = std::string(title) + ": " + text;
    return g_answer;
}

// The first pattern has an odd number of rows, for contracting, and the second has 500, which
// doubled would make 1000. Edit mode is not switched on here, as the tests call the editor's
// commands directly.
struct EditorMenus : PatternEditorFixture {
    zk::PatternEditor* editor = nullptr;
    void SetUp() override {
        PatternEditorFixture::SetUp();
        makeSong({5, 500});
        editor = openEditor();
        ASSERT_NE(editor, nullptr);
        gui::setMessageBoxAnswer(&answerBox);
        g_asked.clear();
    }
    void TearDown() override {
        // The hook is global and would otherwise go on answering boxes in later tests.
        gui::setMessageBoxAnswer(nullptr);
        PatternEditorFixture::TearDown();
    }
};

TEST_F(EditorMenus, ContractAsksBeforeLosingOddRowsAndExpandRefusesLongPatterns) {
    for (int r = 0; r < 5; ++r)
        cell(0, 0, r).note = kvb::u8(r);
    g_answer = 2; // No
    editor->contract();
    EXPECT_EQ(g_asked, "Warning: Some data will be lost\nContract ?");
    EXPECT_EQ(zk::song().patterns[0].lastRow, 4);
    EXPECT_FALSE(zk::app().songModified);
    g_answer = 1;
    // Contracting keeps every second row: of rows 0 to 4, rows 0, 2 and 4 remain as 0, 1 and 2, so
    // old note 4 is now on row 2. The notes on rows 1 and 3 are the data the question warns about.
    editor->contract();
    EXPECT_EQ(zk::song().patterns[0].lastRow, 2);
    EXPECT_EQ(cell(0, 0, 2).note, 4);
    EXPECT_TRUE(zk::app().songModified);
    g_asked.clear();
    // Expanding doubles 3 rows to 6 and moves row n to 2n, so note 4 goes from row 2 to row 4.
    // Nothing is lost, so nothing is asked.
    editor->expand();
    EXPECT_TRUE(g_asked.empty());
    EXPECT_EQ(zk::song().patterns[0].lastRow, 5);
    EXPECT_EQ(cell(0, 0, 4).note, 4);
    kvb::setPosition(1);
    pump(20 * kMs);
    editor->expand();
    EXPECT_EQ(g_asked, "Error: Pattern too long");
    EXPECT_EQ(zk::song().patterns[1].lastRow, 499);
}

TEST_F(EditorMenus, LengthChangesKeepTheRowsAndTheCursorInThePattern) {
    // The cursor on row 4 and the note on row 2 both lie beyond the two rows that will be left:
    // the cursor has to move to row 1, and the note must not reappear when the pattern grows
    // again.
    kvb::setRow(4);
    cell(0, 1, 2).note = 7;
    pump(20 * kMs);
    editor->setPatternLength(2);
    EXPECT_EQ(zk::song().patterns[0].lastRow, 1);
    EXPECT_EQ(row(), 1);
    editor->setPatternLength(999);
    EXPECT_EQ(zk::song().patterns[0].lastRow, 998);
    EXPECT_EQ(cell(0, 1, 2).note, kvb::NOTE_NONE); // no stale cells come back
    EXPECT_TRUE(zk::app().songModified);
}

// The dialogs whose first field is a number take digits for it as soon as
// they open, with no click first; a click on OK then takes the number.
TEST_F(EditorMenus, ADialogsFirstNumberFieldHasTheKeyboardAtOnce) {
    struct Case {
        const char* what;
        i16 clientWidth, clientHeight;
        Rect ok; // in the dialog's client area
        // The lambdas capture nothing, so they convert to plain function pointers, which can also
        // be compared to tell the dialogs apart.
        void (*run)(zk::PatternEditor*);
    } cases[] = {
        {"swap tracks",
         154,
         108,
         {8, 80, 71, 99},
         [](zk::PatternEditor* e) { e->swapTracksDialog(); }},
        {"remap instrument",
         160,
         82,
         {8, 56, 75, 75},
         [](zk::PatternEditor* e) {
             e->regionCommand(zk::RegionKind::Track, zk::PatternEditor::RegionCommand::Remap);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Both cases use the same cells, so what the previous dialog left behind is cleared first.
        for (int r = 0; r < 5; ++r)
            for (int t = 0; t < 4; ++t)
                cell(0, t, r) = kvb::PatternEvent{};
        cell(0, 0, 0).note = 10;
        cell(0, 0, 1).instrument = 3;
        cell(0, 2, 0).note = 20;
        zk::app().currentInstrument = 1;
        editor->setCursorTrack(0);
        pump(20 * kMs);
        // The dialog opens centred on the pointer.
        const gui::MouseStatus m = gui::input().mouseState();
        // The frame adds 12 pixels to the client width and 30 to its height. The swap dialog is
        // thus 166 wide, and its left edge lies 83 pixels left of the pointer. From there the sum
        // adds the client area's offset, the button's corner and a few pixels to land inside the
        // button.
        const Point ok{
            i16(m.position.x - (c.clientWidth + 12) / 2 + gui::Window::kClientX + c.ok.x1 + 20),
            i16(m.position.y - (c.clientHeight + 30) / 2 + gui::Window::kClientY + c.ok.y1 + 8)};
        // Input is queued before the dialog is opened, because the call that opens it returns only
        // when the dialog has ended. The digit comes before any mouse movement, so it can reach
        // the field only if that already has the keyboard.
        pc.tapKey(0x04, false, '3', 20 * kMs); // "3"
        pc.moveMouse(ok.x, ok.y, 60 * kMs);
        pc.pressButtons(gfx::kLeftButton, 62 * kMs);
        pc.pressButtons(0, 100 * kMs);
        // Should the click miss, Esc ends the dialog rather than the test.
        pc.tapKey(kScanEscape, false, 0, 1000 * kMs);
        pc.tapKey(kScanEscape, false, 0, 1100 * kMs);
        c.run(editor);
        // Runs past the last queued Esc at 1100 ms, so that neither of them closes the next case's
        // dialog.
        pump(1200 * kMs);
        if (c.run == cases[0].run) {
            // Tracks 3 and 1 exchanged.
            EXPECT_EQ(cell(0, 0, 0).note, 20);
            EXPECT_EQ(cell(0, 2, 0).note, 10);
        } else {
            // Old number 3 became the current instrument.
            EXPECT_EQ(cell(0, 0, 1).instrument, 1);
        }
    }
}

} // namespace

namespace {

using namespace apptest;

TEST_F(Editor, EditModeTurnsTheBackgroundBlueAndTheHeadersSolo) {
    // Palette entry 0 carries the edit-mode cue (6-bit DAC values).
    const auto& dac = pc.card().dac();
    // Index 2 is the blue part of entry 0, as each entry holds red, green and blue in turn. The
    // 8-bit value 128 becomes 32 in the DAC's six bits. The fixture has switched edit mode on, so
    // the blue is there before Space turns it off.
    EXPECT_EQ(dac[2], 128 >> 2);
    key(kScanSpace);
    EXPECT_EQ(dac[2], 0);
    // A right press on a track button solos it, a second one brings all back.
    const gui::Point o = editor->clientOrigin();
    // Track columns are 118 pixels wide and start at x 21. The lock button of column 1, for
    // example, is pressed at 21 + 118 + 95 = 234.
    auto header = [&](int column, bool lock) {
        const int x = 21 + 118 * column + (lock ? 95 : 38);
        return gui::Point{gui::i16(o.x + x), gui::i16(o.y + 61)};
    };
    // The cases form two pairs of clicks, and the second of each pair undoes the first, so their
    // order matters. On a lock button solo means that only this track stays unlocked.
    struct Case {
        int column;
        bool lock;
        bool first, second; // track 0 and 1 on (unlocked) afterwards
    } cases[] = {{1, false, false, true},
                 {1, false, true, true},
                 {0, true, true, false},
                 {0, true, true, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.column << (c.lock ? " lock" : " track"));
        const gui::Point p = header(c.column, c.lock);
        click(p.x, p.y, gfx::kRightButton);
        if (c.lock) {
            EXPECT_EQ(!zk::trackLocked(0), c.first);
            EXPECT_EQ(!zk::trackLocked(1), c.second);
        } else {
            EXPECT_EQ(kvb::isChannelEnabled(0), c.first);
            EXPECT_EQ(kvb::isChannelEnabled(1), c.second);
        }
    }
    // A left press mutes and unmutes one track.
    const gui::Point p = header(2, false);
    click(p.x, p.y);
    EXPECT_FALSE(kvb::isChannelEnabled(2));
    click(p.x, p.y);
    EXPECT_TRUE(kvb::isChannelEnabled(2));
}

} // namespace

namespace {

using namespace apptest;

TEST_F(Editor, LengthAndNamesAreTypedIntoTheirFieldsWithoutPlayingNotes) {
    const gui::Point field = editor->clientOrigin() + gui::Point{240, 25};
    click(field.x, field.y);
    // Typing 32 sets the length, which is stored as last row 31. The click must have turned the
    // note keys off for the field, and Enter must turn them on again.
    key(0x04); // 3 and 2 are note keys outside a field
    key(0x03);
    key(kScanEnter);
    EXPECT_EQ(zk::song().patterns[0].lastRow, 31);
    EXPECT_EQ(cell(0, 0, 0).note, kvb::NOTE_NONE);
    EXPECT_EQ(zk::app().globalKeysEnabled, 1);
    // The same for the pattern's name and a track's: letters, not notes.
    struct Case {
        gui::Point at;
        // The name is fetched through a function so that it is read after the typing, from the
        // song as it is then.
        const char* (*name)();
    } cases[] = {{{100, 25}, [] { return static_cast<const char*>(zk::song().patterns[0].name); }},
                 {{60, 44}, [] { return static_cast<const char*>(zk::song().trackNames[0]); }}};
    for (const Case& c : cases) {
        const gui::Point p = editor->clientOrigin() + c.at;
        click(p.x, p.y);
        for (u8 scan : {kScanZ, kScanX, kScanC})
            key(scan);
        key(kScanEnter);
        EXPECT_STREQ(c.name(), "zxc");
        EXPECT_EQ(cell(0, 0, 0).note, kvb::NOTE_NONE);
        EXPECT_EQ(zk::app().globalKeysEnabled, 1);
    }
    EXPECT_TRUE(zk::app().songModified);
}

} // namespace
