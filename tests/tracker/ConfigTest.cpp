// The configuration file: defaults, the stored record and its window list,
// short and damaged files, safe writing, and the Configuration dialog.
#include "tracker/AppFixture.h"

#include "gui/MessageBox.h"
#include "pc/Dos.h"
#include "tracker/common/Config.h"
#include "tracker/common/ProgramFiles.h"
#include "tracker/frame/Startup.h"
#include "tracker/frame/WindowRegistry.h"
#include "tracker/settings/ConfigDialog.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

namespace {

using namespace apptest;
namespace fs = std::filesystem;

// Gives each test an empty folder of its own, with helpers to read and write whole files as bytes
// so that single bytes of a configuration file can be checked or spoiled.
struct ConfigFiles : AppFixture {
    fs::path dir;
    void SetUp() override {
        AppFixture::SetUp();
        // The process number keeps test runs at the same time apart; a folder left by an earlier
        // process with the same number is removed first.
        dir = fs::temp_directory_path() / ("zk-config-" + std::to_string(getpid()));
        fs::remove_all(dir);
        fs::create_directories(dir);
    }
    void TearDown() override {
        fs::remove_all(dir);
        AppFixture::TearDown();
    }
    std::string file(const char* name) const { return (dir / name).string(); }
    // Reads in binary, so no byte is changed on the way. A file that cannot be opened gives an
    // empty vector.
    std::vector<unsigned char> bytes(const std::string& path) const {
        std::ifstream in(path, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), {}};
    }
    void write(const std::string& path, const std::vector<unsigned char>& b) const {
        std::ofstream(path, std::ios::binary)
            .write(reinterpret_cast<const char*>(b.data()), std::streamsize(b.size()));
    }
};

TEST_F(ConfigFiles, AMissingFileGivesTheDefaultsAnd45kHz) {
    // A null list is allowed when the windows are not wanted.
    zk::Config c = zk::readConfigFile(file("none.CFG"), nullptr);
    EXPECT_EQ(c.videoMode, 0x101);
    EXPECT_EQ(c.mixingKHz, 0);
    EXPECT_EQ(c.amplification, 16);
    EXPECT_EQ(c.patternEditorRect.rect(), (Rect{118, 174, 637, 475}));
    EXPECT_FALSE(c.scopesRect.remembered());
    EXPECT_EQ(c.output16Bit, 1) << "16-bit output wherever the card can";
    // applySoundConfig works on the program's current configuration, so the record just read is
    // put there first. Reading alone leaves the rate at 0; applying it makes it 45.
    zk::app().config = c;
    zk::applySoundConfig();
    EXPECT_EQ(zk::app().config.mixingKHz, 45) << "a stored 0 is out of range";
}

