// What the tracker leaves when its writing cannot finish: a save stopped by
// the file-size limit leaves no partial safety copy, and a recording
// (ZK_AUDIO=wav:) killed or stopped by the limit no partial file.
#include "TempDosFolder.h"
#include "TrackerProcess.h"

#include "host/Headless.h"
#include "host/NewFile.h"
#include "sound/Module.h"
#include "sound/formats/FormatTables.h"
#include "tracker/song/ModuleWriting.h"
#include "zkplay/Unfinished.h"
#include "zkplay/ZkplayRun.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace apptest;
namespace fs = std::filesystem;

namespace {

const std::string kDemo = std::string(ZK_SOURCE_DIR) + "/data/demo.zkm";

std::vector<std::string> namesIn(const fs::path& folder) {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(folder))
        names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

std::string bytesOf(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// The tracker started in the run's folder with a script, recording into
// sound.wav there; its files limited to `limit` bytes when given.
zkplaytest::Start tracker(TrackerProcess& run, const std::string& script, const std::string& song,
                          rlim_t limit = RLIM_INFINITY) {
    std::ofstream(run.path("script.txt")) << script;
    zkplaytest::Start s;
    s.program = "./zktrack";
    s.arguments = {song};
    s.folder = run.dir().string();
    s.environment = {{"HOME", run.dir().string()}, {"XDG_CONFIG_HOME", ""},
                     {"XDG_DATA_HOME", ""},        {"XDG_CACHE_HOME", ""},
                     {"ZK_SCRIPT", "script.txt"},  {"ZK_AUDIO", "wav:sound.wav"},
                     {"ZK_VIDEO", "headless"}};
    s.out = s.err = zkplaytest::Output::Null;
    s.fileSizeLimit = limit;
    return s;
}

} // namespace

// A recording killed while it writes leaves no file under any name.
TEST(TrackerLeftBehind, AKilledRecordingLeavesNothing) {
    TrackerProcess run;
    if (!zkplaytest::unnamedFilesIn(run.dir().string()))
        GTEST_SKIP() << "this file system makes no unnamed files: a killed recording leaves its "
                        "temporary, removed on every other way out";
    fs::copy_file(kDemo, run.path("DEMO.ZKM"));
    const std::vector<std::string> before = namesIn(run.dir());
    // The song plays for a day of machine time, unless killed.
    zkplaytest::Process p(tracker(run, "86400 quit\n", "DEMO.ZKM"));
    ASSERT_GT(p.pid(), 0);
    ASSERT_TRUE(zkplaytest::waitUntilWriting(p.pid(), run.path("sound.wav"), 1 << 20));
    ASSERT_TRUE(p.kill(SIGKILL));
    EXPECT_EQ(p.finish().signal, SIGKILL);
    std::vector<std::string> after = namesIn(run.dir());
    after.erase(std::remove(after.begin(), after.end(), "script.txt"), after.end());
    EXPECT_EQ(after, before);
}

// A recording that reaches the file-size limit is a failed write: the
// tracker goes on to its end, and no partial recording is left.
TEST(TrackerLeftBehind, ARecordingBeyondTheSizeLimitLeavesNothing) {
    TrackerProcess run;
    fs::copy_file(kDemo, run.path("DEMO.ZKM"));
    // Ten seconds of the song are far beyond 256 KB.
    zkplaytest::Outcome r = zkplaytest::run(tracker(run, "10 quit\n", "DEMO.ZKM", 256 << 10));
    // Its own end (the script's), not the signal of the limit.
    EXPECT_EQ(r.signal, 0) << "ended by signal " << r.signal;
    EXPECT_GE(r.code, 0);
    EXPECT_LT(r.code, 128);
    for (const std::string& n : namesIn(run.dir()))
        EXPECT_EQ(n.find("sound.wav"), std::string::npos) << n;
    // Without the limit, the same run records.
    r = zkplaytest::run(tracker(run, "10 quit\n", "DEMO.ZKM"));
    EXPECT_EQ(r.signal, 0) << "ended by signal " << r.signal;
    EXPECT_GE(r.code, 0);
    EXPECT_LT(r.code, 128);
    EXPECT_GT(fs::file_size(run.path("sound.wav")), 256u << 10);
}

// Any write of the tracker's that reaches the file-size limit fails as on a
// full disk, whatever wrote before it: here the configuration at the end of
// a run without a recording. The run ends as its script says, and neither
// the file nor a temporary of it is left in either folder.
TEST(TrackerLeftBehind, AConfigurationBeyondTheSizeLimitIsAFailedWrite) {
    TrackerProcess run;
    zkplaytest::Start s = tracker(run, "0.5 key Enter\n1.0 key Enter\n1.5 quit\n", "", 16);
    s.arguments.clear();
    s.environment.push_back({"ZK_AUDIO", "null"});
    const std::vector<std::string> before = namesIn(run.dir());
    zkplaytest::Outcome r = zkplaytest::run(s);
    EXPECT_EQ(r.signal, 0) << "ended by signal " << r.signal;
    EXPECT_EQ(r.code, 0);
    // The user's folder may be made for the second try, and is left empty.
    std::vector<std::string> after = namesIn(run.dir());
    after.erase(std::remove(after.begin(), after.end(), ".config"), after.end());
    EXPECT_EQ(after, before);
    const fs::path user = run.dir() / ".config" / "zktrack";
    if (fs::exists(user)) {
        EXPECT_EQ(namesIn(user), std::vector<std::string>{});
    }
    // Without the limit the same run keeps its configuration.
    s.fileSizeLimit = RLIM_INFINITY;
    r = zkplaytest::run(s);
    EXPECT_EQ(r.code, 0);
    EXPECT_TRUE(fs::exists(run.path("zktrack.CFG")));
}

// A save whose safety copy reaches the file-size limit fails as on a full
// disk: the previous file as it was, and neither a partial backup.zkm nor
// the new file's temporary beside it.
TEST(TrackerLeftBehind, ASaveBeyondTheSizeLimitLeavesNoPartialSafetyCopy) {
    host::PlainPc machine;
    machine.makeCurrent();
    TempDosFolder folder;
    ASSERT_TRUE(folder.ok);
    kvb::u8 format = 0;
    kvb::Module* m = kvb::LoadModule(kDemo, &format);
    ASSERT_NE(m, nullptr);
    const std::string demo = bytesOf(kDemo);
    struct Case {
        const char* what;
        std::string previous; // the file the save replaces
        rlim_t limit;
    } cases[] = {
        {"the copy stops half way", demo, rlim_t(demo.size() / 2)},
        {"the copy is whole, the new file is not", std::string(1000, 'p'), 4096},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string& previous = c.previous;
        std::ofstream(folder.root / "SONG.ZKM", std::ios::binary | std::ios::trunc) << previous;
        // In a process of its own, so that the limit and its signal fall on it alone.
        pid_t pid = ::fork();
        if (pid == 0) {
            host::failWritesPastSizeLimit(); // as the program's host does at its start
            rlimit l{c.limit, c.limit};
            ::setrlimit(RLIMIT_FSIZE, &l);
            zk::SaveOutcome outcome =
                zk::writeModuleFile(zk::songFilePath("SONG.ZKM"), zk::kFormatZkm, *m, true);
            ::_exit(outcome == zk::SaveOutcome::Failed ? 0 : 1);
        }
        ASSERT_GT(pid, 0);
        int status = 0;
        ::waitpid(pid, &status, 0);
        ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status);
        EXPECT_EQ(WEXITSTATUS(status), 0) << "the save did not fail";
        EXPECT_EQ(bytesOf(folder.root / "SONG.ZKM"), previous);
        // A whole safety copy may stay after a failed save; a partial one never.
        for (const std::string& n : namesIn(folder.root)) {
            if (n == "SONG.ZKM") continue;
            EXPECT_EQ(n, "backup.zkm");
            EXPECT_EQ(bytesOf(folder.root / n), previous);
        }
        fs::remove(folder.root / "backup.zkm");
    }
    kvb::destroyModule(m);
}
