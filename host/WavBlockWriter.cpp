#include "host/WavBlockWriter.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <unistd.h>

namespace host {

namespace {

constexpr std::size_t kBlockBytes = 1 << 18;
// Blocks waiting for the thread: when the disk falls behind, the render waits
// instead of piling up the whole file in memory.
constexpr std::size_t kMaxQueued = 4;

} // namespace

std::size_t WavBlockWriter::Block::free() const {
    return bytes ? kBlockBytes - used : 0;
}

WavBlockWriter::~WavBlockWriter() {
    stop(true);
}

void WavBlockWriter::start(std::FILE* file, const std::string& replaced) {
    stop(true);
    file_ = file;
    replaced_ = replaced;
    stopping_ = false;
    failed_ = false;
    errno_ = 0;
    filling_ = Block{std::make_unique_for_overwrite<pc::u8[]>(kBlockBytes), 0};
    thread_ = std::thread([this] { run(); });
}

bool WavBlockWriter::write(const void* data, std::size_t bytes) {
    if (!running()) return false;
    {
        std::lock_guard lock(mutex_);
        if (failed_) return false;
    }
    const auto* p = static_cast<const pc::u8*>(data);
    while (bytes > 0) {
        std::size_t n = std::min(bytes, filling_.free());
        std::memcpy(filling_.bytes.get() + filling_.used, p, n);
        filling_.used += n;
        p += n;
        bytes -= n;
        if (filling_.free() == 0) handOver();
    }
    std::lock_guard lock(mutex_);
    return !failed_;
}

std::span<pc::u8> WavBlockWriter::room(std::size_t atLeast) {
    if (!running()) return {};
    atLeast = std::min(atLeast, kBlockBytes);
    if (filling_.free() < atLeast) handOver();
    return std::span<pc::u8>(filling_.bytes.get() + filling_.used, filling_.free());
}

bool WavBlockWriter::commit(std::size_t bytes) {
    if (!running()) return false;
    filling_.used += std::min(bytes, filling_.free());
    if (filling_.free() == 0) handOver();
    std::lock_guard lock(mutex_);
    return !failed_;
}

void WavBlockWriter::handOver() {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [this] { return queue_.size() < kMaxQueued || failed_; });
    if (failed_) {
        filling_.used = 0;
        return;
    }
    queue_.push_back(std::move(filling_));
    if (!spare_.empty()) {
        filling_ = std::move(spare_.back());
        spare_.pop_back();
    } else {
        filling_ = Block{std::make_unique_for_overwrite<pc::u8[]>(kBlockBytes), 0};
    }
    filling_.used = 0;
    changed_.notify_all();
}

void WavBlockWriter::run() {
    if (!replaced_.empty()) {
        // Only the cache: a hint, whatever it answers.
        int fd = ::open(replaced_.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd >= 0) {
            ::posix_fadvise(fd, 0, 0, POSIX_FADV_DONTNEED);
            ::close(fd);
        }
    }
    std::unique_lock lock(mutex_);
    for (;;) {
        changed_.wait(lock, [this] { return !queue_.empty() || stopping_; });
        if (queue_.empty()) return;
        Block block = std::move(queue_.front());
        queue_.pop_front();
        lock.unlock();
        bool ok = std::fwrite(block.bytes.get(), 1, block.used, file_) == block.used;
        int code = errno;
        // The disk starts on the block now, beside the render: otherwise the
        // file system writes the whole file when it is closed or renamed over
        // an old one, and the program waits for that at its end. A hint only:
        // pipes and devices refuse it.
        if (ok) ::sync_file_range(::fileno(file_), 0, 0, SYNC_FILE_RANGE_WRITE);
        lock.lock();
        if (!ok && !failed_) {
            failed_ = true;
            errno_ = code;
            queue_.clear();
        }
        spare_.push_back(std::move(block));
        changed_.notify_all();
    }
}

void WavBlockWriter::stop(bool drop) {
    if (!running()) return;
    {
        std::lock_guard lock(mutex_);
        if (drop) queue_.clear();
        stopping_ = true;
        changed_.notify_all();
    }
    thread_.join();
    spare_.clear();
    filling_ = Block{};
}

bool WavBlockWriter::finish() {
    if (!running()) return false;
    if (filling_.used > 0) handOver();
    stop(false);
    return !failed_;
}

void WavBlockWriter::cancel() {
    stop(true);
}

int WavBlockWriter::error() const {
    std::lock_guard lock(mutex_);
    return errno_;
}

} // namespace host
