// The tracker as a user starts it: a process driven by a script, headless,
// its sound into a WAV file and its screen into PNG files.
#include "host/Png.h"
#include "tracker/TrackerProcess.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

using apptest::TrackerProcess;

// Largest absolute 16-bit sample after the 44-byte header.
int peak(const std::vector<unsigned char>& wav) {
    int p = 0;
    for (std::size_t i = 44; i + 1 < wav.size(); i += 2) {
        int v = short(wav[i] | (wav[i + 1] << 8));
        p = std::max(p, std::abs(v));
    }
    return p;
}

struct Picture {
    int width = 0, height = 0;
    std::vector<pc::u8> rgb;
    bool read(const std::string& path) { return host::readPng(path, width, height, rgb); }
    // The pixel's colour as 0xRRGGBB.
    unsigned at(int x, int y) const {
        std::size_t i = (std::size_t(y) * std::size_t(width) + std::size_t(x)) * 3;
        return unsigned(rgb[i] << 16 | rgb[i + 1] << 8 | rgb[i + 2]);
    }
};

// Esc and Enter close the welcome and about boxes of the start.
const char* const kPastTheBoxes = "0.5 key Enter\n1.0 key Enter\n";

TEST(TrackerRun, PlaysTheBuiltInSongAtOnceWithThePlayButtonPressed) {
    for (const char* cards : {"sb16", "gus"}) {
        SCOPED_TRACE(cards);
        TrackerProcess run;
        TrackerProcess::Result r =
            run.run(std::string(kPastTheBoxes) + "3.0 shot main.png\n3.5 quit\n", "",
                    std::string("ZK_CARDS=") + cards);
        EXPECT_EQ(r.status, 0) << r.errors;
        EXPECT_GT(peak(apptest::readBytes(run.path("sound.wav"))), 1000) << "the song is heard";
        Picture p;
        ASSERT_TRUE(p.read(run.path("main.png")));
        ASSERT_EQ(p.width, 640);
        // The play button's triangle is green while it is pressed, black when up.
        unsigned triangle = p.at(204 + 23, 22 + 9);
        EXPECT_NE(triangle, 0x000000u);
        EXPECT_NE(triangle, p.at(208, 25)) << "not the button's face";
        // And the configuration was written beside the program.
        EXPECT_TRUE(std::filesystem::exists(run.path("zktrack.CFG")));
        // Without a configuration the sound is stereo, 16-bit, at 45 kHz (or
        // the card's nearest rate).
        std::vector<unsigned char> wav = apptest::readBytes(run.path("sound.wav"));
        ASSERT_GT(wav.size(), 44u);
        EXPECT_EQ(wav[22], 2) << "channels";
        EXPECT_EQ(wav[34], 16) << "bits";
        unsigned rate = unsigned(wav[24] | wav[25] << 8 | wav[26] << 16);
        EXPECT_GE(rate, 44100u);
        EXPECT_LE(rate, 45000u);
    }
}

TEST(TrackerRun, TheWelcomeAndAboutBoxesComeFirst) {
    TrackerProcess run;
    TrackerProcess::Result r = run.run("0.3 shot welcome.png\n0.5 key Enter\n0.8 shot "
                                       "about.png\n1.0 key Enter\n1.3 shot main.png\n1.5 quit\n");
    EXPECT_EQ(r.status, 0) << r.errors;
    Picture welcome, about, main;
    ASSERT_TRUE(welcome.read(run.path("welcome.png")) && about.read(run.path("about.png")) &&
                main.read(run.path("main.png")));
    // A box lies over the middle of the screen until both are closed.
    unsigned background = main.at(200, 230);
    EXPECT_NE(welcome.at(200, 230), background);
    EXPECT_NE(about.at(200, 230), background);
    EXPECT_NE(welcome.rgb, about.rgb) << "two different boxes";

    // The next start finds the configuration and goes straight to the music.
    run.keepConfiguration = true;
    r = run.run("0.3 shot later.png\n0.5 quit\n");
    EXPECT_EQ(r.status, 0) << r.errors;
    Picture later;
    ASSERT_TRUE(later.read(run.path("later.png")));
    EXPECT_EQ(later.at(200, 230), background) << "no box at a later start";
    EXPECT_EQ(later.at(320, 300), main.at(320, 300));
}

