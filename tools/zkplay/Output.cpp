#include "Output.h"

#include "host/PcmLayout.h"
#include "host/NewFile.h"
#include "pc/WavHeader.h"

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

using pc::kWavHeaderBytes;
using pc::kWavMaxData;
constexpr int kMaxLinks = 40;
// What a WAV written to a pipe carries as its sizes: not known, as long as it goes.
constexpr pc::u32 kStreamingSize = 0xFFFFFFFFu;

int g_standardOutput = STDOUT_FILENO;

std::string directoryOf(const std::string& path) {
    std::size_t slash = path.find_last_of('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

// The header of a WAV file whose data has `dataBytes` bytes.
pc::WavHeader wavHeader(const PcmFormat& f, pc::u32 riffBytes, pc::u32 dataBytes) {
    return pc::wavHeader(f.rate, f.channels, f.bits, riffBytes, dataBytes);
}

// The mode a new file gets: what the replaced one had, or the umask's.
mode_t modeFor(const std::string& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) == 0) return st.st_mode & 07777;
    mode_t mask = ::umask(0);
    ::umask(mask);
    return 0666 & ~mask;
}

// An open descriptor of a stream target.
int openStream(const OutputTarget& t) {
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
    if (g_standardOutput != STDOUT_FILENO) return;
    int kept = ::fcntl(STDOUT_FILENO, F_DUPFD_CLOEXEC, 3);
    if (kept < 0) return;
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

PcmOutput::~PcmOutput() {
    if (file_) abandon();
}

bool PcmOutput::fail(const std::string& what, int code) {
    if (!failed_) error_ = what + ": " + host::writeErrorText(code);
    failed_ = true;
    return false;
}

bool PcmOutput::open(const OutputTarget& target, const PcmFormat& format, bool raw) {
    if (file_) abandon();
    target_ = target;
    format_ = format;
    raw_ = raw;
    dataBytes_ = 0;
    failed_ = false;
    error_.clear();
    int fd = -1;
    if (target.stream) {
        host::failWritesPastSizeLimit();
        fd = openStream(target);
        if (fd < 0) return fail("cannot open", errno);
    } else {
        fd = newFile_.create(target.path, modeFor(target.path));
        if (fd < 0) return fail("cannot write there", errno);
    }
    file_ = ::fdopen(fd, "wb");
    if (!file_) {
        int code = errno;
        ::close(fd);
        newFile_.abandon();
        return fail("cannot open", code);
    }
    // Long renders write hundreds of megabytes: the data goes in large
    // blocks, written while the next ones are made.
    std::setvbuf(file_, nullptr, _IONBF, 0);
    if (!raw_) {
        auto h = target.stream ? wavHeader(format_, kStreamingSize, kStreamingSize)
                               : wavHeader(format_, pc::wavRiffBytes(0), 0);
        if (std::fwrite(h.data(), 1, h.size(), file_) != h.size())
            return fail("cannot write", errno);
    }
    // The block writer's thread starts with the first block: until then the
    // process may still make copies of itself (render in parts).
    return true;
}

bool PcmOutput::startBlocks() {
    if (!blocks_.running()) blocks_.start(file_, target_.stream ? std::string() : target_.path);
    return true;
}

bool PcmOutput::seekData(pc::u64 bytes) {
    if (!file_ || failed_) return false;
    if (std::fseek(file_, long(dataOffset() + bytes), SEEK_SET) != 0)
        return fail("cannot write", errno);
    return true;
}

bool PcmOutput::writeBytes(const void* data, std::size_t bytes) {
    if (!file_ || failed_) return false;
    if (!raw_ && dataBytes_ + bytes > kWavMaxData) bytes = std::size_t(kWavMaxData - dataBytes_);
    if (bytes && !(startBlocks() && blocks_.write(data, bytes)))
        return fail("cannot write", blocks_.error());
    dataBytes_ += bytes;
    return true;
}

std::span<pc::u8> PcmOutput::room(std::size_t atLeast) {
    if (!file_ || failed_) return {};
    startBlocks();
    return blocks_.room(atLeast);
}

bool PcmOutput::commit(std::size_t bytes) {
    if (!file_ || failed_) return false;
    if (!raw_ && dataBytes_ + bytes > kWavMaxData) bytes = std::size_t(kWavMaxData - dataBytes_);
    if (!blocks_.commit(bytes)) return fail("cannot write", blocks_.error());
    dataBytes_ += bytes;
    return true;
}

bool PcmOutput::writeFrames(const pc::i16* frames, std::size_t count) {
    if constexpr (std::endian::native == std::endian::little) {
        if (format_.channels == 2 && format_.bits == 16) return writeBytes(frames, count * 4);
    }
    std::vector<pc::u8> out;
    host::appendInLayout(frames, count, format_.channels, format_.bits, out);
    return writeBytes(out.data(), out.size());
}

pc::u64 PcmOutput::dataOffset() const { return raw_ ? 0 : kWavHeaderBytes; }

bool PcmOutput::close() {
    if (!file_) return false;
    if (blocks_.running() && !blocks_.finish()) fail("cannot write", blocks_.error());
    if (!raw_ && !failed_ && !target_.stream) {
        // The data chunk is padded to an even length.
        if (dataBytes_ & 1) {
            // At the very end, also when another writer made the last part.
            pc::u8 pad = 0;
            if (std::fseek(file_, 0, SEEK_END) != 0 || std::fwrite(&pad, 1, 1, file_) != 1)
                fail("cannot write", errno);
        }
        pc::u32 data = pc::u32(dataBytes_);
        auto h = wavHeader(format_, pc::wavRiffBytes(data), data);
        if (std::fseek(file_, 0, SEEK_SET) != 0 ||
            std::fwrite(h.data(), 1, h.size(), file_) != h.size())
            fail("cannot write", errno);
    }
    if (!failed_ && std::fflush(file_) != 0) fail("cannot write", errno);
    // Named only when whole; the descriptor is what an unnamed file is reached by.
    if (!target_.stream && !failed_ && !newFile_.commit()) fail("cannot rename", errno);
    if (std::fclose(file_) != 0) fail("cannot close", errno);
    file_ = nullptr;
    if (failed_) newFile_.abandon();
    return !failed_;
}

void PcmOutput::abandon() {
    blocks_.cancel();
    if (file_) std::fclose(file_);
    file_ = nullptr;
    newFile_.abandon();
}

bool PcmOutput::writeAt(pc::u64 offset, const void* data, std::size_t bytes) {
    if (!file_ || failed_) return false;
    int fd = ::fileno(file_);
    const auto* p = static_cast<const pc::u8*>(data);
    for (std::size_t done = 0; done < bytes;) {
        ssize_t n = ::pwrite(fd, p + done, bytes - done, off_t(offset + done));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return fail("cannot write", n < 0 ? errno : EIO);
        done += std::size_t(n);
    }
    // As the block writer does: the disk starts on it now, beside the render.
    ::sync_file_range(fd, off_t(offset), off_t(bytes), SYNC_FILE_RANGE_WRITE);
    return true;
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
        return !ok || copied;
    }
    bool named = ok && s.file.commit();
    if (ok && !named) error = std::string("cannot rename: ") + std::strerror(errno);
    s.file.abandon();
    ::close(s.fd);
    return !ok || named;
}

} // namespace zkplay