TEST_F(ConfigFiles, EveryFieldAndTheWindowListComeBack) {
    zk::Config c = zk::Config::defaults();
    c.scopesRect = zk::ConfigRect{1, 2, 3, 4};
    c.channelsRect = zk::ConfigRect{5, 6, 7, 8};
    c.stereo = 0;
    c.outputFilter = 0;
    c.mixingKHz = 22;
    c.opaqueMove = 0;
    c.liveResize = 0;
    c.scopesMode = 2;
    std::snprintf(c.moduleDirectory, sizeof c.moduleDirectory, "C:\\SONGS");
    std::snprintf(c.instrumentDirectory, sizeof c.instrumentDirectory, "C:\\INSTR");
    c.amplification = 24;
    c.cursorFollowsScroll = 0;
    c.skipLockedTracks = 0;
    c.newPatternRows = 128;
    c.askBeforeReplacing = 0;
    c.output16Bit = 0;
    c.transparentPaste = 1;
    c.videoMode = 0x105;
    c.helpSetting = 3;
    c.noteSet = 1;
    c.mixerInterpolation = 3;
    c.mixerRamping = 1;
    c.exportInterpolation = 2;
    c.midiVelocity = 1;
    // The kinds and rectangles are compared after reading, in the same order.
    std::vector<zk::ConfigWindow> windows{{8, Rect{10, 20, 300, 400}}, {9, Rect{0, 80, 100, 190}}};
    ASSERT_TRUE(zk::writeConfigFile(file("zk.CFG"), c, windows));
    std::vector<unsigned char> b = bytes(file("zk.CFG"));
    // The header is 36 bytes: 31 of signature, the 1Ah and a record length of four bytes. The
    // record takes 285 and a window entry 14; two windows take up three entries, although reading
    // gives back two.
    ASSERT_EQ(b.size(), 36u + 285u + 3u * 14u);
    EXPECT_EQ(std::string(b.begin(), b.begin() + 31), "Korvantrisel configuration file");
    EXPECT_EQ(b[31], 0x1A);
    // The length is stored low byte first: 285 is 011Dh, so 1Dh comes before 01h.
    EXPECT_EQ(b[32] | b[33] << 8, 285);
    // Offsets within the record count from the end of the header, hence the 36. Files already
    // written depend on them, so a field must not move.
    EXPECT_EQ(b[36 + 267] | b[36 + 268] << 8, 0x105) << "the video mode at its offset";
    EXPECT_EQ(b[36 + 281], 1) << "the note set at its offset";
    // The low two bits hold the mixer's interpolation, the next bit its ramping, and the export's
    // interpolation begins at bit 3: 3 + 4 + 16 makes 23.
    EXPECT_EQ(b[36 + 256], 3 | 4 | 2 << 3) << "the mixer's and the export's choices in one byte";
    EXPECT_EQ(b[36 + 257], 1) << "the MIDI velocity setting at its offset";

    std::vector<zk::ConfigWindow> back;
    zk::Config r = zk::readConfigFile(file("zk.CFG"), &back);
    // Both configurations are turned into their stored form and compared as bytes, which covers
    // the whole record at once.
    std::vector<unsigned char> stored(285), again(285);
    c.store(stored.data());
    r.store(again.data());
    EXPECT_EQ(stored, again);
    // Checked by name as well, because a field that store left out would be missing from both byte
    // images and they would still agree.
    EXPECT_EQ(r.mixerInterpolation, 3);
    EXPECT_EQ(r.mixerRamping, 1);
    EXPECT_EQ(r.exportInterpolation, 2);
    EXPECT_EQ(r.exportRamping, 0);
    ASSERT_EQ(back.size(), 2u);
    EXPECT_EQ(back[0].kind, 8);
    EXPECT_EQ(back[0].rect, (Rect{10, 20, 300, 400}));
    EXPECT_EQ(back[1].kind, 9);
    // Without remembering windows none are written.
    c.rememberWindows = 0;
    // The same two windows are passed again, but the setting wins: the file ends right after the
    // record.
    ASSERT_TRUE(zk::writeConfigFile(file("zk.CFG"), c, windows));
    EXPECT_EQ(bytes(file("zk.CFG")).size(), 36u + 285u);
}

TEST_F(ConfigFiles, AShortRecordKeepsTheLaterDefaults) {
    zk::Config c = zk::Config::defaults();
    c.amplification = 30; // offset 138: inside the short record
    c.videoMode = 0x106;  // offset 267: beyond it
    c.noteSet = 1;
    ASSERT_TRUE(zk::writeConfigFile(file("short.CFG"), c, {}));
    std::vector<unsigned char> b = bytes(file("short.CFG"));
    // The file is cut to 200 bytes of record and the length in the header changed to match, as if
    // written by a program with fewer fields. 200 fits the low byte, so the high one becomes 0.
    b.resize(36 + 200);
    b[32] = 200;
    b[33] = 0;
    write(file("short.CFG"), b);
    zk::Config r = zk::readConfigFile(file("short.CFG"), nullptr);
    EXPECT_EQ(r.amplification, 30);
    // The mode lies beyond the cut and comes back as the default, as does the note set at offset
    // 281; the amplification before it keeps its 30.
    EXPECT_EQ(r.videoMode, 0x101);
    EXPECT_EQ(r.noteSet, 0);
}

