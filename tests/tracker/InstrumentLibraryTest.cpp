// The instrument library: the names it saves under, and the window driven
// as a user drives it, on files made in a temporary directory.
#include "tracker/instruments/InstrumentLibrary.h"
#include "tracker/common/NoteKeyboardHook.h"
#include "tracker/frame/WindowRegistry.h"
#include "tracker/instruments/InstrumentEditor.h"
#include "tracker/instruments/InstrumentEditorWindow.h"
#include "tracker/instruments/InstrumentNames.h"

#include "AppFixture.h"

#include "../gui/GuiTestDirectory.h"

#include "gui/MessageBox.h"
#include "pc/Dos.h"
#include "sound/Module.h"
#include "sound/Player.h"
#include "sound/ZkiFormat.h"
#include "sound/formats/FileError.h"
#include "sound/formats/FormatTables.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace {

using guitest::TempDirectory;
namespace fs = std::filesystem;

// A name starting with "st", a dash and more up to a colon loses all of that, so "st-01:Piano"
// gives "Piano", but "C:\x" only loses its punctuation and gives "Cx". Blanks, dots, slashes and
// control characters are dropped before the cut to eight: "../../etc/passwd" becomes "etcpasswd",
// then "etcpassw". What is left may be empty, and the caller has to cope with that.
TEST(InstrumentNames, TheBaseKeepsOnlyWhatAFileNameMayHold) {
    struct Case {
        const char* name;
        const char* base;
    } cases[] = {
        {"Bass Solo", "BassSolo"},
        {"st-01:Piano", "Piano"},
        {"ST-02:str.ings", "strings"},
        {"st-", ""},
        {"Strings", "Strings"}, // "st" alone is no prefix
        {"Lead-1 +=\"*.", "Lead1"},
        {"A very long name", "Averylon"},
        {"../../etc/passwd", "etcpassw"},
        {"..\\..\\AUTOEXEC", "AUTOEXEC"},
        {"C:\\x", "Cx"},
        {"a\x01\tb\x7F|c<d>e?f", "abcdef"},
        {"[1];2,3", "123"},
        {"", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(zk::fileBaseFromName(c.name), c.base) << c.name;
}

// The number is joined on with an underscore, and the base is cut just far enough for the result
// to fit in eight characters. "Piano_2" with "_3" would be nine long, so it keeps "Piano_" and
// becomes "Piano__3".
TEST(InstrumentNames, FurtherTriesNumberTheBaseWithinEightCharacters) {
    struct Case {
        const char* base;
        std::vector<std::string> tries; // for n = 2, 3, ...
    } cases[] = {
        {"BassSolo", {"BassSo_2", "BassSo_3"}},
        {"Piano", {"Piano_2", "Piano__3", "Piano__4"}},
        {"Pad", {"Pad_2", "Pad_2_3", "Pad_2__4", "Pad_2__5"}},
    };
    for (const Case& c : cases) {
        std::string base = c.base;
        for (std::size_t i = 0; i < c.tries.size(); ++i) {
            // Each try starts from the previous result, not from the first base, which is why the
            // underscores pile up. The first further try has number 2, hence the offset from the
            // index.
            base = zk::numberedBase(base, int(i) + 2);
            EXPECT_EQ(base, c.tries[i]) << c.base << " try " << i + 2;
        }
    }
    // Two digits take the place of the last two characters.
    EXPECT_EQ(zk::numberedBase("Pad_2__9", 10), "Pad_2_10");
    // The suffix "_10" is three characters long, so only the first five of the base stay: "Piano"
    // and "_10".
    EXPECT_EQ(zk::numberedBase("Piano__9", 10), "Piano_10");
}

TEST(InstrumentNames, AFreeNameSkipsTheFilesThatExist) {
    TempDirectory dir;
    ASSERT_TRUE(dir.ok);
    // The temporary directory is the current one, so "." names the folder that dir.file() writes
    // to. The trailing backslash lets a file name be joined on directly.
    std::string library = pc::dos::fullPath(".") + "\\";
    EXPECT_EQ(zk::freeFileName(library, "Bass Solo", "ZKI"), "BassSolo.ZKI");
    dir.file("BASSSOLO.ZKI", "x");
    dir.file("bassso_2.zki", "x"); // names match in any case
    dir.file("BassSo_3.XI", "x");  // another extension is no clash
    // "BassSolo" is taken, and so is "BassSo_2" in lower case. "BassSo_3" exists only as an XI
    // file, so it is free for ZKI.
    EXPECT_EQ(zk::freeFileName(library, "Bass Solo", "ZKI"), "BassSo_3.ZKI");
    EXPECT_EQ(zk::freeFileName(library, "Bass Solo", "XI"), "BassSolo.XI");
    // A name of blanks leaves an empty base, and "Untitled" stands in for it.
    EXPECT_EQ(zk::freeFileName(library, "   ", "ZKS"), "Untitled.ZKS");
}

} // namespace

// ---- the window --------------------------------------------------------------

namespace {

using apptest::kMs;
using gui::Rect;
using gui::u8;

// An 8-bit mono WAV of `length` bytes counting up.
std::string wavBytes(std::uint32_t length) {
    // Bytes are written lowest first, as RIFF requires. The narrowing to char keeps just the low
    // eight bits of each shifted value.
    auto u32le = [](std::uint32_t v) {
        return std::string{char(v), char(v >> 8), char(v >> 16), char(v >> 24)};
    };
    auto u16le = [](unsigned v) { return std::string{char(v), char(v >> 8)}; };
    // The RIFF size counts what follows it: 4 bytes for "WAVE", 24 for the format chunk and 8 for
    // the data header make 36, plus the samples. The format is PCM, one channel, 22050 Hz. At one
    // byte per frame, the byte rate equals the sample rate and the block size is 1.
    std::string s = "RIFF" + u32le(36 + length) + "WAVEfmt " + u32le(16) + u16le(1) + u16le(1) +
                    u32le(22050) + u32le(22050) + u16le(1) + u16le(8) + "data" + u32le(length);
    // The count wraps after 255, so byte 256 is 0 again. TickWatch checks loaded data against this
    // same pattern.
    for (std::uint32_t i = 0; i < length; ++i)
        s += char(i);
    return s;
}

// What the message boxes asked, answered with `answer`.
struct Boxes {
    // The message box hook is a plain function pointer without a context argument, so the record
    // has to be static. It outlives a single test, and SetUp clears it.
    static std::vector<std::string>& asked() {
        static std::vector<std::string> texts;
        return texts;
    }
    // The button number that the next boxes return. In the replace question 1 goes ahead and 2
    // declines.
    static int& answer() {
        static int a = 1;
        return a;
    }
    // Title and text are joined as "Title: text", so one string comparison in a test covers both.
    // The third argument is not recorded.
    static int reply(const char* title, const char* text, const char*) {
        asked().push_back(std::string(title) + ": " + text);
        return answer();
    }
};

// Runs the library window inside the test application, with its folder set to a temporary
// directory and message boxes answered by Boxes. A test puts files in place, calls open(), picks
// an entry by its listed name and then presses keys or calls the window's methods.
struct InstrumentLibraryWindow : apptest::AppFixture {
    TempDirectory dir;
    // The window opened last through open(). After closing it a test must call open() again before
    // using this pointer.
    zk::InstrumentLibrary* library = nullptr;

    // The base fixture comes first because the steps after it use the application. The configured
    // folder must be set before open(), since the window takes its starting folder from there.
    void SetUp() override {
        AppFixture::SetUp();
        zk::installNoteKeyboardHook();
        ASSERT_TRUE(dir.ok);
        Boxes::asked().clear();
        Boxes::answer() = 1;
        gui::setMessageBoxAnswer(&Boxes::reply);
        std::snprintf(zk::app().config.instrumentDirectory,
                      sizeof zk::app().config.instrumentDirectory, "%s",
                      pc::dos::fullPath(".").c_str());
    }
    // The hooks are taken out before the application they work with is torn down, in the reverse
    // of the order in SetUp.
    void TearDown() override {
        gui::setMessageBoxAnswer(nullptr);
        zk::removeNoteKeyboardHook();
        AppFixture::TearDown();
    }

    // Opens a further window even when one is already there. The short pump lets the new window
    // take its turns in the event loop before a test touches it.
    void open() {
        library =
            dynamic_cast<zk::InstrumentLibrary*>(zk::openNewWindow(zk::kKindInstrumentLibrary));
        ASSERT_NE(library, nullptr);
        pump(20 * kMs);
    }
    // Compares with the name as the list shows it, not as it is on disk: TONE.WAV is found as
    // "Tone.wav" and a directory SUB as "[SUB]". Returns -1 when nothing matches, which tests also
    // use to check that an entry is gone.
    int indexOf(const std::string& name) const {
        for (std::size_t i = 0; i < library->entries.size(); ++i)
            if (library->entries[i].shown() == name) return int(i);
        return -1;
    }
    void select(const std::string& name) {
        int index = indexOf(name);
        ASSERT_GE(index, 0) << name;
        library->selectEntry(index);
    }
    // The song's only instrument, with `samples` samples of `length` bytes.
    kvb::Instrument& songInstrument(const char* name, const char* sampleName, std::uint32_t length,
                                    int samples = 1) {
        // All instruments of the song are freed first, so a reference returned by an earlier call
        // is dead after this one. The same holds once a test frees the instruments itself.
        kvb::Module& m = zk::song();
        kvb::freeInstruments(m);
        m.instruments = kvb::allocateInstruments(1);
        m.instrumentCount = 1;
        kvb::Instrument& in = m.instruments[0];
        std::snprintf(in.name, sizeof in.name, "%s", name);
        // This function returns a value, and the ASSERT macros work only in void functions, so its
        // checks are EXPECT.
        EXPECT_TRUE(kvb::createSamples(in, samples));
        for (int n = 0; n < samples; ++n) {
            kvb::Sample& s = in.samples[n];
            kvb::setSampleDefaults(s);
            std::snprintf(s.name, sizeof s.name, "%s", sampleName);
            EXPECT_EQ(kvb::soundDevice.allocateSample(&s, length), 0);
            s.length = length;
            // A pattern that differs from the one in wavBytes, so song data and loaded file data
            // can be told apart.
            for (std::uint32_t i = 0; i < length; ++i)
                s.data[i] = kvb::u8(3 * i);
        }
        // Instrument numbers count from 1 and 0 means none, so number 1 is index 0 in the array.
        zk::app().currentInstrument = 1;
        return in;
    }
};

TEST_F(InstrumentLibraryWindow, TheLibraryButtonOpensOneMoreEachTimeAtItsPlace) {
    // Both corners belong to the rectangle, so the window is 399 - 150 + 1 = 250 pixels high.
    // Taking off 30 and 36 leaves 184, which holds 13 full rows of 14 pixels.
    zk::app().config.instrumentLibraryRect = zk::ConfigRect{100, 150, 417, 399};
    gui::Point button = zk::app().mainWindow->clientOrigin() + gui::Point{335, 62};
    click(button.x, button.y);
    auto* first = dynamic_cast<zk::InstrumentLibrary*>(zk::findWindow(zk::kKindInstrumentLibrary));
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->rect, (Rect{100, 150, 417, 399}));
    EXPECT_EQ(first->visibleRows(), (399 - 150 + 1 - 30 - 36) / 14);
    EXPECT_EQ(first->title, "Inst. library - " +
                                gui::shortenPath(pc::dos::longPath(pc::dos::fullPath(".")), 140));
    click(button.x, button.y);
    EXPECT_NE(zk::findWindow(zk::kKindInstrumentLibrary), first) << "a second library on top";
}

TEST_F(InstrumentLibraryWindow, LoadIntoAnEmptySongAppendsTheFirstInstrument) {
    // An instrument file made by the library's own writer, and a sample file.
    kvb::Instrument& made = songInstrument("Strings", "Violin", 120);
    // The instrument has to be written out now: the loop below frees the song's instruments, and
    // "made" with them.
    pc::dos::Handle h = pc::dos::open("STRINGS.ZKI", pc::dos::OpenMode::Create);
    ASSERT_NE(h, pc::dos::kInvalidHandle);
    ASSERT_EQ(kvb::writeZkiInstrument(h, made), kvb::kFileOk);
    pc::dos::close(h);
    dir.file("TONE.WAV", wavBytes(300));
    dir.file("Grand piano.wav", wavBytes(200));
    struct Case {
        const char* listed;
        const char* title; // beside it in the list
        const char* name;  // what the instrument is called afterwards
        std::uint32_t length;
    } cases[] = {
        {"Strings.zki", "Strings", "Strings", 120},
        {"Tone.wav", "", "Tone.wav", 300},               // a sample without a name: the file's
        {"Grand piano.wav", "", "Grand piano.wav", 200}, // listed under its own name
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.listed);
        // Each case starts from a song with no instruments and no current one, so loading has to
        // append instead of replace. The modified flag is cleared to show that the load itself
        // sets it.
        kvb::freeInstruments(zk::song());
        zk::app().currentInstrument = 0;
        zk::app().songModified = false;
        open();
        select(c.listed);
        // The list shows the name stored inside a ZKI file. The WAV files carry none, so their
        // title is empty and the instrument takes the file's name instead.
        EXPECT_EQ(library->entries[std::size_t(library->selected())].title, c.title);
        EXPECT_NE(library->previewInstrument, nullptr) << "the selected file is auditioned";
        key(apptest::kScanEnter);
        ASSERT_EQ(zk::song().instrumentCount, 1);
        EXPECT_EQ(zk::app().currentInstrument, 1);
        const kvb::Instrument& in = zk::song().instruments[0];
        EXPECT_STREQ(in.name, c.name);
        ASSERT_EQ(in.sampleCount, 1);
        EXPECT_EQ(in.samples[0].length, c.length);
        EXPECT_EQ(in.usedInSong, 0);
        EXPECT_TRUE(zk::app().songModified);
        EXPECT_EQ(library->previewInstrument, nullptr) << "loading ends the audition";
        EXPECT_TRUE(Boxes::asked().empty());
        EXPECT_FALSE(pc::dos::exists("LONGNAME.ZK")) << "titles are cached elsewhere";
        // closeTop() closes whatever window is on top, so the library is raised first.
        zk::app().desktop->raise(library);
        zk::app().desktop->closeTop();
        pump(20 * kMs);
    }
}