// The configuration's record starts after its 36-byte header; the video mode
// is its 4 bytes at 267.
constexpr std::size_t kVideoModeAt = 36 + 267;

unsigned storedVideoMode(const std::vector<unsigned char>& file) {
    if (file.size() < kVideoModeAt + 4) return 0xFFFFFFFFu;
    return unsigned(file[kVideoModeAt] | file[kVideoModeAt + 1] << 8 |
                    file[kVideoModeAt + 2] << 16 | unsigned(file[kVideoModeAt + 3]) << 24);
}

TEST(TrackerRun, AVideoModeTheProgramCannotSetFallsBackAndTheExitWritesAGoodFile) {
    for (unsigned mode : {0x0u, 0x1FFu, 0x102u, 0x107u, 0x80000101u}) {
        SCOPED_TRACE(mode);
        TrackerProcess run;
        TrackerProcess::Result r = run.run(std::string(kPastTheBoxes) + "1.5 quit\n");
        ASSERT_EQ(r.status, 0) << r.errors;
        std::vector<unsigned char> file = apptest::readBytes(run.path("zktrack.CFG"));
        ASSERT_EQ(storedVideoMode(file), 0x101u);
        for (int i = 0; i < 4; ++i)
            file[kVideoModeAt + std::size_t(i)] = (unsigned char)(mode >> (8 * i));
        std::ofstream(run.path("zktrack.CFG"), std::ios::binary)
            .write(reinterpret_cast<const char*>(file.data()), std::streamsize(file.size()));

        run.keepConfiguration = true;
        // The message about the setting, then the program as usual.
        r = run.run("0.3 shot message.png\n0.5 key Enter\n0.8 shot main.png\n1.0 quit\n");
        EXPECT_EQ(r.status, 0) << r.out << r.errors;
        EXPECT_EQ(r.out.find("Mode not supported"), std::string::npos) << r.out;
        Picture message, main;
        ASSERT_TRUE(message.read(run.path("message.png")) && main.read(run.path("main.png")));
        EXPECT_EQ(main.width, 640);
        EXPECT_NE(message.at(200, 230), main.at(200, 230)) << "a box tells of the setting";
        EXPECT_EQ(storedVideoMode(apptest::readBytes(run.path("zktrack.CFG"))), 0x101u)
            << "the exit wrote a good file";
        // And the start after it has nothing to say.
        r = run.run("0.3 shot again.png\n0.5 quit\n");
        EXPECT_EQ(r.status, 0) << r.errors;
        Picture again;
        ASSERT_TRUE(again.read(run.path("again.png")));
        EXPECT_EQ(again.at(200, 230), main.at(200, 230));
    }
}

TEST(TrackerRun, ACloseRequestActsAsEscOnABoxThenQuits) {
    TrackerProcess run;
    // Welcome, About, then the quit itself.
    TrackerProcess::Result r = run.run("0.5 quit\n1.0 quit\n1.5 quit\n");
    EXPECT_EQ(r.status, 0) << r.errors;
}

TEST(TrackerRun, ABadSoundDeviceEndsInTheSoundSystemBoxWithZero) {
    TrackerProcess run;
    TrackerProcess::Result r = run.run("0.3 shot box.png\n0.5 key Enter\n", "/S7");
    EXPECT_EQ(r.status, 0) << r.errors;
    Picture box;
    ASSERT_TRUE(box.read(run.path("box.png")));
    EXPECT_EQ(box.width, 640) << "the graphics screen was up";
    EXPECT_EQ(peak(apptest::readBytes(run.path("sound.wav"))), 0);
}

