// AppState::reset() is the program starting again: what any family left
// behind in one run (a test) is gone in the next.
#include "tracker/common/AppState.h"
#include "tracker/common/MidiKeyboard.h"
#include "tracker/common/NoteKeyboardHook.h"
#include "tracker/common/PatternOps.h"
#include "tracker/common/ProgramFiles.h"
#include "tracker/common/ProgramTexts.h"
#include "tracker/common/UndoJournal.h"
#include "tracker/frame/CommandLine.h"
#include "tracker/frame/HostLink.h"
#include "tracker/frame/ProgramEntry.h"
#include "tracker/help/HelpWindow.h"
#include "tracker/instruments/InstrumentLibrary.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

using namespace zk;

// Never called; it only supplies a non-null pointer, so that the null found after the reset means
// something.
void titleIgnored(const char*) {}

// Gives each family a value unlike its fresh one, resets once, then looks at each again. A new
// kind of state in AppState needs a line in both halves, or the test says nothing about it.
TEST(AppStateReset, LeavesNothingOfTheRunBefore) {
    restoreTexts();
    const std::string banner = bannerLine();
    ASSERT_FALSE(banner.empty());

    // A run leaves something in each family.
    ASSERT_TRUE(createSong());
    // This reference is for use before the reset only, since afterwards there is no current song.
    kvb::Module& m = song();
    m.patternWidth = 4;
    m.trackCount = 4;
    m.patternCount = 1;
    m.patterns = kvb::allocatePatterns(1);
    m.patterns[0].lastRow = 7;
    // lastRow is inclusive: 7 means 8 rows, so the events are allocated for 8 rows of 4 tracks.
    m.patterns[0].events = kvb::allocateEvents(8, 4);
    undoJournal().beginGroup();
    undoJournal().recordCell(m, 0, 1, 2);
    ASSERT_EQ(undoJournal().undoSteps(), 1);
    Region region;
    region.pattern = 0;
    region.lastTrack = 1;
    region.lastRow = 1;
    // The region names the clipboard that copyRegion fills; the check after the copy proves there
    // is something for the reset to empty.
    region.clipboard = &clipboard(RegionKind::Block);
    copyRegion(m, region);
    ASSERT_FALSE(clipboard(RegionKind::Block).empty());
    trackLocks()[2] = true;
    pasteMask().note = 0;
    librarySettings().directory = "C:\\SOUNDS";
    librarySettings().filter = 2;
    noteKeyboard().pendingNote = 30;
    noteKeyboard().heldNotes.set(30);
    char name[] = "ZKTRACK.EXE";
    // Laid out like main's argv, with a null after the last argument that the count of 1 leaves
    // out.
    char* arguments[] = {name, nullptr};
    setProgramArguments(1, arguments);
    HostLink link;
    link.setTitle = titleIgnored;
    setHostLink(link);
    app().help.language = kHelpFrench;
    app().moduleDialog.lastDirectory = "C:\\SONGS";
    app().currentOctave = 7;

    app().reset();

    EXPECT_EQ(currentSong(), nullptr);
    EXPECT_EQ(undoJournal().undoSteps(), 0);
    EXPECT_EQ(undoJournal().recordCount(), 0u);
    EXPECT_TRUE(clipboard(RegionKind::Block).empty());
    EXPECT_FALSE(trackLocked(2));
    // Fresh does not mean zero throughout: the note mask returns to 1, the pending note to -1 and
    // the octave to 4, so clearing the memory to zero would not do.
    EXPECT_EQ(pasteMask().note, 1);
    EXPECT_TRUE(librarySettings().directory.empty());
    EXPECT_EQ(librarySettings().filter, 0);
    EXPECT_EQ(noteKeyboard().pendingNote, -1);
    EXPECT_TRUE(noteKeyboard().heldNotes.none());
    EXPECT_EQ(programArgumentCount(), 0);
    EXPECT_EQ(programArguments(), nullptr);
    EXPECT_EQ(hostLink().setTitle, nullptr);
    EXPECT_EQ(helpLanguage(), kHelpEnglish);
    EXPECT_TRUE(app().moduleDialog.lastDirectory.empty());
    EXPECT_EQ(app().currentOctave, 4);
    EXPECT_FALSE(midiKeyboardInstalled());
    // The program's texts are as its entry makes them.
    EXPECT_EQ(bannerLine(), banner);
}

} // namespace