TEST_F(InstrumentLibraryWindow, ReplacingAnInstrumentOfTheSongAsksFirst) {
    dir.file("TONE.WAV", wavBytes(64));
    // Just eight bytes: the RIFF tag is there but no WAVE form follows, so the load fails after
    // the question was answered.
    dir.file("BAD.WAV", "RIFF1234");
    struct Case {
        const char* listed;
        int answer;
        const char* box;      // the last box shown
        std::uint32_t length; // of sample 0 afterwards (0: emptied)
    } cases[] = {
        {"Tone.wav", 2, "Warning: Instrument 1 used\nReplace ?", 40},
        {"Tone.wav", 1, "Warning: Instrument 1 used\nReplace ?", 64},
        {"Bad.wav", 1, "Error: Error while loading Bad.wav :\n", 0},
    };
    open();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.listed);
        // Rebuilt for every case, because the one before may have replaced or emptied it. The use
        // mark is what brings up the question.
        kvb::Instrument& in = songInstrument("Keys", "", 40);
        in.usedInSong = 1;
        Boxes::asked().clear();
        Boxes::answer() = c.answer;
        select(c.listed);
        library->loadInstrument();
        ASSERT_FALSE(Boxes::asked().empty());
        // rfind with position 0 matches only at the start, so this tests for a prefix and leaves
        // the rest of the error text open. The last box is taken because the bad file brings two:
        // the question, then the error.
        EXPECT_EQ(Boxes::asked().back().rfind(c.box, 0), 0u) << Boxes::asked().back();
        const kvb::Instrument& now = zk::song().instruments[0];
        // A refused replacement keeps the 40 bytes and an accepted one has the file's 64. A failed
        // load leaves the instrument without samples, which counts as 0 here.
        EXPECT_EQ(now.sampleCount ? now.samples[0].length : 0u, c.length);
    }
}

