// Child processes for the tests: everything the child needs is made before
// the fork, so that between fork and exec it only calls what is safe there.
#include "zkplay/ZkplayRun.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <memory>

#include <fcntl.h>
#include <sys/ioctl.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <termios.h>

// Starts programs as child processes on pipes, files or a pseudo-terminal, collects what they
// write and works out how they ended. The Process constructor forks, then waits on a pipe until
// the exec has gone through or an errno has come back. After that the caller drives it: step
// drains the outputs, tries to reap and checks the deadline, and waitOn sleeps in poll between two
// steps. Once ended_ is set, further steps change nothing. The functions towards the end wrap this
// loop for one child, for several at once and for zkplay itself.
extern char** environ;

namespace zkplaytest {

namespace {

// Passes a negative descriptor through untouched, so a call to open can be wrapped directly and
// its errno still stands for the failure message.
int closeOnExec(int fd) {
    if (fd >= 0) ::fcntl(fd, F_SETFD, FD_CLOEXEC);
    return fd;
}

void nonBlocking(int fd) {
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
}

// Leaves -1 behind, so a second call on the same variable cannot close a number that has since
// gone to something else.
void closeFd(int& fd) {
    if (fd >= 0) ::close(fd);
    fd = -1;
}

// This process's environment with `changes` on top.
std::vector<std::string> environmentFor(const Start& how) {
    std::vector<std::string> env;
    for (char** e = environ; e && *e; ++e) {
        const std::string entry = *e;
        const std::string name = entry.substr(0, entry.find('='));
        if (std::find(how.unset.begin(), how.unset.end(), name) == how.unset.end())
            env.push_back(entry);
    }
    // Applied after the removals, so a name that is both unset and set ends up set.
    for (const auto& [name, value] : how.environment) {
        const std::string prefix = name + "=";
        // An earlier entry of the same name goes first, which makes the last one win. The '=' in
        // the prefix keeps a change to ZK from removing ZK_AUDIO=null.
        env.erase(std::remove_if(env.begin(), env.end(),
                                 [&](const std::string& e) { return e.rfind(prefix, 0) == 0; }),
                  env.end());
        env.push_back(prefix + value);
    }
    return env;
}

// Where a shell finds `program` with the child's environment `env`.
std::string programPath(const std::string& program, const std::vector<std::string>& env) {
    // A name with a slash is left as it is; the child changes folder before its exec, so a
    // relative one is resolved there.
    if (program.find('/') != std::string::npos) return program;
    std::string path;
    for (const std::string& e : env)
        if (e.rfind("PATH=", 0) == 0) path = e.substr(5);
    // The bound is inclusive so that an empty last entry counts: "/bin:" has size 5, giving "/bin"
    // at 0 and then "." at 5. An empty PATH gives "." once.
    for (std::size_t at = 0; at <= path.size();) {
        std::size_t end = std::min(path.find(':', at), path.size());
        const std::string dir = end == at ? "." : path.substr(at, end - at);
        const std::string candidate = dir + "/" + program;
        if (::access(candidate.c_str(), X_OK) == 0) return candidate;
        at = end + 1;
    }
    return std::string(); // not there: exec says so
}

// The pointers lead into the strings' own buffers, so `strings` must outlive the result and stay
// unchanged. The null at the end is what tells execve where the list stops.
std::vector<char*> pointers(std::vector<std::string>& strings) {
    std::vector<char*> p;
    for (std::string& s : strings)
        p.push_back(s.data());
    p.push_back(nullptr);
    return p;
}

// In the child: the signals as a new process has them.
void defaultSignals() {
    // Ignored signals and the blocked mask survive an exec, so without this the program would
    // inherit whatever the test process had set. SIGKILL and SIGSTOP refuse the call, which does
    // no harm.
    struct sigaction action {};
    action.sa_handler = SIG_DFL;
    sigemptyset(&action.sa_mask);
    for (int s = 1; s < NSIG; ++s)
        ::sigaction(s, &action, nullptr);
    sigset_t none;
    sigemptyset(&none);
    ::sigprocmask(SIG_SETMASK, &none, nullptr);
}

// In the child: `fd` as `target`, or nothing when it cannot be.
void place(int fd, int target) {
    // _exit and not exit: the child must not run the test process's exit handlers or flush its
    // copy of the stdio buffers.
    if (fd < 0) ::_exit(126);
    // The copy made by dup2 does not carry the close-on-exec flag, so it stays open in the program
    // while the original goes at exec.
    if (fd != target && ::dup2(fd, target) < 0) ::_exit(126);
}

// In a child that does not exec: no descriptor of this process but 0-2, `a`
// and `b`, so that it holds no other child's pipe open.
void closeAllBut(int a, int b) {
    // With the two in order, what is to be closed is three plain ranges: keeping 5 and 9 closes
    // 3-4, 6-8 and 10 upwards.
    if (a > b) std::swap(a, b);
    const unsigned ranges[3][2] = {
        {3, unsigned(a) - 1}, {unsigned(a) + 1, unsigned(b) - 1}, {unsigned(b) + 1, ~0u}};
    for (const auto& r : ranges) {
        // Empty when a kept descriptor is 3 or the two are neighbours: keeping 5 and 6 gives the
        // middle range 6-5.
        if (r[0] > r[1]) continue;
        if (::syscall(SYS_close_range, r[0], r[1], 0) == 0) continue;
        // Where close_range is refused, they are closed one by one, up to 4095 so that the
        // open-ended last range comes to an end.
        for (unsigned fd = r[0]; fd <= r[1] && fd < 4096; ++fd)
            ::close(int(fd));
    }
}

void writeAll(int fd, const void* data, std::size_t size) {
    const char* p = static_cast<const char*>(data);
    while (size > 0) {
        ssize_t n = ::write(fd, p, size);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return;
        p += n;
        size -= std::size_t(n);
    }
}

// False when the end comes before `size` bytes. The constructor relies on this: an end without an
// errno on the fail pipe means the exec went through.
bool readAll(int fd, void* data, std::size_t size) {
    char* p = static_cast<char*>(data);
    while (size > 0) {
        ssize_t n = ::read(fd, p, size);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        p += n;
        size -= std::size_t(n);
    }
    return true;
}

std::string commandLine(const Start& how) {
    std::string line = how.program;
    for (const std::string& a : how.arguments)
        line += " " + a;
    return line;
}

} // namespace

Process::Process(const Start& how) : how_(how) {
    // Taken before anything is started, so the time the start itself needs counts against the
    // guard.
    deadline_ = std::chrono::steady_clock::now() +
                std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                    std::chrono::duration<double>(how.timeoutSeconds));
    // env and argvStrings own the text that envp and argv point into; they have to stay in place
    // until the child has called execve.
    std::vector<std::string> env = environmentFor(how);
    std::vector<char*> envp = pointers(env);
    // The program sees its name as the caller wrote it; the path found for it is used only for the
    // exec.
    std::vector<std::string> argvStrings = {how.program};
    argvStrings.insert(argvStrings.end(), how.arguments.begin(), how.arguments.end());
    std::vector<char*> argv = pointers(argvStrings);
    const std::string path = programPath(how.program, env);

