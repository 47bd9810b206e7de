#include "tracker/ProgramEntry.h"

#include "sound/SoundLibrary.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <sys/wait.h>

using namespace zk;

namespace {

// The help text as the program must print it, byte for byte.
const char* const kHelp =
    "\nCommand line options :\n/Sx     Sound device :\n\t0 : Silence\n\t1 : Sound Blaster\n\t2 : Gravis "
    "Ultrasound\n        3 : AMD InterWave\n/Axxx   Sound device address\n/Ixx    Sound device IRQ\n/Dx     Sound "
    "device DMA\n/Bxxxxx DMA buffer size (256-32768)\n/T\tUse PC timer for playing (GUS)\n/F      Disable linear "
    "frame buffer\n\t";

struct ProgramRun {
    std::string output;
    int exitCode = -1;
};

ProgramRun runProgram(const std::string& arguments) {
    const char* dir = std::getenv("ZK_BINARY_DIR");
    std::string binary = std::string(dir ? dir : ZK_BINARY_DIR) + "/bin/zktrack";
    ProgramRun run;
    // A run that gets past the entry plays for a moment of virtual time, headless.
    std::string command = "ZK_VIDEO=headless ZK_AUDIO=null ZK_SECONDS=0.2 ZK_SCREENSHOT=" +
                          ::testing::TempDir() + "entry.png '" + binary + "' " + arguments + " 2>/dev/null";
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe) return run;
    char buffer[4096];
    size_t n;
    while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0) run.output.append(buffer, n);
    int status = pclose(pipe);
    if (WIFEXITED(status)) run.exitCode = WEXITSTATUS(status);
    return run;
}

std::string banner() {
    restoreTexts();
    return std::string(bannerLine()) + "\n" + secondBannerLine() + "\n";
}

std::string printed;
void noClear() {}
void capture(const char* text) { printed += std::string(text) + "\n"; }

} // namespace

TEST(ProgramEntry, HelpOptionPrintsTheHelpAndEndsWithZero) {
    for (const char* args : {"'/?'", "/h", "/HELP", "song/h", "/S1 '/?'"}) {
        ProgramRun run = runProgram(args);
        EXPECT_EQ(run.exitCode, 0) << args;
        EXPECT_EQ(run.output, banner() + kHelp + "\n") << args;
    }
}

TEST(ProgramEntry, BadDeviceNumberIsReportedWithTheLibraryText) {
    ProgramRun run = runProgram("/S7");
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_EQ(run.output, banner() + "Initialisation error :\nBad sound device number\n");
}

TEST(ProgramEntry, HostPathsAreNotReadAsOptions) {
    // "/help" inside a host path would be the help option on a DOS command line.
    std::string dir = ::testing::TempDir() + "help";
    std::string file = dir + "/s1.mod";
    std::string made = "mkdir -p '" + dir + "' && : > '" + file + "'";
    ASSERT_EQ(std::system(made.c_str()), 0);
    ProgramRun run = runProgram("'" + file + "' /S0");
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_EQ(run.output.substr(0, banner().size()), banner());
    EXPECT_EQ(run.output.find("Command line options"), std::string::npos) << run.output;
    std::remove(file.c_str());
    // A path that names nothing stays as typed, options and all.
    run = runProgram("/nonexistent/help");
    EXPECT_EQ(run.output, banner() + kHelp + "\n");
}

TEST(ProgramEntry, TextsAreRestoredAndTheIdentificationGoesToTheLibrary) {
    printed.clear();
    char program[] = "ZK.EXE";
    char* argv[] = {program, nullptr};
    EXPECT_EQ(programEntry(1, argv, Console{noClear, capture}), -1);
    EXPECT_EQ(printed, banner());
    EXPECT_STREQ(kvb::identificationText(), trackerIdentification());
    EXPECT_STREQ(trackerIdentification(), "ZK Tracker 2.00");
    EXPECT_LE(std::string(trackerIdentification()).size(), size_t(kvb::IDENTIFICATION_FIELD));
    EXPECT_STREQ(bannerLine(), "ZK Tracker 2.00");
    EXPECT_EQ(programArgumentCount(), 1);
    kvb::setIdentificationText("KVB 2.00");
}

TEST(ProgramEntry, NewSongReplacesTheOldOne) {
    ASSERT_TRUE(createSong());
    kvb::Module* first = currentSong();
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->positionCount, 0);
    first->initialTempo = 99;
    ASSERT_TRUE(createSong());
    EXPECT_EQ(currentSong()->initialTempo, 125);
    destroySong();
    EXPECT_EQ(currentSong(), nullptr);
}
