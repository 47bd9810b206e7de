// Our programs run as processes from the tests (zkplay above all): started
// as a user or a shell starts them, what they wrote and how they ended;
// temporary names of this test process, WAV files read back.
#pragma once

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <map>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/types.h>
#include <unistd.h>

namespace zkplaytest {

// Runs the zkplay binary through the shell and hands its exit code and output to the tests as
// plain values. Each run redirects the output to temporary files, reads them back and removes
// them. Temporary names carry the process id, so test processes running side by side do not
// collide. Within one process the names for stdout, stderr and the code are fixed, so runs there
// must follow one another. The WAV and text parsers return zero or empty fields on input they do
// not recognise.
inline const std::string kDemo = std::string(ZK_SOURCE_DIR) + "/data/demo.zkm";

inline std::string binary() {
    // The environment at run time wins over the directory compiled in.
    const char* dir = std::getenv("ZK_BINARY_DIR");
    return std::string(dir ? dir : ZK_BINARY_DIR) + "/bin/zkplay";
}

inline std::string temp(const std::string& name) {
    return std::string(::testing::TempDir()) + "zkplay_" + std::to_string(::getpid()) + "_" + name;
}

// A file that cannot be opened reads as an empty string, the same as an empty file.
inline std::string slurp(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

inline void spit(const std::string& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << bytes;
}

// How a program of ours is started as a child process: its arguments, its
// environment, its folder, its input and outputs or a pseudo-terminal, the
// limit a shell's ulimit would set, and a hang guard.
enum class Input { Null, File, Pipe };              // Pipe: written with Process::type
enum class Output { Collect, Null, File, IntoOut }; // IntoOut: error only, on out's pipe

struct Start {
    // Run as named: a name with a slash is found from `folder`, one without
    // in the child's PATH, as a shell finds it.
    std::string program;
    std::vector<std::string> arguments;
    std::vector<std::string> unset; // names taken out of this process's environment
    // Set on top of that, in order: the last of a name wins.
    std::vector<std::pair<std::string, std::string>> environment;
    std::string folder; // its working folder; empty: this process's
    Input input = Input::Null;
    std::string inputFile;
    Output out = Output::Collect, err = Output::Collect;
    std::string outFile, errFile;
    // A pseudo-terminal that is its controlling terminal, input, output and
    // error (all of it collected as out); columns 0 leaves the size unset.
    bool terminal = false;
    int columns = 0, rows = 25;
    // On the terminal as a shell runs a job: a stand-in shell is the session
    // leader, the program its foreground job in a process group of its own,
    // so that Ctrl-Z stops it. Its status is the program's own.
    bool job = false;
    rlim_t fileSizeLimit = RLIM_INFINITY; // RLIMIT_FSIZE in the child
    // A hang guard, never a measure: a child still there after this many
    // seconds of the wall clock is killed, and the test fails saying so.
    double timeoutSeconds = 240;
};

struct Outcome {
    int code = -1;  // the exit code; -1 when a signal ended it or it never ran
    int signal = 0; // the signal that ended it
    bool timedOut = false;
    std::string out, err;
};

// A child process started as `Start` says; what it writes is collected as
// it comes, so that it never waits on a full pipe.
class Process {
  public:
    explicit Process(const Start& how);
    ~Process(); // kills whatever of it still runs
    Process(const Process&) = delete;
    Process& operator=(const Process&) = delete;

    bool started() const { return pid_ > 0; }
    // The program's process (under a stand-in shell, the job's).
    pid_t pid() const { return job_ > 0 ? job_ : pid_; }
    int terminal() const { return terminal_; } // the master side, or -1
    const std::string& out() const { return out_; }
    const std::string& err() const { return err_; }

    // Reads until `text` stands in out() after `from` (true), or the child
    // is gone or past its guard (false).
    bool readUntil(const std::string& text, std::size_t from = 0);
    // Writes to its terminal or its input pipe (true when all of it went).
    bool type(const std::string& bytes);
    void closeInput();
    // Sends `signal` to the program while it is there (true when sent).
    bool kill(int signal);
    // Collects what is left and waits for its end.
    Outcome finish();

    // For waiting on several at once: the descriptors to poll, then a step
    // that takes what they have without waiting. Both say whether it has ended.
    bool ended() const { return ended_; }
    void addPollFds(std::vector<pollfd>& fds) const;
    void step();
    std::chrono::steady_clock::time_point deadline() const { return deadline_; }

  private:
    void readFrom(int& fd, std::string& into);
    void reap(bool wait);
    void guard();
    Outcome outcome() const;

    Start how_;
    pid_t pid_ = -1, job_ = -1;
    int out_fd_ = -1, err_fd_ = -1, in_fd_ = -1, terminal_ = -1, pidfd_ = -1;
    int status_fd_ = -1; // a stand-in shell's report of the job's status
    std::string out_, err_;
    bool ended_ = false, timedOut_ = false;
    int status_ = 0;
    std::chrono::steady_clock::time_point deadline_;
};

// One child from start to end.
Outcome run(const Start& how);
// Several children at once, each to its end.
std::vector<Outcome> runTogether(const std::vector<Start>& starts);
// Waits on several started children at once until every one has ended.
void finishTogether(const std::vector<Process*>& processes);

// Words split at white space, a part in single quotes kept whole; nothing
// else of a shell's syntax (the test fails on it).
std::vector<std::string> words(const std::string& text);

// zkplay with ZK_AUDIO=null, then `environment`, and `arguments`.
Start zkplayStart(const std::vector<std::string>& arguments,
                  const std::vector<std::pair<std::string, std::string>>& environment = {});

// Runs zkplay with an environment prefix ("ZK_CARDS=sbpro") and arguments,
// its input empty, its output and error each on a pipe of its own.
Outcome zkplay(const std::string& environment, const std::string& arguments);

// The state letter of a process in /proc: T when stopped, Z a zombie, ? gone.
inline char processState(pid_t pid) {
    std::string line = slurp("/proc/" + std::to_string(pid) + "/stat");
    std::size_t close = line.rfind(')');
    return close == std::string::npos || close + 2 >= line.size() ? '?' : line[close + 2];
}

// Waits (on the process's own doing, never on time) until `holds` is true;
// false if it still is not after a long while.
template <typename Condition> bool eventually(Condition holds) {
    for (int i = 0; i < 20000; ++i) {
        if (holds()) return true;
        ::usleep(1000);
    }
    return holds();
}

struct Wav {
    unsigned channels = 0, rate = 0, bits = 0;
    unsigned riffSize = 0, dataSize = 0;
    std::string data; // what follows the header (up to dataSize)
};

// Starts at the highest byte: 44 AC 00 00 gives 0xAC44, which is 44100.
inline unsigned littleEndian(const std::string& b, std::size_t at, int n) {
    unsigned v = 0;
    for (int i = n - 1; i >= 0; --i)
        v = (v << 8) | static_cast<unsigned char>(b[at + std::size_t(i)]);
    return v;
}

inline Wav parseWav(const std::string& b) {
    Wav w;
    // The fields are read at fixed offsets of a 44-byte header.
    if (b.size() < 44 || b.compare(0, 4, "RIFF") != 0 || b.compare(8, 4, "WAVE") != 0) return w;
    w.riffSize = littleEndian(b, 4, 4);
    w.channels = littleEndian(b, 22, 2);
    w.rate = littleEndian(b, 24, 4);
    w.bits = littleEndian(b, 34, 2);
    w.dataSize = littleEndian(b, 40, 4);
    // substr stops at the end of the bytes, so a truncated file shows as data shorter than
    // dataSize.
    w.data = b.substr(44, w.dataSize);
    return w;
}

inline Wav readWav(const std::string& path) {
    return parseWav(slurp(path));
}

inline std::map<std::string, std::string> keyValues(const std::string& text) {
    std::map<std::string, std::string> m;
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line)) {
        // Splits at the first ": ", so a value may contain another one.
        auto colon = line.find(": ");
        if (colon != std::string::npos) m[line.substr(0, colon)] = line.substr(colon + 2);
    }
    return m;
}

} // namespace zkplaytest
