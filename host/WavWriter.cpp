#include "host/WavWriter.h"

#include "host/PcmLayout.h"
#include "pc/WavHeader.h"

#include <bit>
#include <cerrno>
#include <cstring>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace host {

namespace {

using pc::kWavMaxData;

// What a WAV written to a stream carries as its sizes: not known, as long as it goes.
constexpr pc::u32 kStreamingSize = 0xFFFFFFFFu;

mode_t currentUmask() {
    mode_t mask = ::umask(0);
    ::umask(mask);
    return mask;
}

} // namespace

WavWriter::~WavWriter() {
    if (file_) abandon();
}

bool WavWriter::fail(const std::string& what, int code) {
    if (!failed_) {
        std::string where = target_.pathInErrors ? " " + target_.path : "";
        error_ = what + where + ": " + writeErrorText(code);
    }
    failed_ = true;
    return false;
}

bool WavWriter::open(const std::string& path, const WavFormat& format) {
    WavTarget target;
    target.path = path;
    return open(target, format);
}

bool WavWriter::open(const WavTarget& target, const WavFormat& format) {
    if (file_) abandon();
    target_ = target;
    format_ = format;
    if (format_.channels != 1) format_.channels = 2;
    if (format_.bits != 8) format_.bits = 16;
    dataBytes_ = 0;
    failed_ = false;
    error_.clear();
    const bool stream = target.stream >= 0;
    int fd = target.stream;
    if (!stream) {
        fd = newFile_.create(target.path, target.mode ? target.mode : 0666 & ~currentUmask());
        if (fd < 0) return fail(target.cannotCreate, errno);
    }
    file_ = ::fdopen(fd, "wb");
    if (!file_) {
        int code = errno;
        ::close(fd);
        newFile_.abandon();
        return fail(target.cannotOpen, code);
    }
    // Long renders write hundreds of megabytes: the data goes in large
    // blocks, written while the next ones are made.
    std::setvbuf(file_, nullptr, _IONBF, 0);
    if (!target.raw) {
        pc::u32 riff = stream ? kStreamingSize : pc::wavRiffBytes(0);
        pc::u32 data = stream ? kStreamingSize : 0;
        pc::WavHeader h = pc::wavHeader(format_.rate, format_.channels, format_.bits, riff, data);
        if (std::fwrite(h.data(), 1, h.size(), file_) != h.size())
            return fail("cannot write", errno);
    }
    // The block writer's thread starts with the first block: until then the
    // process may still make copies of itself (a render in parts).
    return true;
}

void WavWriter::startBlocks() {
    if (!blocks_.running())
        blocks_.start(file_, target_.stream >= 0 ? std::string() : target_.path);
}

bool WavWriter::seekData(pc::u64 bytes) {
    if (!file_ || failed_) return false;
    if (std::fseek(file_, long(dataOffset() + bytes), SEEK_SET) != 0)
        return fail("cannot write", errno);
    return true;
}

bool WavWriter::writeBytes(const void* data, std::size_t bytes) {
    if (!file_ || failed_) return false;
    if (!target_.raw && dataBytes_ + bytes > kWavMaxData)
        bytes = std::size_t(kWavMaxData - dataBytes_);
    if (bytes) {
        startBlocks();
        if (!blocks_.write(data, bytes)) return fail("cannot write", blocks_.error());
    }
    dataBytes_ += bytes;
    return true;
}

std::span<pc::u8> WavWriter::room(std::size_t atLeast) {
    if (!file_ || failed_) return {};
    startBlocks();
    return blocks_.room(atLeast);
}

bool WavWriter::commit(std::size_t bytes) {
    if (!file_ || failed_) return false;
    if (!target_.raw && dataBytes_ + bytes > kWavMaxData)
        bytes = std::size_t(kWavMaxData - dataBytes_);
    if (!blocks_.commit(bytes)) return fail("cannot write", blocks_.error());
    dataBytes_ += bytes;
    return true;
}

bool WavWriter::writeFrames(const pc::i16* frames, std::size_t count) {
    if constexpr (std::endian::native == std::endian::little) {
        // The file's own layout already: no conversion.
        if (format_.channels == 2 && format_.bits == 16) return writeBytes(frames, count * 4);
    }
    std::vector<pc::u8> out;
    appendInLayout(frames, count, format_.channels, format_.bits, out);
    return writeBytes(out.data(), out.size());
}

bool WavWriter::writeAt(pc::u64 offset, const void* data, std::size_t bytes) {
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

pc::u64 WavWriter::dataOffset() const {
    return target_.raw ? 0 : pc::kWavHeaderBytes;
}

bool WavWriter::close() {
    if (!file_) return false;
    const bool stream = target_.stream >= 0;
    if (blocks_.running() && !blocks_.finish()) fail("cannot write", blocks_.error());
    if (!target_.raw && !failed_ && !stream) {
        // The data chunk is padded to an even length.
        if (dataBytes_ & 1) {
            // At the very end, also when another writer made the last part.
            pc::u8 pad = 0;
            if (std::fseek(file_, 0, SEEK_END) != 0 || std::fwrite(&pad, 1, 1, file_) != 1)
                fail("cannot write", errno);
        }
        pc::u32 data = pc::u32(dataBytes_);
        pc::WavHeader h = pc::wavHeader(format_.rate, format_.channels, format_.bits,
                                        pc::wavRiffBytes(data), data);
        if (std::fseek(file_, 0, SEEK_SET) != 0 ||
            std::fwrite(h.data(), 1, h.size(), file_) != h.size())
            fail("cannot write", errno);
    }
    if (!failed_ && std::fflush(file_) != 0) fail("cannot write", errno);
    // Named only when whole; the descriptor is what an unnamed file is reached by.
    if (!stream && !failed_ && !newFile_.commit()) fail("cannot rename", errno);
    if (std::fclose(file_) != 0) fail("cannot close", errno);
    file_ = nullptr;
    if (failed_) newFile_.abandon();
    return !failed_;
}

void WavWriter::abandon() {
    blocks_.cancel();
    if (file_) std::fclose(file_);
    file_ = nullptr;
    newFile_.abandon();
}

} // namespace host
