/*
 * Renders the later parts of a song in forked copies of the process and joins their results.
 * start() forks the copies while the song stands at its start; they skip ahead at once, then wait
 * on their sockets until hand() sends the file's name and data offset. A copy renders into its own
 * region of the file and sends back where it began and how many frames it wrote. finish() takes
 * these results in song order and checks that they join; cancel() kills the copies that remain.
 */
#include "RenderInParts.h"

#include "RenderLoop.h"
#include "Session.h"
#include "host/WavBlockWriter.h"
#include "sound/Mixer.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <vector>

#include <fcntl.h>
#include <sched.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

namespace zkplay {

namespace {

// What the copy tells when it has done its part.
struct Result {
    pc::u64 from = 0;   // the frame it began at
    pc::u64 frames = 0; // frames it wrote
};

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

// A peer that is gone gives a failure, not a signal.
bool sendAll(int fd, const void* data, std::size_t bytes) {
    const auto* p = static_cast<const char*>(data);
    while (bytes > 0) {
        ssize_t n = ::send(fd, p, bytes, MSG_NOSIGNAL);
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

// The copy's whole life, rendering ticks `first` to `until` (the song's end
// for the last part). It ends with _exit, running nothing of what the
// original set up to run at its end.
[[noreturn]] void renderPart(pc::u32 first, pc::u32 until, pc::u32 frameBytes, int original) {
    const pc::u64 songStart = kvb::mixerFramesRendered();
    // Moved on without output to where the part begins.
    while (!(kvb::mixerFramesUntilTick() == 0 && ticksPlayed() >= first)) {
        // A song that ends before this part begins leaves nothing to render. Without that test the
        // loop would not end, as the tick count stops growing at the song's end.
        if (stopSignal() || (kvb::mixerFramesUntilTick() == 0 && atSongEnd())) ::_exit(1);
        kvb::i32 untilTick = kvb::mixerFramesUntilTick();
        kvb::mixerSkip(untilTick == 0 ? 1 : pc::u32(untilTick));
    }
    Result result;
    result.from = kvb::mixerFramesRendered() - songStart;

    pc::u64 dataOffset = 0, length = 0;
    if (!readAll(original, &dataOffset, sizeof dataOffset) ||
        !readAll(original, &length, sizeof length) || length > 1u << 16)
        ::_exit(1);
    std::string path(std::size_t(length), '\0');
    if (!readAll(original, path.data(), path.size())) ::_exit(1);
    // Opened without O_TRUNC, because other processes write their parts to the same file. With
    // data at byte 44, 4 bytes a frame and a start at frame 1000, this part goes in from byte
    // 4044.
    int fd = ::open(path.c_str(), O_WRONLY | O_CLOEXEC);
    if (fd < 0 || ::lseek(fd, off_t(dataOffset + result.from * frameBytes), SEEK_SET) < 0) ::_exit(1);
    std::FILE* file = ::fdopen(fd, "wb");
    if (!file) ::_exit(1);
    std::setvbuf(file, nullptr, _IONBF, 0);
    bool ok;
    {
        host::WavBlockWriter blocks;
        blocks.start(file);
        auto reached = [&] { return atSongEnd() || ticksPlayed() >= until; };
        LoopEnd end = renderLoop(blocks, frameBytes, ~pc::u64(0), true, reached, result.frames);
        ok = blocks.finish() && end == LoopEnd::Reached;
    }
    ok = std::fclose(file) == 0 && ok;
    if (!ok || !sendAll(original, &result, sizeof result)) ::_exit(1);
    ::_exit(0);
}

void waitFor(pid_t pid, int* status) {
    while (::waitpid(pid, status, 0) < 0 && errno == EINTR) {
    }
}

} // namespace

int partsAtOnce() {
    cpu_set_t set;
    CPU_ZERO(&set);
    if (::sched_getaffinity(0, sizeof set, &set) != 0) return 1;
    return std::clamp(CPU_COUNT(&set), 1, kMostParts);
}

bool LaterParts::start(const std::vector<pc::u32>& starts, pc::u32 frameBytes) {
    cancel();
    std::fflush(nullptr); // nothing buffered is written twice
    const pid_t original = ::getpid();
    for (std::size_t i = 0; i < starts.size(); ++i) {
        int channel[2];
        if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, channel) != 0) break;
        pid_t pid = ::fork();
        if (pid == 0) {
            // Gone with the original, whatever ends it.
            ::prctl(PR_SET_PDEATHSIG, SIGKILL);
            if (::getppid() != original) ::_exit(1);
            // The sockets of copies made earlier came along with the fork. Kept open here, they
            // would hide from those copies that the original had closed its end.
            for (Copy& c : copies_)
                ::close(c.channel);
            ::close(channel[0]);
            // With starts {3000, 6000} the first copy renders ticks 3000 to 6000. The second gets
            // the largest tick number as its limit, so that atSongEnd() is what ends it.
            const pc::u32 until = i + 1 < starts.size() ? starts[i + 1] : ~pc::u32(0);
            renderPart(starts[i], until, frameBytes, channel[1]);
        }
        ::close(channel[1]);
        if (pid < 0) {
            ::close(channel[0]);
            break;
        }
        copies_.push_back(Copy{pid, channel[0]});
    }
    if (copies_.size() == starts.size()) return true;
    cancel();
    return false;
}

void LaterParts::hand(const std::string& path, pc::u64 dataOffset) {
    const pc::u64 length = path.size();
    std::vector<char> message(sizeof dataOffset + sizeof length + path.size());
    std::memcpy(message.data(), &dataOffset, sizeof dataOffset);
    std::memcpy(message.data() + sizeof dataOffset, &length, sizeof length);
    std::memcpy(message.data() + sizeof dataOffset + sizeof length, path.data(), path.size());
    // A copy that is gone is seen by finish().
    for (Copy& c : copies_)
        sendAll(c.channel, message.data(), message.size());
}

// hand() has to come first, since a copy reports only after it has the file. With `from` 1000 and
// copies that report 500 frames from 1000 and 700 from 1500, `next` goes to 1500, then 2200, and
// `frames` becomes 1200. A copy that began elsewhere would leave a gap or an overlap, so it counts
// as failed, and `frames` is left as it was.
bool LaterParts::finish(pc::u64 from, pc::u64& frames) {
    if (!running()) return false;
    pc::u64 next = from;
    bool ok = true;
    for (Copy& c : copies_) {
        Result result;
        bool told = readAll(c.channel, &result, sizeof result);
        closeFd(c.channel);
        int status = 0;
        waitFor(c.pid, &status);
        // This copy has been waited for, so cancel() must not signal its number, which the system
        // may give to another process.
        c.pid = -1;
        if (!told || !WIFEXITED(status) || WEXITSTATUS(status) != 0 || result.from != next) {
            ok = false;
            break;
        }
        next += result.frames;
    }
    cancel();
    if (ok) frames = next - from;
    return ok;
}

void LaterParts::cancel() {
    // All are killed before the first wait, so that they end together and not one after another.
    for (Copy& c : copies_) {
        closeFd(c.channel);
        if (c.pid > 0) ::kill(c.pid, SIGKILL);
    }
    for (Copy& c : copies_) {
        int status = 0;
        if (c.pid > 0) waitFor(c.pid, &status);
    }
    copies_.clear();
}

} // namespace zkplay