TEST_F(ConfigFiles, DamagedFilesGiveTheDefaults) {
    zk::Config c = zk::Config::defaults();
    // A mode other than the default 101h shows whether a result came from the file or from the
    // defaults.
    c.videoMode = 0x106;
    ASSERT_TRUE(zk::writeConfigFile(file("good.CFG"), c, {{8, Rect{0, 0, 10, 10}}}));
    std::vector<unsigned char> good = bytes(file("good.CFG"));
    std::vector<std::vector<unsigned char>> damaged = {
        {},                                                          // empty
        std::vector<unsigned char>(good.begin(), good.begin() + 20), // inside the signature
        std::vector<unsigned char>(good.begin(), good.begin() + 36), // the header alone
    };
    std::vector<unsigned char> foreign = good;
    // One wrong letter in the signature is enough for the whole file to be refused.
    foreign[0] = 'X';
    damaged.push_back(foreign);
    std::vector<unsigned char> huge = good;
    huge[32] = huge[33] = huge[34] = huge[35] = 0xFF; // a record "4 GB" long
    damaged.push_back(huge);
    // One window takes 28 bytes at the end of the file, so removing 20 leaves 8, too few for a
    // single entry.
    std::vector<unsigned char> halfEntry(good.begin(), good.end() - 20);
    damaged.push_back(halfEntry);
    for (std::size_t i = 0; i < damaged.size(); ++i) {
        write(file("bad.CFG"), damaged[i]);
        std::vector<zk::ConfigWindow> windows;
        zk::Config r = zk::readConfigFile(file("bad.CFG"), &windows);
        // The first four have no usable record: empty, cut short, header only, wrong signature. In
        // the last two the record is complete, so it is read although the length or the window
        // list is broken; the reader must not trust that length as an amount to read.
        if (i < 4) {
            EXPECT_EQ(r.videoMode, 0x101) << i;
            EXPECT_TRUE(windows.empty()) << i;
        } else {
            EXPECT_EQ(r.videoMode, 0x106) << i << ": the record is there";
            EXPECT_LE(windows.size(), 1u) << i;
        }
    }
}

TEST_F(ConfigFiles, AFailedWriteKeepsTheOldFileAndLeavesNoOther) {
    zk::Config c = zk::Config::defaults();
    ASSERT_TRUE(zk::writeConfigFile(file("keep.CFG"), c, {}));
    const std::vector<unsigned char> before = bytes(file("keep.CFG"));
    // A file of the user's beside it, whatever its name, is none of the save's business.
    write(file("keep.CFG.NEW"), {'m', 'i', 'n', 'e'});
    write(file("KEEP.NEW"), {'m', 'i', 'n', 'e'});
    // Sorted, since the order in which a folder is listed may change between two calls.
    auto names = [&] {
        std::vector<std::string> n;
        for (const auto& e : fs::directory_iterator(dir))
            n.push_back(e.path().filename().string());
        std::sort(n.begin(), n.end());
        return n;
    };
    const std::vector<std::string> files = names();
    c.videoMode = 0x105;
    // Each case names the function that makes a file operation fail and the error it reports, so
    // failures while writing and while creating the new file go through the same checks.
    struct Case {
        const char* what;
        void (*inject)(int);
        int error;
    } cases[] = {
        {"a full disk", pc::dos::injectWriteError, ENOSPC},
        {"a file too large", pc::dos::injectWriteError, EFBIG},
        {"a folder that takes no new file", pc::dos::injectCreateError, EACCES},
    };
    for (const Case& f : cases) {
        SCOPED_TRACE(f.what);
        f.inject(f.error);
        const bool written = zk::writeConfigFile(file("keep.CFG"), c, {});
        // Zero turns the failure off again before anything is checked; otherwise it could still
        // hit the good write after the loop.
        f.inject(0);
        EXPECT_FALSE(written);
        // The old file has to survive byte for byte, so the new contents may take its place only
        // once they are written completely.
        EXPECT_EQ(bytes(file("keep.CFG")), before);
        EXPECT_EQ(names(), files) << "no partial file left, and no other file touched";
    }
    EXPECT_EQ(bytes(file("keep.CFG.NEW")), (std::vector<unsigned char>{'m', 'i', 'n', 'e'}));
    EXPECT_EQ(bytes(file("KEEP.NEW")), (std::vector<unsigned char>{'m', 'i', 'n', 'e'}));
    // Then a good write replaces the file and leaves the others as they were.
    ASSERT_TRUE(zk::writeConfigFile(file("keep.CFG"), c, {}));
    // 105h is the mode that the failed writes tried to store, so the new record has arrived this
    // time.
    EXPECT_EQ(zk::readConfigFile(file("keep.CFG"), nullptr).videoMode, 0x105);
    EXPECT_EQ(names(), files);
    EXPECT_EQ(bytes(file("keep.CFG.NEW")), (std::vector<unsigned char>{'m', 'i', 'n', 'e'}));
    // Into a folder that does not exist: nothing is written anywhere.
    EXPECT_FALSE(zk::writeConfigFile(file("none/zk.CFG"), c, {}));
    // Saving does not create missing folders.
    EXPECT_FALSE(fs::exists(dir / "none"));
}