TEST_F(InstrumentLibraryWindow, SavesUnderANameOfItsOwnInsideTheLibrary) {
    struct Case {
        const char* instrument;
        const char* sample;
        const char* firstFile;
        const char* secondFile;
        const char* listed; // the second file in the list
    } cases[] = {
        {"st-01:Piano", "Piano C-4", "Piano.ZKI", "Piano_2.ZKI", "Piano_2.zki"},
        {"../escape", "..\\..\\Out", "escape.ZKI", "escape_2.ZKI", "Escape_2.zki"},
        {"C:\\AUTOEXEC.BAT", "x/y:z", "CAUTOEXE.ZKI", "CAUTOE_2.ZKI", "Cautoe_2.zki"},
    };
    open();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.instrument);
        songInstrument(c.instrument, c.sample, 100);
        // The first save takes the plain base. The second finds that file and moves on to "_2"
        // without asking, so nothing is overwritten.
        library->saveInstrument();
        library->saveInstrument();
        for (const char* file : {c.firstFile, c.secondFile}) {
            EXPECT_TRUE(pc::dos::exists(file)) << file;
            kvb::Instrument back;
            // The loader is given an instrument with its defaults set, and since this one is
            // local, its contents are freed by hand below.
            kvb::setInstrumentDefaults(back);
            ASSERT_EQ(kvb::LoadInstrumentFile(back, file), kvb::kFileOk) << file;
            // Only the file name is cut and cleaned. The name stored inside keeps every character,
            // path signs included.
            EXPECT_STREQ(back.name, c.instrument);
            ASSERT_EQ(back.sampleCount, 1);
            EXPECT_EQ(back.samples[0].length, 100u);
            kvb::freeInstrumentContents(back);
        }
        ASSERT_GE(library->selected(), 0);
        EXPECT_EQ(library->entries[std::size_t(library->selected())].name, c.listed)
            << "the new file is selected";
    }
    // Nothing was written beside the library directory.
    for (const auto& entry : fs::directory_iterator(dir.root.parent_path()))
        EXPECT_EQ(entry.path().filename().string().find("escape"), std::string::npos);
    EXPECT_TRUE(Boxes::asked().empty());
}

