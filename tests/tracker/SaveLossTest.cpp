// Saving as XM or MOD tells first, in a message box, what the format cannot
// hold of the song: the report zkplay --convert gives, and nothing is
// written unless the user goes on.
#include "AppFixture.h"
#include "TempDosFolder.h"

#include "gui/MessageBox.h"
#include "gui/MessageBoxAnswers.h"
#include "pc/Dos.h"
#include "sound/Module.h"
#include "tracker/song/ModuleFiles.h"
#include "tracker/song/ModuleWriting.h"

#include "zkplay/ZkplayRun.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

using namespace apptest;
namespace fs = std::filesystem;

namespace {

using guitest::g_answers;
using guitest::g_asked;

struct SaveLoss : FolderFixture {
    void SetUp() override {
        FolderFixture::SetUp();
        g_asked.clear();
        g_answers.clear();
        gui::setMessageBoxAnswer(guitest::answer);
    }
    void TearDown() override {
        gui::setMessageBoxAnswer(nullptr);
        FolderFixture::TearDown();
    }
};

// The losses zkplay tells when it converts `song` to `out`, one a line.
std::string zkplayLosses(const std::string& song, const std::string& out) {
    zkplaytest::Outcome r = zkplaytest::zkplay("", "--convert " + out + " --force " + song);
    EXPECT_EQ(r.code, 0) << r.err;
    std::istringstream in(r.err);
    std::string line, lines;
    const std::string prefix = "zkplay: warning: " + out + ": ";
    while (std::getline(in, line))
        if (line.rfind(prefix, 0) == 0 && line.compare(prefix.size(), 6, "plays ") != 0)
            lines += "\n" + line.substr(prefix.size());
    std::remove(out.c_str());
    return lines;
}

} // namespace

TEST_F(SaveLoss, SaveAsXmOrModTellsWhatIsLostBeforeWriting) {
    fs::copy_file(zkplaytest::kDemo, root / "DEMO.ZKM");
    ASSERT_TRUE(zk::loadModuleFile("DEMO.ZKM"));
    // One more kind than the demo has of its own.
    kvb::Module& song = zk::song();
    int turned = 0;
    for (unsigned i = 0; i < song.instrumentCount && !turned; ++i) {
        kvb::Sample& s = song.instruments[i].samples[0];
        if (song.instruments[i].sampleCount && s.loopMode == kvb::LOOP_FORWARD)
            s.loopMode = kvb::LOOP_PINGPONG, ++turned;
    }
    ASSERT_EQ(turned, 1);
    ASSERT_TRUE(zk::acceptSaveName("LOSSY.ZKM", zk::kFormatZkm));
    EXPECT_TRUE(g_asked.empty()) << "ZKM holds everything: " << g_asked[0].text;
    const std::string lossy = (root / "LOSSY.ZKM").string();

    struct Case {
        kvb::u8 format;
        const char* name;
        const char* opening;
        const char* converted;  // zkplay's output, for its report
        const char* turnedLoop; // the line of the one loop made ping-pong, or null
    } cases[] = {
        {zk::kFormatMod, "SONG.MOD", "MOD cannot hold all of this song:", "same.mod",
         "\nMOD loops forward only: 1 ping-pong loop made forward\n"},
        {zk::kFormatXm, "SONG.XM", "XM cannot hold all of this song:", "same.xm", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string report = zkplayLosses(lossy, zkplaytest::temp(c.converted));
        ASSERT_FALSE(report.empty());
        const std::string expected = c.opening + report + "\nSave anyway ?";
        if (c.turnedLoop) {
            EXPECT_NE(expected.find(c.turnedLoop), std::string::npos) << expected;
        }
        // Cancelled: nothing written, the song's file stays the one it was.
        for (int answer : {2, 0}) {
            g_asked.clear();
            g_answers = {answer};
            const std::string before = zk::app().currentFileName;
            EXPECT_FALSE(zk::acceptSaveName(c.name, c.format));
            ASSERT_EQ(g_asked.size(), 1u);
            EXPECT_EQ(g_asked[0].title, "Warning");
            EXPECT_EQ(g_asked[0].text, expected);
            EXPECT_EQ(g_asked[0].buttons, "Save,Cancel");
            EXPECT_FALSE(fs::exists(root / c.name));
            EXPECT_EQ(zk::app().currentFileName, before);
        }
        // The whole report fits on the screen.
        gui::MessageBoxLayout layout = gui::messageBoxLayout(expected.c_str(), "Save,Cancel");
        EXPECT_LE(layout.clientWidth, 640 - 16);
        EXPECT_LE(layout.clientHeight, 480 - 48);
        // Saved when the user goes on.
        g_asked.clear();
        g_answers = {1};
        EXPECT_TRUE(zk::acceptSaveName(c.name, c.format));
        EXPECT_EQ(g_asked.size(), 1u);
        EXPECT_GT(fs::file_size(root / c.name), 1000u);
        EXPECT_EQ(zk::app().currentFormat, c.format);
    }
}