TEST_F(ConfigFiles, AProgramFolderThatCannotBeWrittenUsesTheUsersFolder) {
    const char* saved = std::getenv("XDG_CONFIG_HOME");
    // The value is copied because the pointer from getenv may no longer hold after setenv. Later
    // the pointer only tells whether the variable was set at all.
    std::string savedValue = saved ? saved : "";
    ::setenv("XDG_CONFIG_HOME", (dir / "user").c_str(), 1);
    fs::create_directories(dir / "user");
    // The folder "missing" is never created, so no file can be written beside this program.
    std::string program = file("missing/zktrack");
    zk::readConfig(program.c_str());
    zk::app().config.videoMode = 0x103;
    // No path is passed here: writeConfig relies on the readConfig call before it to know the
    // program.
    zk::writeConfig();
    // The file takes its name from the program, with .CFG added.
    EXPECT_TRUE(fs::exists(dir / "user" / "zktrack" / "zktrack.CFG"));
    // Read from there first the next time.
    zk::app().config = zk::Config::defaults();
    // The configuration was set back to the defaults just before, so 103h can only come from the
    // file in the user's folder.
    zk::readConfig(program.c_str());
    EXPECT_EQ(zk::app().config.videoMode, 0x103);
    if (saved)
        ::setenv("XDG_CONFIG_HOME", savedValue.c_str(), 1);
    else
        ::unsetenv("XDG_CONFIG_HOME");
}

TEST_F(ConfigFiles, RecordedWindowsReopenButHelpOnlyWithItsManual) {
    // No manual lies beside this "program".
    std::string program = file("zktrack");
    // The array and the string it leads to belong to this test, which is why the program arguments
    // are cleared again on its last line.
    char* arguments[] = {program.data(), nullptr};
    zk::setProgramArguments(1, arguments);
    zk::Config c = zk::Config::defaults();
    // Kind 13 is the help window, which must stay closed without its manual. Kind 5 needs no other
    // file and has to come back.
    std::vector<zk::ConfigWindow> windows{
        {13, Rect{0, 174, 629, 475}}, {5, Rect{29, 97, 604, 182}}, {99, Rect{0, 0, 9, 9}}};
    ASSERT_TRUE(zk::writeConfigFile(file("zktrack.CFG"), c, windows));
    zk::readConfig(program.c_str());
    zk::reopenWindows();
    EXPECT_NE(zk::findWindow(5), nullptr);
    EXPECT_EQ(zk::findWindow(13), nullptr);
    EXPECT_NE(zk::app().desktop->top, zk::app().mainWindow) << "so no welcome box";
    // With windows not remembered, none come back.
    zk::app().desktop->raise(zk::findWindow(5));
    // closeTop closes whatever is in front, so the window is raised first; the pump then gives it
    // time to go before the second round.
    zk::app().desktop->closeTop();
    pump(10 * kMs);
    c.rememberWindows = 0;
    ASSERT_TRUE(zk::writeConfigFile(file("zktrack.CFG"), c, windows));
    zk::readConfig(program.c_str());
    zk::reopenWindows();
    EXPECT_EQ(zk::findWindow(5), nullptr);
    zk::setProgramArguments(0, nullptr);
}

