/*
 * Loads and saves songs through the tracker's module file functions in a temporary folder, then
 * checks the message boxes raised, the state of the song and player, and the exact bytes and names
 * left on disk. The fixture's tests run inside this process: the fixture replaces the user's
 * message box answers with a scripted list, and the tests read back what was asked. Player state
 * moves on while a test pumps time, so checks made straight after a load see the song before it
 * advances. Failed saves are produced by a file size limit, a removed folder or injected host
 * errors. The last test runs the real program from a script instead and judges it by the sound it
 * recorded.
 */
#include "AppFixture.h"
#include "TempDosFolder.h"
#include "TrackerProcess.h"

#include "gui/MessageBoxAnswers.h"
#include "pc/Dos.h"
#include "sound/SoundDevice.h"
#include "tracker/common/Transport.h"
#include "tracker/song/ModuleWriting.h"

#include <sys/resource.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <vector>

using namespace apptest;
namespace fs = std::filesystem;

namespace {

using guitest::Asked;
using guitest::g_answers;
using guitest::g_asked;

const std::string kDemo = std::string(ZK_SOURCE_DIR) + "/data/demo.zkm";

// Adds scripted message box answers and small file helpers to the folder fixture. Names given to
// the helpers are host paths relative to `root`, with forward slashes and exact case, while the zk
// and pc::dos calls take DOS paths.
struct ModuleFiles : FolderFixture {