    // The child's ends: -1 where it has none of its own.
    int childIn = -1, childOut = -1, childErr = -1, slave = -1;
    int inPipe[2] = {-1, -1}, outPipe[2] = {-1, -1}, errPipe[2] = {-1, -1};
    int failPipe[2] = {-1, -1}; // the child's errno when exec fails; closed by a good exec
    int statusPipe[2] = {-1, -1};
    // Closes each of the child's ends once (one descriptor may serve as several).
    auto closeChildEnds = [&] {
        // On a terminal the first four are one descriptor, and with IntoOut error equals out.
        // Closing a number twice could hit a descriptor opened in the meantime by another thread.
        std::vector<int> ends = {childIn, childOut, childErr, slave, failPipe[1], statusPipe[1]};
        std::sort(ends.begin(), ends.end());
        ends.erase(std::unique(ends.begin(), ends.end()), ends.end());
        for (int fd : ends)
            if (fd >= 0) ::close(fd);
        childIn = childOut = childErr = slave = failPipe[1] = statusPipe[1] = -1;
    };
    // Reports errno before any close can change it, then undoes what has been opened so far.
    // Setting ended_ makes later steps return at once and keeps the destructor from killing
    // anything.
    auto fail = [&](const std::string& what) {
        ADD_FAILURE() << "cannot start " << commandLine(how) << ": " << what << ": "
                      << std::strerror(errno);
        closeChildEnds();
        for (int fd : {inPipe[1], outPipe[0], errPipe[0], failPipe[0], statusPipe[0]})
            if (fd >= 0) ::close(fd);
        // The same descriptor as inPipe[1], closed just above, so it is only forgotten here.
        in_fd_ = -1;
        closeFd(terminal_);
        ended_ = true;
    };
    if (how.terminal) {
        // O_NOCTTY keeps the terminal from becoming the test process's own controlling terminal.
        terminal_ = closeOnExec(::posix_openpt(O_RDWR | O_NOCTTY));
        if (terminal_ < 0 || ::grantpt(terminal_) != 0 || ::unlockpt(terminal_) != 0) {
            fail("a pseudo-terminal");
            return;
        }
        // Set before the fork, so the program finds the right size the first time it asks.
        if (how.columns > 0) {
            winsize size{};
            size.ws_row = static_cast<unsigned short>(how.rows);
            size.ws_col = static_cast<unsigned short>(how.columns);
            ::ioctl(terminal_, TIOCSWINSZ, &size);
        }
        // Opened here and inherited, so that the terminal has its user from
        // the start: its end is the child's last close.
        slave = closeOnExec(::open(::ptsname(terminal_), O_RDWR | O_NOCTTY));
        if (slave < 0) {
            fail("the terminal's other side");
            return;
        }
        childIn = childOut = childErr = slave;
        if (how.job && ::pipe2(statusPipe, O_CLOEXEC) != 0) {
            fail("a pipe");
            return;
        }
    } else {
        switch (how.input) {
        case Input::Null:
            childIn = closeOnExec(::open("/dev/null", O_RDONLY));
            break;
        case Input::File:
            childIn = closeOnExec(::open(how.inputFile.c_str(), O_RDONLY));
            break;
        case Input::Pipe:
            // Close-on-exec matters here: another child that inherited the writing end would keep
            // this one from ever seeing the end of its input.
            if (::pipe2(inPipe, O_CLOEXEC) != 0) {
                fail("a pipe");
                return;
            }
            childIn = inPipe[0];
            in_fd_ = inPipe[1];
            break;
        }
        if (childIn < 0) {
            fail("its input");
            return;
        }
        // Returns the child's end, or -1 with errno set by the failed call. IntoOut hands back
        // childOut, so out has to be settled before error.
        auto output = [&](Output kind, const std::string& file, int(&p)[2]) {
            switch (kind) {
            case Output::Collect:
                if (::pipe2(p, O_CLOEXEC) != 0) return -1;
                return p[1];
            case Output::Null:
                return closeOnExec(::open("/dev/null", O_WRONLY));
            case Output::File:
                return closeOnExec(::open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644));
            case Output::IntoOut:
                return childOut;
            }
            return -1;
        };
        // Out has nothing to be joined to, so IntoOut is taken as Collect for it.
        childOut =
            output(how.out == Output::IntoOut ? Output::Collect : how.out, how.outFile, outPipe);
        if (childOut < 0) {
            fail("its output");
            return;
        }
        childErr = output(how.err, how.errFile, errPipe);
        if (childErr < 0) {
            fail("its error output");
            return;
        }
    }
    if (::pipe2(failPipe, O_CLOEXEC) != 0) {
        fail("a pipe");
        return;
    }
    // Worked out before the fork; the child compares `parent` with its getppid to learn whether it
    // has already been orphaned.
    const rlimit limit{how.fileSizeLimit, how.fileSizeLimit};
    const char* folder = how.folder.empty() ? nullptr : how.folder.c_str();
    const pid_t parent = ::getpid();

    pid_ = ::fork();
    if (pid_ < 0) {
        fail("fork");
        return;
    }
    if (pid_ == 0) {
        // Gone with the test, however it ends (a test runner's timeout
        // included): nothing it started renders on into the disk for hours.
        ::prctl(PR_SET_PDEATHSIG, SIGKILL);
        // The death signal is sent only for a parent that dies after the prctl. One that died
        // between the fork and that call shows up here as a different parent.
        if (::getppid() != parent) ::_exit(126);
        defaultSignals();
        if (how.terminal) {
            ::setsid();
            // Only a session leader can take a controlling terminal, hence the setsid before it.
            if (::ioctl(slave, TIOCSCTTY, 0) != 0) ::_exit(126);
        } else {
            ::setpgid(0, 0); // a group of its own: the guard ends it with its children
        }
        place(childIn, STDIN_FILENO);
        place(childOut, STDOUT_FILENO);
        place(childErr, STDERR_FILENO);
        if (folder && ::chdir(folder) != 0) {
            // Saved before the write can change it. A failed chdir goes back on the same pipe as a
            // failed exec, so the constructor reports both alike.
            int e = errno;
            writeAll(failPipe[1], &e, sizeof e);
            ::_exit(127);
        }
        if (how.fileSizeLimit != RLIM_INFINITY) ::setrlimit(RLIMIT_FSIZE, &limit);
        if (how.terminal && how.job) {
            // The stand-in shell: it does not take the stop signals it hands
            // to its job, and reports the job's status as it is.
            ::signal(SIGTTOU, SIG_IGN);
            // This process never execs, so close-on-exec does not clear its inherited descriptors.
            // It comes after the three place calls, since 0-2 are what it keeps besides the two
            // pipes.
            closeAllBut(failPipe[1], statusPipe[1]);
            const pid_t shell = ::getpid();
            // Shell and job both set the process group and the foreground group, so it holds
            // whichever runs first. The job does so while SIGTTOU is still ignored, as a
            // background process would otherwise be stopped by tcsetpgrp, and restores the default
            // before exec because an ignored signal would stay ignored.
            pid_t job = ::fork();
            if (job == 0) {
                ::prctl(PR_SET_PDEATHSIG, SIGKILL);
                // A fork clears the death signal, so the job asks for its own, tied to the shell,
                // and makes the same check for a parent already gone.
                if (::getppid() != shell) ::_exit(126);
                ::setpgid(0, 0);
                ::tcsetpgrp(STDIN_FILENO, ::getpid());
                ::signal(SIGTTOU, SIG_DFL);
                ::execve(path.c_str(), argv.data(), envp.data());
                int e = errno;
                writeAll(failPipe[1], &e, sizeof e);
                ::_exit(127);
            }
            ::close(failPipe[1]);
            ::setpgid(job, job);
            ::tcsetpgrp(STDIN_FILENO, job);
            // The pid goes first and the wait status later, the order in which the constructor and
            // reap read them. The shell's copy of the fail pipe is closed before this, or the
            // constructor would wait there until the job ended.
            writeAll(statusPipe[1], &job, sizeof job);
            int status = 0;
            // Without WUNTRACED a stopped job does not end this wait; only its real end does.
            while (::waitpid(job, &status, 0) < 0 && errno == EINTR) {
            }
            writeAll(statusPipe[1], &status, sizeof status);
            ::_exit(0);
        }
        ::execve(path.c_str(), argv.data(), envp.data());
        int e = errno;
        writeAll(failPipe[1], &e, sizeof e);
        ::_exit(127);
    }
    // Ours are the other ends.
    closeChildEnds();
    // The child's ends had to be closed here first: while this process held a writing end, the
    // reads below would never see the end of a pipe.
    int startError = 0;
    if (how.terminal && how.job) {
        status_fd_ = statusPipe[0];
        if (!readAll(status_fd_, &job_, sizeof job_)) job_ = -1;
    }
    // Blocks until the exec closes the pipe or an errno arrives. After a failed exec the child is
    // still reaped as usual, with exit code 127.
    if (readAll(failPipe[0], &startError, sizeof startError)) {
        errno = startError;
        ADD_FAILURE() << "cannot start " << commandLine(how) << ": " << std::strerror(errno);
    }
    closeFd(failPipe[0]);
    if (how.terminal) {
        // The master side serves for reading and typing alike, and err_fd_ stays -1.
        out_fd_ = terminal_;
    } else {
        out_fd_ = outPipe[0];
        err_fd_ = errPipe[0];
    }
    // readFrom reads until nothing is left, which on a blocking descriptor would hang until the
    // child wrote again.
    for (int fd : {out_fd_, err_fd_})
        if (fd >= 0) nonBlocking(fd);
    // Becomes readable in poll when the child ends. If the call fails it stays -1, and the waits
    // fall back to short sleeps.
    pidfd_ = closeOnExec(int(::syscall(SYS_pidfd_open, pid_, 0)));
}

