// The main window and the desktop's command keys, in a started tracker.
#include "tracker/AppFixture.h"

#include "gui/FileSelector.h"
#include "gui/MessageBox.h"
#include "gui/PopupMenu.h"
#include "gui/Window.h"
#include "pc/Dos.h"
#include "player/ModuleBuilder.h"
#include "sound/ZkmFormat.h"
#include "sound/formats/FileError.h"
#include "tracker/common/NoteKeyboardHook.h"
#include "tracker/common/Transport.h"
#include "tracker/frame/HostLink.h"
#include "tracker/frame/WindowRegistry.h"
#include "tracker/song/ModuleFiles.h"

#include <filesystem>
#include <unistd.h>

namespace {

using namespace apptest;
using pc::KeyboardBios;

// Screen points of the main window's controls.
constexpr Point kPlay{226, 30}, kPause{180, 30}, kStop{130, 30}, kTracksUp{610, 28};
constexpr Point kNew{20, 27};

struct MainWindowTest : AppFixture {
    zk::MainWindow& main() { return *static_cast<zk::MainWindow*>(zk::app().mainWindow); }
    // A playable song of two positions in place of the empty one.
    void loadSong() {
        zktest::ModuleBuilder b(4);
        b.addPattern(64);
        b.order({0, 1});
        int ins = b.addInstrument();
        b.note(0, 0, 0, 48, ins);
        zk::setCurrentSong(b.release());
        kvb::preparePlay(zk::song());
        zk::songReplaced();
        pump(20 * kMs);
    }
    void clickAt(Point p) { click(p.x, p.y); }
};

TEST_F(MainWindowTest, PlayIsRefusedWithoutPositions) {
    kvb::freeOrders(zk::song());
    ASSERT_EQ(zk::song().positionCount, 0);
    clickAt(kPlay);
    EXPECT_EQ(main().playButton->state, 0);
    EXPECT_FALSE(zk::song().isPlaying);
}

TEST_F(MainWindowTest, PauseStopsAndPlayContinuesWherePlayStopped) {
    loadSong();
    clickAt(kPlay);
    ASSERT_TRUE(zk::song().isPlaying);
    pump(600 * kMs);
    gui::u16 row = kvb::currentRow();
    ASSERT_GT(row, 0);
    clickAt(kPause);
    EXPECT_FALSE(zk::song().isPlaying);
    EXPECT_EQ(main().playButton->state, 0) << "pause releases play";
    EXPECT_EQ(main().pauseButton->state, 1);
    gui::u16 paused = kvb::currentRow();
    clickAt(kPlay);
    EXPECT_TRUE(zk::song().isPlaying);
    EXPECT_EQ(main().pauseButton->state, 0);
    EXPECT_GE(kvb::currentRow(), paused) << "continues from where it stopped";
    // Stop, then play with pause up: the current position from row 0.
    clickAt(kStop);
    EXPECT_FALSE(zk::song().isPlaying);
    EXPECT_EQ(main().playButton->state, 0);
    clickAt(kPlay);
    EXPECT_LE(kvb::currentRow(), 2);
}

TEST_F(MainWindowTest, FunctionKeysDriveTheTransport) {
    loadSong();
    key(kScanF1 + 4); // F5: play, "Rep" off
    EXPECT_TRUE(zk::song().isPlaying);
    EXPECT_EQ(main().repeatButton->state, 0);
    EXPECT_EQ(kvb::player().loopPattern, 0);
    key(kScanF1 + 7); // F8: stop
    EXPECT_FALSE(zk::song().isPlaying);
    EXPECT_EQ(main().playButton->state, 0);
    key(kScanF1 + 5); // F6: play pattern
    EXPECT_TRUE(zk::song().isPlaying);
    EXPECT_EQ(main().repeatButton->state, 1);
    EXPECT_EQ(kvb::player().loopPattern, 1);
    pump(300 * kMs);
    key(kScanF1 + 6); // F7: pause, then play: it goes on
    EXPECT_TRUE(zk::song().isPlaying);
    EXPECT_EQ(main().playButton->state, 1);
    EXPECT_EQ(main().pauseButton->state, 0);
}

TEST_F(MainWindowTest, InstrumentAndOctaveKeysStopAtTheirLimits) {
    zk::AppState& a = zk::app();
    const u8 kScanComma = 0x33, kScanPeriod = 0x34, kScanMinus = 0x0C, kScanKeypadPlus = 0x4E,
             kScanKeypadStar = 0x37;
    struct Case {
        gui::i32 instrument;
        u8 modifiers, scan;
        gui::i32 expected;
    } cases[] = {
        {999, KeyboardBios::kLeftShift, kScanPeriod, 999}, // '>' at 999
        {998, KeyboardBios::kLeftShift, kScanPeriod, 999},
        {0, KeyboardBios::kLeftShift, kScanComma, 0}, // '<' at 0
        {246, 0, kScanKeypadPlus, 246},               // +10 at 246
        {245, 0, kScanKeypadPlus, 255},
        {9, 0, kScanMinus, 9}, // -10 at 9
        {12, 0, 0x08, 17},     // digit '7'
    };
    for (const Case& c : cases) {
        a.currentInstrument = c.instrument;
        if (c.modifiers)
            keyWith(c.modifiers, c.scan);
        else
            key(c.scan);
        EXPECT_EQ(a.currentInstrument, c.expected)
            << "from " << c.instrument << " scan " << int(c.scan);
    }
    a.currentOctave = 9;
    key(kScanKeypadStar);
    EXPECT_EQ(a.currentOctave, 9);
    a.currentOctave = 0;
    key(0x35); // '/'
    EXPECT_EQ(a.currentOctave, 0);
    key(kScanKeypadStar);
    EXPECT_EQ(a.currentOctave, 1);
}

TEST_F(MainWindowTest, DigitsWaitWhileGlobalKeysAreOffAndOtherKeysAreLeftForTheEditor) {
    zk::AppState& a = zk::app();
    a.currentInstrument = 12;
    a.globalKeysEnabled = 0;
    key(0x08); // '7'
    EXPECT_EQ(a.currentInstrument, 12);
    EXPECT_EQ(a.pendingEditorKey & 0xFF, '7');
    a.globalKeysEnabled = 1;
    key(kScanSpace);
    EXPECT_EQ(a.pendingEditorKey & 0xFF, 0xFF) << "Space is taken for the pattern editor";
}

// A window that takes every mouse event.
class GreedyWindow final : public gui::Window {
  public:
    GreedyWindow() : Window(Rect{100, 150, 400, 400}, "Greedy", 0) {}
    bool mouseEvent(Point, const gui::MouseEvent&, Point) override { return true; }
};

TEST_F(MainWindowTest, ARightClickOnTheBackgroundOpensTheMainMenu) {
    zk::app().desktop->insert(new GreedyWindow());
    pump(20 * kMs);
    // On a window that takes right presses: no menu.
    pc.moveMouse(200, 200);
    pc.pressButtons(gfx::kRightButton, 2 * kMs);
    pc.pressButtons(0, 30 * kMs);
    pump(100 * kMs);
    EXPECT_EQ(zk::app().desktop->top->rect, (Rect{100, 150, 400, 400}));
    // On the background: the menu at the pointer, open after the click;
    // Esc closes it.
    pc.moveMouse(500, 420);
    pc.pressButtons(gfx::kRightButton, 2 * kMs);
    pc.pressButtons(0, 30 * kMs);
    pc.tapKey(kScanEscape, false, 0, 80 * kMs);
    // The popup's loop runs inside the event: watch the frame meanwhile.
    bool seen = false;
    pc.schedule(pc.now() + 60 * kMs, [&] {
        gui::WindowBase* top = zk::app().desktop->top;
        seen = top && dynamic_cast<gui::PopupMenu*>(top);
    });
    pump(200 * kMs);
    EXPECT_TRUE(seen);
    EXPECT_FALSE(dynamic_cast<gui::PopupMenu*>(zk::app().desktop->top));
}

int answerYes(const char*, const char*, const char*) {
    return 1;
}

TEST_F(MainWindowTest, YesThenACancelledSaveKeepsTheSong) {
    zk::app().songModified = true;
    gui::setMessageBoxAnswer(answerYes);
    // The save's file selector is cancelled with Esc.
    pc.tapKey(kScanEscape, false, 0, 50 * kMs);
    EXPECT_TRUE(zk::confirmLoseSong()) << "the caller must give up";
    EXPECT_TRUE(zk::app().songModified);
    gui::setMessageBoxAnswer(nullptr);
    zk::app().songModified = false;
    EXPECT_FALSE(zk::confirmLoseSong());
}

TEST_F(MainWindowTest, TheTracksControlsSetTheSongsTracksAndMarkItModified) {
    clickAt(kTracksUp);
    EXPECT_EQ(zk::song().trackCount, 5);
    EXPECT_TRUE(zk::app().songModified);
    zk::song().trackCount = 32;
    zk::song().patternWidth = 32;
    main().tracksShown = 32;
    clickAt(kTracksUp);
    EXPECT_EQ(zk::song().trackCount, 32);
}

TEST_F(MainWindowTest, TheNameFieldEditsTheCurrentInstrumentAndSurvivesANewSong) {
    loadSong();
    std::snprintf(zk::song().instruments[0].name, sizeof zk::song().instruments[0].name, "Kick");
    pump(20 * kMs);
    click(600, 46); // past the text: the cursor goes to its end
    EXPECT_EQ(zk::app().globalKeysEnabled, 0) << "the note and command keys wait";
    key(0x2D); // 'x'
    key(kScanEnter);
    EXPECT_STREQ(zk::song().instruments[0].name, "Kickx");
    EXPECT_TRUE(zk::app().songModified);
    EXPECT_EQ(zk::app().globalKeysEnabled, 1);
    // A song that replaces this one while the field edits: the edit goes
    // nowhere, and the field shows the new song's instrument.
    click(600, 46);
    key(0x2D);
    loadSong();
    std::snprintf(zk::song().instruments[0].name, sizeof zk::song().instruments[0].name, "Bass");
    pump(50 * kMs);
    EXPECT_STREQ(zk::song().instruments[0].name, "Bass");
    key(kScanEnter);
    EXPECT_STREQ(zk::song().instruments[0].name, "Bass");
}

// With another window in front, the press on the name field also brings the
// main window forward and repaints it: that repaint must not end the edit
// the press began.
TEST_F(MainWindowTest, TheFirstPressOnTheNameFieldEditsWhileAnotherWindowIsInFront) {
    loadSong();
    std::snprintf(zk::song().instruments[0].name, sizeof zk::song().instruments[0].name, "Kick");
    for (int kind : {zk::kKindInstrumentList, zk::kKindPatternEditor}) {
        SCOPED_TRACE(kind);
        ASSERT_NE(zk::openWindowAt(kind, Rect{100, 200, 500, 400}), nullptr);
        pump(50 * kMs);
        ASSERT_NE(zk::app().desktop->top, zk::app().mainWindow);
        click(600, 46);
        EXPECT_EQ(zk::app().desktop->top, zk::app().mainWindow);
        EXPECT_EQ(zk::app().globalKeysEnabled, 0) << "the field edits";
        key(0x2D); // 'x'
        key(kScanEnter);
        EXPECT_EQ(zk::app().globalKeysEnabled, 1);
    }
    EXPECT_STREQ(zk::song().instruments[0].name, "Kickxx");
}

TEST_F(MainWindowTest, NewModuleEmptiesTheSongAfterAsking) {
    loadSong();
    zk::app().currentFileName = "C:\\SONG.ZKM";
    gui::u32 generation = zk::app().songGeneration;
    // A plain click leaves the New menu open for the keyboard: Enter chooses "Module".
    pc.moveMouse(kNew.x, kNew.y);
    pc.pressButtons(gfx::kLeftButton, 2 * kMs);
    pc.pressButtons(0, 30 * kMs);
    pc.tapKey(kScanEnter, false, 0, 80 * kMs);
    pump(200 * kMs);
    EXPECT_EQ(zk::song().instrumentCount, 0);
    EXPECT_TRUE(zk::app().currentFileName.empty());
    EXPECT_GT(zk::app().songGeneration, generation);
}

} // namespace

