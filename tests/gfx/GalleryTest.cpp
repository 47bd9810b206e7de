// The gallery program draws its primitives page headless in every mode and
// saves a PNG of the mode's size.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

#include <unistd.h>

namespace {

// The environment variable, if set, wins over the directory compiled in. An empty string means the
// program can't be opened, which the test turns into a skip rather than a failure.
std::string galleryProgram() {
    const char* dir = std::getenv("ZK_BINARY_DIR");
    std::string path = std::string(dir ? dir : ZK_BINARY_DIR) + "/bin/zkgallery";
    std::ifstream f(path);
    return f.good() ? path : std::string();
}

// Width and height from a PNG's header.
bool pngSize(const std::string& path, unsigned& w, unsigned& h) {
    std::ifstream in(path, std::ios::binary);
    unsigned char b[24] = {};
    // The 24 bytes cover the signature and the first chunk as far as its height, so a shorter or
    // absent file fails here and leaves w and h alone.
    if (!in.read(reinterpret_cast<char*>(b), 24)) return false;
    if (b[1] != 'P' || b[2] != 'N' || b[3] != 'G') return false;
    // PNG stores numbers high byte first: 640 arrives as 00 00 02 80, and 2 << 8 | 0x80 gives 640.
    w = (unsigned(b[16]) << 24) | (unsigned(b[17]) << 16) | (unsigned(b[18]) << 8) | b[19];
    h = (unsigned(b[20]) << 24) | (unsigned(b[21]) << 16) | (unsigned(b[22]) << 8) | b[23];
    return true;
}

TEST(Gallery, PrimitivesPageInEveryMode) {
    std::string program = galleryProgram();
    if (program.empty()) GTEST_SKIP() << "zkgallery not built";
    const struct {
        const char* mode;
        const char* options;
        unsigned w, h;
    } runs[] = {{"0x100", "", 640, 400},        {"0x101", "", 640, 480},
                {"0x103", "", 800, 600},        {"0x105", "", 1024, 768},
                {"0x106", "", 1280, 1024},      {"0x101", "--vbe12", 640, 480},
                {"0x105", "--nolfb", 1024, 768}};
    for (auto r : runs) {
        SCOPED_TRACE(std::string(r.mode) + " " + r.options);
        std::string out = ::testing::TempDir() + "zkgallery_" + std::to_string(::getpid()) + "_" +
                          r.mode + ".png";
        // The name holds the process and mode but not the options, so both 0x101 runs share one.
        // Without this a leftover picture could pass for a new one.
        std::remove(out.c_str());
        std::string command = program + " --page primitives --mode " + r.mode + " " + r.options +
                              " --screenshot " + out + " > /dev/null";
        ASSERT_EQ(std::system(command.c_str()), 0);
        unsigned w = 0, h = 0;
        ASSERT_TRUE(pngSize(out, w, h));
        EXPECT_EQ(w, r.w);
        EXPECT_EQ(h, r.h);
        std::remove(out.c_str());
    }
    // An unknown page must end in a failing exit status.
    std::string bad = program + " --page nothing-like-this --screenshot /dev/null > /dev/null 2>&1";
    EXPECT_NE(std::system(bad.c_str()), 0);
}

} // namespace