TEST_F(InstrumentLibraryWindow, SavesSamplesAsZksOrAsTheirBytes) {
    kvb::Instrument& in = songInstrument("Keys", "Rhodes hit", 90);
    open();
    // No editor is open, so sample 0 is the one saved. Its name "Rhodes hit" loses the blank and
    // is cut to "Rhodeshi".
    library->saveSample();
    library->chooseSampleFormat(zk::kSaveSmp);
    library->saveSample();
    library->chooseInstrumentFormat(zk::kSaveXi);
    library->saveInstrument();
    kvb::Sample back;
    kvb::setSampleDefaults(back);
    ASSERT_EQ(kvb::LoadSampleFile(back, "Rhodeshi.ZKS"), kvb::kFileOk);
    EXPECT_STREQ(back.name, "Rhodes hit");
    EXPECT_EQ(back.length, 90u);
    kvb::freeSampleData(back);
    std::string bytes = dir.bytes("Rhodeshi.SMP");
    // An SMP file is the bare sample data: exactly 90 bytes, with no header and no name.
    EXPECT_EQ(bytes, std::string(reinterpret_cast<const char*>(in.samples[0].data), 90));
    kvb::Instrument xi;
    kvb::setInstrumentDefaults(xi);
    ASSERT_EQ(kvb::LoadInstrumentFile(xi, "Keys.XI"), kvb::kFileOk);
    EXPECT_STREQ(xi.name, "Keys");
    kvb::freeInstrumentContents(xi);
}