namespace {

using namespace apptest;

TEST_F(AppFixture, IdleModeLeavesTheScreenUntilEnterAndTheSongPlaysOn) {
    auto* desktop = dynamic_cast<zk::TrackerDesktop*>(zk::app().desktop);
    ASSERT_NE(desktop, nullptr);
    bool listed = false;
    for (gui::MenuItem* i = desktop->mainMenu.first; i; i = i->next)
        listed = listed || i->label == "Idle mode";
    EXPECT_TRUE(listed) << "the host pages memory";
    bool textMeanwhile = false;
    pc.schedule(pc.now() + 50 * kMs, [&] { textMeanwhile = !pc.card().graphicsMode(); });
    pc.tapKey(kScanEnter, false, 0, 100 * kMs);
    zk::runIdleMode();
    EXPECT_TRUE(textMeanwhile);
    EXPECT_TRUE(pc.card().graphicsMode());
    ASSERT_NE(gfx::Screen::surface(), nullptr);
    pump(20 * kMs);
    EXPECT_EQ(pixel(320, 300), 10) << "the desktop is drawn again";
}

} // namespace

namespace {

using namespace apptest;

// Accepts the first name confirmed and keeps it.
class NameSelector final : public gui::FileSelector {
  public:
    NameSelector(gui::FileSelectorState& state, std::string& out)
        : FileSelector("Save module", state, "*.ZKM"), out_(out) {}
    bool accept(const std::string& path) override {
        out_ = path;
        return true;
    }

