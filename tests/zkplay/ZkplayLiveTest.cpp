// zkplay playing in real time, as the real binary runs for a user: on every
// card, with and without a terminal, through every audio output. What it
// recorded is measured in music time (frames at the file's rate), never
// against the wall clock.
#include "pc/Dos.h"
#include "pc/Machine.h"
#include "player/ModuleBuilder.h"
#include "sound/SampleStorage.h"
#include "sound/SoundLibrary.h"
#include "sound/ZkmFormat.h"
#include "sound/formats/FileError.h"

#include "zkplay/ZkplayRun.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

using namespace zkplaytest;

namespace {

// zkplay run with its own environment, its output on a pipe or on a
// pseudo-terminal of `columns` columns (also its input there).
struct Player {
    std::map<std::string, std::string> environment;
    std::vector<std::string> arguments;
    bool terminal = false;
    int columns = 80;
    pid_t pid = -1;
    int out = -1;
    std::string seen;
    int code = -1;
};

void start(Player& r) {
    int fds[2] = {-1, -1};
    int master = -1;
    std::string slave;
    if (r.terminal) {
        master = ::posix_openpt(O_RDWR | O_NOCTTY);
        if (master < 0 || ::grantpt(master) != 0 || ::unlockpt(master) != 0) return;
        slave = ::ptsname(master);
        winsize size{};
        size.ws_row = 25;
        size.ws_col = static_cast<unsigned short>(r.columns);
        ::ioctl(master, TIOCSWINSZ, &size);
    } else if (::pipe(fds) != 0) {
        return;
    }
    std::vector<std::string> argv = {binary()};
    argv.insert(argv.end(), r.arguments.begin(), r.arguments.end());
    r.pid = ::fork();
    if (r.pid == 0) {
        ::setenv("ZK_AUDIO", "null", 1);
        ::setenv("TERM", "xterm", 1);
        for (const auto& [name, value] : r.environment)
            ::setenv(name.c_str(), value.c_str(), 1);
        if (r.terminal) {
            ::setsid();
            int s = ::open(slave.c_str(), O_RDWR);
            ::dup2(s, 0);
            ::dup2(s, 1);
            ::dup2(s, 2);
        } else {
            int null = ::open("/dev/null", O_RDONLY);
            ::dup2(null, 0);
            ::dup2(fds[1], 1);
            ::dup2(fds[1], 2);
        }
        std::vector<char*> args;
        for (std::string& a : argv)
            args.push_back(a.data());
        args.push_back(nullptr);
        ::execv(args[0], args.data());
        ::_exit(127);
    }
    if (r.terminal) {
        r.out = master;
    } else {
        ::close(fds[1]);
        r.out = fds[0];
    }
}

// Starts them all at once (real-time play takes its seconds whatever the
// machine) and collects their output until every one has ended.
void runAll(std::vector<Player>& runs) {
    for (Player& r : runs)
        start(r);
    for (int quiet = 0; quiet < 600;) {
        std::vector<pollfd> fds;
        std::vector<Player*> owners;
        for (Player& r : runs)
            if (r.out >= 0) {
                fds.push_back(pollfd{r.out, POLLIN, 0});
                owners.push_back(&r);
            }
        if (fds.empty()) break;
        int n = ::poll(fds.data(), fds.size(), 100);
        if (n <= 0) {
            ++quiet; // a minute without a word: something hangs
            continue;
        }
        quiet = 0;
        for (std::size_t i = 0; i < fds.size(); ++i) {
            if (!fds[i].revents) continue;
            char buffer[4096];
            ssize_t got = ::read(fds[i].fd, buffer, sizeof buffer);
            if (got > 0) {
                owners[i]->seen.append(buffer, std::size_t(got));
            } else if (got == 0 || errno != EINTR) {
                // End of the pipe, or EIO once a terminal's last user left.
                ::close(owners[i]->out);
                owners[i]->out = -1;
            }
        }
    }
    for (Player& r : runs) {
        if (r.pid <= 0) continue;
        if (r.out >= 0) {
            ::kill(r.pid, SIGKILL);
            ::close(r.out);
            r.out = -1;
        }
        int status = 0;
        ::waitpid(r.pid, &status, 0);
        r.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
}

// The loudest sample of a part of 16-bit PCM.
int peak(const std::string& data, std::size_t from, std::size_t to) {
    int most = 0;
    for (std::size_t i = from & ~std::size_t(1); i + 1 < to && i + 1 < data.size(); i += 2) {
        int v = int(static_cast<short>(static_cast<unsigned char>(data[i]) |
                                       (static_cast<unsigned char>(data[i + 1]) << 8)));
        most = std::max(most, std::abs(v));
    }
    return most;
}

class ZkplayLive : public ::testing::Test {
  protected:
    void SetUp() override {
        machine_.makeCurrent();
        kvb::resetSampleRegistry();
        kvb::resetDeviceTables();
    }
    void TearDown() override {
        for (const std::string& f : made_)
            std::remove(f.c_str());
        kvb::resetSampleRegistry();
    }
    std::string name(const std::string& n) {
        made_.push_back(temp(n));
        return made_.back();
    }
    // Eight positions of two rows (0.24 s each at speed 6, tempo 125), a
    // note on every row that the looping sample holds: sound all along,
    // and the position moves on four times a second.
    std::string shortSong(const std::string& n) {
        zktest::ModuleBuilder b(2, 2);
        int ins = b.addInstrument();
        b.addPattern(2);
        b.order({0, 1, 0, 1, 0, 1, 0, 1});
        for (int p = 0; p < 2; ++p)
            for (int row = 0; row < 2; ++row)
                b.note(p, row, 0, 48 + 5 * p + 2 * row, ins);
        std::string path = name(n);
        pc::dos::Handle h = pc::dos::open(path, pc::dos::OpenMode::Create);
        EXPECT_NE(h, pc::dos::kInvalidHandle);
        EXPECT_EQ(kvb::writeZkmModule(h, b.module()), kvb::kFileOk);
        pc::dos::close(h);
        return path;
    }

    pc::Machine machine_;
    std::vector<std::string> made_;
};

constexpr double kPositionSeconds = 0.24;

// What one run of a table must show.
struct Expect {
    std::string label;
    double recordedSeconds = 0; // 0: nothing recorded is looked at
    bool silent = false;        // the recording is silence (no card plays)
    std::string wav;
    std::vector<std::string> files;
};

void checkRun(const Player& r, const Expect& e) {
    SCOPED_TRACE(e.label);
    EXPECT_EQ(r.code, 0) << r.seen;
    // Each file in turn, and in each the position moved on at least twice.
    std::size_t at = 0;
    for (std::size_t i = 0; i < e.files.size(); ++i) {
        std::size_t named = r.seen.find(e.files[i] + ":", at);
        ASSERT_NE(named, std::string::npos) << r.seen;
        std::size_t next =
            i + 1 < e.files.size() ? r.seen.find(e.files[i + 1] + ":", named) : std::string::npos;
        std::string part = r.seen.substr(named, next == std::string::npos ? next : next - named);
        const std::string moved = r.terminal ? "> pos 2/8 pat 0 row " : "position 2/8 pattern 0\n";
        EXPECT_NE(part.find(moved), std::string::npos) << part;
        if (r.terminal) {
            EXPECT_NE(part.find(" row 1 "), std::string::npos) << part;
        }
        at = named + 1;
    }
    if (e.recordedSeconds == 0) return;
    Wav w = readWav(e.wav);
    ASSERT_EQ(w.channels, 2u) << r.seen;
    ASSERT_EQ(w.bits, 16u);
    ASSERT_GT(w.rate, 0u);
    double seconds = double(w.data.size()) / 4 / w.rate;
    // Cut where the music time ends; a card hands its output over in chunks
    // of a few milliseconds.
    EXPECT_LE(seconds, e.recordedSeconds + 2.0 / w.rate);
    EXPECT_GE(seconds, e.recordedSeconds - 0.02);
    if (e.silent) {
        EXPECT_EQ(peak(w.data, 0, w.data.size()), 0);
        return;
    }
    // Sound in both halves: it played all along, not a first burst.
    const std::size_t half = w.data.size() / 2;
    EXPECT_GT(peak(w.data, 0, half), 1000);
    EXPECT_GT(peak(w.data, half, w.data.size()), 1000);
}

} // namespace

// Every card plays at the pace of the clock, on a pipe and on a terminal,
// and ZK_AUDIO=wav:FILE records as much music as --seconds asks.
TEST_F(ZkplayLive, EveryCardPlaysAndRecordsItsSeconds) {
    const std::string song = shortSong("live.zkm");
    const double seconds = 5 * kPositionSeconds;
    std::vector<Player> runs;
    std::vector<Expect> expects;
    for (const char* card : {"sb16", "sbpro", "sb201", "sb2", "sb1", "gus", "interwave"}) {
        for (bool terminal : {false, true}) {
            Player r;
            Expect e;
            e.label = std::string(card) + (terminal ? " on a terminal" : " on a pipe");
            e.wav = name(std::string(card) + (terminal ? "_tty" : "_pipe") + ".wav");
            e.recordedSeconds = seconds;
            e.files = {song};
            r.environment = {{"ZK_CARDS", card}, {"ZK_AUDIO", "wav:" + e.wav}};
            r.arguments = {"--seconds", std::to_string(seconds), song};
            r.terminal = terminal;
            runs.push_back(r);
            expects.push_back(e);
        }
    }
    runAll(runs);
    for (std::size_t i = 0; i < runs.size(); ++i)
        checkRun(runs[i], expects[i]);
}

// The silent device, SDL's output (its dummy driver) and no output at all
// play at the clock's pace too, and several files play one after the other,
// each for its --seconds.
TEST_F(ZkplayLive, EveryOutputPlaysAndFilesFollowEachOther) {
    const std::string first = shortSong("first.zkm"), second = shortSong("second.zkm");
    const double seconds = 4 * kPositionSeconds;
    struct Case {
        std::string label;
        std::map<std::string, std::string> environment;
        std::vector<std::string> arguments;
        bool terminal;
        bool recorded;
        bool silent = false;
    } cases[] = {
        {"none on a pipe", {}, {"--device", "none"}, false, false},
        {"none on a terminal", {}, {"--device", "none"}, true, false},
        {"sdl sb16", {{"ZK_AUDIO", "sdl"}, {"SDL_AUDIODRIVER", "dummy"}}, {}, false, false},
        {"sdl gus",
         {{"ZK_AUDIO", "sdl"}, {"SDL_AUDIODRIVER", "dummy"}, {"ZK_CARDS", "gus"}},
         {},
         true,
         false},
        {"null interwave", {{"ZK_AUDIO", "null"}, {"ZK_CARDS", "interwave"}}, {}, true, false},
        {"two files on sb16", {}, {}, false, true},
        {"two files on gus", {{"ZK_CARDS", "gus"}}, {}, true, true},
        {"two files on sb1", {{"ZK_CARDS", "sb1"}}, {}, false, true},
        {"two files on none", {}, {"--device", "none"}, false, true, true},
        {"two files without a card", {{"ZK_CARDS", ""}}, {}, true, true, true},
    };
    std::vector<Player> runs;
    std::vector<Expect> expects;
    for (const Case& c : cases) {
        Player r;
        Expect e;
        e.label = c.label;
        r.environment = c.environment;
        r.terminal = c.terminal;
        r.arguments = c.arguments;
        r.arguments.insert(r.arguments.end(), {"--seconds", std::to_string(seconds), first});
        e.files = {first};
        if (c.recorded) {
            e.wav = name(c.label + ".wav");
            r.environment["ZK_AUDIO"] = "wav:" + e.wav;
            r.arguments.push_back(second);
            e.files.push_back(second);
            e.recordedSeconds = 2 * seconds;
            e.silent = c.silent;
        }
        runs.push_back(r);
        expects.push_back(e);
    }
    runAll(runs);
    for (std::size_t i = 0; i < runs.size(); ++i)
        checkRun(runs[i], expects[i]);
}