// Kept outside the test because the message box hook is a plain function pointer and cannot carry
// data of its own.
std::vector<std::string> g_boxes;
// Stands in for the message box: it notes title and text and returns at once with the first
// answer, so nothing waits for a user.
int recordBox(const char* title, const char* text, const char*) {
    g_boxes.push_back(std::string(title) + ": " + text);
    return 1;
}

TEST_F(AppFixture, TheConfigurationDialogStoresTheVideoModeAndSaysItActsLater) {
    g_boxes.clear();
    gui::setMessageBoxAnswer(recordBox);
    // Set to 1 beforehand, so that both the switching off and the restoring can be seen.
    zk::app().globalKeysEnabled = 1;
    bool keysOffMeanwhile = false;
    // The dialog is 408 x 229 inside, centred on the pointer at (320, 300):
    // client origin (116, 185). "Display" tab at client x 48..111; the
    // "800x600" radio button at page (16, 128), pages 18 below the tabs.
    pc.moveMouse(320, 300);
    // Lets the pointer arrive before the dialog opens, since its place depends on it.
    pump(10 * kMs);
    const int cx = 320 - 204, cy = 300 - 114 - 18 + 24;
    // Moves, presses 5 ms later and releases 25 ms after that. The events are only planned here,
    // because openConfigDialog does not return until the dialog has ended and nothing could be
    // clicked from outside in the meantime.
    auto clickAt = [&](int x, int y, pc::Time at) {
        pc.moveMouse(x, y, at);
        pc.pressButtons(gfx::kLeftButton, at + 5 * kMs);
        pc.pressButtons(0, at + 30 * kMs);
    };
    clickAt(cx + 80, cy + 8, 50 * kMs);
    clickAt(cx + 22, cy + 18 + 128 + 7, 150 * kMs);
    // Looks at 200 ms, after the second click has ended at 180 and before Escape at 300, so the
    // dialog is certain to be open.
    pc.schedule(pc.now() + 200 * kMs, [&] { keysOffMeanwhile = zk::app().globalKeysEnabled == 0; });
    pc.tapKey(kScanEscape, false, 0, 300 * kMs);
    zk::openConfigDialog();
    // The hook is taken out before the checks, so it does not stay behind for later tests.
    gui::setMessageBoxAnswer(nullptr);
    EXPECT_TRUE(keysOffMeanwhile);
    EXPECT_EQ(zk::app().globalKeysEnabled, 1) << "restored when it ends";
    // The dialog was left with Escape and the new mode is kept all the same.
    EXPECT_EQ(zk::app().config.videoMode, 0x103);
    ASSERT_EQ(g_boxes.size(), 1u);
    EXPECT_EQ(g_boxes[0], "Configuration: Some changes will take\neffect at next startup");
}

} // namespace