Process::~Process() {
    // A child already reaped is left alone, since its pid may belong to another process by now.
    if (pid_ > 0 && !ended_) {
        // The job has a process group of its own, which a signal to the shell's group does not
        // reach.
        if (job_ > 0) ::kill(-job_, SIGKILL);
        ::kill(-pid_, SIGKILL);
        ::kill(pid_, SIGKILL);
        reap(true);
    }
    // out_fd_ may be the terminal itself, which is closed once, after the loop.
    for (int* fd : {&out_fd_, &err_fd_, &in_fd_, &pidfd_, &status_fd_})
        if (*fd != terminal_) closeFd(*fd);
    closeFd(terminal_);
}

// Appends all that is there without waiting. At the end of the stream it sets `fd` to -1, so that
// poll no longer reports it over and over.
void Process::readFrom(int& fd, std::string& into) {
    if (fd < 0) return;
    char buffer[65536];
    for (;;) {
        ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n > 0) {
            into.append(buffer, std::size_t(n));
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && errno == EAGAIN) return;
        // The end of a pipe, or EIO once a terminal's last user has left. The
        // terminal itself stays open: a test may still look at its settings.
        if (fd == terminal_)
            fd = -1;
        else
            closeFd(fd);
        return;
    }
}

void Process::reap(bool wait) {
    if (ended_ || pid_ <= 0) return;
    int status = 0;
    pid_t got;
    while ((got = ::waitpid(pid_, &status, wait ? 0 : WNOHANG)) < 0 && errno == EINTR) {
    }
    // Only with WNOHANG: the child is still running.
    if (got == 0) return;
    ended_ = true;
    status_ = status;
    // No status could be had; outcome() then leaves the code at -1 and the signal at 0.
    if (got < 0) status_ = -1;
    // The shell itself exits with 0, so the status that counts is the one it sent, and it replaces
    // the one from waitpid.
    if (status_fd_ >= 0) {
        int jobStatus = 0;
        if (readAll(status_fd_, &jobStatus, sizeof jobStatus))
            status_ = jobStatus;
        else if (!timedOut_)
            ADD_FAILURE() << "the stand-in shell of " << commandLine(how_)
                          << " ended without the job's status";
        closeFd(status_fd_);
    }
    // All it wrote is there now; what a process it left behind writes later
    // is no part of it.
    readFrom(out_fd_, out_);
    readFrom(err_fd_, err_);
    if (out_fd_ != terminal_) closeFd(out_fd_);
    // The terminal stays open until the destructor, but is no longer read or polled.
    out_fd_ = -1;
    closeFd(err_fd_);
    closeFd(in_fd_);
    closeFd(pidfd_);
}

