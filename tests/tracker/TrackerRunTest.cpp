// The tracker as a user starts it: a process with the virtual Sound Blaster,
// headless, its sound into a WAV file and its screen into a PNG.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <unistd.h>

namespace {

std::string binary() {
    const char* dir = std::getenv("ZK_BINARY_DIR");
    return std::string(dir ? dir : ZK_BINARY_DIR) + "/bin/zktrack";
}

std::vector<unsigned char> readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<unsigned char>(std::istreambuf_iterator<char>(in), {});
}

// Largest absolute 16-bit sample after the 44-byte header.
int peak(const std::vector<unsigned char>& wav) {
    int p = 0;
    for (std::size_t i = 44; i + 1 < wav.size(); i += 2) {
        int v = short(wav[i] | (wav[i + 1] << 8));
        p = std::max(p, std::abs(v));
    }
    return p;
}

struct TrackerResult {
    int status = -1;
    std::string errors;
    std::vector<unsigned char> wav, png;
};

TrackerResult runTracker(const std::string& arguments, const char* cards = "sb16") {
    std::string base = "/tmp/zktrack-run-" + std::to_string(getpid());
    std::string wav = base + ".wav", png = base + ".png", err = base + ".err";
    std::string command = "ZK_VIDEO=headless ZK_CARDS=" + std::string(cards) + " ZK_AUDIO=wav:" + wav +
                          " ZK_SCREENSHOT=" + png + " ZK_SECONDS=2 " + binary() + (arguments.empty() ? "" : " '" + arguments + "'") +
                          " > /dev/null 2> " + err;
    TrackerResult r;
    r.status = std::system(command.c_str());
    r.wav = readFile(wav);
    r.png = readFile(png);
    std::vector<unsigned char> e = readFile(err);
    r.errors.assign(e.begin(), e.end());
    std::remove(wav.c_str());
    std::remove(png.c_str());
    std::remove(err.c_str());
    return r;
}

TEST(TrackerRun, PlaysTheBuiltInSongAndShowsItsScreen) {
    for (const char* cards : {"sb16", "gus"}) {
        SCOPED_TRACE(cards);
        TrackerResult r = runTracker("", cards);
        EXPECT_EQ(r.status, 0) << r.errors;
        ASSERT_GT(r.png.size(), 8u);
        EXPECT_EQ(std::string(r.png.begin() + 1, r.png.begin() + 4), "PNG");
        ASSERT_GT(r.wav.size(), 44u + 4000u);
        EXPECT_GT(peak(r.wav), 1000) << "the song is heard";
    }
}

TEST(TrackerRun, AModuleThatDoesNotLoadIsReportedAndTheTrackerGoesOn) {
    TrackerResult r = runTracker("C:\\NO\\SUCH\\SONG.MOD");
    EXPECT_EQ(r.status, 0);
    EXPECT_NE(r.errors.find("Error while loading C:\\NO\\SUCH\\SONG.MOD :\nFile does not exist."),
              std::string::npos)
        << r.errors;
    EXPECT_GT(r.png.size(), 8u);
    EXPECT_EQ(peak(r.wav), 0) << "nothing plays";
}

} // namespace

namespace {

// The demo song in the sources is the one the generator composes at build time.
TEST(DemoSong, TheCopyInTheSourcesIsWhatTheGeneratorMakes) {
    const char* dir = std::getenv("ZK_BINARY_DIR");
    std::vector<unsigned char> built = readFile(std::string(dir ? dir : ZK_BINARY_DIR) + "/data/demo.zkm");
    std::vector<unsigned char> kept = readFile(std::string(ZK_SOURCE_DIR) + "/data/demo.zkm");
    ASSERT_GT(built.size(), 1000u);
    EXPECT_EQ(built, kept);
}

} // namespace