  private:
    std::string& out_;
};

TEST_F(AppFixture, NamesTypedInAFileSelectorAreNotTakenAsNotes) {
    zk::installNoteKeyboardHook();
    gui::FileSelectorState state;
    std::string chosen;
    pc.moveMouse(320, 240);
    pump(10 * kMs);
    // The Filename field lies about 169..184 down with the dialog centred on the pointer.
    pc.moveMouse(360, 176, 20 * kMs);
    pc.pressButtons(gfx::kLeftButton, 30 * kMs);
    pc.pressButtons(0, 50 * kMs);
    for (int i = 0; i < 6; ++i)
        pc.tapKey(kScanBackspace, false, 0, (60 + 5 * i) * kMs); // the mask goes
    pc.tapKey(0x10, false, 0, 100 * kMs);                        // q: a note key
    pc.tapKey(0x11, false, 0, 130 * kMs);                        // w
    pc.tapKey(kScanEnter, false, 0, 160 * kMs);
    pc.tapKey(kScanEscape, false, 0, 400 * kMs); // ends the dialog if the name was not taken
    gui::FileSelector::run(new NameSelector(state, chosen));
    zk::removeNoteKeyboardHook();
    EXPECT_NE(chosen.find("qw"), std::string::npos) << chosen;
    EXPECT_EQ(zk::app().globalKeysEnabled, 1) << "given back when the edit ends";
}

std::string g_hostTitle;
void recordTitle(const char* title) {
    g_hostTitle = title;
}

// The host's window title follows the song: its name (code page 437 text,
// given to the host in UTF-8), a star while it has changes.
TEST_F(MainWindowTest, TheHostTitleShowsTheSongInUtf8) {
    zk::HostLink link;
    link.setTitle = recordTitle;
    zk::setHostLink(link);
    loadSong();
    std::snprintf(zk::song().songName, sizeof zk::song().songName, "Caf\x82 cr\x8Ame");
    zk::pollHost();
    EXPECT_EQ(g_hostTitle, "Caf\xC3\xA9 cr\xC3\xA8me - ZK Tracker");
    zk::markModified();
    zk::pollHost();
    EXPECT_EQ(g_hostTitle, "* Caf\xC3\xA9 cr\xC3\xA8me - ZK Tracker");
    zk::setHostLink(zk::HostLink{});
}

// A song loaded through the file selector while another plays: once the
// dialog is gone the panel shows the new song, its title and its count of
// positions included (they lie outside the area the dialog uncovers), just as
// the panel painted afresh shows it.
TEST_F(MainWindowTest, ASongLoadedThroughTheFileSelectorIsShownWhole) {
    const std::string folder = ::testing::TempDir() + "zk_panel_" + std::to_string(::getpid());
    std::filesystem::create_directories(folder);
    zktest::ModuleBuilder b(4);
    for (int i = 0; i < 11; ++i)
        b.addPattern(64);
    b.order({0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11});
    std::snprintf(b.module().songName, sizeof b.module().songName, "Twelve positions");
    {
        pc::dos::Handle h = pc::dos::open(folder + "/twelve.zkm", pc::dos::OpenMode::Create);
        ASSERT_NE(h, pc::dos::kInvalidHandle);
        ASSERT_EQ(kvb::writeZkmModule(h, b.module()), kvb::kFileOk);
        pc::dos::close(h);
    }
    loadSong();
    zk::pressPlay();
    pump(200 * kMs);
    const std::string before = pc::dos::longPath(".");
    ASSERT_TRUE(pc::dos::changeDirectory(folder));
    // Opened here, not where an earlier test left the module dialogs.
    zk::moduleDialogState() = gui::FileSelectorState{};
    // The dialog centred on the pointer; its list's second row (after "[..]").
    pc.moveMouse(355, 190);
    pump(20 * kMs);
    for (pc::Time at : {100, 160})
        for (pc::u16 buttons : {gfx::kLeftButton, pc::u16(0)})
            pc.pressButtons(buttons, (at + (buttons ? 0 : 20)) * kMs);
    pc.moveMouse(170, 166, 50 * kMs);
    pc.tapKey(kScanEscape, false, 0, 3000 * kMs); // should the rows lie elsewhere
    zk::openLoadDialog();
    pump(200 * kMs);
    ASSERT_STREQ(zk::song().songName, "Twelve positions");
    auto panel = [&] {
        std::vector<u8> pixels;
        for (int y = 0; y < 75; ++y)
            for (int x = 0; x < 640; ++x)
                pixels.push_back(u8(gfx::Screen::surface()->pixel(x, y)));
        return pixels;
    };
    const std::vector<u8> shown = panel();
    main().repaint();
    pump(50 * kMs);
    EXPECT_TRUE(shown == panel())
        << "the panel after the load differs from the panel painted afresh";
    pc::dos::changeDirectory(before);
    std::filesystem::remove_all(folder);
}

} // namespace
