// zkplay on a terminal as a shell runs it: the program in its own process
// group in the foreground of a pseudo-terminal, so that Ctrl-Z stops it as
// job control does. The status line against the width, a dumb terminal,
// Ctrl-Z and fg, the keys for files and help, binary output refused.
#include "zkplay/ZkplayRun.h"

#include <gtest/gtest.h>

#include <csignal>
#include <fstream>
#include <sstream>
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

// A pseudo-terminal whose session leader (a stand-in for the shell) runs
// zkplay as its foreground job and ends with zkplay's exit code.
struct Job {
    int master = -1;
    pid_t shell = -1;
    pid_t player = -1;
    std::string seen;

    Job(const std::vector<std::string>& arguments, const std::string& term, int columns,
        const std::vector<std::pair<std::string, std::string>>& environment = {}) {
        master = ::posix_openpt(O_RDWR | O_NOCTTY);
        if (master < 0 || ::grantpt(master) != 0 || ::unlockpt(master) != 0) return;
        std::string slave = ::ptsname(master);
        winsize size{};
        size.ws_row = 25;
        size.ws_col = static_cast<unsigned short>(columns);
        ::ioctl(master, TIOCSWINSZ, &size);
        int pids[2];
        if (::pipe(pids) != 0) return;
        std::vector<std::string> argv = {binary()};
        argv.insert(argv.end(), arguments.begin(), arguments.end());
        shell = ::fork();
        if (shell == 0) {
            ::setsid();
            int s = ::open(slave.c_str(), O_RDWR); // the controlling terminal
            ::dup2(s, 0);
            ::dup2(s, 1);
            ::dup2(s, 2);
            ::setenv("ZK_AUDIO", "null", 1);
            ::setenv("TERM", term.c_str(), 1);
            for (const auto& [variable, value] : environment)
                ::setenv(variable.c_str(), value.c_str(), 1);
            // The shell does not take the stop signals it hands to its job.
            std::signal(SIGTTOU, SIG_IGN);
            pid_t job = ::fork();
            if (job == 0) {
                ::setpgid(0, 0);
                ::tcsetpgrp(0, ::getpid());
                std::signal(SIGTTOU, SIG_DFL);
                std::vector<char*> args;
                for (std::string& a : argv)
                    args.push_back(a.data());
                args.push_back(nullptr);
                ::execv(args[0], args.data());
                ::_exit(127);
            }
            ::setpgid(job, job);
            ::tcsetpgrp(0, job);
            ::write(pids[1], &job, sizeof job);
            int status = 0;
            while (::waitpid(job, &status, 0) < 0 && errno == EINTR) {
            }
            ::_exit(WIFEXITED(status) ? WEXITSTATUS(status) : 126);
        }
        ::close(pids[1]);
        if (::read(pids[0], &player, sizeof player) != sizeof player) player = -1;
        ::close(pids[0]);
    }

    // Reads until `text` comes after `from` (true) or the job goes quiet for long.
    bool until(const std::string& text, std::size_t from = 0) {
        char buffer[4096];
        while (seen.find(text, from) == std::string::npos) {
            pollfd p{master, POLLIN, 0};
            if (::poll(&p, 1, 20000) <= 0) return false;
            ssize_t n = ::read(master, buffer, sizeof buffer);
            if (n <= 0) return false;
            seen.append(buffer, std::size_t(n));
        }
        return true;
    }
    void type(const std::string& keys) {
        ASSERT_EQ(::write(master, keys.data(), keys.size()), ssize_t(keys.size()));
    }

    // The exit code, after reading what is left.
    int finish() {
        char buffer[4096];
        for (;;) {
            pollfd p{master, POLLIN, 0};
            if (::poll(&p, 1, 20000) <= 0) break;
            ssize_t n = ::read(master, buffer, sizeof buffer);
            if (n <= 0) break;
            seen.append(buffer, std::size_t(n));
        }
        int status = 0;
        ::waitpid(shell, &status, 0);
        ::close(master);
        master = -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    ~Job() {
        if (master >= 0) {
            if (player > 0) ::kill(player, SIGKILL);
            finish();
        }
    }
};

// The state letter of a process in /proc (T when stopped).
char state(pid_t pid) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    std::getline(stat, line);
    std::size_t close = line.rfind(')');
    return close == std::string::npos || close + 2 >= line.size() ? '?' : line[close + 2];
}