// The load goes to the sample selected in the instrument editor, or to sample 0 when no editor is
// open. The first case leaves the editor open, so the second has to close it.
TEST_F(InstrumentLibraryWindow, LoadSampleFillsTheSampleTheEditorShows) {
    dir.file("TONE.WAV", wavBytes(200));
    open();
    songInstrument("Keys", "First", 40, 2);
    select("Tone.wav");
    struct Case {
        bool editor; // open, showing sample 1
        int replaced;
    } cases[] = {{true, 1}, {false, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.replaced);
        if (c.editor) {
            zk::openWindow(zk::kKindInstrumentEditor);
            pump(20 * kMs);
            auto* editor = dynamic_cast<zk::InstrumentEditorWindow*>(zk::instrumentEditor());
            ASSERT_NE(editor, nullptr);
            editor->selectedSample = 1;
            // Opening the editor put it in front, so the library is raised again before it is
            // used.
            zk::app().desktop->raise(library);
        } else if (gui::WindowBase* editor = zk::instrumentEditor()) {
            zk::app().desktop->raise(editor);
            zk::app().desktop->closeTop();
        }
        pump(20 * kMs);
        ASSERT_EQ(zk::currentSampleIndex(), c.replaced);
        zk::app().songModified = false;
        library->loadSample();
        const kvb::Instrument& in = zk::song().instruments[0];
        // The sample is replaced in place: the count stays at two.
        ASSERT_EQ(in.sampleCount, 2);
        EXPECT_STREQ(in.samples[c.replaced].name, "Tone.wav");
        EXPECT_EQ(in.samples[c.replaced].length, 200u);
        EXPECT_TRUE(zk::app().songModified);
    }
    EXPECT_TRUE(Boxes::asked().empty());
}