void Process::guard() {
    if (ended_ || std::chrono::steady_clock::now() < deadline_) return;
    // Set before the reap, so that a killed shell's missing status is not reported as a second
    // failure.
    timedOut_ = true;
    ADD_FAILURE() << commandLine(how_) << " still ran after " << how_.timeoutSeconds
                  << " s: killed. It wrote:\n"
                  << out_ << err_;
    if (job_ > 0) ::kill(-job_, SIGKILL);
    ::kill(-pid_, SIGKILL);
    ::kill(pid_, SIGKILL);
    reap(true);
}

void Process::addPollFds(std::vector<pollfd>& fds) const {
    for (int fd : {out_fd_, err_fd_, pidfd_})
        if (fd >= 0) fds.push_back(pollfd{fd, POLLIN, 0});
}

// The guard comes last: a child that ended just before its deadline is reaped first and does not
// count as hung.
void Process::step() {
    readFrom(out_fd_, out_);
    readFrom(err_fd_, err_);
    reap(false);
    guard();
}

namespace {

// Polls the descriptors of `processes` until something comes, their earliest
// guard passes, or (without a way to hear of an end) a short while.
void waitOn(const std::vector<Process*>& processes, bool canHearEnds) {
    std::vector<pollfd> fds;
    auto deadline = std::chrono::steady_clock::time_point::max();
    for (const Process* p : processes) {
        if (p->ended()) continue;
        p->addPollFds(fds);
        deadline = std::min(deadline, p->deadline());
    }
    // The cast cuts off fractions, so 12.7 ms left would give 12; the 1 added makes poll sleep
    // past the deadline and not spin just before it.
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                    deadline - std::chrono::steady_clock::now())
                    .count() +
                1;
    // A deadline already past gives 0. A far one is cut to a minute, so 240 s becomes 60000, and
    // the caller simply loops. With no descriptor to tell of an end, it looks again after at most
    // 10 ms.
    int timeout = int(std::clamp<long long>(left, 0, canHearEnds ? 60000 : 10));
    ::poll(fds.data(), fds.size(), timeout);
}

} // namespace