// Asked for a recording on the silent device or a machine without a card,
// the run makes one all the same: silence as long as the run.
TEST(TrackerRun, WithoutASoundCardTheRecordingIsSilenceOfTheRun) {
    struct Case {
        const char* arguments;
        const char* environment;
    } cases[] = {{"/S0", ""}, {"", "ZK_CARDS="}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.arguments) + c.environment);
        TrackerProcess run;
        TrackerProcess::Result r =
            run.run(std::string(kPastTheBoxes) + "2.0 quit\n", c.arguments, c.environment);
        EXPECT_EQ(r.status, 0) << r.errors;
        std::vector<unsigned char> wav = apptest::readBytes(run.path("sound.wav"));
        ASSERT_GT(wav.size(), 44u) << r.errors;
        EXPECT_EQ(std::string(wav.begin(), wav.begin() + 4), "RIFF");
        const unsigned rate = unsigned(wav[24] | wav[25] << 8 | wav[26] << 16);
        const unsigned data = unsigned(wav[40] | wav[41] << 8 | wav[42] << 16 | wav[43] << 24);
        EXPECT_EQ(data, wav.size() - 44);
        ASSERT_GT(rate, 0u);
        const double seconds = double(data) / 4 / rate;
        EXPECT_GE(seconds, 2.0) << "the run went on to its quit";
        EXPECT_LT(seconds, 3.0);
        EXPECT_EQ(peak(wav), 0);
        EXPECT_NE(r.errors.find("silence"), std::string::npos) << r.errors;
    }
}

TEST(TrackerRun, HostPathsAreModulesAndAFailedLoadPlaysNothing) {
    TrackerProcess run;
    // Found whatever the case of the name on disk.
    std::filesystem::copy_file(std::string(ZK_SOURCE_DIR) + "/data/demo.zkm", run.path("DALI.ZKM"));
    const std::string script = std::string(kPastTheBoxes) + "1.5 key Enter\n3.0 quit\n";
    TrackerProcess::Result r = run.run(script, "'" + run.path("dali.zkm") + "'");
    EXPECT_EQ(r.status, 0) << r.errors;
    EXPECT_GT(peak(apptest::readBytes(run.path("sound.wav"))), 1000);
    for (const char* missing : {"/i/missing.xm", "/music/missing.xm", "/home/user/song.xm"}) {
        SCOPED_TRACE(missing);
        r = run.run(script, missing);
        EXPECT_EQ(r.status, 0) << r.errors;
        EXPECT_EQ(r.out.find("Command line options"), std::string::npos);
        EXPECT_EQ(r.out.find("Bad IRQ number"), std::string::npos);
        EXPECT_LT(peak(apptest::readBytes(run.path("sound.wav"))), 300)
            << "never the demo in its place";
    }
}

TEST(TrackerRun, ABadScriptStopsTheProgramBeforeAnythingElse) {
    TrackerProcess run;
    TrackerProcess::Result r = run.run("0.5 key Enter\n1.0 jump 3 4\n");
    EXPECT_EQ(r.status, 2);
    EXPECT_NE(r.errors.find("line 2"), std::string::npos) << r.errors;
    EXPECT_EQ(r.out, "") << "not even the banner";
    r = run.run("1.0 key Enter\n0.5 key Enter\n");
    EXPECT_EQ(r.status, 2);
    EXPECT_NE(r.errors.find("line 2"), std::string::npos) << r.errors;
}

// A shot that cannot be written does not stop the run; the run ends with 4
// when the script is done, and says which line failed.
TEST(TrackerRun, AShotThatCannotBeWrittenFailsTheRunNamingItsLine) {
    TrackerProcess run;
    TrackerProcess::Result r = run.run("0.3 shot no/such/folder/welcome.png\n0.5 quit\n1.0 quit\n"
                                       "1.3 shot main.png\n1.5 quit\n");
    EXPECT_EQ(r.status, 4) << r.errors;
    EXPECT_NE(r.errors.find("script.txt: line 1: cannot write no/such/folder/welcome.png"),
              std::string::npos)
        << r.errors;
    EXPECT_TRUE(std::filesystem::exists(run.path("main.png"))) << "the run went on";
    EXPECT_TRUE(std::filesystem::exists(run.path("zktrack.CFG"))) << "and ended in order";
}