bool canonical(int fd) {
    termios t{};
    ::tcgetattr(fd, &t);
    return (t.c_lflag & ICANON) != 0;
}

// Waits (on the program's own doing, not on time) until `holds` is true.
template <typename Condition> bool eventually(Condition holds) {
    for (int i = 0; i < 20000; ++i) {
        if (holds()) return true;
        ::usleep(1000);
    }
    return holds();
}

// The lines the terminal shows: split at carriage returns and new lines,
// the erase sequence dropped.
std::vector<std::string> shownLines(std::string text) {
    for (std::size_t at; (at = text.find("\x1b[K")) != std::string::npos;)
        text.erase(at, 3);
    std::vector<std::string> lines;
    std::string line;
    for (char c : text) {
        if (c == '\r' || c == '\n') {
            if (!line.empty()) lines.push_back(line);
            line.clear();
        } else {
            line += c;
        }
    }
    if (!line.empty()) lines.push_back(line);
    return lines;
}

} // namespace

// The status line never fills the terminal's last column (a line that wraps
// prints a new line at every update); a wide terminal shows all of it.
TEST(ZkplayTerminal, StatusLineFitsTheWidth) {
    for (int columns : {40, 80, 200}) {
        SCOPED_TRACE(columns);
        Job job({"--device", "none", kDemo}, "xterm", columns);
        ASSERT_GT(job.player, 0);
        std::size_t mark = job.seen.size();
        ASSERT_TRUE(job.until("> pos 0/5 ")) << job.seen;
        ASSERT_TRUE(job.until("\r", job.seen.find("> pos 0/5 "))) << job.seen;
        job.type("q");
        EXPECT_EQ(job.finish(), 0);
        std::size_t statusLines = 0;
        for (const std::string& line : shownLines(job.seen.substr(mark))) {
            if (line.rfind("> pos ", 0) != 0) continue;
            ++statusLines;
            EXPECT_LT(int(line.size()), columns) << line;
            if (columns == 200) {
                EXPECT_NE(line.find(" amp 128 ["), std::string::npos) << line;
            }
        }
        EXPECT_GT(statusLines, 0u);
    }
}

// TERM=dumb gets plain lines only: no carriage returns, no escape sequences.
TEST(ZkplayTerminal, DumbTerminalGetsPlainLines) {
    Job job({"--device", "none", "--start", "4", "--seconds", "1", kDemo}, "dumb", 80);
    ASSERT_GT(job.player, 0);
    EXPECT_EQ(job.finish(), 0);
    EXPECT_NE(job.seen.find("position 4/5 pattern "), std::string::npos) << job.seen;
    // The terminal's own line ends are \r\n; nothing else moves the cursor.
    std::string plain = job.seen;
    for (std::size_t at; (at = plain.find("\r\n")) != std::string::npos;)
        plain.replace(at, 2, "\n");
    EXPECT_EQ(plain.find('\r'), std::string::npos) << job.seen;
    EXPECT_EQ(plain.find('\x1b'), std::string::npos) << job.seen;
}

// Ctrl-Z stops the player with the terminal as the shell gave it; fg brings
// back the live display at once, keys raw again, and play goes on.
TEST(ZkplayTerminal, CtrlZThenFgComesBackLive) {
    Job job({"--device", "none", kDemo}, "xterm", 100);
    ASSERT_GT(job.player, 0);
    ASSERT_TRUE(job.until("> pos 0/5 ")) << job.seen;
    ASSERT_TRUE(eventually([&] { return !canonical(job.master); }));
    job.type("\x1a"); // Ctrl-Z: the terminal sends SIGTSTP to its foreground job
    ASSERT_TRUE(eventually([&] { return state(job.player) == 'T'; })) << job.seen;
    EXPECT_TRUE(canonical(job.master)); // the shell's settings while stopped
    std::size_t mark = job.seen.size();
    ASSERT_EQ(::kill(job.player, SIGCONT), 0); // fg
    ASSERT_TRUE(job.until("> pos ", mark)) << job.seen.substr(mark);
    EXPECT_TRUE(eventually([&] { return !canonical(job.master); }));
    // The keys work at once: the next position, then quit.
    mark = job.seen.size();
    job.type("\x1b[C");
    ASSERT_TRUE(job.until("> pos 1/5 ", mark)) << job.seen.substr(mark);
    job.type("q");
    EXPECT_EQ(job.finish(), 0);
}

