/*
 * Exercises the rescue copies of a changed song, from the moment one is written to the moment the
 * next start offers it. Most tests run inside this process: a fixture puts the demo module into a
 * folder, edits the loaded song, and looks at the .zkm copies, the .own notes beside them and the
 * message boxes recorded in g_asked. Offering works in two steps: offerRescueCopy prepares the
 * question and a later autosaveIdle asks it. The last test runs the whole program as a separate
 * process, ends it with a signal and starts it again in the same folder.
 */
#include "AppFixture.h"
#include "TempDosFolder.h"
#include "TrackerProcess.h"

#include "gui/MessageBoxAnswers.h"
#include "host/Headless.h"
#include "pc/Dos.h"
#include "sound/formats/FormatTables.h"
#include "tracker/song/Autosave.h"
#include "tracker/song/ModuleWriting.h"

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <vector>

using namespace apptest;
using guitest::g_answers;
using guitest::g_asked;
namespace fs = std::filesystem;

namespace {

const std::string kDemo = std::string(ZK_SOURCE_DIR) + "/data/demo.zkm";

struct Autosave : FolderFixture {
    std::unique_ptr<guitest::MessageBoxAnswers> answers;

    // The base fixture goes first, because the module is copied into its root folder.
    void SetUp() override {
        FolderFixture::SetUp();
        answers = std::make_unique<guitest::MessageBoxAnswers>();
        fs::copy_file(kDemo, root / "My song.zkm");
    }
    void TearDown() override {
        answers.reset();
        FolderFixture::TearDown();
    }
    fs::path rescue() const { return user / "data" / "zktrack" / "rescue"; }
    // The names are sorted because directory_iterator promises no order; with the date and time in
    // the name, the copies of one song then run from oldest to newest. A rescue folder that does
    // not exist yet gives an empty list, where the iterator would throw.
    std::vector<std::string> copies() const {
        std::vector<std::string> names;
        if (!fs::exists(rescue())) return names;
        for (const auto& e : fs::directory_iterator(rescue()))
            if (e.path().extension() == ".zkm") names.push_back(e.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }
    // An edit a copy can be recognised by.
    void edit(const char* name) {
        std::strncpy(zk::song().songName, name, kvb::NAME_LENGTH);
        // Without the mark the song counts as unchanged and autosaveNow writes nothing.
        zk::markModified();
    }
};

TEST_F(Autosave, ACopyHoldsTheEditAndChangesNothingOfTheSong) {
    ASSERT_TRUE(zk::loadModuleFile("My song.zkm"));
    std::string file = zk::app().currentFileName;
    zk::autosaveNow();
    EXPECT_TRUE(copies().empty()) << "nothing to rescue without changes";

    edit("Edited before the crash");
    zk::autosaveNow();
    std::vector<std::string> made = copies();
    ASSERT_EQ(made.size(), 1u);
    // Searching backwards from position 0 can only match at the very start, so this is a "begins
    // with" test.
    EXPECT_EQ(made[0].rfind("My song-", 0), 0u) << made[0];
    // Writing a copy is not a save: file name, format and modified mark stay, so that the user's
    // own file is still the one to be written.
    EXPECT_EQ(zk::app().currentFileName, file);
    EXPECT_EQ(zk::app().currentFormat, zk::kFormatZkm);
    EXPECT_TRUE(zk::app().songModified);

    kvb::Module* copy = kvb::LoadModule((rescue() / made[0]).string());
    ASSERT_NE(copy, nullptr);
    EXPECT_STREQ(copy->songName, "Edited before the crash");
    kvb::destroyModule(copy);
    std::vector<zk::RescueCopy> listed = zk::rescueCopies();
    ASSERT_EQ(listed.size(), 1u);
    EXPECT_EQ(listed[0].owner, file);
}

TEST_F(Autosave, TheFiveNewestCopiesOfEachSongAreKept) {
    fs::create_directories(rescue());
    // Writes a stand-alone copy of four bytes, enough where only file names are looked at. With an
    // empty owner no .own note is made, as for a song that was never saved.
    auto fake = [&](const std::string& stem, const std::string& owner) {
        std::ofstream(rescue() / (stem + ".zkm")) << "ZKMM";
        if (!owner.empty()) std::ofstream(rescue() / (stem + ".own")) << owner;
    };
    ASSERT_TRUE(zk::loadModuleFile("My song.zkm"));
    for (int day = 1; day <= 7; ++day)
        fake("My song-2020010" + std::to_string(day) + "-120000", zk::app().currentFileName);
    fake("untitled-20200101-120000", "");
    fake("untitled-20200102-120000", "");
    // This edit gives the eighth copy of "My song". Keeping five leaves the new one and 4 to 7
    // January, so 1 to 3 January go, along with their notes.
    edit("Newest");
    ASSERT_TRUE(zk::writeRescueCopy());
    std::vector<std::string> left = copies();
    int mine = 0;
    for (const std::string& n : left)
        mine += n.rfind("My song-", 0) == 0 ? 1 : 0;
    EXPECT_EQ(mine, zk::kRescueCopiesKept);
    EXPECT_EQ(left.size(), std::size_t(zk::kRescueCopiesKept + 2))
        << "the unsaved song's copies stay";
    EXPECT_EQ(std::count(left.begin(), left.end(), "My song-20200103-120000.zkm"), 0);
    EXPECT_EQ(std::count(left.begin(), left.end(), "My song-20200104-120000.zkm"), 1);
    EXPECT_FALSE(fs::exists(rescue() / "My song-20200101-120000.own"))
        << "the owner note goes with its copy";
}

TEST_F(Autosave, CopiesComeEveryFiveMinutesWhileTheSongHasChanges) {
    // Six minutes without a change do not count towards the five: four minutes after the edit, ten
    // after the beginning, there is still no copy. Another 61 seconds pass the limit.
    zk::autosaveIdle();
    pc.run(6 * 60 * 1000 * kMs);
    zk::autosaveIdle();
    EXPECT_TRUE(copies().empty()) << "unchanged: nothing";
    edit("Changed");
    zk::autosaveIdle();
    pc.run(4 * 60 * 1000 * kMs);
    zk::autosaveIdle();
    EXPECT_TRUE(copies().empty()) << "four minutes after the change";
    pc.run(61 * 1000 * kMs);
    zk::autosaveIdle();
    EXPECT_EQ(copies().size(), 1u);
    // No module was loaded here, so the copy is named after no file.
    EXPECT_EQ(copies()[0].rfind("untitled-", 0), 0u);
}

TEST_F(Autosave, TheNextStartOffersACopyNewerThanItsFile) {
    ASSERT_TRUE(zk::loadModuleFile("My song.zkm"));
    std::string file = zk::app().currentFileName;
    edit("Rescued work");
    ASSERT_TRUE(zk::writeRescueCopy());
    std::string copy = copies()[0];
    struct Case {
        const char* what;
        int fileAge; // seconds the song file is older than the copy (negative: newer)
        bool offered;
    } cases[] = {{"file older than the copy", 600, true},
                 {"file saved after the copy", -600, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The age is subtracted from the copy's time: 600 makes the file ten minutes older than
        // the copy, -600 ten minutes newer.
        fs::last_write_time(root / "My song.zkm",
                            fs::last_write_time(rescue() / copy) - std::chrono::seconds(c.fileAge));
        // Loading again brings back the file's own song name, so "Rescued work" further down can
        // only come from the copy.
        ASSERT_TRUE(zk::loadModuleFile("My song.zkm"));
        g_asked.clear();
        // Answers count the buttons from 1: here 1 is Load, and 2 further down is Ignore.
        g_answers = {1};
        zk::offerRescueCopy();
        EXPECT_TRUE(g_asked.empty()) << "the question waits for the main loop";
        zk::autosaveIdle();
        ASSERT_EQ(g_asked.size(), c.offered ? 1u : 0u);
        if (!c.offered) continue;
        EXPECT_EQ(g_asked[0].title, "Rescue copy");
        EXPECT_EQ(g_asked[0].buttons, "Load,Ignore");
        EXPECT_STREQ(zk::song().songName, "Rescued work");
        EXPECT_EQ(zk::app().currentFileName, file) << "Save writes the song's own file";
        EXPECT_TRUE(zk::app().songModified);
    }
    // A copy the user ignores is not offered again, nor are the older copies
    // of the same song; an unsaved song's newest copy is still offered.
    fs::last_write_time(root / "My song.zkm",
                        fs::last_write_time(rescue() / copy) - std::chrono::seconds(600));
    // Only the length of the literal matters, 20 characters: "My song-20261222-120000.zkm" becomes
    // "My song".
    const std::string stem =
        copy.substr(0, copy.size() - std::string("-20261222-120000.zkm").size());
    for (const char* older : {"-20200101-120000", "-20200102-120000"}) {
        fs::copy_file(rescue() / copy, rescue() / (stem + older + ".zkm"));
        fs::copy_file(rescue() / (copy.substr(0, copy.size() - 4) + ".own"),
                      rescue() / (stem + older + ".own"));
    }
    // The first round asks once and gets Ignore; the second must ask nothing, which covers the two
    // older copies as well.
    for (int start = 0; start < 2; ++start) {
        g_asked.clear();
        g_answers = {2};
        zk::offerRescueCopy();
        zk::autosaveIdle();
        EXPECT_EQ(g_asked.size(), start == 0 ? 1u : 0u) << "start " << start;
    }
    // Neither copy gets an .own note. Both files are made just now, so the date expected in the
    // question can only come from the file name.
    for (const char* unsaved : {"untitled-20200101-120000.zkm", "untitled-20200102-120000.zkm"})
        fs::copy_file(rescue() / copy, rescue() / unsaved);
    for (int start = 0; start < 2; ++start) {
        g_asked.clear();
        g_answers = {2};
        zk::offerRescueCopy();
        zk::autosaveIdle();
        // An assertion that ends the test, since the next check reads the first entry.
        ASSERT_EQ(g_asked.size(), start == 0 ? 1u : 0u) << "start " << start;
        if (start == 0) {
            EXPECT_NE(g_asked[0].text.find("from 2020-01-02 12:00"), std::string::npos)
                << g_asked[0].text;
        }
    }
}

// The program ended by the host: the copy is written on the way out, and the
// next start offers it; taking it and saving puts the work into the file.
TEST(AutosaveRun, ACopyWrittenAtSigtermIsOfferedAtTheNextStart) {
    TrackerProcess run;
    fs::copy_file(kDemo, run.path("SONG.ZKM"));
    // Past the welcome boxes, F4 for the order list, Ins on its first row;
    // then the signal, at a known machine time before the first five-minute
    // copy.
    const char* edit =
        "0.5 key Enter\n1.0 key Enter\n1.5 key F4\n2.0 click 94 124\n3.0 signal TERM\n";
    TrackerProcess::Result r = run.run(edit, "SONG.ZKM");
    // A process ended by a signal is reported as 128 plus the signal's number, 143 for SIGTERM.
    EXPECT_EQ(r.status, 128 + SIGTERM) << "ended by the signal: " << r.errors;
    std::vector<std::string> made;
    fs::path rescue = run.dir() / ".local" / "share" / "zktrack" / "rescue";
    ASSERT_TRUE(fs::exists(rescue)) << r.errors;
    for (const auto& e : fs::directory_iterator(rescue))
        if (e.path().extension() == ".zkm") made.push_back(e.path().string());
    ASSERT_EQ(made.size(), 1u);
    // This test has no fixture, so it makes a machine current itself before it loads modules in
    // this process.
    host::PlainPc machine;
    machine.makeCurrent();
    kvb::Module* copy = kvb::LoadModule(made[0]);
    kvb::Module* original = kvb::LoadModule(run.path("SONG.ZKM"));
    ASSERT_NE(copy, nullptr);
    ASSERT_NE(original, nullptr);
    EXPECT_EQ(copy->positionCount, original->positionCount + 1) << "the inserted position";
    kvb::destroyModule(copy);
    kvb::destroyModule(original);

    // The next start: Enter takes the copy (the box's first button), Alt+S saves it into SONG.ZKM.
    const char* take = "0.5 key Enter\n1.0 key Enter\n2.0 shot offer.png\n2.5 key Enter\n3.0 key "
                       "Alt+'S'\n3.5 quit\n";
    // No song is named this time, so the path that the save writes to has to come from the rescue
    // copy.
    r = run.run(take);
    EXPECT_EQ(r.status, 0) << r.errors;
    kvb::Module* saved = kvb::LoadModule(run.path("SONG.ZKM"));
    // The comparison is with the demo, because SONG.ZKM itself has been overwritten by now.
    kvb::Module* demo = kvb::LoadModule(kDemo);
    ASSERT_NE(saved, nullptr);
    ASSERT_NE(demo, nullptr);
    EXPECT_EQ(saved->positionCount, demo->positionCount + 1);
    kvb::destroyModule(saved);
    kvb::destroyModule(demo);
}

} // namespace
