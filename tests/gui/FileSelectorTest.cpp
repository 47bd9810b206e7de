/*
 * Drives the file selector dialog against a real temporary directory and checks what it lists,
 * where it navigates and which names it hands on. Each test opens a picker on the fixture's
 * desktop, then works it through simulated keys and mouse presses or by calling its methods
 * directly, and reads back the rows, the name field and the current DOS directory. The fixture's
 * selector state outlives a single dialog, so mask and last directory carry over from one opening
 * to the next within a test. Input is scheduled first and takes effect when the event loop is
 * pumped, so checks come after the pump. Message boxes are answered from a shared queue, and their
 * texts are recorded for comparison.
 */
#include "GuiFixture.h"
#include "GuiTestDirectory.h"

#include "MessageBoxAnswers.h"
#include "gui/FileSelector.h"
#include "gui/RadioButton.h"
#include "gui/TextField.h"

#include "pc/Dos.h"

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

using namespace guitest;

namespace {

// Sent with the extended flag set, which tells the arrow key from the 2 on the numeric keypad.
constexpr u8 kScanDown = 0x50;

using guitest::Asked;
using guitest::g_answers;
using guitest::g_asked;

// Accepts names it is told to and records every name it was asked about.
class Picker : public gui::FileSelector {
  public:
    // Both references must stay valid while the selector is open. With take false, accept refuses
    // every name and the dialog stays open.
    Picker(gui::FileSelectorState& s, std::vector<std::string>& accepted, bool take = true)
        : FileSelector("Load", s, "*.ZKM *.MOD *.XM"), accepted_(accepted), take_(take) {}
    bool accept(const std::string& path) override {
        // Recorded before the answer is given, so refused names show up in the list as well.
        accepted_.push_back(path);
        return take_;
    }

  private:
    // Refers to the fixture's vector, so the names can still be read after the selector has
    // closed.
    std::vector<std::string>& accepted_;
    bool take_;
};

struct FileSelectors : GuiFixture {
    std::unique_ptr<TempDirectory> dir;
    // Passed to every picker a test opens. Reusing the one object is what lets a second opening
    // start with the mask and directory the first one ended with.
    gui::FileSelectorState state;
    std::vector<std::string> accepted;
    // The current directory in DOS form, the place a closing selector is expected to return to.
    std::string start;
    std::string cacheHome, savedCacheHome;

    void SetUp() override {
        GuiFixture::SetUp();
        dir = std::make_unique<TempDirectory>();
        ASSERT_TRUE(dir->ok);
        // Taken after the temporary directory is made, since making one moves the current
        // directory.
        start = pc::dos::fullPath(".");
        // The native format has its magic at offset 0 and its title at offset 5. The length of 64
        // is checked later as the size in the listing.
        dir->file("SONG.ZKM", bytesWith(64, {{0, "ZKMM"}, {5, "A native song"}}));
        // Has no magic text at offset 1080, so under the .MOD extension it is the extension that
        // gets it a title.
        dir->file("TUNE.MOD", bytesWith(1084, {{0, "Amiga tune"}}));
        dir->file("FAST.XM", bytesWith(80, {{0, "Extended Module: "}, {17, "Fast one"}}));
        // The four magic bytes at 1080 end exactly at the file length of 1084. PLAIN.DAT has the
        // same length but no magic, which makes the two a matched pair for the title test.
        dir->file("RENAMED.DAT", bytesWith(1084, {{0, "Renamed mod"}, {1080, "M.K."}}));
        dir->file("PLAIN.DAT", bytesWith(1084, {{0, "Not a mod"}}));
        dir->file("SUB/INNER.XM", bytesWith(80, {{0, "Extended Module: "}, {17, "Inner"}}));
        // Keeps FULL from being empty, so deleting that directory must fail, while EMPTY can be
        // removed.
        dir->file("FULL/KEEP.TXT", "x");
        dir->directory("EMPTY");
        // Questions and answers are globals shared by all tests, so leftovers from an earlier one
        // must go before this one counts them.
        g_asked.clear();
        g_answers.clear();
        gui::setMessageBoxAnswer(guitest::answer);
        // Title caches go to a folder of the test's own, not the user's.
        char cacheName[] = "/tmp/ZCXXXXXX";
        // mkdtemp writes the real name over the X characters, so it needs a writable array, and
        // the name is copied only afterwards.
        ASSERT_NE(::mkdtemp(cacheName), nullptr);
        cacheHome = cacheName;
        // getenv returns null for a variable that is not set, and its text may change once setenv
        // runs, so it is copied first.
        if (const char* v = std::getenv("XDG_CACHE_HOME")) savedCacheHome = v;
        ::setenv("XDG_CACHE_HOME", cacheHome.c_str(), 1);
    }
    void TearDown() override {
        // An empty saved value stands for a variable that was not set, so it is removed again
        // instead of being left pointing at the folder deleted below.
        if (savedCacheHome.empty())
            ::unsetenv("XDG_CACHE_HOME");
        else
            ::setenv("XDG_CACHE_HOME", savedCacheHome.c_str(), 1);
        // With an error code passed in, a failed removal does not throw out of the teardown.
        std::error_code ec;
        fs::remove_all(cacheHome, ec);
        gui::setMessageBoxAnswer(nullptr);
        desktop.reset(); // closes a selector still open while the directory exists
        // Has to follow the desktop reset: a selector that is still open goes back to its opening
        // directory as it closes.
        dir.reset();
        GuiFixture::TearDown();
    }

