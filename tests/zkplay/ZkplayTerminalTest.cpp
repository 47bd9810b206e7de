// zkplay on a terminal as a shell runs it: the program in its own process
// group in the foreground of a pseudo-terminal, so that Ctrl-Z stops it as
// job control does. The status line against the width, a dumb terminal,
// Ctrl-Z and fg, the keys for files and help, binary output refused.
#include "zkplay/ZkplayRun.h"

#include <gtest/gtest.h>

#include <csignal>
#include <sstream>
#include <string>
#include <vector>

#include <termios.h>
#include <unistd.h>

using namespace zkplaytest;

namespace {

// zkplay as a shell runs it on a pseudo-terminal of `columns` columns: the
// foreground job of a stand-in shell, the session leader.
Start asJob(const std::vector<std::string>& arguments, const std::string& term, int columns,
            const std::vector<std::pair<std::string, std::string>>& environment = {}) {
    Start s = zkplayStart(arguments, {{"TERM", term}});
    s.environment.insert(s.environment.end(), environment.begin(), environment.end());
    s.terminal = true;
    s.job = true;
    s.columns = columns;
    return s;
}

bool canonical(int fd) {
    termios t{};
    ::tcgetattr(fd, &t);
    return (t.c_lflag & ICANON) != 0;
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
        Process job(asJob({"--device", "none", kDemo}, "xterm", columns));
        ASSERT_GT(job.pid(), 0);
        std::size_t mark = job.out().size();
        ASSERT_TRUE(job.readUntil("> pos 0/5 ")) << job.out();
        ASSERT_TRUE(job.readUntil("\r", job.out().find("> pos 0/5 "))) << job.out();
        ASSERT_TRUE(job.type("q"));
        EXPECT_EQ(job.finish().code, 0);
        std::size_t statusLines = 0;
        for (const std::string& line : shownLines(job.out().substr(mark))) {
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
    Process job(asJob({"--device", "none", "--start", "4", "--seconds", "1", kDemo}, "dumb", 80));
    ASSERT_GT(job.pid(), 0);
    EXPECT_EQ(job.finish().code, 0);
    EXPECT_NE(job.out().find("position 4/5 pattern "), std::string::npos) << job.out();
    // The terminal's own line ends are \r\n; nothing else moves the cursor.
    std::string plain = job.out();
    for (std::size_t at; (at = plain.find("\r\n")) != std::string::npos;)
        plain.replace(at, 2, "\n");
    EXPECT_EQ(plain.find('\r'), std::string::npos) << job.out();
    EXPECT_EQ(plain.find('\x1b'), std::string::npos) << job.out();
}

// Ctrl-Z stops the player with the terminal as the shell gave it; fg brings
// back the live display at once, keys raw again, and play goes on.
TEST(ZkplayTerminal, CtrlZThenFgComesBackLive) {
    Process job(asJob({"--device", "none", kDemo}, "xterm", 100));
    ASSERT_GT(job.pid(), 0);
    ASSERT_TRUE(job.readUntil("> pos 0/5 ")) << job.out();
    ASSERT_TRUE(eventually([&] { return !canonical(job.terminal()); }));
    ASSERT_TRUE(job.type("\x1a")); // Ctrl-Z: the terminal sends SIGTSTP to its foreground job
    ASSERT_TRUE(eventually([&] { return processState(job.pid()) == 'T'; })) << job.out();
    EXPECT_TRUE(canonical(job.terminal())); // the shell's settings while stopped
    std::size_t mark = job.out().size();
    ASSERT_TRUE(job.kill(SIGCONT)); // fg
    ASSERT_TRUE(job.readUntil("> pos ", mark)) << job.out().substr(mark);
    EXPECT_TRUE(eventually([&] { return !canonical(job.terminal()); }));
    // The keys work at once: the next position, then quit.
    mark = job.out().size();
    ASSERT_TRUE(job.type("\x1b[C"));
    ASSERT_TRUE(job.readUntil("> pos 1/5 ", mark)) << job.out().substr(mark);
    ASSERT_TRUE(job.type("q"));
    EXPECT_EQ(job.finish().code, 0);
}

// A pause is no part of --seconds and records nothing, not even the silence
// of a card that runs all the time.
TEST(ZkplayTerminal, APauseIsNotPlayedNorRecorded) {
    const std::string wav = temp("paused.wav");
    Process job(asJob({"--seconds", "3", kDemo}, "xterm", 100,
                      {{"ZK_CARDS", "gus"}, {"ZK_AUDIO", "wav:" + wav}}));
    ASSERT_GT(job.pid(), 0);
    ASSERT_TRUE(job.readUntil("> pos 0/5 ")) << job.out();
    std::size_t mark = job.out().size();
    ASSERT_TRUE(job.type(" "));
    // Status lines come every 50 ms of machine time: six of them, paused.
    for (int i = 0; i < 6; ++i) {
        ASSERT_TRUE(job.readUntil("|| pos ", mark)) << job.out().substr(mark);
        mark = job.out().find("|| pos ", mark) + 1;
    }
    mark = job.out().size();
    ASSERT_TRUE(job.type(" "));
    ASSERT_TRUE(job.readUntil("> pos ", mark)) << job.out().substr(mark);
    EXPECT_EQ(job.finish().code, 0);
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
    Process job(asJob({"--device", "none", a, b, c}, "xterm", 100));
    ASSERT_GT(job.pid(), 0);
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
        std::size_t mark = job.out().size();
        if (!s.key.empty()) {
            ASSERT_TRUE(job.readUntil("> pos ", mark)); // playing, keys raw
            mark = job.out().size();
            ASSERT_TRUE(job.type(s.key));
        }
        ASSERT_TRUE(job.readUntil(s.comes, mark)) << job.out().substr(mark);
    }
    ASSERT_TRUE(job.type("q"));
    EXPECT_EQ(job.finish().code, 0);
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
        Process job(asJob(arguments, "xterm", 80));
        ASSERT_GT(job.pid(), 0);
        EXPECT_EQ(job.finish().code, 2);
        EXPECT_EQ(job.out().rfind("zkplay: standard output is a terminal; send the ", 0), 0u)
            << job.out();
        EXPECT_NE(job.out().find("(> out."), std::string::npos) << job.out();
        EXPECT_EQ(job.out().find("RIFF"), std::string::npos);
        EXPECT_EQ(job.out().find("ZKM"), std::string::npos);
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