// Searches everything collected, so text split over two reads is found. It looks before testing
// ended_, so the last output of a finished child still counts. Passing the earlier out().size() as
// `from` matches only what is new.
bool Process::readUntil(const std::string& text, std::size_t from) {
    for (;;) {
        step();
        if (out_.find(text, from) != std::string::npos) return true;
        if (ended_) return false;
        waitOn({this}, pidfd_ >= 0);
    }
}

bool Process::type(const std::string& bytes) {
    int fd = how_.terminal ? terminal_ : in_fd_;
    if (fd < 0 || ended_) {
        ADD_FAILURE() << "no input to type into for " << commandLine(how_);
        return false;
    }
    // A pipe whose reader is gone says so by SIGPIPE: taken here, not by the test.
    sigset_t pipeSignal, before;
    sigemptyset(&pipeSignal);
    sigaddset(&pipeSignal, SIGPIPE);
    ::pthread_sigmask(SIG_BLOCK, &pipeSignal, &before);
    std::size_t done = 0;
    while (done < bytes.size()) {
        ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        done += std::size_t(n);
    }
    if (done < bytes.size()) {
        // After a write to a broken pipe SIGPIPE is pending and blocked. The zero timeout takes it
        // if it is there and does not wait if it is not, so restoring the mask delivers nothing.
        timespec now{};
        ::sigtimedwait(&pipeSignal, nullptr, &now);
    }
    ::pthread_sigmask(SIG_SETMASK, &before, nullptr);
    EXPECT_EQ(done, bytes.size()) << "typed into " << commandLine(how_);
    return done == bytes.size();
}

