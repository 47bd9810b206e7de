// What a render or a conversion that cannot finish leaves behind: killed
// while it writes, or stopped by the file-size limit, it leaves the old file
// as it was and no partial file under any name.
#include "pc/Dos.h"
#include "player/ModuleBuilder.h"
#include "sound/SampleStorage.h"
#include "sound/SoundLibrary.h"
#include "sound/ZkmFormat.h"
#include "sound/formats/FileError.h"

#include "zkplay/Unfinished.h"
#include "zkplay/ZkplayRun.h"
#include "zkplay/ZkplaySongs.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <string>
#include <vector>

#include <sys/resource.h>

using namespace zkplaytest;

namespace {

namespace fs = std::filesystem;

// A folder of its own for each test: what is left there is what the program left.
class LeftBehind : public SongFiles {
  protected:
    void SetUp() override {
        SongFiles::SetUp();
        folder_ = temp(
            "left_" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
        fs::remove_all(folder_);
        fs::create_directories(folder_);
    }
    void TearDown() override {
        fs::remove_all(folder_);
        SongFiles::TearDown();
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
    std::string longSong(int positions, const std::string& name) {
        return writeLongSong(positions, in(name));
    }

    std::string folder_;
};

// zkplay started with `arguments`, its files limited to `limit` bytes when
// given (set in the child, as a shell's ulimit does); what it says on its
// standard error is kept.
Start limited(const std::vector<std::string>& arguments, rlim_t limit = RLIM_INFINITY) {
    Start s = zkplayStart(arguments);
    s.out = Output::Null;
    s.fileSizeLimit = limit;
    return s;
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
        Process p(limited(arguments));
        ASSERT_GT(p.pid(), 0);
        // Some blocks in the file: it has begun.
        ASSERT_TRUE(waitUntilWriting(p.pid(), out, 1 << 20));
        ASSERT_TRUE(p.kill(SIGKILL));
        Outcome r = p.finish();
        EXPECT_EQ(r.signal, SIGKILL) << r.err;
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
            Outcome r = run(limited(arguments, c.limit));
            EXPECT_EQ(r.code, 1) << r.err;
            EXPECT_NE(r.err.find("file too large"), std::string::npos) << r.err;
            if (old)
                EXPECT_EQ(slurp(out), "old");
            else
                EXPECT_FALSE(fs::exists(out));
            EXPECT_EQ(others({"long.zkm", c.out}), std::vector<std::string>{});
            // The same without the limit: the file is made (the limit was the cause).
            r = run(limited(arguments));
            EXPECT_EQ(r.code, 0) << r.err;
            EXPECT_GT(fs::file_size(out), c.limit);
            std::remove(out.c_str());
        }
    }
}

// A recording of live play (ZK_AUDIO=wav:) stopped by the limit is a file
// not written: "file too large", exit 1, and nothing left.
TEST_F(LeftBehind, ALiveRecordingBeyondTheSizeLimitFails) {
    const std::string out = in("live.wav");
    Start s = limited({"--seconds", "1", kDemo}, 64 << 10);
    s.err = Output::Collect;
    s.environment.push_back({"ZK_AUDIO", "wav:" + out});
    Outcome r = run(s);
    EXPECT_EQ(r.code, 1) << r.err;
    EXPECT_NE(r.err.find("file too large"), std::string::npos) << r.err;
    EXPECT_FALSE(fs::exists(out));
    EXPECT_EQ(others({}), std::vector<std::string>{});
    s.fileSizeLimit = RLIM_INFINITY;
    r = run(s);
    EXPECT_EQ(r.code, 0) << r.err;
    EXPECT_GT(fs::file_size(out), 64u << 10);
}

// A recording asked for that cannot be made fails at once, saying where and
// why: playing on in silence would end with nothing recorded.
TEST_F(LeftBehind, ALiveRecordingThatCannotBeMadeFailsAtOnce) {
    const std::string out = in("no such folder") + "/live.wav";
    Start s = zkplayStart({"--seconds", "1", kDemo}, {{"ZK_AUDIO", "wav:" + out}});
    Outcome r = run(s);
    EXPECT_EQ(r.code, 1) << r.err;
    EXPECT_EQ(r.err, "zkplay: " + out + ": cannot create: No such file or directory\n");
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(others({}), std::vector<std::string>{});
}

// A conversion onto a full disk says why it failed, as a render does. The
// disk is a small memory file system of the child's own (where the machine
// lets a test make one).
TEST_F(LeftBehind, AConversionOntoAFullDiskSaysWhy) {
    const std::string disk = in("disk");
    fs::create_directory(disk);
    const std::string out = disk + "/song.zkm";
    Start s;
    s.program = "/usr/bin/unshare";
    s.arguments = {
        "-m",
        "/bin/sh",
        "-c",
        "mount -t tmpfs -o size=16k tmpfs \"$1\" || exit 99; echo old > \"$1/song.zkm\"; "
        "shift; exec \"$@\"",
        "sh",
        disk,
        binary(),
        "--convert",
        out,
        "--force",
        kDemo};
    Outcome r = run(s);
    if (r.code == 99 || (r.code == 1 && r.err.find("unshare") != std::string::npos))
        GTEST_SKIP() << "no file system of its own here: " << r.err;
    EXPECT_EQ(r.code, 1) << r.err;
    EXPECT_EQ(r.err, "zkplay: " + out + ": cannot write: No space left on device\n");
}
