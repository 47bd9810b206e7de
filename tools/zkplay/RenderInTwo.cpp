/*
 * Splits a song's rendering between this process and one forked copy, joined by two one-way pipes.
 * start() forks while the song stands at its start, and the copy at once skips to the half way
 * tick. hand() sends it the file's name and data offset, after which it renders on to the song's
 * end. finish() accepts its frame count only if it began exactly where this process stopped;
 * cancel(), also run by the destructor, kills it.
 */
#include "RenderInTwo.h"

#include "RenderLoop.h"
#include "Session.h"
#include "host/WavBlockWriter.h"
#include "sound/Mixer.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <vector>

#include <fcntl.h>
#include <sched.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace zkplay {

namespace {

// What the copy tells when it has done its part.
struct Result {
    pc::u64 from = 0;   // the frame it began at
    pc::u64 frames = 0; // frames it wrote
};

// A pipe may give fewer bytes than asked for, so reading goes on until the count is full. 0 bytes
// means the other side has closed, which counts as failure: a copy that died is noticed this way.
bool readAll(int fd, void* data, std::size_t bytes) {
    auto* p = static_cast<char*>(data);
    while (bytes > 0) {
        ssize_t n = ::read(fd, p, bytes);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        p += n;
        bytes -= std::size_t(n);
    }
    return true;
}

bool writeAll(int fd, const void* data, std::size_t bytes) {
    const auto* p = static_cast<const char*>(data);
    while (bytes > 0) {
        ssize_t n = ::write(fd, p, bytes);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        p += n;
        bytes -= std::size_t(n);
    }
    return true;
}

void closeFd(int& fd) {
    if (fd >= 0) ::close(fd);
    fd = -1;
}

// The copy's whole life; it ends with _exit, running nothing of what the
// original set up to run at its end.
[[noreturn]] void renderLater(pc::u32 halfTicks, pc::u32 frameBytes, int fromOriginal, int toOriginal) {
    // The mixer's counter need not be 0 here, so the position sent back is a difference of two
    // readings. It counts from the song's start only because the fork came before any rendering.
    const pc::u64 first = kvb::mixerFramesRendered();
    // Moved on without output to where the original stops.
    while (!(kvb::mixerFramesUntilTick() == 0 && ticksPlayed() >= halfTicks)) {
        if (stopSignal() || (kvb::mixerFramesUntilTick() == 0 && atSongEnd())) ::_exit(1);
        kvb::i32 untilTick = kvb::mixerFramesUntilTick();
        // Going from tick to tick puts the loop's test at a tick's start. At 0 a tick is due, and
        // one frame is skipped to get past it, just as renderLoop() renders one.
        kvb::mixerSkip(untilTick == 0 ? 1 : pc::u32(untilTick));
    }
    Result result;
    result.from = kvb::mixerFramesRendered() - first;

    pc::u64 dataOffset = 0, length = 0;
    if (!readAll(fromOriginal, &dataOffset, sizeof dataOffset) ||
        !readAll(fromOriginal, &length, sizeof length) || length > 1u << 16)
        ::_exit(1);
    std::string path(std::size_t(length), '\0');
    if (!readAll(fromOriginal, path.data(), path.size())) ::_exit(1);
    int fd = ::open(path.c_str(), O_WRONLY | O_CLOEXEC);
    if (fd < 0 || ::lseek(fd, off_t(dataOffset + result.from * frameBytes), SEEK_SET) < 0) ::_exit(1);
    std::FILE* file = ::fdopen(fd, "wb");
    if (!file) ::_exit(1);
    std::setvbuf(file, nullptr, _IONBF, 0);
    bool ok;
    {
        host::WavBlockWriter blocks;
        blocks.start(file);
        LoopEnd end = renderLoop(blocks, frameBytes, ~pc::u64(0), true, atSongEnd, result.frames);
        ok = blocks.finish() && end == LoopEnd::Reached;
    }
    ok = std::fclose(file) == 0 && ok;
    // The result goes out only after the file has closed without error, so a result received means
    // a half written.
    if (!ok || !writeAll(toOriginal, &result, sizeof result)) ::_exit(1);
    ::_exit(0);
}

} // namespace

bool severalProcessors() {
    cpu_set_t set;
    CPU_ZERO(&set);
    return ::sched_getaffinity(0, sizeof set, &set) == 0 && CPU_COUNT(&set) >= 2;
}

bool LaterHalf::start(pc::u32 halfTicks, pc::u32 frameBytes) {
    int down[2], up[2];
    if (::pipe2(down, O_CLOEXEC) != 0) return false;
    if (::pipe2(up, O_CLOEXEC) != 0) {
        ::close(down[0]);
        ::close(down[1]);
        return false;
    }
    std::fflush(nullptr); // nothing buffered is written twice
    const pid_t original = ::getpid();
    pid_t pid = ::fork();
    if (pid == 0) {
        // Gone with the original, whatever ends it.
        ::prctl(PR_SET_PDEATHSIG, SIGKILL);
        // The original may have ended before prctl() took effect, and then no signal would come; a
        // changed parent shows it.
        if (::getppid() != original) ::_exit(1);
        ::close(down[1]);
        ::close(up[0]);
        renderLater(halfTicks, frameBytes, down[0], up[1]);
    }
    ::close(down[0]);
    ::close(up[1]);
    if (pid < 0) {
        ::close(down[1]);
        ::close(up[0]);
        return false;
    }
    pid_ = pid;
    toCopy_ = down[1];
    fromCopy_ = up[0];
    return true;
}

void LaterHalf::hand(const std::string& path, pc::u64 dataOffset) {
    if (!running()) return;
    const pc::u64 length = path.size();
    std::vector<char> message(sizeof dataOffset + sizeof length + path.size());
    std::memcpy(message.data(), &dataOffset, sizeof dataOffset);
    std::memcpy(message.data() + sizeof dataOffset, &length, sizeof length);
    std::memcpy(message.data() + sizeof dataOffset + sizeof length, path.data(), path.size());
    // A copy that is gone is seen by finish().
    writeAll(toCopy_, message.data(), message.size());
    closeFd(toCopy_);
}

bool LaterHalf::finish(pc::u64 from, pc::u64& frames) {
    if (!running()) return false;
    // If hand() was not called, the copy still waits for the file's name. Closing this end makes
    // its read fail and the copy exit, where otherwise both would wait for each other.
    closeFd(toCopy_);
    Result result;
    bool told = readAll(fromCopy_, &result, sizeof result);
    closeFd(fromCopy_);
    int status = 0;
    while (::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
    }
    // Cleared before the result is judged, so that running() is false on either outcome and
    // cancel() does not signal a process already waited for.
    pid_ = -1;
    if (!told || !WIFEXITED(status) || WEXITSTATUS(status) != 0 || result.from != from) return false;
    frames = result.frames;
    return true;
}

void LaterHalf::cancel() {
    closeFd(toCopy_);
    closeFd(fromCopy_);
    if (!running()) return;
    ::kill(pid_, SIGKILL);
    int status = 0;
    while (::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
    }
    pid_ = -1;
}

} // namespace zkplay