    void SetUp() override {
        FolderFixture::SetUp();
        // Both lists are globals that outlive a test. Questions left from an earlier one would
        // upset the counts checked here, and leftover answers would be given to the wrong
        // question.
        g_asked.clear();
        g_answers.clear();
        gui::setMessageBoxAnswer(guitest::answer);
    }
    void TearDown() override {
        // The answer function is taken out before the base fixture is torn down, the reverse of
        // the order in SetUp.
        gui::setMessageBoxAnswer(nullptr);
        FolderFixture::TearDown();
    }
    // Creates the parent folders on the way, so "HARD/SONG.ZKM" needs no preparation, and replaces
    // a file that is already there. The stream is a temporary that closes at the end of its
    // statement, so the bytes can be read back as soon as this returns.
    void file(const std::string& name, const std::string& bytes) {
        fs::create_directories((root / name).parent_path());
        std::ofstream(root / name, std::ios::binary) << bytes;
    }
    // A file that cannot be opened gives an empty string, not an error. A comparison with an
    // expected start then fails as it should, but taking a substring from a position beyond the
    // end throws.
    std::string bytes(const std::string& name) const {
        std::ifstream in(root / name, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
    // Subfolders are left out, and a folder that does not exist throws.
    std::vector<std::string> filesIn(const std::string& folder = "") const {
        std::vector<std::string> names;
        for (const auto& e : fs::directory_iterator(root / folder))
            if (e.is_regular_file()) names.push_back(e.path().filename().string());
        // Directory order is unspecified, so the names are sorted to be comparable. The sort is by
        // byte value: capitals come before small letters, which puts "SONG.ZKM" ahead of
        // "backup.zkm" in the expected lists.
        std::sort(names.begin(), names.end());
        return names;
    }
    // Needs a folder without DEMO.ZKM, as copy_file throws when the target exists. A failed ASSERT
    // leaves this helper but not the test that called it.
    void playDemo() {
        fs::copy_file(kDemo, root / "DEMO.ZKM");
        ASSERT_TRUE(zk::loadModuleFile("DEMO.ZKM"));
        zk::pressPlay();
        // Half a second of playing gives the voices time to start, so a later check for silence
        // has something to silence.
        pump(500 * kMs);
        ASSERT_TRUE(zk::song().isPlaying);
    }
    // Looks at each voice the player can have, not just those of the song's tracks, so a voice
    // left sounding outside them is counted too.
    static int activeVoices() {
        int n = 0;
        for (int v = 0; v < kvb::MAX_VOICES; ++v)
            n += kvb::voiceOps.isVoiceActive(v) ? 1 : 0;
        return n;
    }
};

// A song that loads without all its file promised says what is missing.
TEST_F(ModuleFiles, ALoadThatLostPartOfTheSongSaysSo) {
    std::ifstream in(kDemo, std::ios::binary);
    const std::string whole((std::istreambuf_iterator<char>(in)), {});
    // Guards the subtraction below: cutting 500 bytes from a shorter file would wrap the unsigned
    // length around and leave the file whole.
    ASSERT_GT(whole.size(), 2000u);
    // A minimal S3M built by hand: a 96-byte header whose last 32 bytes are the channel settings.
    // Four channels are on (0 to 3) and the other 28 hold 255, which means unused.
    std::string adlib(96, '\0');
    adlib.replace(44, 4, "SCRM");
    adlib[28] = 0x1A;
    adlib[29] = 16;
    adlib[32] = 1; // one order, one instrument, one pattern
    adlib[34] = 1;
    adlib[36] = 1;
    adlib[49] = 6;
    adlib[50] = 125;
    for (int c = 0; c < 32; ++c)
        adlib[std::size_t(64 + c)] = char(c < 4 ? c : 255);
    // One order byte, then the instrument's and the pattern's positions as little-endian words
    // counted in 16-byte units: 7 stands for 0x70 and 0x0C for 0xC0. The two resizes pad the file
    // so that each block begins exactly there.
    adlib += std::string("\0\x07\0\x0C\0", 5);
    adlib.resize(0x70, '\0');
    std::string instrument(80, '\0');
    // Type 2 marks an AdLib instrument, which has no sample data; this is what brings the warning.
    instrument[0] = 2;
    instrument.replace(76, 4, "SCRI");
    adlib += instrument;
    adlib.resize(0xC0, '\0');
    // The packed pattern: its length, 0x42 = 66, counts the two length bytes themselves and the 64
    // zero bytes after them. Each zero ends a row, so the pattern has 64 empty rows.
    adlib += std::string("\x42\0", 2) + std::string(64, '\0');
    struct Case {
        const char* name;
        std::string bytes;
        const char* text;
    } cases[] = {
        {"CUT.ZKM", whole.substr(0, whole.size() - 500), "Samples data truncated."},
        {"ADLIB.S3M", adlib, "Instruments for AdLib are silent."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        file(c.name, c.bytes);
        g_asked.clear();
        // The load counts as a success in both cases; the loss is told in a single warning.
        EXPECT_TRUE(zk::loadModuleFile(c.name));
        ASSERT_EQ(g_asked.size(), 1u);
        EXPECT_EQ(g_asked[0].title, "Warning");
        EXPECT_EQ(g_asked[0].text, c.text);
    }
}

TEST_F(ModuleFiles, AFailedLoadLeavesAnEmptySilentStoppedSong) {
    struct Case {
        const char* what;
        const char* name;
        std::string bytes; // "" : no file
        const char* message;
    } cases[] = {
        {"missing file", "NOSUCH.ZKM", "",
         "Error while loading NOSUCH.ZKM :\nFile does not exist."},
        {"an XM named .mod", "WRONG.MOD",
         "Extended Module: Not really a MOD file" + std::string(400, '\x01'), nullptr},
        {"a cut ZKM", "CUT.ZKM", "ZKMM\x01" + std::string(20, 'x'), nullptr},
        {"six bytes of text named .xm", "SHORT.XM", "hello\n",
         "Error while loading SHORT.XM :\nBad format."},
        {"an XM cut in its header", "CUT.XM", "Extended Module: cut",
         "Error while loading CUT.XM :\nHeader truncated."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case begins with an empty folder, since playDemo copies DEMO.ZKM anew and would
        // throw on the one left by the case before.
        fs::remove_all(root);
        fs::create_directories(root);
        if (!c.bytes.empty()) file(c.name, c.bytes);
        playDemo();
        ASSERT_GT(activeVoices(), 0) << "the demo sounds";
        // Read after the demo has loaded, so the increase checked below can come only from the
        // failed load. Whatever watches this number must notice that the song was replaced even
        // though the load failed.
        pc::u32 generation = zk::app().songGeneration;
        g_asked.clear();

        EXPECT_FALSE(zk::loadModuleFile(c.name));
        ASSERT_EQ(g_asked.size(), 1u);
        EXPECT_EQ(g_asked[0].title, "Error");
        EXPECT_EQ(g_asked[0].buttons, "OK");
        // Cases without a message check just the opening with the file's name, leaving the reason
        // open; rfind with position 0 is a test for "starts with".
        if (c.message)
            EXPECT_EQ(g_asked[0].text, c.message);
        else
            EXPECT_EQ(
                g_asked[0].text.rfind(std::string("Error while loading ") + c.name + " :\n", 0),
                0u);

        // An empty song, nothing playing, the buttons up, every voice quiet.
        const kvb::Module& m = zk::song();
        EXPECT_EQ(m.instrumentCount, 0);
        // An empty song may have no position at all or a single one.
        EXPECT_LE(m.positionCount, 1);
        EXPECT_FALSE(m.isPlaying);
        EXPECT_EQ(kvb::player().playing, 0);
        EXPECT_EQ(zk::app().mainWindow->playButton->state, 0);
        EXPECT_EQ(zk::app().mainWindow->pauseButton->state, 0);
        EXPECT_EQ(activeVoices(), 0);
        EXPECT_TRUE(zk::app().currentFileName.empty());
        EXPECT_FALSE(zk::app().songModified);
        EXPECT_GT(zk::app().songGeneration, generation);
        // And it stays so: no position, row or time moves on.
        kvb::u16 row = kvb::currentRow(), position = kvb::currentPosition();
        pump(500 * kMs);
        EXPECT_EQ(kvb::currentRow(), row);
        EXPECT_EQ(kvb::currentPosition(), position);
        EXPECT_EQ(activeVoices(), 0);
    }
}

TEST_F(ModuleFiles, ALoadWhilePlayingPlaysTheNewSongFromItsStart) {
    playDemo();
    fs::create_directories(root / "Other songs");
    fs::copy_file(kDemo, root / "Other songs" / "Second song.zkm");
    pump(1000 * kMs);
    // The DOS short names of the two entries: spaces dropped, the first six letters in capitals,
    // then ~1. "Second song.zkm" becomes SECOND~1.ZKM.
    ASSERT_TRUE(zk::loadModuleFile("OTHERS~1\\SECOND~1.ZKM"));
    EXPECT_TRUE(zk::song().isPlaying);
    // No time is pumped between the load and this check, so a position other than 0 would be one
    // carried over from the demo.
    EXPECT_EQ(kvb::currentPosition(), 0);
    EXPECT_EQ(zk::app().mainWindow->playButton->state, 1);
    EXPECT_TRUE(g_asked.empty());
    // The file is kept by its full path, under its own names.
    std::string host = root.string();
    // The host's root appears as drive C:, so a folder /tmp/x is expected as C:\tmp\x. The long
    // names must come back although the load was given the short ones.
    std::replace(host.begin(), host.end(), '/', '\\');
    EXPECT_EQ(zk::app().currentFileName, "C:" + host + "\\Other songs\\Second song.zkm");
    EXPECT_EQ(zk::app().currentFormat, zk::kFormatZkm);
}

TEST_F(ModuleFiles, SaveWritesTheLoadedFileWhereverTheCurrentFolderHasGone) {
    fs::copy_file(kDemo, root / "DEMO.ZKM");
    ASSERT_TRUE(zk::loadModuleFile("DEMO.ZKM"));
    fs::create_directories(root / "SUB" / "DEEPER");
    ASSERT_EQ(
        zk::writeModuleFile(zk::songFilePath("SUB\\TUNE.XM"), zk::kFormatXm, zk::song(), true),
        zk::SaveOutcome::Saved);
    ASSERT_TRUE(zk::loadModuleFile("SUB\\TUNE.XM"));
    ASSERT_EQ(zk::app().currentFormat, zk::kFormatXm);
    // Sets the flag so that finding it cleared after the save means something.
    zk::markModified();
    // The folder changes after the load. A save that resolved the bare name again would write into
    // DEEPER, which is checked to be empty at the end.
    ASSERT_TRUE(pc::dos::changeDirectory("SUB\\DEEPER"));

    EXPECT_TRUE(zk::saveModule());
    EXPECT_TRUE(g_asked.empty()) << "no dialog, no question";
    EXPECT_FALSE(zk::app().songModified);
    EXPECT_EQ(bytes("SUB/TUNE.XM").substr(0, 17), "Extended Module: ");
    EXPECT_EQ(filesIn("SUB"), std::vector<std::string>{"TUNE.XM"})
        << "no safety copy or temporary left";
    EXPECT_TRUE(filesIn("SUB/DEEPER").empty());
}

// The cases share one folder and depend on their order. SONG.XM and NEW.xm are first refused and
// then accepted: had the refusal written a file, the accepted save would ask about overwriting as
// well and the question lists would differ. Answer 1 goes ahead, answer 2 cancels.
TEST_F(ModuleFiles, TheSaveDialogChecksTheExtensionAndAsksBeforeOverwriting) {
    fs::copy_file(kDemo, root / "DEMO.ZKM");
    ASSERT_TRUE(zk::loadModuleFile("DEMO.ZKM"));
    file("OLD.ZKM", "old contents");
    struct Case {
        const char* typed;
        kvb::u8 format;
        std::vector<int> answers;
        std::vector<std::string> questions;
        bool saved;
        const char* written; // the file, "" for none
        const char* magic;   // at its start (a MOD's at 1080)
    } cases[] = {
        // The demo has six tracks; what MOD and XM lose of it is told first.
        {"SONG",
         zk::kFormatMod,
         {1},
         {"MOD cannot hold all of this song:\n"},
         true,
         "SONG.MOD",
         "6CHN"},
        {"SONG.XM",
         zk::kFormatZkm,
         {2},
         {"Extension does not match with format.\nSave anyway ?"},
         false,
         "",
         ""},
        {"SONG.XM",
         zk::kFormatZkm,
         {1},
         {"Extension does not match with format.\nSave anyway ?"},
         true,
         "SONG.XM",
         "ZKMM"},
        {"NEW.xm", zk::kFormatXm, {2}, {"XM cannot hold all of this song:\n"}, false, "", ""},
        {"NEW.xm",
         zk::kFormatXm,
         {1},
         {"XM cannot hold all of this song:\n"},
         true,
         "NEW.xm",
         "Extended Module: "},
        {"OLD.ZKM", zk::kFormatZkm, {2}, {"Overwrite existing file ?"}, false, "", ""},
        {"OLD.ZKM", zk::kFormatZkm, {1}, {"Overwrite existing file ?"}, true, "OLD.ZKM", "ZKMM"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        g_asked.clear();
        g_answers = c.answers;
        // A marker that shows whether the name was touched: a refused save must leave it, an
        // accepted one must replace it.
        zk::app().currentFileName = "before";
        EXPECT_EQ(zk::acceptSaveName(c.typed, c.format), c.saved);
        // Each question as asked, or its first line where it goes on.
        std::vector<std::string> questions;
        for (std::size_t i = 0; i < g_asked.size(); ++i) {
            const std::string& asked = g_asked[i].text;
            // An expected text ending in a line break stands for any question that begins with it,
            // so the list of losses after "MOD cannot hold all of this song:" is not compared. The
            // size test comes first because more questions may have been asked than expected; the
            // extra ones are kept and make the lists differ.
            bool opening = i < c.questions.size() && c.questions[i].back() == '\n' &&
                           asked.rfind(c.questions[i], 0) == 0;
            questions.push_back(opening ? c.questions[i] : asked);
        }
        EXPECT_EQ(questions, c.questions);
        for (const Asked& a : g_asked)
            EXPECT_EQ(a.title, "Warning");
        if (!c.saved) {
            EXPECT_EQ(zk::app().currentFileName, "before");
            continue;
        }
        std::string b = bytes(c.written);
        std::string magic = c.magic;
        // A MOD's signature follows the 20-byte title, 31 sample headers of 30 bytes, two single
        // bytes and 128 orders: 20 + 930 + 2 + 128 = 1080. 6CHN says six channels.
        EXPECT_EQ(magic == "6CHN" ? b.substr(1080, 4) : b.substr(0, magic.size()), magic);
        EXPECT_EQ(zk::app().currentFileName.substr(zk::app().currentFileName.size() -
                                                   std::strlen(c.written)),
                  c.written);
        EXPECT_EQ(zk::app().currentFormat, c.format);
    }
}

TEST_F(ModuleFiles, SaveAfterAnS3mLoadOpensTheSaveDialog) {
    fs::copy_file(kDemo, root / "DEMO.ZKM");
    ASSERT_TRUE(zk::loadModuleFile("DEMO.ZKM"));
    zk::app().currentFileName = pc::dos::fullPath("DEMO.ZKM");
    zk::app().currentFormat = zk::kFormatS3m;
    // Here, whatever dialog came before.
    zk::moduleDialogState() = gui::FileSelectorState{pc::dos::fullPath("."), ""};
    // The dialog opens centred on the pointer: its list's second row holds
    // Demo.zkm; picking it and OK asks about nothing but the overwrite.
    pc.moveMouse(320, 240);
    pump(20 * kMs);
    // Works out to 96, 205. The click then goes to 136, 229: rows are 16 high, so 16 + 8 is the
    // middle of the second one.
    int listX = 320 - 238 + 6 + 8, listY = 240 - 163 + 24 + 24 + 80;
    // The input is set up before saveModule is called, with growing delays, because that call does
    // not return until the dialog has closed.
    pc.moveMouse(listX + 40, listY + 16 + 8, 10 * kMs);
    pc.pressButtons(gfx::kLeftButton, 20 * kMs);
    pc.pressButtons(0, 40 * kMs);
    pc.tapKey(kScanEnter, false, 0, 100 * kMs);
    // Should the dialog still be open then, it goes and the test fails.
    pc.tapKey(kScanEscape, false, 0, 3000 * kMs);
    g_answers = {1};
    EXPECT_TRUE(zk::saveModule());
    ASSERT_EQ(g_asked.size(), 1u);
    EXPECT_EQ(g_asked[0].text, "Overwrite existing file ?");
    EXPECT_EQ(zk::app().currentFormat, zk::kFormatZkm) << "the dialog offers ZKM first";
    EXPECT_EQ(bytes("DEMO.ZKM").substr(0, 4), "ZKMM");
}

// Lets the next writes grow a file to `limit` bytes at most, as a full disk does.
struct FileSizeLimit {
    // The limit found at construction, put back by the destructor.
    rlimit saved{};
    explicit FileSizeLimit(rlim_t limit) {
        // By default this signal ends the process when a write passes the limit. Ignored, it lets
        // the write fail with EFBIG, which the program can report.
        std::signal(SIGXFSZ, SIG_IGN);
        getrlimit(RLIMIT_FSIZE, &saved);
        rlimit r = saved;
        // Lowers the soft limit and keeps the hard one, so the destructor may raise it again
        // without special rights.
        r.rlim_cur = limit;
        setrlimit(RLIMIT_FSIZE, &r);
    }
    ~FileSizeLimit() { setrlimit(RLIMIT_FSIZE, &saved); }
};

TEST_F(ModuleFiles, AFailedSaveLeavesThePreviousFileAsItWasAndNoPartialFile) {
    fs::copy_file(kDemo, root / "DEMO.ZKM");
    ASSERT_TRUE(zk::loadModuleFile("DEMO.ZKM"));
    std::string previous = "the previous version, byte for byte";
    struct Case {
        const char* what;
        const char* message;
        std::vector<std::string> left; // files in the folder afterwards
    } cases[] = {
        {"a file too large", "Error while saving", {"DEMO.ZKM", "SONG.ZKM", "backup.zkm"}},
        {"a folder that is gone", "Cannot create file ", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fs::create_directories(root / "OUT");
        file("OUT/SONG.ZKM", previous);
        zk::app().currentFileName = pc::dos::fullPath("OUT\\SONG.ZKM");
        zk::app().currentFormat = zk::kFormatZkm;
        zk::markModified();
        g_asked.clear();
        bool saved;
        if (std::string(c.what) == "a file too large") {
            // The limit applies to whatever file this process writes, so the object lives just for
            // the save. The previous file's 35 bytes fit well under 4096, so its safety copy can
            // be made while the song itself cannot be written.
            FileSizeLimit limit(4096); // the demo song needs far more
            saved = zk::saveModule();
        } else {
            fs::remove_all(root / "OUT");
            saved = zk::saveModule();
        }
        EXPECT_FALSE(saved);
        EXPECT_TRUE(zk::app().songModified);
        ASSERT_EQ(g_asked.size(), 1u);
        EXPECT_EQ(g_asked[0].title, "Error");
        EXPECT_EQ(g_asked[0].text.rfind(c.message, 0), 0u) << g_asked[0].text;
        // An empty list marks the case whose folder is gone: there is nothing in it to compare.
        if (c.left.empty()) continue;
        EXPECT_NE(g_asked[0].text.find("(file too large)"), std::string::npos) << g_asked[0].text;
        EXPECT_EQ(bytes("OUT/SONG.ZKM"), previous);
        EXPECT_EQ(bytes("OUT/backup.zkm"), previous)
            << "the safety copy keeps the previous version";
        std::vector<std::string> left = filesIn("OUT");
        // The expected list also names DEMO.ZKM, which lies in the root and not in OUT, so it is
        // added here before sorting.
        left.push_back("DEMO.ZKM");
        std::sort(left.begin(), left.end());
        EXPECT_EQ(left, c.left);
        // The next save succeeds and takes its own safety copy away again.
        EXPECT_TRUE(zk::saveModule());
        EXPECT_EQ(filesIn("OUT"), std::vector<std::string>{"SONG.ZKM"});
        EXPECT_EQ(bytes("OUT/SONG.ZKM").substr(0, 4), "ZKMM");
        fs::remove_all(root / "OUT");
    }
}

TEST_F(ModuleFiles, AFailedSaveNamesTheFileAndTheReason) {
    fs::copy_file(kDemo, root / "DEMO.ZKM");
    ASSERT_TRUE(zk::loadModuleFile("DEMO.ZKM"));
    // Run as root, a read-only folder can still be written: the host's
    // answers are injected instead.
    struct Case {
        const char* what;
        // Host errno values to inject, 0 for none. The first makes creating the file fail, the
        // second makes writing to it fail, and the message opens differently for each.
        int createError, writeError;
        bool folderGone;
        const char* start;
        const char* end;
    } cases[] = {
        {"no such folder", 0, 0, true, "Cannot create file ", "SONG.ZKM :\nNo such folder."},
        {"a read-only folder", EACCES, 0, false, "Cannot create file ",
         "SONG.ZKM :\nRead-only folder."},
        {"a read-only disk", EROFS, 0, false, "Cannot create file ",
         "SONG.ZKM :\nRead-only folder."},
        {"not allowed", EPERM, 0, false, "Cannot create file ", "SONG.ZKM :\nNot allowed."},
        {"a full disk", 0, ENOSPC, false, "Error while saving ",
         "SONG.ZKM :\nCannot write (disk full)."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fs::create_directories(root / "OUT");
        file("OUT/SONG.ZKM", "before");
        zk::app().currentFileName = pc::dos::fullPath("OUT\\SONG.ZKM");
        zk::app().currentFormat = zk::kFormatZkm;
        // Removed after the full path was taken, so the song still names a file in a folder that
        // no longer exists.
        if (c.folderGone) fs::remove_all(root / "OUT");
        g_asked.clear();
        pc::dos::injectCreateError(c.createError);
        pc::dos::injectWriteError(c.writeError);
        bool saved = zk::saveModule();
        // Both injections are cleared before anything is checked: an ASSERT that leaves the test
        // early must not pass them on to later saves.
        pc::dos::injectCreateError(0);
        pc::dos::injectWriteError(0);
        EXPECT_FALSE(saved);
        ASSERT_EQ(g_asked.size(), 1u);
        const std::string& text = g_asked[0].text;
        EXPECT_EQ(text.rfind(c.start, 0), 0u) << text;
        // Keeps the subtraction below from wrapping. Start and end are compared separately because
        // the path between them depends on the temporary folder.
        ASSERT_GE(text.size(), std::strlen(c.end));
        EXPECT_EQ(text.substr(text.size() - std::strlen(c.end)), c.end) << text;
        if (!c.folderGone) {
            EXPECT_EQ(bytes("OUT/SONG.ZKM"), "before");
        }
        fs::remove_all(root / "OUT");
    }
}

TEST_F(ModuleFiles, TheSafetyCopyNeverTouchesAnotherSongsBackup) {
    fs::copy_file(kDemo, root / "DEMO.ZKM");
    ASSERT_TRUE(zk::loadModuleFile("DEMO.ZKM"));
    fs::create_directories(root / "FLOPPY");
    // Drive 0 is A:, here a folder of the host.
    ASSERT_TRUE(pc::dos::mountDrive(0, (root / "FLOPPY").string()));
    // This one lies in the current folder, where a safety copy made without the song's own folder
    // would land and overwrite it.
    file("backup.zkm", "another song's safety copy");
    file("FLOPPY/SONG.ZKM", "old floppy song");
    file("HARD/SONG.ZKM", "old hard disk song");
    file("HARD/backup.zkm", "a backup that is not ours");
    struct Case {
        const char* path;
        const char* folder;
        std::vector<std::string> left;
    } cases[] = {
        {"A:\\SONG.ZKM", "FLOPPY", {"SONG.ZKM"}},
        {"HARD\\SONG.ZKM", "HARD", {"SONG.ZKM", "backup.zkm"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        zk::app().currentFileName = zk::songFilePath(c.path);
        zk::app().currentFormat = zk::kFormatZkm;
        EXPECT_TRUE(zk::saveModule());
        EXPECT_EQ(bytes(std::string(c.folder) + "/SONG.ZKM").substr(0, 4), "ZKMM");
        // On the floppy no safety copy remains. In HARD the backup.zkm that was there before must
        // survive, both the making of a copy and the cleaning up after a successful save.
        EXPECT_EQ(filesIn(c.folder), c.left);
    }
    EXPECT_EQ(bytes("HARD/backup.zkm"), "a backup that is not ours");
    EXPECT_EQ(bytes("backup.zkm"), "another song's safety copy");
    EXPECT_TRUE(zk::floppyPath("A:\\SONG.ZKM"));
    // The drive letter counts in either case, and B: is a floppy too.
    EXPECT_TRUE(zk::floppyPath("b:\\X.MOD"));
    EXPECT_FALSE(zk::floppyPath(zk::songFilePath("ASONG.ZKM")))
        << "a bare name lies in the current folder";
    pc::dos::unmountDrive(0);
}

// A person plays the demo, then loads an XM named .mod through the dialog:
// after the error the sound stops and stays stopped.
TEST(ModuleFilesRun, AFailedLoadWhilePlayingLeavesSilence) {
    TrackerProcess run;
    std::ofstream(run.path("BAD.MOD"), std::ios::binary)
        << "Extended Module: not a MOD" << std::string(600, '\x07');
    std::string script =
        "0.5 key Enter\n1.0 key Enter\n2.0 key Alt+'L'\n2.5 click 500 176\n2.6 key End\n";
    // Thirty Backspaces from 2.7 to 3.28 seconds empty the name field before the typing at 3.5.
    for (int i = 0; i < 30; ++i)
        script += std::to_string(2.7 + i * 0.02) + " key Backspace\n";
    script +=
        "3.5 type \"BAD.MOD\"\n4.0 key Enter\n4.5 shot error.png\n4.6 key Enter\n5.0 key Esc\n"
        "5.5 shot after.png\n8.0 quit\n";
    TrackerProcess::Result r = run.run(script);
    EXPECT_EQ(r.status, 0) << r.errors;
    std::vector<unsigned char> wav = readBytes(run.path("sound.wav"));
    // Beyond the 44-byte header there must be enough sound for the fractions below to mean
    // anything.
    ASSERT_GT(wav.size(), 44u + 8000u);
    // 16-bit frames after the header: the first seconds sound, the last two are silent.
    std::size_t samples = (wav.size() - 44) / 2;
    // The largest absolute sample in a range. Two bytes are joined low byte first, and the cast to
    // short restores the sign: FF FF is -1, not 65535.
    auto peak = [&](std::size_t from, std::size_t to) {
        int p = 0;
        for (std::size_t i = from; i < to; ++i)
            p = std::max(p, std::abs(int(short(wav[44 + 2 * i] | wav[45 + 2 * i] << 8))));
        return p;
    };
    // Fractions of the recording stand for times in the 8-second run: an eighth to a half is
    // seconds 1 to 4, before Enter starts the bad load, and the last quarter is seconds 6 to 8,
    // after the dialog was closed.
    EXPECT_GT(peak(samples / 8, samples / 2), 1000) << "the demo played";
    EXPECT_LT(peak(samples - samples / 4, samples), 64) << "nothing drones after the failed load";
}

} // namespace
