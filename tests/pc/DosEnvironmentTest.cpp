/*
 * Checks how DOS environment defaults combine with host variables, and how a shell is started. The
 * shell tests put a script in place of the command interpreter; it writes what it received into
 * files, which the test reads back. COMSPEC belongs to the whole process, so the fixture removes
 * it after each test.
 */
#include "DosTestDirectory.h"

#include <algorithm>
#include <cstdlib>
#include <sys/stat.h>

using namespace pc;

namespace {

TEST(DosEnvironment, HostValuesWinOverDefaults) {
    // The defaults stay for the process: names of their own for each run.
    static int runs = 0;
    const std::string card = "ZKTEST_CARD" + std::to_string(runs),
                      host = "ZKTEST_HOST" + std::to_string(runs);
    ++runs;
    ::unsetenv(card.c_str());
    ::unsetenv(host.c_str());
    EXPECT_EQ(dos::getEnv(card), nullptr);
    dos::setEnv(card, "A220 I5 D1");
    ASSERT_NE(dos::getEnv(card), nullptr);
    EXPECT_STREQ(dos::getEnv(card), "A220 I5 D1");

    ::setenv(host.c_str(), "A240 I7 D3", 1);
    // The default is stored although the host value hides it; it shows as soon as the host
    // variable is removed below.
    dos::setEnv(host, "A220 I5 D1");
    EXPECT_STREQ(dos::getEnv(host), "A240 I7 D3");
    // Counts whole NAME=value entries, so a hidden default or a doubled name would be noticed.
    auto count = [](const std::string& entry) {
        auto env = dos::environment();
        return std::count(env.begin(), env.end(), entry);
    };
    EXPECT_EQ(count(host + "=A240 I7 D3"), 1);
    EXPECT_EQ(count(host + "=A220 I5 D1"), 0);
    EXPECT_EQ(count(card + "=A220 I5 D1"), 1);
    ::unsetenv(host.c_str());
    EXPECT_STREQ(dos::getEnv(host), "A220 I5 D1");
    EXPECT_EQ(count(host + "=A220 I5 D1"), 1);
}

struct DosShell : dostest::TempDirectory {
    void TearDown() override {
        ::unsetenv("COMSPEC");
        TempDirectory::TearDown();
    }
};

TEST_F(DosShell, RunsComspecInTheCurrentDirectoryWithoutParsingArguments) {
    // The output names are relative, so the files land in the directory the shell was started in.
    // Exit code 7 can't be mistaken for success or for the -1 of a failed start.
    file("shell.sh", "#!/bin/sh\npwd > where.txt\nprintf '%s\\n' \"$@\" > args.txt\necho "
                     "\"$ZKTEST_SHELLVAR\" > env.txt\n"
                     "exit 7\n");
    ::chmod(host("shell.sh").c_str(), 0755);
    directory("Work");
    ASSERT_TRUE(dos::changeDirectory("WORK"));
    ::setenv("COMSPEC", host("shell.sh").c_str(), 1);
    ::unsetenv("ZKTEST_SHELLVAR");
    dos::setEnv("ZKTEST_SHELLVAR", "from the defaults");

    // Arguments are split at blanks only: two spaces make no empty argument, and the semicolon,
    // star and quotes arrive as typed.
    EXPECT_EQ(dos::runShell("a;rm  *  $(x) 'q'"), 7);
    EXPECT_EQ(content("Work/where.txt"), dostest::fs::canonical(root / "Work").string() + "\n");
    EXPECT_EQ(content("Work/args.txt"), "a;rm\n*\n$(x)\n'q'\n");
    EXPECT_EQ(content("Work/env.txt"), "from the defaults\n");

    EXPECT_EQ(dos::runShell(""), 7);
    // With no arguments printf still applies its format once, which gives a single empty line.
    EXPECT_EQ(content("Work/args.txt"), "\n"); // no arguments at all

    // COMSPEC may name the shell by its DOS path.
    ::setenv("COMSPEC", "..\\SHELL.SH", 1);
    EXPECT_EQ(dos::runShell("x"), 7);
    EXPECT_EQ(content("Work/args.txt"), "x\n");

    for (std::string missing : {host("no-such-shell"), std::string("C:\\NO\\SUCH.EXE")}) {
        ::setenv("COMSPEC", missing.c_str(), 1);
        EXPECT_EQ(dos::runShell(""), -1) << missing;
    }
}

// The program writes with the file-size signal ignored (its writes then fail
// with "file too large"); a shell it starts gets the signal's usual action,
// as from any other program.
TEST_F(DosShell, TheShellGetsTheFileSizeSignalAsUsual) {
    file("shell.sh", "#!/bin/sh\ngrep '^SigIgn:' /proc/self/status > ignored.txt\n");
    ::chmod(host("shell.sh").c_str(), 0755);
    ::setenv("COMSPEC", host("shell.sh").c_str(), 1);
    struct sigaction ignore {
    }, saved{};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    ::sigaction(SIGXFSZ, &ignore, &saved);
    // The result is kept and checked only after the old signal action is back, since a failing
    // ASSERT returns at once and would leave the signal ignored.
    const int code = dos::runShell("");
    ::sigaction(SIGXFSZ, &saved, nullptr);
    ASSERT_EQ(code, 0);
    const std::string line = content("ignored.txt");
    ASSERT_EQ(line.rfind("SigIgn:", 0), 0u) << line;
    // The hexadecimal mask follows the seven characters of the label and holds signal n in bit n -
    // 1.
    const unsigned long long mask = std::stoull(line.substr(7), nullptr, 16);
    EXPECT_EQ(mask & (1ull << (SIGXFSZ - 1)), 0u) << line;
}

} // namespace