    // Opens a picker over the fixture's state and record. The tests do not delete it: it closes on
    // an accepted name, on cancel, through the desktop's closeTop, or with the desktop in
    // TearDown. The returned pointer should not be used after that.
    Picker* open(bool take = true) {
        auto* p = new Picker(state, accepted, take);
        p->setRect(gui::Window::outerRect(Point{80, 60}, gui::FileSelector::kClientWidth,
                                          gui::FileSelector::kClientHeight));
        desktop->insert(p);
        return p;
    }
    static std::vector<std::string> names(const gui::FileSelector& s) {
        std::vector<std::string> n;
        for (const auto& e : s.entries)
            n.push_back(e.name);
        return n;
    }
    // Acts as typing a text and confirming it, but without keyboard events, so no pump is needed.
    // If the text is a name that accept takes, the dialog closes, and the selector must not be
    // touched afterwards.
    static void enter(gui::FileSelector* s, const char* text) {
        s->nameField->setText(text);
        s->ok();
    }
};

TEST_F(FileSelectors, ListsDirectoriesFirstThenMatchingFilesWithTitlesAndSizes) {
    Picker* s = open();
    // Directories come first in brackets, then the files of all three masks in one alphabetical
    // run, not grouped by mask. Names stored in capitals are shown with only the first letter
    // large.
    EXPECT_EQ(names(*s), (std::vector<std::string>{"[..]", "[EMPTY]", "[FULL]", "[SUB]", "Fast.xm",
                                                   "Song.zkm", "Tune.mod"}));
    // Rows 0 to 3 are directories, so the files start at index 4.
    EXPECT_EQ(s->entries[4].title, "Fast one");
    EXPECT_EQ(s->entries[5].title, "A native song");
    EXPECT_EQ(s->entries[5].size, 64);
    // Directories carry -1 in place of a size, which keeps them apart from an empty file of size
    // 0.
    EXPECT_EQ(s->entries[0].size, -1);
    EXPECT_STREQ(s->nameField->text(), "*.ZKM *.MOD *.XM");

    // A MOD under another name is titled through its magic text only.
    enter(s, "*.DAT");
    ASSERT_EQ(names(*s), (std::vector<std::string>{"[..]", "[EMPTY]", "[FULL]", "[SUB]",
                                                   "Plain.dat", "Renamed.dat"}));
    EXPECT_EQ(s->entries[4].title, "");
    EXPECT_EQ(s->entries[5].title, "Renamed mod");
}

TEST_F(FileSelectors, TheFieldOpensWithTheMaskSelectedAndTheKeyboard) {
    struct Case {
        const char* what;
        std::vector<std::pair<u8, bool>> keys; // scan code, extended
        const char* field;
        std::vector<std::string> accepted;
    } cases[] = {
        {"a typed name replaces the mask", {{0x1E, false}, {kScanEnter, false}}, "a", {"a"}},
        {"Backspace clears it", {{0x0E, false}}, "", {}},
        {"the arrows still walk the list", {{kScanDown, true}}, "..", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        accepted.clear();
        Picker* s = open();
        EXPECT_TRUE(s->nameField->editing());
        EXPECT_STREQ(s->nameField->text(), "*.ZKM *.MOD *.XM");
        // The first key comes at 5 ms and the next 30 ms later. With two keys the variable ends at
        // 65 ms and the pump runs to 115 ms, well past the last one.
        pc::Time at = 5 * kMs;
        for (auto [scan, extended] : c.keys) {
            pc.tapKey(scan, extended, 0, at);
            at += 30 * kMs;
        }
        pump(at + 50 * kMs);
        EXPECT_EQ(accepted, c.accepted);
        // The case that accepts a name has closed its dialog by now, so the field is read and the
        // window closed only in the others.
        if (c.accepted.empty()) {
            EXPECT_STREQ(s->nameField->text(), c.field);
            desktop->closeTop();
        }
    }
}

TEST_F(FileSelectors, ATypedMaskIsKeptForTheNextOpening) {
    Picker* s = open();
    // Typed into the field: "*.xm" and Enter.
    Point field = s->nameField->screenOrigin() + Point{300, 8};
    click(field.x, field.y);
    pc.tapKey(0x0E, false, 0, 5 * kMs); // a few backspaces are harmless
    pc::Time t = 10 * kMs;
    // With the one above this makes 21 backspaces for a mask of 16 characters, enough to empty the
    // field. The times run from 10 ms in steps of 3, so the typing below starts at 70 ms.
    for (int i = 0; i < 20; ++i, t += 3 * kMs)
        pc.tapKey(0x0E, false, 0, t);
    // The full stop follows only 60 ms later, to keep it clear of the Shift held for this key.
    pc.tapKeyWith(pc::KeyboardBios::kLeftShift, 0x09, false, t); // '*'
    pc.tapKey(0x34, false, 0, t + 60 * kMs);                     // '.'
    pc.tapKey(0x2D, false, 0, t + 70 * kMs);                     // 'x'
    pc.tapKey(0x32, false, 0, t + 80 * kMs);                     // 'm'
    pc.tapKey(kScanEnter, false, 0, t + 100 * kMs);
    pump(t + 200 * kMs);
    // The mask was typed in small letters and is kept in capitals.
    EXPECT_EQ(state.mask, "*.XM");
    EXPECT_EQ(names(*s),
              (std::vector<std::string>{"[..]", "[EMPTY]", "[FULL]", "[SUB]", "Fast.xm"}));
    EXPECT_TRUE(accepted.empty());
    desktop->closeTop();

    Picker* again = open();
    EXPECT_STREQ(again->nameField->text(), "*.XM");
    EXPECT_EQ(names(*again).back(), "Fast.xm");
}

TEST_F(FileSelectors, TypedPathsNavigateAndTheOpeningDirectoryComesBack) {
    // The folders as the state keeps them, by their own names.
    const std::string top = pc::dos::longPath(start), sub = pc::dos::longPath(start + "\\SUB");
    Picker* s = open();
    enter(s, "SUB");
    EXPECT_EQ(state.lastDirectory, sub);
    EXPECT_EQ(names(*s), (std::vector<std::string>{"[..]", "Inner.xm"}));
    enter(s, "..\\");
    EXPECT_EQ(state.lastDirectory, top);
    // Directory and mask in one entry: both are taken over, the directory being relative to the
    // current one.
    enter(s, "SUB\\*.zkm");
    EXPECT_EQ(state.lastDirectory, sub);
    EXPECT_EQ(state.mask, "*.ZKM");
    // A directory that does not exist leaves everything as it was.
    enter(s, "NOWHERE\\");
    EXPECT_EQ(state.lastDirectory, sub);
    EXPECT_TRUE(accepted.empty());

    desktop->closeTop();
    EXPECT_EQ(pc::dos::fullPath("."), start) << "restored on close";
    // The next opening starts where the last one ended.
    Picker* again = open();
    EXPECT_EQ(state.lastDirectory, sub);
    // The mask *.ZKM was kept too, and SUB holds just an .XM file, so the way up is the only row
    // left.
    EXPECT_EQ(names(*again), (std::vector<std::string>{"[..]"}));
}

// A folder whose DOS name is an alias: a name that sorts before it, arriving
// while the dialog is open, takes that alias over. The dialog still closes
// into the folder it was opened from, not into the newcomer.
TEST_F(FileSelectors, ClosingComesBackToTheFolderWhateverArrivedBesideIt) {
    dir->directory("songs-of-2027");
    ASSERT_TRUE(pc::dos::changeDirectory(dir->path("songs-of-2027").string()));
    // Keeps the short form on purpose. Once the newcomer arrives, this same text leads to the
    // other folder.
    const std::string aliased = pc::dos::fullPath(".");
    open();
    dir->directory("songs-of-2026");
    // Checks the setup, not the selector: if the alias had not moved, returning by the short name
    // would work as well and the test would prove nothing.
    ASSERT_EQ(pc::dos::longPath(aliased), pc::dos::longPath(dir->path("songs-of-2026").string()))
        << "the alias moved to the newcomer";
    desktop->closeTop();
    // Compared by long names, because the short one no longer tells the two folders apart.
    EXPECT_EQ(pc::dos::longPath("."), pc::dos::longPath(dir->path("songs-of-2027").string()));
}

// Between two openings a name that sorts before the folder left arrives
// beside it and takes its alias over: the next dialog opens in the folder
// left, not in the newcomer.
TEST_F(FileSelectors, ReopensInTheFolderLeftWhateverArrivedBesideIt) {
    // The file marks the folder. The newcomer stays empty, so opening there by mistake would list
    // just the way up.
    dir->file("songs-of-2027/KEEP.ZKM", bytesWith(64, {{0, "ZKMM"}, {5, "Kept"}}));
    const std::string aliased = pc::dos::fullPath(dir->path("songs-of-2027").string());
    Picker* s = open();
    enter(s, aliased.c_str());
    ASSERT_EQ(names(*s), (std::vector<std::string>{"[..]", "Keep.zkm"}));
    desktop->closeTop();
    dir->directory("songs-of-2026");
    ASSERT_EQ(pc::dos::longPath(aliased), pc::dos::longPath(dir->path("songs-of-2026").string()))
        << "the alias moved to the newcomer";

    Picker* again = open();
    EXPECT_EQ(pc::dos::longPath("."), pc::dos::longPath(dir->path("songs-of-2027").string()));
    EXPECT_EQ(names(*again), (std::vector<std::string>{"[..]", "Keep.zkm"}));
    EXPECT_EQ(again->directoryText(), pc::dos::longPath(dir->path("songs-of-2027").string()));
}

TEST_F(FileSelectors, APlainNameIsAcceptedAndClosesOnlyWhenTaken) {
    Picker* keep = open(false);
    enter(keep, "NEW.ZKM");
    // No such file exists on disk: a plain name is offered to accept all the same, as saving under
    // a new name requires.
    EXPECT_EQ(accepted, std::vector<std::string>{"NEW.ZKM"});
    EXPECT_EQ(desktop->top, keep);
    // Names that navigate never reach accept.
    for (const char* t : {"EMPTY", "C:", ".", "SUB\\", "*.MOD"})
        enter(keep, t);
    // Still the one entry from NEW.ZKM, so none of the five texts in the loop was passed on.
    EXPECT_EQ(accepted.size(), 1u);
    desktop->closeTop();

    accepted.clear();
    Picker* take = open(true);
    enter(take, "SONG.ZKM");
    EXPECT_EQ(accepted, std::vector<std::string>{"SONG.ZKM"});
    // Taking the name closed the dialog, which leaves no window on the desktop.
    EXPECT_EQ(desktop->top, nullptr);
}

TEST_F(FileSelectors, AClickPicksARowAndADoubleClickConfirmsIt) {
    Picker* s = open();
    // Rows: [..], [EMPTY], [FULL], [SUB], Fast.xm, ...
    Point row = s->list->screenOrigin() + Point{50, i16(4 * 16 + 8)};
    click(row.x, row.y);
    EXPECT_STREQ(s->nameField->text(), "Fast.xm");
    // The list has the focus now: Down picks the next row.
    pc.tapKey(kScanDown, true, 0, 5 * kMs);
    pump(50 * kMs);
    EXPECT_STREQ(s->nameField->text(), "Song.zkm");
    // Rows are 16 pixels high and the click aims at the middle of one: row 3 gives 3 * 16 + 8 =
    // 56, which is [SUB].
    Point dirRow = s->list->screenOrigin() + Point{50, i16(3 * 16 + 8)};
    click(dirRow.x, dirRow.y);
    EXPECT_STREQ(s->nameField->text(), "SUB") << "a directory without its brackets";
    EXPECT_TRUE(accepted.empty());
    // Two presses in quick succession on the file row.
    pc.moveMouse(row.x, row.y);
    // The presses come at 2 and 60 ms, 58 ms apart, with a release between them, so they count as
    // a double click.
    pc.pressButtons(gfx::kLeftButton, 2 * kMs);
    pc.pressButtons(0, 20 * kMs);
    pc.pressButtons(gfx::kLeftButton, 60 * kMs);
    pc.pressButtons(0, 80 * kMs);
    pump(200 * kMs);
    EXPECT_EQ(accepted, std::vector<std::string>{"Fast.xm"});
}

// A name typed after a click on a drive button or on the list goes into the
// name field, replacing what it held, as it does when the dialog opens.
TEST_F(FileSelectors, TypingAfterAClickElsewhereGoesIntoTheName) {
    struct Case {
        const char* what;
        bool onList; // else on the drive button
    } cases[] = {{"a drive button", false}, {"a row of the list", true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        accepted.clear();
        Picker* s = open();
        // The next line takes the first button, which an empty list does not have.
        ASSERT_FALSE(s->driveButtons.empty());
        gui::Widget* clicked = s->driveButtons.front();
        Point at = c.onList ? s->list->screenOrigin() + Point{50, i16(4 * 16 + 8)}
                            : clicked->screenOrigin() + Point{4, 4};
        click(at.x, at.y);
        EXPECT_FALSE(s->nameField->editing());
        // A copy, since the field's own text may change while the space is handled.
        const std::string before = s->nameField->text();
        pc.tapKey(0x39, false, 0, 5 * kMs); // Space
        pump(50 * kMs);
        EXPECT_EQ(s->nameField->text(), before) << "a space starts no name";
        pc.tapKey(0x1E, false, 0, 5 * kMs);  // a
        pc.tapKey(0x30, false, 0, 35 * kMs); // b
        pc.tapKey(kScanEnter, false, 0, 65 * kMs);
        pump(150 * kMs);
        // Exactly "ab" shows both halves of the rule: the first letter replaced the old text and
        // the second was added to it.
        EXPECT_EQ(accepted, std::vector<std::string>{"ab"});
        // Closes a dialog that failed to accept, so that it does not get in the way of the next
        // case.
        if (desktop->top == s) desktop->closeTop();
    }
}

TEST_F(FileSelectors, DeleteAsksFirstAndANonEmptyDirectoryIsRefused) {
    Picker* s = open();
    // The rows run in order on one dialog and build on each other: EMPTY is first declined and
    // must survive, then confirmed and must go. Answer 1 is the first button, Yes, and 2 is No.
    struct Case {
        const char* name;
        int answer;
        const char* question;
        const char* error; // nullptr: no error shown
        bool remains;
    } cases[] = {
        {"FULL", 1, "Delete directory FULL from disk ?", "Access denied.\nDirectory not empty.",
         true},
        {"EMPTY", 2, "Delete directory EMPTY from disk ?", nullptr, true},
        {"EMPTY", 1, "Delete directory EMPTY from disk ?", nullptr, false},
        {"TUNE.MOD", 1, "Delete file TUNE.MOD from disk ?", nullptr, false},
    };
    for (const Case& c : cases) {
        g_asked.clear();
        g_answers = {c.answer};
        s->nameField->setText(c.name);
        s->deleteEntry();
        // Stops the test here if no question came, as the lines below read the first entry.
        ASSERT_GE(g_asked.size(), 1u) << c.name;
        EXPECT_EQ(g_asked[0].title, "Delete");
        EXPECT_EQ(g_asked[0].text, c.question);
        EXPECT_EQ(g_asked[0].buttons, "Yes,No");
        if (c.error) {
            // A refused deletion shows a second box after the question, and that one is read by
            // index as well.
            ASSERT_EQ(g_asked.size(), 2u);
            EXPECT_EQ(g_asked[1].title, "Error");
            EXPECT_EQ(g_asked[1].text, c.error);
        } else {
            EXPECT_EQ(g_asked.size(), 1u) << c.name;
        }
        EXPECT_EQ(fs::exists(dir->path(c.name)), c.remains) << c.name;
        // A name that is gone is not left to be loaded or saved by the next Enter.
        EXPECT_STREQ(s->nameField->text(), c.remains ? c.name : "*.ZKM *.MOD *.XM") << c.name;
    }
    EXPECT_EQ(names(*s),
              (std::vector<std::string>{"[..]", "[FULL]", "[SUB]", "Fast.xm", "Song.zkm"}));
    // Wildcards and names that do not exist ask nothing.
    g_asked.clear();
    // Neither text names one existing entry, so there is nothing to confirm.
    for (const char* t : {"*.XM", "GHOST.MOD"}) {
        s->nameField->setText(t);
        s->deleteEntry();
    }
    EXPECT_TRUE(g_asked.empty());
}

TEST_F(FileSelectors, DrivesAreOfferedWhenTheyCanBeReadAndTypedDrivesSwitch) {
    TempDirectory other;
    // Drives count from A as 0, so 3 is D.
    ASSERT_TRUE(pc::dos::mountDrive(3, other.root.string()));
    other.file("ON_D.ZKM", bytesWith(40, {{0, "ZKMM"}, {5, "On drive D"}}));
    pc::dos::changeDirectory(dir->root.string()); // the other directory moved us
    start = pc::dos::fullPath(".");
    Picker* s = open();
    std::vector<std::string> labels;
    for (auto* b : s->driveButtons)
        labels.push_back(std::string(1, char('A' + b->value)));
    EXPECT_EQ(labels, (std::vector<std::string>{"C", "D"}));
    enter(s, "D:");
    EXPECT_EQ(pc::dos::currentDrive(), 3);
    EXPECT_EQ(state.lastDirectory.substr(0, 2), "D:");
    // The listing has no way up, because the drive is mounted on this directory and it is
    // therefore the root.
    EXPECT_EQ(names(*s), std::vector<std::string>{"On_d.zkm"});
    EXPECT_EQ(s->entries[0].title, "On drive D");
    s->chooseDrive(2);
    EXPECT_EQ(pc::dos::currentDrive(), 2);
    // A typed path that fails on the other drive stays on this one.
    std::string here = state.lastDirectory;
    enter(s, "D:\\NOWHERE\\");
    EXPECT_EQ(pc::dos::currentDrive(), 2);
    EXPECT_EQ(pc::dos::longPath("."), here);
    EXPECT_STREQ(s->nameField->text(), "D:\\NOWHERE\\") << "the field is left as typed";
    // Leaves the dialog on D, so closing has to bring back both the drive and the directory.
    s->chooseDrive(3);
    desktop->closeTop();
    EXPECT_EQ(pc::dos::currentDrive(), 2);
    EXPECT_EQ(pc::dos::fullPath("."), start);
    pc::dos::unmountDrive(3);
}

TEST_F(FileSelectors, LongPathsAreShortenedFromTheFront) {
    const gfx::Font& font = gfx::font8x16();
    std::string longPath =
        "C:\\MUSIC\\COLLECTN\\TRACKERS\\AMIGA\\CLASSICS\\NINETIES\\DEMOS\\SONGS\\NEW";
    ASSERT_GE(longPath.size(), 60u);
    std::string shown = gui::shortenPath(longPath, 372);
    EXPECT_LE(gfx::textWidth(font, gfx::kTextProportional, shown), 372);
    EXPECT_EQ(shown.substr(0, 6), "C:\\...");
    EXPECT_EQ(shown.substr(shown.size() - 10), "\\SONGS\\NEW");
    // One more leading directory would not fit.
    std::string tail = shown.substr(6);
    // Rebuilds the path with one more directory to show that the cut was as small as possible. If
    // the tail were \DEMOS\SONGS\NEW, it would start at 50 and the backslash before it at 41,
    // giving C:\...\NINETIES\DEMOS\SONGS\NEW, which must be wider than 372 pixels.
    std::size_t cut = longPath.rfind(tail);
    std::size_t previous = longPath.rfind('\\', cut - 1);
    std::string longer = "C:\\..." + longPath.substr(previous);
    EXPECT_GT(gfx::textWidth(font, gfx::kTextProportional, longer), 372);
    // A path that fits comes back unchanged, without dots.
    EXPECT_EQ(gui::shortenPath("C:\\SONGS", 372), "C:\\SONGS");
}

TEST_F(FileSelectors, TheListStopsAtFourHundredEntries) {
    for (int i = 0; i < 420; ++i) {
        char n[16];
        std::snprintf(n, sizeof n, "F%03d.MOD", i);
        dir->file(n, "");
    }
    Picker* s = open();
    // There are 427 candidates: 420 new files, three from the fixture and four directory rows. The
    // list is cut off at 400.
    EXPECT_EQ(s->entries.size(), 400u);
    EXPECT_EQ(s->list->count, 400);
    // The arrows under the bar step the list a row at a time.
    Point client = s->clientOrigin();
    click(client.x + 446, client.y + 230);
    EXPECT_EQ(s->list->first, 1);
    click(client.x + 446, client.y + 212);
    EXPECT_EQ(s->list->first, 0);
    click(client.x + 446, client.y + 212);
    EXPECT_EQ(s->list->first, 0) << "not above the top";
    // A press on the bar below the thumb moves a page.
    click(client.x + 446, client.y + 190);
    // A page is ten rows, counted from the first row at 0.
    EXPECT_EQ(s->list->first, 10);
}

TEST_F(FileSelectors, RunModallyOkAcceptsTheChosenRowCancelAcceptsNothing) {
    // Centred on the pointer at (320, 240): the client area starts at (88, 113).
    auto clickAt = [&](int x, int y, pc::Time at) {
        // Only schedules the click: press 2 ms after the move, release 18 ms after the press.
        pc.moveMouse(x, y, at);
        pc.pressButtons(gfx::kLeftButton, at + 2 * kMs);
        pc.pressButtons(0, at + 20 * kMs);
    };
    struct Case {
        int buttonX;
        int result;
        std::vector<std::string> accepted;
    } cases[] = {{88 + 420, 1, {"Song.zkm"}}, {88 + 350, 0, {}}};
    for (const Case& c : cases) {
        accepted.clear();
        pc.moveMouse(320, 240);
        // Lets the pointer move be handled before the dialog is made, since the dialog is placed
        // around the pointer.
        pc.run(5 * kMs);
        drain();
        // Everything is queued before the modal call, which does not return until the dialog
        // closes. The list starts 80 below the client top, so row 5 is hit at 113 + 80 + 80 + 8 =
        // 281.
        clickAt(88 + 50, 113 + 80 + 5 * 16 + 8, 10 * kMs); // the "Song.zkm" row
        clickAt(c.buttonX, 113 + 255, 100 * kMs);
        int result = gui::FileSelector::run(new Picker(state, accepted));
        EXPECT_EQ(result, c.result);
        EXPECT_EQ(accepted, c.accepted);
        EXPECT_EQ(desktop->top, nullptr);
        EXPECT_EQ(pc::dos::fullPath("."), start);
    }
}

TEST_F(FileSelectors, LongNamesAreShownCutToTheColumnAndPickedWhole) {
    dir->file("Area1-Intro of a long song name.mod", bytesWith(1084, {{0, "Intro"}}));
    dir->file("Area1-Outro of a long song name.mod", bytesWith(1084, {{0, "Outro"}}));
    dir->file("My Folder/IN.XM", bytesWith(80, {{0, "Extended Module: "}, {17, "In"}}));
    struct Case {
        bool offered;
        std::vector<std::string> shown; // as the list shows them, in order
    } cases[] = {
        {true,
         {"[..]", "[EMPTY]", "[FULL]", "[My Folder]", "[SUB]",
          "Area1-Intro of a long song name.mod", "Area1-Outro of a long song name.mod", "Fast.xm",
          "Song.zkm", "Tune.mod"}},
        {false,
         {"[..]", "[EMPTY]", "[FULL]", "[MYFOLD~1]", "[SUB]", "Area1-~1.mod", "Area1-~2.mod",
          "Fast.xm", "Song.zkm", "Tune.mod"}},
    };
    for (const Case& c : cases) {
        // This setting is global, so it is switched back on after the loop. With it off, long
        // names appear as aliases, numbered here in name order: Intro gets ~1 and Outro ~2.
        pc::dos::setLongNamesOffered(c.offered);
        Picker* s = open();
        std::vector<std::string> shown;
        for (const auto& e : s->entries)
            shown.push_back(e.shown());
        EXPECT_EQ(shown, c.shown);
        // A click puts the whole name into the field.
        Point row = s->list->screenOrigin() + Point{50, i16(5 * 16 + 8)};
        click(row.x, row.y);
        // Row 5 is the Intro file in both cases. The field gets the full text of the row even
        // where the column has to cut it for drawing.
        EXPECT_EQ(s->nameField->text(), c.shown[5]);
        s->cancel();
        pump();
    }
    pc::dos::setLongNamesOffered(true);
    std::string cut =
        gui::fitText("Area1-Intro of a long song name.mod", gui::FileSelector::kNameColumnWidth);
    // The full name has 35 characters.
    EXPECT_LT(cut.size(), 35u);
    EXPECT_EQ(cut.back(), '\xAF') << "a mark says the name goes on";
    // The mark counts towards the width, so the text is cut far enough to leave room for it.
    EXPECT_LE(gfx::textWidth(gfx::font8x16(), gfx::kTextProportional, cut),
              gui::FileSelector::kNameColumnWidth);
    EXPECT_EQ(gui::fitText("Song.zkm", gui::FileSelector::kNameColumnWidth), "Song.zkm");
}

TEST_F(FileSelectors, FieldsTakeLongPathsHomeAndEndAndTheDirectoryIsEditable) {
    Picker* s = open();
    // A name longer than the old 45 characters, typed at both ends.
    std::string longName(70, 'b');
    s->nameField->setText(longName.c_str());
    Point field = s->nameField->screenOrigin() + Point{20, 8};
    click(field.x, field.y);
    ASSERT_TRUE(s->nameField->editing());
    pc.tapKey(0x47, true);               // Home
    pc.tapKey(0x1E, false, 0, 5 * kMs);  // 'a'
    pc.tapKey(0x4F, true, 0, 10 * kMs);  // End
    pc.tapKey(0x2E, false, 0, 15 * kMs); // 'c'
    pump(50 * kMs);
    EXPECT_EQ(std::string(s->nameField->text()), "a" + longName + "c");

    // The directory field edits the whole path; Enter goes there.
    gui::TextField* directory = nullptr;
    // The directory field is found as the text field among the children that is not the name
    // field.
    for (gui::Widget* w = s->children.first; w; w = w->next)
        if (auto* t = dynamic_cast<gui::TextField*>(w); t && t != s->nameField) directory = t;
    ASSERT_NE(directory, nullptr);
    Point box = directory->screenOrigin() + Point{20, 8};
    click(box.x, box.y);
    ASSERT_TRUE(directory->editing());
    EXPECT_EQ(std::string(directory->text()), pc::dos::longPath(s->state.lastDirectory))
        << "the whole path, under the folders' own names";
    directory->setText((s->state.lastDirectory + "\\SUB").c_str());
    pc.tapKey(0x1C);
    pump(50 * kMs);
    EXPECT_FALSE(directory->editing());
    EXPECT_EQ(names(*s), (std::vector<std::string>{"[..]", "Inner.xm"}));
    EXPECT_EQ(s->state.lastDirectory, pc::dos::longPath("."))
        << "the list shows the typed directory";
    // A directory that is not there changes nothing.
    click(box.x, box.y);
    directory->setText("C:\\NO\\SUCH\\PLACE");
    pc.tapKey(0x1C);
    pump(50 * kMs);
    EXPECT_EQ(names(*s), (std::vector<std::string>{"[..]", "Inner.xm"}));
    // The mistyped path is dropped and the field shows the current directory again, unlike the
    // name field, which keeps a failed path as typed.
    EXPECT_EQ(std::string(directory->text()), s->directoryShown);
    EXPECT_TRUE(accepted.empty());
}

} // namespace
