/*
 * Works out what an output name stands for, then gets sound or module data into it.
 * resolveOutput() comes first: the path and stream flag it fills in decide which way
 * PcmOutput::open() and the scratch calls go. A module writer fills the scratch file between
 * beginScratch() and endScratch(); the second must follow a successful first, since it delivers
 * the data and closes the descriptor. Standard output is reached through one shared descriptor
 * number, which reserveStandardOutput() moves away from descriptor 1.
 */
#include "Output.h"

#include "host/NewFile.h"
#include "host/PcmLayout.h"

#include <array>
#include <bit>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <vector>

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

namespace zkplay {

namespace {

constexpr int kMaxLinks = 40;

int g_standardOutput = STDOUT_FILENO;

// "a.wav" gives ".", "/a.wav" gives "/" and "out/a.wav" gives "out".
std::string directoryOf(const std::string& path) {
    std::size_t slash = path.find_last_of('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

// The mode a new file gets: what the replaced one had, or the umask's.
mode_t modeFor(const std::string& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) == 0) return st.st_mode & 07777;
    // The mask can only be read by setting it, so the next call puts it back at once. With a mask
    // of 022 a new file gets 0644.
    mode_t mask = ::umask(0);
    ::umask(mask);
    return 0666 & ~mask;
}

// An open descriptor of a stream target.
int openStream(const OutputTarget& t) {
    // A duplicate, so that the caller can close what it gets and leave the shared descriptor open.
    if (t.standardOutput) return ::dup(g_standardOutput);
    return ::open(t.path.c_str(), O_WRONLY | O_CLOEXEC);
}

bool copyAll(int from, int to) {
    std::vector<char> buffer(1 << 16);
    for (;;) {
        ssize_t n = ::read(from, buffer.data(), buffer.size());
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return false;
        if (n == 0) return true;
        // A pipe may take less than it is offered: if 4096 of 65536 bytes go, the next write
        // starts at offset 4096.
        for (ssize_t done = 0; done < n;) {
            ssize_t w = ::write(to, buffer.data() + done, std::size_t(n - done));
            if (w < 0 && errno == EINTR) continue;
            if (w <= 0) return false;
            done += w;
        }
    }
}

} // namespace

void reserveStandardOutput() {
    // A second call must not go on: descriptor 1 is standard error by then and would be kept as
    // the data's output.
    if (g_standardOutput != STDOUT_FILENO) return;
    int kept = ::fcntl(STDOUT_FILENO, F_DUPFD_CLOEXEC, 3);
    if (kept < 0) return;
    // Text still buffered belongs to the old standard output, so it has to leave before descriptor
    // 1 changes.
    std::fflush(stdout);
    ::dup2(STDERR_FILENO, STDOUT_FILENO);
    g_standardOutput = kept;
}

bool resolveOutput(const std::string& name, bool force, OutputTarget& t, std::string& error) {
    t = OutputTarget{};
    t.name = name;
    if (name == "-") {
        t.stream = t.standardOutput = true;
        t.path = name;
        return true;
    }
    // A symbolic link stays: the file it names is what gets replaced.
    std::string path = name;
    for (int hops = 0; hops < kMaxLinks; ++hops) {
        struct stat st {};
        if (::lstat(path.c_str(), &st) != 0) {
            // A missing name is fine, also at the end of a link: the file is then made where the
            // link points.
            if (errno != ENOENT) {
                error = std::string("cannot write: ") + std::strerror(errno);
                return false;
            }
            t.path = path; // a new file
            return true;
        }
        if (S_ISLNK(st.st_mode)) {
            char link[PATH_MAX];
            ssize_t n = ::readlink(path.c_str(), link, sizeof link - 1);
            if (n < 0) {
                error = std::string("cannot read the link: ") + std::strerror(errno);
                return false;
            }
            std::string to(link, std::size_t(n));
            // A relative link counts from its own folder: out/a.wav linked to ../b.wav becomes
            // out/../b.wav.
            path = to[0] == '/' ? to : directoryOf(path) + "/" + to;
            continue;
        }
        if (S_ISDIR(st.st_mode)) {
            error = "is a folder";
            return false;
        }
        t.path = path;
        if (!S_ISREG(st.st_mode)) {
            t.stream = true; // a device, a FIFO, a socket
            return true;
        }
        if (!force) {
            error = "exists; --force replaces it";
            return false;
        }
        return true;
    }
    error = "too many levels of symbolic links";
    return false;
}

bool PcmOutput::open(const OutputTarget& target, const PcmFormat& format, bool raw) {
    if (isOpen()) abandon();
    host::WavTarget t;
    t.path = target.path;
    t.raw = raw;
    t.pathInErrors = false;
    t.cannotCreate = "cannot write there";
    t.cannotOpen = "cannot open";
    if (target.stream) {
        host::failWritesPastSizeLimit();
        t.stream = openStream(target);
        if (t.stream < 0) return fail("cannot open", errno);
    } else {
        t.mode = modeFor(target.path);
    }
    return WavWriter::open(t, format);
}

bool beginScratch(const OutputTarget& t, DosScratch& s, std::string& error) {
    host::failWritesPastSizeLimit();
    if (t.stream) {
        // Made in memory and copied out in order once complete.
        s.fd = ::memfd_create("zkplay", MFD_CLOEXEC);
        if (s.fd < 0) {
            error = std::string("cannot write: ") + std::strerror(errno);
            return false;
        }
        // Opening this name reaches the memory file behind s.fd, so it works only while that
        // descriptor stays open.
        s.dosPath = "/proc/self/fd/" + std::to_string(s.fd);
        return true;
    }
    s.fd = s.file.create(t.path, modeFor(t.path));
    if (s.fd < 0) {
        error = std::string("cannot write there: ") + std::strerror(errno);
        return false;
    }
    s.dosPath = s.file.reachableName();
    return true;
}

bool endScratch(const OutputTarget& t, DosScratch& s, bool ok, std::string& error) {
    // The writer tells only that it failed; a file grown to the process's
    // size limit says why.
    struct rlimit limit {};
    struct stat st {};
    if (!ok && ::getrlimit(RLIMIT_FSIZE, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY &&
        ::fstat(s.fd, &st) == 0 && rlim_t(st.st_size) >= limit.rlim_cur)
        error = "cannot write: " + host::writeErrorText(EFBIG);
    if (t.stream) {
        bool copied = false;
        if (ok && ::lseek(s.fd, 0, SEEK_SET) == 0) {
            int out = openStream(t);
            copied = out >= 0 && copyAll(s.fd, out);
            if (!copied) error = std::string("cannot write: ") + std::strerror(errno);
            if (out >= 0) ::close(out);
        }
        ::close(s.fd);
        // False only when delivery failed after a good write; the writer's own failure is already
        // in the code writeThroughDos() returns.
        return !ok || copied;
    }
    bool named = ok && s.file.commit();
    // errno is read before the clean-up calls below can change it.
    if (ok && !named) error = std::string("cannot rename: ") + std::strerror(errno);
    s.file.abandon();
    ::close(s.fd);
    return !ok || named;
}

} // namespace zkplay