// On an input pipe the child then reads the end of its input. On a terminal there is nothing to
// close, as in_fd_ is -1.
void Process::closeInput() {
    closeFd(in_fd_);
}

bool Process::kill(int signal) {
    if (ended_ || pid() <= 0) return false;
    return ::kill(pid(), signal) == 0;
}

Outcome Process::outcome() const {
    Outcome r;
    r.out = out_;
    r.err = err_;
    r.timedOut = timedOut_;
    // Only one of the two applies: exit code 3 is status 768 and gives code 3, while death by
    // SIGKILL is status 9 and leaves the code at -1 with signal 9.
    if (status_ >= 0 && WIFEXITED(status_)) r.code = WEXITSTATUS(status_);
    if (status_ >= 0 && WIFSIGNALED(status_)) r.signal = WTERMSIG(status_);
    return r;
}

// Does not close the input: a child that reads its pipe to the end needs closeInput first, or it
// runs into its guard. Once ended, a further call just returns the same outcome.
Outcome Process::finish() {
    finishTogether({this});
    return outcome();
}

void finishTogether(const std::vector<Process*>& processes) {
    for (;;) {
        bool all = true, canHearEnds = true;
        // Each round steps every child, so none stays blocked on a full pipe while another is
        // waited for.
        for (Process* p : processes) {
            p->step();
            all = all && p->ended();
            std::vector<pollfd> fds;
            p->addPollFds(fds);
            // Without a pidfd an end is heard only through its outputs' ends.
            if (!p->ended() && fds.empty()) canHearEnds = false;
        }
        if (all) return;
        waitOn(processes, canHearEnds);
    }
}