TEST(TrackerRun, AScriptThatNeverQuitsEndsWithThree) {
    TrackerProcess run;
    TrackerProcess::Result r = run.run("0.5 key Enter\n");
    EXPECT_EQ(r.status, 3) << r.errors;
}

TEST(TrackerRun, QuitWithAModifiedSongAsksAndCancelKeepsRunning) {
    TrackerProcess run;
    // A track more marks the song modified; Ctrl+Q asks; Esc cancels; the
    // program then runs on until the script's time is over.
    TrackerProcess::Result r = run.run(
        std::string(kPastTheBoxes) +
        "1.5 click 610 28\n2.0 key Ctrl+'Q'\n2.5 shot ask.png\n3.0 key Esc\n3.5 shot after.png\n");
    EXPECT_EQ(r.status, 3) << r.errors;
    Picture ask, after;
    ASSERT_TRUE(ask.read(run.path("ask.png")) && after.read(run.path("after.png")));
    EXPECT_NE(ask.rgb, after.rgb) << "the question was on the screen";
}

TEST(TrackerRun, TheQuitQuestionAnswersFromTheKeyboard) {
    // A track more marks the song modified; Ctrl+Q asks "Save ?". Keys that
    // answer No end the program at once (before the script's end); those that
    // change nothing leave it running until the script's time is over.
    struct Case {
        const char* keys;
        int status;
    } cases[] = {
        {"3.0 key 'n'\n", 0},
        {"3.0 key 'N'\n", 0},
        {"3.0 key Tab\n3.2 key Enter\n", 0},   // from Yes to No
        {"3.0 key Right\n3.2 key Space\n", 0}, // the same with an arrow
        {"3.0 key 'c'\n", 3},
        {"3.0 key Left\n3.2 key Enter\n", 3}, // round from Yes to Cancel
        {"3.0 key Esc\n", 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.keys);
        TrackerProcess run;
        TrackerProcess::Result r =
            run.run(std::string(kPastTheBoxes) + "1.5 click 610 28\n2.0 key Ctrl+'Q'\n" + c.keys);
        EXPECT_EQ(r.status, c.status) << r.errors;
    }
}

TEST(TrackerRun, ASignalEndsTheProgramInOrderFromAModalBox) {
    // The welcome box is up when the signal comes: the program still ends at
    // once, through its exit sequence, in virtual time and at the clock's pace.
    for (const char* clock : {"", "ZK_CLOCK=real"}) {
        TrackerProcess run;
        TrackerProcess::Result r = run.run("0.5 signal TERM\n", "", clock);
        EXPECT_EQ(r.status, 128 + SIGTERM) << clock << ": " << r.errors;
        EXPECT_TRUE(std::filesystem::exists(run.path("zktrack.CFG")))
            << clock << ": the exit sequence ran";
    }
}

} // namespace

namespace {

// The demo song in the sources is the one the generator composes at build time.
TEST(DemoSong, TheCopyInTheSourcesIsWhatTheGeneratorMakes) {
    const char* dir = std::getenv("ZK_BINARY_DIR");
    std::vector<unsigned char> built =
        apptest::readBytes(std::string(dir ? dir : ZK_BINARY_DIR) + "/data/demo.zkm");
    std::vector<unsigned char> kept =
        apptest::readBytes(std::string(ZK_SOURCE_DIR) + "/data/demo.zkm");
    ASSERT_GT(built.size(), 1000u);
    EXPECT_EQ(built, kept);
}

} // namespace