TEST_F(InstrumentLibraryWindow, WalksMakesAndDeletesDirectories) {
    dir.file("SUB/INNER.WAV", wavBytes(10));
    dir.file("TONE.WAV", wavBytes(10));
    open();
    std::string top = zk::librarySettings().directory;
    select("[SUB]");
    key(apptest::kScanEnter);
    // Walking changes the library's own folder setting. The current directory of the program is
    // left alone, which is checked after the way back up.
    EXPECT_EQ(zk::librarySettings().directory, top + "\\SUB");
    EXPECT_NE(library->title.find("\\SUB"), std::string::npos) << library->title;
    EXPECT_GE(indexOf("Inner.wav"), 0);
    select("[..]");
    key(apptest::kScanEnter);
    EXPECT_EQ(zk::librarySettings().directory, top);
    EXPECT_EQ(pc::dos::longPath("."), top) << "the current directory stays";

    // Mkdir, the name typed straight away, Enter.
    const u8 typed[] = {0x31, 0x12, 0x11, apptest::kScanEnter}; // n e w
    // The taps are queued 200 to 320 ms ahead, before the click, so that they arrive once the
    // button has opened the entry for the name.
    for (int i = 0; i < 4; ++i)
        pc.tapKey(typed[i], false, 0, (200 + 40 * i) * kMs);
    gui::Point mkdir = library->clientOrigin() + gui::Point{110, 26};
    click(mkdir.x, mkdir.y);
    pump(300 * kMs);
    EXPECT_TRUE(fs::is_directory(dir.path("new")));
    EXPECT_GE(indexOf("[NEW]"), 0);
    // The directory exists by now, so making it a second time reports failure.
    EXPECT_FALSE(library->makeDirectoryNamed("NEW"));
    struct Case {
        const char* entry;
        const char* question;
        const char* error; // or null
        bool gone;
    } cases[] = {
        {"[SUB]", "Delete: Delete directory SUB from disk ?",
         "Error: Access denied.\nDirectory not empty.", false},
        {"[NEW]", "Delete: Delete directory NEW from disk ?", nullptr, true},
        {"Tone.wav", "Delete: Delete file Tone.wav from disk ?", nullptr, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.entry);
        // Emptied for each entry, so the first box is the question and a second one can only be an
        // error. SUB still holds INNER.WAV and is refused, so it must stay in the list.
        Boxes::asked().clear();
        select(c.entry);
        library->deleteEntry();
        ASSERT_FALSE(Boxes::asked().empty());
        EXPECT_EQ(Boxes::asked().front(), c.question);
        if (c.error)
            EXPECT_EQ(Boxes::asked().back(), c.error);
        else
            EXPECT_EQ(Boxes::asked().size(), 1u);
        EXPECT_EQ(indexOf(c.entry) < 0, c.gone);
    }
}

