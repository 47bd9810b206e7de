// The way the process tests start their children, on small programs of the
// system whose behaviour is known: what each sees of its start, how its end
// is told, and the hang guard.
#include "zkplay/ZkplayRun.h"

#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <csignal>
#include <sstream>
#include <string>

#include <sys/resource.h>

using namespace zkplaytest;

namespace {

Start shell(const std::string& script) {
    Start s;
    s.program = "/bin/sh";
    s.arguments = {"-c", script};
    return s;
}

} // namespace

// Arguments, environment, folder and input reach the child as given; its
// outputs and its end come back apart.
TEST(ZkplayRun, TheChildGetsWhatItIsGiven) {
    const std::string input = temp("run_input.txt"), output = temp("run_output.txt");
    spit(input, "from a file\n");

    Start s = shell("printf '%s|' \"$@\"; printf '%s' \"$ZK_RUN_A,$ZK_RUN_B\" >&2; exit 3");
    s.arguments.insert(s.arguments.end(), {"sh", "two words", "'quoted'", ""});
    s.environment = {{"ZK_RUN_A", "first"}, {"ZK_RUN_B", "x"}, {"ZK_RUN_B", "last"}};
    Outcome r = run(s);
    EXPECT_EQ(r.code, 3);
    EXPECT_EQ(r.signal, 0);
    EXPECT_EQ(r.out, "two words|'quoted'||");
    EXPECT_EQ(r.err, "first,last");

    s = shell("pwd; cat; echo err >&2");
    s.folder = "/usr";
    s.input = Input::File;
    s.inputFile = input;
    s.err = Output::IntoOut;
    r = run(s);
    EXPECT_EQ(r.code, 0);
    EXPECT_EQ(r.out, "/usr\nfrom a file\nerr\n");
    EXPECT_EQ(r.err, "");

    // Nothing on its input but what is typed; outputs to a file or nowhere.
    s = shell("cat; echo nowhere >&2");
    s.out = Output::File;
    s.outFile = output;
    s.err = Output::Null;
    s.input = Input::Pipe;
    Process p(s);
    ASSERT_TRUE(p.started());
    EXPECT_TRUE(p.type("typed\n"));
    p.closeInput();
    r = p.finish();
    EXPECT_EQ(r.code, 0);
    EXPECT_EQ(slurp(output), "typed\n");
    EXPECT_EQ(r.out + r.err, "");

    // A name without a slash is looked for in its PATH; a name unset is gone.
    s = Start();
    s.program = "sh";
    s.arguments = {"-c", "echo ${HOME-no home} $ZK_RUN_A"};
    s.unset = {"HOME"};
    s.environment = {{"PATH", "/no/such/folder:/bin:/usr/bin"}, {"ZK_RUN_A", "here"}};
    r = run(s);
    EXPECT_EQ(r.code, 0);
    EXPECT_EQ(r.out, "no home here\n");
    s.environment = {{"PATH", "/no/such/folder"}};
    s.folder = "/bin"; // not looked in
    EXPECT_NONFATAL_FAILURE(r = run(s), "cannot start sh");
    EXPECT_EQ(r.code, 127);

    // Its input empty unless given.
    EXPECT_EQ(run(shell("wc -c")).out, "0\n");
    std::remove(input.c_str());
    std::remove(output.c_str());
}

// A signal's end is told as the signal, the file-size limit is the child's,
// a program that is not there says so.
TEST(ZkplayRun, EndsAndLimits) {
    Outcome r = run(shell("kill -TERM $$"));
    EXPECT_EQ(r.code, -1);
    EXPECT_EQ(r.signal, SIGTERM);

    const std::string big = temp("run_big");
    Start s;
    s.program = "/usr/bin/head";
    s.arguments = {"-c", "100000", "/dev/zero"};
    s.out = Output::File;
    s.outFile = big;
    s.fileSizeLimit = 4096;
    r = run(s);
    EXPECT_EQ(r.signal, SIGXFSZ);
    EXPECT_EQ(slurp(big).size(), 4096u);
    std::remove(big.c_str());

    Start missing;
    missing.program = temp("no_such_program");
    EXPECT_NONFATAL_FAILURE(r = run(missing), "no_such_program: No such file or directory");
    EXPECT_EQ(r.code, 127);
}

// On a terminal: its size, the terminal as its own; as a job, Ctrl-Z stops
// the program alone and its status is its own.
TEST(ZkplayRun, OnATerminal) {
    Start s = shell("stty size; test -t 0 && test -t 1 && test -t 2 && echo tty");
    s.terminal = true;
    s.columns = 33;
    s.rows = 11;
    Outcome r = run(s);
    EXPECT_EQ(r.code, 0);
    EXPECT_EQ(r.out, "11 33\r\ntty\r\n");

    s = shell("echo ready; read line; echo \"got $line\"; exit 5");
    s.terminal = true;
    s.job = true;
    // Another child's input, open while the job starts: the stand-in shell
    // holds none of it, so its end comes when this test closes it.
    Start other = shell("cat");
    other.input = Input::Pipe;
    other.timeoutSeconds = 60;
    Process reader(other);
    Process job(s);
    ASSERT_GT(job.pid(), 0);
    ASSERT_TRUE(reader.type("before the job's end\n"));
    reader.closeInput();
    EXPECT_EQ(reader.finish().out, "before the job's end\n");
    ASSERT_TRUE(job.readUntil("ready"));
    ASSERT_TRUE(job.type("\x1a")); // Ctrl-Z
    ASSERT_TRUE(eventually([&] { return processState(job.pid()) == 'T'; }));
    std::size_t mark = job.out().size();
    ASSERT_TRUE(job.kill(SIGCONT));
    ASSERT_TRUE(job.type("back\n"));
    ASSERT_TRUE(job.readUntil("got back", mark)) << job.out();
    r = job.finish();
    EXPECT_EQ(r.code, 5);
    EXPECT_FALSE(job.kill(SIGCONT)); // gone: nothing more is sent
}

// A child that outlives its guard is killed, with its children, and the
// test fails saying so. A loaded machine may not have started the shell's
// sleeper within a short guard: each try doubles it until the shell has
// told its sleeper's number.
TEST(ZkplayRun, TheGuardEndsAHang) {
    Outcome r;
    for (double seconds = 0.5; r.out.empty() && seconds <= 64; seconds *= 2) {
        Start s = shell("sleep 1000 & echo $!; wait");
        s.timeoutSeconds = seconds;
        std::ostringstream said;
        said << "still ran after " << seconds << " s: killed";
        EXPECT_NONFATAL_FAILURE(r = run(s), said.str());
        EXPECT_TRUE(r.timedOut);
        EXPECT_EQ(r.signal, SIGKILL);
    }
    ASSERT_FALSE(r.out.empty()) << "the shell never told its sleeper's number";
    const pid_t sleeper = pid_t(std::stoi(r.out));
    // Its group went with it (left to whoever reaps orphans).
    EXPECT_TRUE(eventually([&] {
        char state = processState(sleeper);
        return state == '?' || state == 'Z';
    })) << processState(sleeper);
}
