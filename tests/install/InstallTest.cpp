// The programs as a user installs them: into a prefix of their own with the
// build's install rules, and from the Debian package unpacked into a folder.
// Either way they run from there, through PATH, and find what they need (the
// host module, the manuals, the demo) relative to themselves, and the tracker
// keeps its configuration in the user's folder.
#include "zkplay/ZkplayRun.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <sys/wait.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

std::string binaryDir() {
    const char* dir = std::getenv("ZK_BINARY_DIR");
    return dir ? dir : ZK_BINARY_DIR;
}

std::string readText(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

struct Outcome {
    int status = -1;
    std::string out, errors;
};

class Scratch {
  public:
    explicit Scratch(const char* what) {
        static int counter = 0;
        dir_ = fs::temp_directory_path() /
               ("zk-" + std::string(what) + "-" + std::to_string(getpid()) + "-" +
                std::to_string(counter++));
        fs::remove_all(dir_);
        fs::create_directories(dir_);
    }
    ~Scratch() {
        std::error_code ec;
        fs::remove_all(dir_, ec);
    }
    Scratch(const Scratch&) = delete;
    Scratch& operator=(const Scratch&) = delete;
    const fs::path& dir() const { return dir_; }

    // A shell command run in the scratch folder, its output kept.
    Outcome run(const std::string& command) const {
        std::string line = "cd '" + dir_.string() + "' && (" + command + ") > out.txt 2> err.txt";
        Outcome r;
        int raw = std::system(line.c_str());
        r.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
        r.out = readText(dir_ / "out.txt");
        r.errors = readText(dir_ / "err.txt");
        return r;
    }

  private:
    fs::path dir_;
};

// The kinds of the windows a configuration file records (after its 36-byte
// header and the record whose length the header gives).
std::vector<int> recordedWindows(const fs::path& config) {
    std::string b = readText(config);
    std::vector<int> kinds;
    if (b.size() < 36) return kinds;
    auto u32 = [&](std::size_t at) {
        return unsigned(static_cast<unsigned char>(b[at])) |
               unsigned(static_cast<unsigned char>(b[at + 1])) << 8 |
               unsigned(static_cast<unsigned char>(b[at + 2])) << 16 |
               unsigned(static_cast<unsigned char>(b[at + 3])) << 24;
    };
    for (std::size_t at = 36 + u32(32); at + 14 <= b.size(); at += 14) {
        int kind = int(u32(at));
        if (kind < 0) break;
        kinds.push_back(kind);
    }
    return kinds;
}

constexpr int kHelpWindow = 13;

// One of the programs of `prefix`, found through PATH as a user starts it,
// in the scratch folder with a home of its own there.
zkplaytest::Outcome
runInstalled(const Scratch& scratch, const fs::path& prefix, const std::string& program,
             const std::vector<std::string>& arguments,
             const std::vector<std::pair<std::string, std::string>>& environment = {}) {
    zkplaytest::Start s;
    s.program = program;
    s.arguments = arguments;
    s.folder = scratch.dir().string();
    s.unset = {"ZK_SCRIPT"};
    s.environment = {{"PATH", (prefix / "bin").string() + ":/usr/bin:/bin"},
                     {"HOME", scratch.dir().string()},
                     {"XDG_CONFIG_HOME", (scratch.dir() / "config").string()}};
    s.environment.insert(s.environment.end(), environment.begin(), environment.end());
    return zkplaytest::run(s);
}

// Runs both programs from `prefix` as a user of it would, with a home of
// their own in `scratch`.
void checkRunsFrom(const Scratch& scratch, const fs::path& prefix) {
    for (const char* file :
         {"bin/zktrack", "bin/zkplay", "lib/zktrack/libzk_host_sdl.so", "share/zktrack/ZK_ENG.TXT",
          "share/zktrack/ZK_FR.TXT", "share/zktrack/demo.zkm", "share/man/man1/zktrack.1",
          "share/man/man1/zkplay.1", "share/bash-completion/completions/zkplay",
          "share/applications/zktrack.desktop", "share/mime/packages/zktrack.xml",
          "share/icons/hicolor/48x48/apps/zktrack.png"})
        EXPECT_TRUE(fs::exists(prefix / file)) << file;

    zkplaytest::Outcome info = runInstalled(
        scratch, prefix, "zkplay", {"--info", (prefix / "share/zktrack/demo.zkm").string()});
    EXPECT_EQ(info.code, 0) << info.err;
    EXPECT_NE(info.out.find("ZK demo"), std::string::npos) << info.out;
    // Without a file it plays the demo that lies in its prefix.
    zkplaytest::Outcome demo =
        runInstalled(scratch, prefix, "zkplay", {"--device", "none", "--seconds", "0.2", "--quiet"},
                     {{"ZK_AUDIO", "null"}});
    EXPECT_EQ(demo.code, 0) << demo.err;

    // The tracker through PATH: the SDL audio (its dummy driver) through the
    // installed host module, the help viewer on F1 through the installed
    // manual, and the configuration in the user's folder.
    std::ofstream(scratch.dir() / "script.txt")
        << "0.5 key Enter\n1.0 key Enter\n1.5 key F1\n2.5 quit\n";
    zkplaytest::Outcome tracker = runInstalled(
        scratch, prefix, "zktrack", {},
        {{"ZK_SCRIPT", "script.txt"}, {"ZK_AUDIO", "sdl"}, {"SDL_AUDIODRIVER", "dummy"}});
    EXPECT_EQ(tracker.code, 0) << tracker.err;
    EXPECT_EQ(tracker.err.find("SDL module"), std::string::npos) << tracker.err;
    fs::path config = scratch.dir() / "config" / "zktrack" / "zktrack.CFG";
    ASSERT_TRUE(fs::exists(config)) << tracker.err;
    EXPECT_FALSE(fs::exists(prefix / "bin" / "zktrack.CFG"));
    std::vector<int> windows = recordedWindows(config);
    EXPECT_NE(std::find(windows.begin(), windows.end(), kHelpWindow), windows.end())
        << "the help viewer opened on the installed manual";
}

TEST(Install, AnInstalledPrefixRunsAndFindsItsFiles) {
    Scratch scratch("install");
    fs::path prefix = scratch.dir() / "prefix";
    Outcome install =
        scratch.run("cmake --install '" + binaryDir() + "' --prefix '" + prefix.string() + "'");
    ASSERT_EQ(install.status, 0) << install.errors;
    checkRunsFrom(scratch, prefix);
}

TEST(Install, TheDebianPackageHoldsTheProgramsAndTheirDependencies) {
    Scratch scratch("package");
    if (std::system("command -v dpkg-deb > /dev/null 2>&1") != 0)
        GTEST_SKIP() << "no dpkg-deb here";
    Outcome pack = scratch.run("cpack -G DEB --config '" + binaryDir() +
                               "/CPackConfig.cmake' -B '" + (scratch.dir() / "deb").string() + "'");
    ASSERT_EQ(pack.status, 0) << pack.out << pack.errors;
    fs::path deb;
    for (const fs::directory_entry& e : fs::directory_iterator(scratch.dir() / "deb"))
        if (e.path().extension() == ".deb") deb = e.path();
    ASSERT_FALSE(deb.empty()) << pack.out;
    Outcome control = scratch.run("dpkg-deb -f '" + deb.string() + "' Package Depends");
    ASSERT_EQ(control.status, 0) << control.errors;
    EXPECT_NE(control.out.find("Package: zktrack"), std::string::npos) << control.out;
    for (const char* dependency : {"libsdl2-2.0-0", "libpng16-16", "libc6"})
        EXPECT_NE(control.out.find(dependency), std::string::npos) << control.out;
    Outcome unpack = scratch.run("dpkg-deb -x '" + deb.string() + "' root");
    ASSERT_EQ(unpack.status, 0) << unpack.errors;
    checkRunsFrom(scratch, scratch.dir() / "root" / "usr");
}

TEST(Install, TheManualPagesAndTheDesktopEntryAreClean) {
    Scratch scratch("pages");
    if (std::system("command -v groff > /dev/null 2>&1") != 0) GTEST_SKIP() << "no groff here";
    for (const char* page : {"zktrack.1", "zkplay.1"}) {
        SCOPED_TRACE(page);
        Outcome r = scratch.run("groff -ww -man -z '" + std::string(ZK_SOURCE_DIR) + "/data/man/" +
                                page + "'");
        EXPECT_EQ(r.status, 0) << r.errors;
        EXPECT_EQ(r.errors, "");
    }
    if (std::system("command -v desktop-file-validate > /dev/null 2>&1") == 0) {
        Outcome r = scratch.run("desktop-file-validate '" + std::string(ZK_SOURCE_DIR) +
                                "/data/desktop/zktrack.desktop'");
        EXPECT_EQ(r.status, 0) << r.out << r.errors;
        EXPECT_EQ(r.out + r.errors, "");
    }
}

} // namespace