// Between two openings a name that sorts before the library's folder
// arrives beside it and takes its alias over: the library still lists,
// loads from and saves into the folder it was left in.
TEST_F(InstrumentLibraryWindow, ReopensInTheFolderLeftWhateverArrivedBesideIt) {
    // The name is too long for a DOS name of eight and three characters, so its DOS path uses an
    // alias.
    dir.file("sounds-of-2027/KICK.WAV", wavBytes(10));
    const std::string aliased = pc::dos::fullPath(dir.path("sounds-of-2027").string());
    // The long path is taken while the alias still stands for this folder. It is the fixed
    // reference for the checks after the alias has moved.
    const std::string meant = pc::dos::longPath(aliased);
    open();
    select("[sounds-of-2027]");
    key(apptest::kScanEnter);
    ASSERT_GE(indexOf("Kick.wav"), 0);
    zk::app().desktop->raise(library);
    zk::app().desktop->closeTop();
    pump(20 * kMs);
    dir.directory("sounds-of-2026");
    // Without this the test would prove nothing: if the alias still led to the old folder, a
    // library that remembered only the alias would pass as well.
    ASSERT_NE(pc::dos::longPath(aliased), meant) << "the alias moved to the newcomer";

    open();
    EXPECT_GE(indexOf("Kick.wav"), 0);
    // The path is turned back into its long form for the comparison, since the DOS form may
    // contain an alias that now differs from the first one.
    EXPECT_EQ(pc::dos::longPath(zk::InstrumentLibrary::pathIn("KICK.WAV")), meant + "\\KICK.WAV");
    EXPECT_NE(library->title.find("sounds-of-2027"), std::string::npos) << library->title;
}

TEST_F(InstrumentLibraryWindow, ADriveChosenListsItsCurrentDirectory) {
    dir.file("DISK/SNARE.WAV", wavBytes(10));
    // Drives count from 0 for A:, so 3 is D: and 7 is H:.
    ASSERT_TRUE(pc::dos::mountDrive(3, dir.path("DISK").string()));
    struct Unmount {
        // Unmounts on every way out of the test, including a failed ASSERT, and before the fixture
        // removes the directory behind the drive.
        ~Unmount() { pc::dos::unmountDrive(3); }
    } unmount;
    open();
    library->chooseDrive(3);
    EXPECT_EQ(zk::librarySettings().directory, "D:\\");
    EXPECT_EQ(library->title, "Inst. library - D:\\");
    EXPECT_GE(indexOf("Snare.wav"), 0);
    library->chooseDrive(7); // no drive H: stays where it is
    EXPECT_EQ(zk::librarySettings().directory, "D:\\");
}

TEST_F(InstrumentLibraryWindow, KeysTypedAheadAreDroppedAndEveryMoveEndsTheAudition) {
    for (const char* name : {"A.WAV", "B.WAV", "C.WAV", "D.WAV", "E.WAV"})
        dir.file(name, wavBytes(4000));
    open();
    select("A.wav");
    ASSERT_NE(library->previewInstrument, nullptr);
    // The window and the note keyboard hold the same pointer, which is how a note key comes to
    // play the selected file.
    EXPECT_EQ(zk::noteKeyboard().previewInstrument, library->previewInstrument);
    // A note key plays the preview.
    key(0x10); // Q
    bool sounding = false;
    for (int v = 0; v < zk::song().trackCount; ++v)
        sounding = sounding || kvb::voiceInstrument(v) == library->previewInstrument;
    EXPECT_TRUE(sounding) << "Q auditions the selected file";
    // Kept for comparing addresses only. Moving the selection ends this audition, so it must not
    // be read through afterwards.
    const kvb::Instrument* before = library->previewInstrument;
    // Three presses wait in the keyboard buffer when the loop comes round.
    for (int i = 0; i < 3; ++i)
        pc.tapKey(apptest::kScanDown, true);
    // This advances the machine without the program's event loop, so all three presses are waiting
    // before the window sees the first. From A.wav, handling each of them would end on D.wav.
    pc.run(30 * kMs);
    pump(50 * kMs);
    EXPECT_EQ(library->selected(), indexOf("B.wav")) << "one step; the keys behind it are dropped";
    for (int v = 0; v < zk::song().trackCount; ++v)
        EXPECT_NE(kvb::voiceInstrument(v), before);
    key(apptest::kScanEnd, true);
    EXPECT_EQ(library->selected(), indexOf("E.wav"));
    key(apptest::kScanHome, true);
    EXPECT_EQ(library->selected(), 0);
    // Another window on top takes the note keys' preview away; coming back,
    // the library takes the note keys from a pattern editor.
    zk::app().desktop->raise(zk::app().mainWindow);
    // The window reacts to losing or regaining the top place in the event loop, so each raise
    // needs a pump before its effect can be checked.
    pump(20 * kMs);
    EXPECT_EQ(library->previewInstrument, nullptr);
    EXPECT_EQ(zk::noteKeyboard().previewInstrument, nullptr);
    // Set by hand to the state a pattern editor would leave behind.
    zk::noteKeyboard().notesToEditor = true;
    zk::app().desktop->raise(library);
    pump(20 * kMs);
    EXPECT_FALSE(zk::noteKeyboard().notesToEditor);
}

} // namespace

