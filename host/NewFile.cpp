#include "host/NewFile.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace host {

namespace {

std::string folderOf(const std::string& path) {
    std::size_t slash = path.find_last_of('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

std::string descriptorName(int fd) {
    return "/proc/self/fd/" + std::to_string(fd);
}

// A name beside `path` that nothing has, tried in turn by `take` until it
// succeeds or fails for another reason than the name being taken.
template <typename Take>
bool takeTemporaryName(const std::string& path, std::string& name, Take take) {
    static unsigned serial = 0;
    for (int tries = 0; tries < 1000; ++tries) {
        name = path + "." + std::to_string(::getpid()) + "-" + std::to_string(++serial) + ".part";
        if (take(name)) return true;
        if (errno != EEXIST) break;
    }
    name.clear();
    return false;
}

bool linkDescriptor(int fd, const std::string& name) {
    if (::linkat(AT_FDCWD, descriptorName(fd).c_str(), AT_FDCWD, name.c_str(), AT_SYMLINK_FOLLOW) ==
        0)
        return true;
    if (errno == EEXIST) return false;
    // Without /proc: the descriptor itself, where the process may.
    int code = errno;
    if (::linkat(fd, "", AT_FDCWD, name.c_str(), AT_EMPTY_PATH) == 0) return true;
    if (errno != EEXIST) errno = code;
    return false;
}

} // namespace

void failWritesPastSizeLimit() {
    struct sigaction sa {};
    sa.sa_handler = SIG_IGN;
    sigemptyset(&sa.sa_mask);
    ::sigaction(SIGXFSZ, &sa, nullptr);
}

std::string writeErrorText(int code) {
    if (code == EFBIG) return "file too large";
    return std::strerror(code);
}

int NewFile::create(const std::string& path, mode_t mode) {
    abandon();
    failWritesPastSizeLimit();
    path_ = path;
    fd_ = ::open(folderOf(path).c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, mode);
    if (fd_ >= 0) {
        unnamed_ = true;
        ::fchmod(fd_, mode);
        return fd_;
    }
    // The file systems that cannot make unnamed files answer so; any other
    // failure (no such folder, no permission) is the answer for a named one too.
    unnamed_ = false;
    int fd = -1;
    bool made = takeTemporaryName(path, temporary_, [&](const std::string& name) {
        fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
        return fd >= 0;
    });
    if (!made) return -1;
    ::fchmod(fd, mode);
    fd_ = fd;
    return fd_;
}

std::string NewFile::reachableName() const {
    return unnamed_ ? descriptorName(fd_) : temporary_;
}

bool NewFile::commit() {
    if (fd_ < 0) {
        errno = EBADF;
        return false;
    }
    if (!unnamed_) {
        if (std::rename(temporary_.c_str(), path_.c_str()) != 0) {
            int code = errno;
            abandon();
            errno = code;
            return false;
        }
        temporary_.clear();
        fd_ = -1;
        return true;
    }
    // A new name at once; an old file is replaced by a rename, so that the
    // name always holds a whole file.
    bool done = linkDescriptor(fd_, path_);
    if (!done && errno == EEXIST) {
        std::string linked;
        if (takeTemporaryName(path_, linked,
                              [&](const std::string& name) { return linkDescriptor(fd_, name); })) {
            done = std::rename(linked.c_str(), path_.c_str()) == 0;
            if (!done) {
                int code = errno;
                ::unlink(linked.c_str());
                errno = code;
            }
        }
    }
    if (done) fd_ = -1;
    return done;
}

void NewFile::abandon() {
    if (!temporary_.empty()) ::unlink(temporary_.c_str());
    temporary_.clear();
    fd_ = -1;
}

} // namespace host