Outcome run(const Start& how) {
    Process p(how);
    return p.finish();
}

std::vector<Outcome> runTogether(const std::vector<Start>& starts) {
    // Held by pointer because a Process cannot be copied, and the addresses in `all` must stay
    // good while this vector grows.
    std::vector<std::unique_ptr<Process>> processes;
    std::vector<Process*> all;
    for (const Start& s : starts) {
        processes.push_back(std::make_unique<Process>(s));
        all.push_back(processes.back().get());
    }
    finishTogether(all);
    std::vector<Outcome> outcomes;
    // All have ended by now, so this only gathers the outcomes, in the order of `starts`.
    for (Process* p : all)
        outcomes.push_back(p->finish());
    return outcomes;
}

std::vector<std::string> words(const std::string& text) {
    std::vector<std::string> list;
    std::string word;
    bool inWord = false, quoted = false;
    for (char c : text) {
        if (quoted) {
            if (c == '\'')
                quoted = false;
            else
                word += c;
        } else if (c == '\'') {
            // Opening a quote already begins a word, so '' alone gives an empty word, and a'b c'd
            // gives the single word "ab cd".
            quoted = inWord = true;
        } else if (c == ' ' || c == '\t' || c == '\n') {
            // Only a word that has begun is stored, so several blanks in a row add no empty ones.
            if (inWord) list.push_back(word);
            word.clear();
            inWord = false;
        } else {
            if (std::strchr("\"\\$`;|&<>()", c))
                ADD_FAILURE() << "words(): no shell here to read '" << c << "' in: " << text;
            word += c;
            inWord = true;
        }
    }
    if (quoted) ADD_FAILURE() << "words(): a quote left open in: " << text;
    if (inWord) list.push_back(word);
    return list;
}

Start zkplayStart(const std::vector<std::string>& arguments,
                  const std::vector<std::pair<std::string, std::string>>& environment) {
    Start s;
    s.program = binary();
    s.arguments = arguments;
    // Put first, so a ZK_AUDIO given by the caller replaces it in environmentFor.
    s.environment = {{"ZK_AUDIO", "null"}};
    s.environment.insert(s.environment.end(), environment.begin(), environment.end());
    return s;
}

Outcome zkplay(const std::string& environment, const std::string& arguments) {
    std::vector<std::pair<std::string, std::string>> env;
    for (const std::string& w : words(environment)) {
        // Split at the first '=': A=b=c sets A to "b=c", and A= sets it to nothing. A word without
        // a name before the '=' fails the test and is left out, but the program still runs.
        std::size_t equals = w.find('=');
        if (equals == std::string::npos || equals == 0) {
            ADD_FAILURE() << "not NAME=VALUE: " << w;
            continue;
        }
        env.emplace_back(w.substr(0, equals), w.substr(equals + 1));
    }
    return run(zkplayStart(words(arguments), env));
}

} // namespace zkplaytest