// A pause is no part of --seconds and records nothing, not even the silence
// of a card that runs all the time.
TEST(ZkplayTerminal, APauseIsNotPlayedNorRecorded) {
    const std::string wav = temp("paused.wav");
    Job job({"--seconds", "3", kDemo}, "xterm", 100,
            {{"ZK_CARDS", "gus"}, {"ZK_AUDIO", "wav:" + wav}});
    ASSERT_GT(job.player, 0);
    ASSERT_TRUE(job.until("> pos 0/5 ")) << job.seen;
    std::size_t mark = job.seen.size();
    job.type(" ");
    // Status lines come every 50 ms of machine time: six of them, paused.
    for (int i = 0; i < 6; ++i) {
        ASSERT_TRUE(job.until("|| pos ", mark)) << job.seen.substr(mark);
        mark = job.seen.find("|| pos ", mark) + 1;
    }
    mark = job.seen.size();
    job.type(" ");
    ASSERT_TRUE(job.until("> pos ", mark)) << job.seen.substr(mark);
    EXPECT_EQ(job.finish(), 0);
    Wav w = readWav(wav);
    ASSERT_GT(w.rate, 0u);
    double seconds = double(w.data.size()) / 4 / w.rate;
    EXPECT_LE(seconds, 3 + 2.0 / w.rate);
    EXPECT_GE(seconds, 3 - 0.02);
    std::remove(wav.c_str());
}

// n and p move between the files given, h lists the keys.
TEST(ZkplayTerminal, KeysForFilesAndHelp) {
    const std::string a = temp("first.zkm"), b = temp("second.zkm"), c = temp("third.zkm");
    for (const std::string& f : {a, b, c})
        spit(f, slurp(kDemo));
    Job job({"--device", "none", a, b, c}, "xterm", 100);
    ASSERT_GT(job.player, 0);
    struct Step {
        std::string key, comes;
    } steps[] = {
        {"", a + ": "},           {"n", b + ": "},
        {"p", a + ": "},          {"p", a + ": "}, // on the first file: it plays again
        {"n", b + ": "},          {"n", c + ": "},
        {"p", b + ": "},          {"h", "n/p next/previous file"},
        {"\x1b[C", "> pos 1/5 "},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.key + " " + s.comes);
        std::size_t mark = job.seen.size();
        if (!s.key.empty()) {
            ASSERT_TRUE(job.until("> pos ", mark)); // playing, keys raw
            mark = job.seen.size();
            job.type(s.key);
        }
        ASSERT_TRUE(job.until(s.comes, mark)) << job.seen.substr(mark);
    }
    job.type("q");
    EXPECT_EQ(job.finish(), 0);
    for (const std::string& f : {a, b, c})
        std::remove(f.c_str());
}

// Sound data or a module is not poured onto a terminal: refused with a hint.
TEST(ZkplayTerminal, BinaryOutputToATerminalIsRefused) {
    for (const std::vector<std::string>& arguments :
         {std::vector<std::string>{"--render", "-", kDemo},
          std::vector<std::string>{"--render", "-", "--raw", kDemo},
          std::vector<std::string>{"--convert", "-", kDemo}}) {
        SCOPED_TRACE(arguments[0] + " " + arguments[2]);
        Job job(arguments, "xterm", 80);
        ASSERT_GT(job.player, 0);
        EXPECT_EQ(job.finish(), 2);
        EXPECT_EQ(job.seen.rfind("zkplay: standard output is a terminal; send the ", 0), 0u)
            << job.seen;
        EXPECT_NE(job.seen.find("(> out."), std::string::npos) << job.seen;
        EXPECT_EQ(job.seen.find("RIFF"), std::string::npos);
        EXPECT_EQ(job.seen.find("ZKM"), std::string::npos);
    }
}

// Every line of --help fits 80 columns.
TEST(ZkplayTerminal, HelpFitsEightyColumns) {
    Outcome r = zkplay("", "--help");
    ASSERT_EQ(r.code, 0);
    std::istringstream lines(r.out);
    std::string line;
    int count = 0;
    while (std::getline(lines, line)) {
        ++count;
        EXPECT_LE(line.size(), 80u) << line;
    }
    EXPECT_GT(count, 10);
}
