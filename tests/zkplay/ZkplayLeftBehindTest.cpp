// What a render or a conversion that cannot finish leaves behind: killed
// while it writes, or stopped by the file-size limit, it leaves the old file
// as it was and no partial file under any name.
#include "pc/Dos.h"
#include "pc/Machine.h"
#include "player/ModuleBuilder.h"
#include "sound/SampleStorage.h"
#include "sound/SoundLibrary.h"
#include "sound/ZkmFormat.h"
#include "sound/formats/FileError.h"

#include "zkplay/Unfinished.h"
#include "zkplay/ZkplayRun.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace zkplaytest;

namespace {

namespace fs = std::filesystem;

// A folder of its own for each test: what is left there is what the program left.
class LeftBehind : public ::testing::Test {
  protected:
    void SetUp() override {
        machine_.makeCurrent();
        kvb::resetSampleRegistry();
        kvb::resetDeviceTables();
        folder_ = temp(
            "left_" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
        fs::remove_all(folder_);
        fs::create_directories(folder_);
    }
    void TearDown() override {
        fs::remove_all(folder_);
        kvb::resetSampleRegistry();
    }
    std::string in(const std::string& name) const { return folder_ + "/" + name; }
    // The names in the folder, but for `keep`.
    std::vector<std::string> others(const std::vector<std::string>& keep) const {
        std::vector<std::string> found;
        for (const auto& e : fs::directory_iterator(folder_)) {
            std::string n = e.path().filename().string();
            if (std::find(keep.begin(), keep.end(), n) == keep.end()) found.push_back(n);
        }
        return found;
    }
    // A song of `positions` positions of 256 rows at speed 15 and the
    // fastest tempo, notes held long: about 38 seconds a position.
    std::string longSong(int positions, const std::string& name) {
        zktest::ModuleBuilder b(4, 256);
        b.speed(15).tempo(255);
        b.note(0, 0, 0, 48).note(0, 128, 1, 55);
        kvb::Module& m = b.module();
        kvb::freeOrders(m);
        m.orders = kvb::allocateOrders(kvb::u32(positions));
        for (m.positionCount = 0; m.positionCount < positions; ++m.positionCount)
            m.orders[m.positionCount].pattern = 0;
        std::string path = in(name);
        pc::dos::Handle h = pc::dos::open(path, pc::dos::OpenMode::Create);
        EXPECT_NE(h, pc::dos::kInvalidHandle);
        EXPECT_EQ(kvb::writeZkmModule(h, m), kvb::kFileOk);
        pc::dos::close(h);
        return path;
    }

    pc::Machine machine_;
    std::string folder_;
};

struct Child {
    pid_t pid = -1;
    int err = -1; // its standard error
};

// zkplay started with `arguments`, its files limited to `limit` bytes when
// given (set in the child, as a shell's ulimit does).
Child startZkplay(const std::vector<std::string>& arguments, rlim_t limit = RLIM_INFINITY) {
    Child r;
    int fds[2];
    if (::pipe(fds) != 0) return r;
    std::vector<std::string> all = {binary()};
    all.insert(all.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    for (std::string& a : all)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    r.pid = ::fork();
    if (r.pid == 0) {
        ::dup2(fds[1], STDERR_FILENO);
        int null = ::open("/dev/null", O_RDWR);
        ::dup2(null, STDIN_FILENO);
        ::dup2(null, STDOUT_FILENO);
        ::close(fds[0]);
        ::close(fds[1]);
        if (limit != RLIM_INFINITY) {
            rlimit l{limit, limit};
            ::setrlimit(RLIMIT_FSIZE, &l);
        }
        ::setenv("ZK_AUDIO", "null", 1);
        ::execv(argv[0], argv.data());
        ::_exit(127);
    }
    ::close(fds[1]);
    r.err = fds[0];
    return r;
}

// Its exit code (128 + the signal that ended it) and what it said.
int finishZkplay(Child& r, std::string& said) {
    char buffer[4096];
    ssize_t n;
    while ((n = ::read(r.err, buffer, sizeof buffer)) > 0)
        said.append(buffer, std::size_t(n));
    ::close(r.err);
    int status = 0;
    ::waitpid(r.pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

} // namespace

// A render killed (SIGKILL) after it began writing leaves nothing: no
// partial file under the output's name or any other, the old file as it
// was; whether it renders alone, in parts or through a card.
TEST_F(LeftBehind, AKilledRenderLeavesNothing) {
    if (!unnamedFilesIn(folder_))
        GTEST_SKIP() << "this file system makes no unnamed files: a killed render leaves its "
                        "temporary, removed on every other way out";
    const std::string song = longSong(200, "hours.zkm");
    struct Case {
        const char* what;
        std::vector<std::string> options;
        bool old; // an old file to replace
    } cases[] = {
        {"alone", {"--jobs", "1"}, false},
        {"alone over an old file", {"--jobs", "1", "--force"}, true},
        {"in parts", {"--jobs", "3", "--force"}, true},
        {"through a card", {"--device", "sb", "--force"}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string out = in("out.wav");
        std::remove(out.c_str());
        if (c.old) spit(out, "old");
        std::vector<std::string> arguments = {"--render", out};
        arguments.insert(arguments.end(), c.options.begin(), c.options.end());
        arguments.push_back(song);
        Child r = startZkplay(arguments);
        ASSERT_GT(r.pid, 0);
        // Some blocks in the file: it has begun.
        ASSERT_TRUE(waitUntilWriting(r.pid, out, 1 << 20));
        ::kill(r.pid, SIGKILL);
        std::string said;
        EXPECT_EQ(finishZkplay(r, said), 128 + SIGKILL) << said;
        if (c.old)
            EXPECT_EQ(slurp(out), "old");
        else
            EXPECT_FALSE(fs::exists(out));
        EXPECT_EQ(others({"hours.zkm", "out.wav"}), std::vector<std::string>{});
    }
}

// A file-size limit (SIGXFSZ) is a write error: "file too large", exit 1,
// the old file as it was and no temporary, for renders (alone, in parts,
// through a card) and conversions to each format.
TEST_F(LeftBehind, AFileSizeLimitIsAWriteErrorThatLeavesNothing) {
    const std::string song = longSong(30, "long.zkm");
    struct Case {
        const char* what;
        std::vector<std::string> arguments; // OUT stands for the output
        std::string out;
        rlim_t limit;
    } cases[] = {
        {"a render alone", {"--render", "OUT", "--jobs", "1", kDemo}, "out.wav", 1 << 20},
        // Beyond the start, which the program writes itself.
        {"a render in parts",
         {"--render", "OUT", "--jobs", "2", "--rate", "8000", "--mono", "--8bit", song},
         "out.wav",
         2 << 20},
        {"a render through a card",
         {"--render", "OUT", "--device", "sb", kDemo},
         "out.wav",
         1 << 20},
        {"raw data", {"--render", "OUT", "--raw", "--jobs", "1", kDemo}, "out.raw", 1 << 20},
        {"a conversion to ZKM", {"--convert", "OUT", kDemo}, "out.zkm", 16 << 10},
        {"a conversion to XM", {"--convert", "OUT", kDemo}, "out.xm", 16 << 10},
        {"a conversion to MOD", {"--convert", "OUT", kDemo}, "out.mod", 16 << 10},
    };
    for (const Case& c : cases) {
        for (bool old : {false, true}) {
            SCOPED_TRACE(std::string(c.what) + (old ? " over an old file" : ""));
            const std::string out = in(c.out);
            std::remove(out.c_str());
            std::vector<std::string> arguments;
            for (const std::string& a : c.arguments)
                arguments.push_back(a == "OUT" ? out : a);
            if (old) {
                spit(out, "old");
                arguments.push_back("--force");
            }
            Child r = startZkplay(arguments, c.limit);
            ASSERT_GT(r.pid, 0);
            std::string said;
            EXPECT_EQ(finishZkplay(r, said), 1) << said;
            EXPECT_NE(said.find("file too large"), std::string::npos) << said;
            if (old)
                EXPECT_EQ(slurp(out), "old");
            else
                EXPECT_FALSE(fs::exists(out));
            EXPECT_EQ(others({"long.zkm", c.out}), std::vector<std::string>{});
            // The same without the limit: the file is made (the limit was the cause).
            r = startZkplay(arguments);
            said.clear();
            EXPECT_EQ(finishZkplay(r, said), 0) << said;
            EXPECT_GT(fs::file_size(out), c.limit);
            std::remove(out.c_str());
        }
    }
}