namespace {

// Each case takes the default record, spoils it and expects repairConfig to name the fields it put
// back, in order. The mode with high bits, 10101h, has the good mode 101h in its lower half, so
// the value must be judged whole. Folders are looked up on the machine: those present stay, even
// with a backslash at the end, while a missing folder or drive is reported.
TEST(ConfigRepair, FieldsTheMachineCannotHonourFallBackToTheirDefaultsByName) {
    const zk::Config d = zk::Config::defaults();
    struct Case {
        const char* what;
        // The lambdas in the table capture nothing, so they convert to this plain function
        // pointer.
        void (*spoil)(zk::Config&);
        std::vector<std::string> repaired;
    } cases[] = {
        {"a good record", [](zk::Config&) {}, {}},
        {"every stored mode is kept", [](zk::Config& c) { c.videoMode = 0x106; }, {}},
        {"mode 0", [](zk::Config& c) { c.videoMode = 0; }, {"Video mode"}},
        {"mode 1FFh", [](zk::Config& c) { c.videoMode = 0x1FF; }, {"Video mode"}},
        {"mode 102h", [](zk::Config& c) { c.videoMode = 0x102; }, {"Video mode"}},
        {"mode 107h", [](zk::Config& c) { c.videoMode = 0x107; }, {"Video mode"}},
        {"mode with high bits", [](zk::Config& c) { c.videoMode = 0x10101; }, {"Video mode"}},
        {"amplification", [](zk::Config& c) { c.amplification = 65; }, {"Amplification"}},
        {"negative amplification", [](zk::Config& c) { c.amplification = -1; }, {"Amplification"}},
        {"scopes", [](zk::Config& c) { c.scopesMode = 3; }, {"Scopes mode"}},
        {"rows", [](zk::Config& c) { c.newPatternRows = 0; }, {"New pattern rows"}},
        {"many rows", [](zk::Config& c) { c.newPatternRows = 1000; }, {"New pattern rows"}},
        {"notes", [](zk::Config& c) { c.noteSet = 2; }, {"Note names"}},
        {"folders that are there",
         [](zk::Config& c) {
             std::strcpy(c.moduleDirectory, "C:\\");
             std::strcpy(c.instrumentDirectory, "C:\\TMP\\");
         },
         {}},
        {"a folder this machine lacks",
         [](zk::Config& c) { std::strcpy(c.moduleDirectory, "C:\\NO\\SUCH\\PLACE"); },
         {"Modules directory"}},
        {"a drive this machine lacks",
         [](zk::Config& c) { std::strcpy(c.instrumentDirectory, "Q:\\SAMPLES"); },
         {"Instruments directory"}},
        {"two at once",
         [](zk::Config& c) {
             // Two unrelated fields show that repairing goes on after the first bad one.
             c.videoMode = 0;
             c.noteSet = -1;
         },
         {"Video mode", "Note names"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A fresh copy for each case, so that no damage is carried over from the one before.
        zk::Config config = d;
        c.spoil(config);
        // Kept from before the repair: where nothing should be repaired, this is what the record
        // is compared with.
        zk::Config before = config;
        EXPECT_EQ(zk::repairConfig(config), c.repaired);
        // Each case spoils only what it names: repaired, the record is the
        // defaults again; a good one is left as it was.
        gui::u8 expected[zk::kConfigRecordSize], got[zk::kConfigRecordSize];
        (c.repaired.empty() ? before : d).store(expected);
        // Compared in stored form, so a change to a field that was not reported would show as
        // well.
        config.store(got);
        EXPECT_EQ(std::vector<gui::u8>(got, got + sizeof got),
                  std::vector<gui::u8>(expected, expected + sizeof expected));
        EXPECT_TRUE(zk::repairConfig(config).empty()) << "what is repaired is good";
    }
}

TEST(ConfigRepair, AFirstStartInAWindowTakesTheLargestModeTheDisplayHolds) {
    // Width and height must both fit: 1279 pixels are one too few for mode 106h, and 1024 x 740
    // falls to 103h for its height alone. A display too small for every mode, such as 320 x 200,
    // gets the default 101h and not the smallest, 100h.
    struct Case {
        int width, height, mode;
    } cases[] = {{1920, 1050, 0x106}, {1280, 1024, 0x106}, {1279, 1024, 0x105}, {1024, 740, 0x103},
                 {800, 600, 0x103},   {700, 500, 0x101},   {640, 440, 0x100},   {320, 200, 0x101}};
    for (const Case& c : cases)
        EXPECT_EQ(zk::largestModeFitting(c.width, c.height), c.mode) << c.width << "x" << c.height;
}

} // namespace
