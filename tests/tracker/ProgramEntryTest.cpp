/*
 * Tests how the program starts, and how a song is created and replaced. The help test runs the
 * tracker as a process of its own and compares its whole output with the banner followed by the
 * help text. The start without options calls programEntry directly, with a console whose output is
 * collected in a shared string, so that string has to be cleared first. Texts, the library's
 * identification and the current song are global state, which the tests clear or put back
 * themselves.
 */
#include "tracker/frame/ProgramEntry.h"

#include "sound/SoundLibrary.h"
#include "tracker/TrackerProcess.h"
#include "tracker/common/AppState.h"
#include "tracker/common/ProgramFiles.h"
#include "tracker/common/ProgramTexts.h"

#include <gtest/gtest.h>

#include <string>

using namespace zk;

namespace {

// The help text as the program must print it, byte for byte.
const char* const kHelp = "\nCommand line options :\n/Sx     Sound device :\n\t0 : Silence\n\t1 : "
                          "Sound Blaster\n\t2 : Gravis "
                          "Ultrasound\n        3 : AMD InterWave\n/Axxx   Sound device "
                          "address\n/Ixx    Sound device IRQ\n/Dx     Sound "
                          "device DMA\n/Bxxxxx DMA buffer size (256-32768)\n/T\tUse PC timer for "
                          "playing (GUS)\n/F      Disable linear "
                          "frame buffer\n\t";

// The texts are restored before the two lines are read, so the expected banner does not depend on
// an earlier start in this process.
std::string banner() {
    restoreTexts();
    return std::string(bannerLine()) + "\n" + secondBannerLine() + "\n";
}

std::string printed;
void noClear() {}
// Each call counts as one line, so the newline added here makes the result comparable with
// banner().
void capture(const char* text) {
    printed += std::string(text) + "\n";
}

} // namespace

TEST(ProgramEntry, HelpOptionPrintsTheHelpAndEndsWithZero) {
    // The last two cases show that help wins over a device option before it, with or without a
    // space between them.
    for (const char* args : {"'/?'", "/h", "/HELP", "--help", "/S1 '/?'", "/S2/H"}) {
        apptest::TrackerProcess run;
        apptest::TrackerProcess::Result r = run.run("", args);
        EXPECT_EQ(r.status, 0) << args;
        EXPECT_EQ(r.out, banner() + kHelp + "\n") << args;
    }
}

TEST(ProgramEntry, TextsAreRestoredAndTheIdentificationGoesToTheLibrary) {
    printed.clear();
    char program[] = "ZK.EXE";
    char* argv[] = {program, nullptr};
    // With no option the result is -1, which keeps it apart from the 0 that help ends with.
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
    // A tempo of 99 marks the first song. Reading 125 afterwards proves a fresh one, where
    // comparing addresses would not, since memory can be reused. `first` must not be read after
    // the second createSong.
    first->initialTempo = 99;
    ASSERT_TRUE(createSong());
    EXPECT_EQ(currentSong()->initialTempo, 125);
    destroySong();
    EXPECT_EQ(currentSong(), nullptr);
}
