#include "RenderInParts.h"

#include "RenderLoop.h"
#include "Session.h"
#include "sound/Mixer.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <span>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <sched.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

namespace zkplay {

namespace {

// What a copy tells this process, in order: where its part begins, each
// block it filled, and its end.
enum class Told : pc::u32 { Started, Block, Done };
struct Message {
    Told what = Told::Done;
    pc::u32 block = 0;
    pc::u64 value = 0; // the first frame; the block's bytes; the frames of the part
};

// The memory a copy renders into: kBlocks blocks, handed back and forth.
constexpr std::size_t kBlockBytes = 1 << 18;
constexpr pc::u32 kBlocks = 4;
constexpr std::size_t kSharedBytes = kBlockBytes * kBlocks;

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

// The copy's side of the shared blocks, as renderLoop fills them: a full
// block goes to the original, which writes it and hands it back.
class SharedBlocks {
  public:
    SharedBlocks(pc::u8* memory, int channel) : memory_(memory), channel_(channel) {
        for (pc::u32 b = kBlocks - 1; b > 0; --b)
            free_.push_back(b);
    }
    std::span<pc::u8> room(std::size_t atLeast) {
        if (kBlockBytes - used_ < atLeast && !handOver()) return {};
        return {memory_ + current_ * kBlockBytes + used_, kBlockBytes - used_};
    }
    bool commit(std::size_t bytes) {
        used_ += bytes;
        return true;
    }
    bool handOver() {
        if (used_ == 0) return true;
        Message m{Told::Block, current_, used_};
        if (!sendAll(channel_, &m, sizeof m)) return false;
        if (free_.empty()) {
            pc::u32 block = 0;
            if (!readAll(channel_, &block, sizeof block) || block >= kBlocks) return false;
            free_.push_back(block);
        }
        current_ = free_.back();
        free_.pop_back();
        used_ = 0;
        return true;
    }

  private:
    pc::u8* memory_;
    int channel_;
    std::vector<pc::u32> free_;
    pc::u32 current_ = 0;
    std::size_t used_ = 0;
};

// The copy's whole life, rendering ticks `first` to `until` (the song's end
// for the last part). It ends with _exit, running nothing of what the
// original set up to run at its end.
[[noreturn]] void renderPart(pc::u32 first, pc::u32 until, pc::u32 frameBytes, int original,
                             pc::u8* memory) {
    const pc::u64 songStart = kvb::mixerFramesRendered();
    // Moved on without output to where the part begins.
    while (!(kvb::mixerFramesUntilTick() == 0 && ticksPlayed() >= first)) {
        if (stopSignal() || (kvb::mixerFramesUntilTick() == 0 && atSongEnd())) ::_exit(1);
        kvb::i32 untilTick = kvb::mixerFramesUntilTick();
        kvb::mixerSkip(untilTick == 0 ? 1 : pc::u32(untilTick));
    }
    Message started{Told::Started, 0, kvb::mixerFramesRendered() - songStart};
    if (!sendAll(original, &started, sizeof started)) ::_exit(1);
    SharedBlocks blocks(memory, original);
    auto reached = [&] { return atSongEnd() || ticksPlayed() >= until; };
    Message done{Told::Done, 0, 0};
    LoopEnd end = renderLoop(blocks, frameBytes, ~pc::u64(0), true, reached, done.value);
    if (end != LoopEnd::Reached || !blocks.handOver() || !sendAll(original, &done, sizeof done))
        ::_exit(1);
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

bool Parts::start(const std::vector<pc::u32>& starts, pc::u32 frameBytes) {
    cancel();
    frameBytes_ = frameBytes;
    std::fflush(nullptr); // nothing buffered is written twice
    const pid_t original = ::getpid();
    for (std::size_t i = 0; i < starts.size(); ++i) {
        void* shared = ::mmap(nullptr, kSharedBytes, PROT_READ | PROT_WRITE,
                              MAP_SHARED | MAP_ANONYMOUS, -1, 0);
        if (shared == MAP_FAILED) break;
        int channel[2];
        if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, channel) != 0) {
            ::munmap(shared, kSharedBytes);
            break;
        }
        pid_t pid = ::fork();
        if (pid == 0) {
            // Gone with the original, whatever ends it.
            ::prctl(PR_SET_PDEATHSIG, SIGKILL);
            if (::getppid() != original) ::_exit(1);
            for (Copy& c : copies_)
                ::close(c.channel);
            ::close(channel[0]);
            const pc::u32 until = i + 1 < starts.size() ? starts[i + 1] : ~pc::u32(0);
            renderPart(starts[i], until, frameBytes, channel[1], static_cast<pc::u8*>(shared));
        }
        ::close(channel[1]);
        if (pid < 0) {
            ::close(channel[0]);
            ::munmap(shared, kSharedBytes);
            break;
        }
        Copy c;
        c.pid = pid;
        c.channel = channel[0];
        c.blocks = static_cast<pc::u8*>(shared);
        copies_.push_back(c);
    }
    if (copies_.size() == starts.size()) return true;
    cancel();
    return false;
}

bool Parts::gather(PcmOutput& out, pc::u64 data, pc::u64& frames) {
    if (!running()) return false;
    std::vector<pollfd> waiting;
    bool ok = true;
    auto take = [&](Copy& c) {
        Message m;
        if (!readAll(c.channel, &m, sizeof m)) return false;
        switch (m.what) {
        case Told::Started:
            if (c.started) return false;
            c.started = true;
            c.from = m.value;
            c.at = m.value * frameBytes_;
            return true;
        case Told::Block: {
            if (!c.started || m.block >= kBlocks || m.value > kBlockBytes) return false;
            if (!out.writeAt(data + c.at, c.blocks + m.block * kBlockBytes, std::size_t(m.value)))
                return false;
            c.at += m.value;
            // A copy that is gone is seen by its next message.
            sendAll(c.channel, &m.block, sizeof m.block);
            return true;
        }
        case Told::Done:
            c.done = true;
            c.frames = m.value;
            return c.started && c.at == (c.from + c.frames) * frameBytes_;
        }
        return false;
    };
    for (;;) {
        waiting.clear();
        for (const Copy& c : copies_)
            if (!c.done) waiting.push_back(pollfd{c.channel, POLLIN, 0});
        if (waiting.empty()) break;
        // A stop signal is seen within the timeout at the latest.
        int n = ::poll(waiting.data(), waiting.size(), 100);
        if (stopSignal() || (n < 0 && errno != EINTR)) {
            ok = false;
            break;
        }
        for (const pollfd& p : waiting) {
            if (!ok || !p.revents) continue;
            for (Copy& c : copies_)
                if (c.channel == p.fd) ok = take(c);
        }
        if (!ok) break;
    }
    pc::u64 next = 0;
    for (Copy& c : copies_) {
        if (!ok) break;
        closeFd(c.channel);
        int status = 0;
        waitFor(c.pid, &status);
        c.pid = -1;
        if (!WIFEXITED(status) || WEXITSTATUS(status) != 0 || c.from != next) ok = false;
        next = c.from + c.frames;
    }
    cancel();
    if (!ok) return false;
    out.countWrittenElsewhere(next * frameBytes_);
    frames = next;
    return true;
}

void Parts::cancel() {
    for (Copy& c : copies_) {
        closeFd(c.channel);
        if (c.pid > 0) ::kill(c.pid, SIGKILL);
    }
    for (Copy& c : copies_) {
        int status = 0;
        if (c.pid > 0) waitFor(c.pid, &status);
        if (c.blocks) ::munmap(c.blocks, kSharedBytes);
    }
    copies_.clear();
}

} // namespace zkplay