namespace {

// What the player meets of instrument 1 on each tick: nothing, or the whole
// instrument the file makes (600 bytes counting up).
struct TickWatch {
    // The tick handler is a plain function without arguments, so what it counts has to be static.
    // The test raises "loading" only around a load call.
    static inline bool loading = false;
    static inline int ticksWhileLoading = 0, halfRead = 0;
    static void tick() {
        // This handler takes the place of the player's own, so it has to run the player itself or
        // the song would stand still.
        kvb::playerTick();
        if (!loading) return;
        ++ticksWhileLoading;
        const kvb::Instrument& in = zk::song().instruments[0];
        if (in.sampleCount == 0 || !in.samples[0].data) return; // emptied
        const kvb::Sample& s = in.samples[0];
        // Anything but the finished 600 bytes counts as half read, even the 40-byte sample in
        // place before the first load. A load must therefore empty the instrument before it lets a
        // tick through.
        bool whole = s.data && s.length == 600;
        for (std::uint32_t i = 0; whole && i < 600; ++i)
            whole = s.data[i] == kvb::u8(i);
        if (!whole) ++halfRead;
    }
};

} // namespace

// The song plays on while "Load I" and "Load S" read their files: on every
// tick that falls within a load the player meets the instrument emptied or
// whole, never half read.
TEST_F(InstrumentLibraryWindow, ThePlayingSongNeverMeetsAHalfReadInstrument) {
    dir.file("TONE.WAV", wavBytes(600));
    open();
    kvb::Instrument& in = songInstrument("Keys", "", 40);
    // An instrument marked as used would bring up the replace question, and this test expects no
    // boxes at all.
    in.usedInSong = 0;
    kvb::Module& m = zk::song();
    // One tick to a row and a high tempo make ticks and new notes come quickly, so that many of
    // them fall within the loads.
    m.initialSpeed = 1;
    m.initialTempo = 255;
    ASSERT_TRUE(kvb::ownEvents(m, m.patterns[0])); // a new song's empty pattern shares its rows
    // Every row starts a note with instrument 1, running through 48 to 59 and round again, so the
    // player keeps reaching for the data being replaced.
    for (unsigned row = 0; row <= m.patterns[0].lastRow; ++row) {
        kvb::PatternEvent& e = kvb::eventAt(m, m.patterns[0], row, 0);
        e.note = kvb::u8(48 + row % 12);
        e.instrument = 1;
    }
    kvb::play(m);
    kvb::voiceOps.setTickHandler(&TickWatch::tick);
    // The counters are static and would otherwise carry over from an earlier run in the same
    // process.
    TickWatch::ticksWhileLoading = TickWatch::halfRead = 0;
    select("Tone.wav");
    // Each file call takes a few milliseconds of machine time: ticks fall
    // between the calls of a load.
    pc.setFileYieldCost(3 * kMs);
    // Even rounds load the whole instrument and odd ones the sample, twenty of each, so each kind
    // of load also starts from what the other left.
    for (int i = 0; i < 40; ++i) {
        TickWatch::loading = true;
        if (i % 2)
            library->loadSample();
        else
            library->loadInstrument();
        // Lowered before the pump, so ticks between two loads are not counted.
        TickWatch::loading = false;
        pump(kMs);
    }
    // The usual cost of a file call and the player's own tick handler are put back, so the watch
    // is out of the way before the song is stopped.
    pc.setFileYieldCost(10 * pc::kMicrosecond);
    kvb::voiceOps.setTickHandler(&kvb::playerTick);
    kvb::stop(m);
    // With no tick inside a load the next check would pass without having tested anything.
    EXPECT_GT(TickWatch::ticksWhileLoading, 0);
    EXPECT_EQ(TickWatch::halfRead, 0) << "of " << TickWatch::ticksWhileLoading << " ticks";
    EXPECT_TRUE(Boxes::asked().empty());
}
