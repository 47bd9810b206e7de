#include "host/WavWriter.h"

#include "host/PcmLayout.h"
#include "pc/WavHeader.h"

#include <array>
#include <bit>
#include <cerrno>
#include <cstring>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

namespace host {

namespace {

using pc::kWavMaxData;

// The header of `dataBytes` of frames in the format.
pc::WavHeader header(const WavFormat& f, pc::u32 dataBytes) {
    return pc::wavHeader(f.rate, f.channels, f.bits, pc::wavRiffBytes(dataBytes), dataBytes);
}

mode_t currentUmask() {
    mode_t mask = ::umask(0);
    ::umask(mask);
    return mask;
}

} // namespace

WavWriter::~WavWriter() {
    if (file_) abandon();
}

void WavWriter::fail(const char* what, int code) {
    if (!failed_) error_ = std::string(what) + " " + path_ + ": " + writeErrorText(code);
    failed_ = true;
}

bool WavWriter::open(const std::string& path, const WavFormat& format) {
    if (file_) abandon();
    path_ = path;
    format_ = format;
    if (format_.channels != 1) format_.channels = 2;
    if (format_.bits != 8) format_.bits = 16;
    dataBytes_ = 0;
    failed_ = false;
    error_.clear();
    int fd = newFile_.create(path, 0666 & ~currentUmask());
    if (fd >= 0) file_ = ::fdopen(fd, "wb");
    if (!file_) {
        fail("cannot create", errno);
        if (fd >= 0) ::close(fd);
        newFile_.abandon();
        return false;
    }
    // Long renders write hundreds of megabytes: the data goes in large
    // blocks, written while the next ones are made.
    std::setvbuf(file_, nullptr, _IONBF, 0);
    pc::WavHeader h = header(format_, 0);
    if (std::fwrite(h.data(), 1, h.size(), file_) != h.size())
        fail("cannot write", errno);
    else
        blocks_.start(file_);
    return !failed_;
}

bool WavWriter::writeBytes(const void* data, std::size_t bytes) {
    if (!file_ || failed_) return false;
    if (dataBytes_ + bytes > kWavMaxData) bytes = std::size_t(kWavMaxData - dataBytes_);
    if (bytes && !blocks_.write(data, bytes)) fail("cannot write", blocks_.error());
    dataBytes_ += bytes;
    return !failed_;
}

std::span<pc::u8> WavWriter::room(std::size_t atLeast) {
    if (!file_ || failed_) return {};
    return blocks_.room(atLeast);
}

bool WavWriter::commit(std::size_t bytes) {
    if (!file_ || failed_) return false;
    if (dataBytes_ + bytes > kWavMaxData) bytes = std::size_t(kWavMaxData - dataBytes_);
    if (!blocks_.commit(bytes)) fail("cannot write", blocks_.error());
    dataBytes_ += bytes;
    return !failed_;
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

bool WavWriter::close() {
    if (!file_) return false;
    if (blocks_.running() && !blocks_.finish()) fail("cannot write", blocks_.error());
    // The data chunk is padded to an even length.
    if (dataBytes_ & 1) {
        pc::u8 pad = 0;
        if (std::fwrite(&pad, 1, 1, file_) != 1) fail("cannot write", errno);
    }
    pc::WavHeader h = header(format_, pc::u32(dataBytes_));
    if (std::fseek(file_, 0, SEEK_SET) != 0 ||
        std::fwrite(h.data(), 1, h.size(), file_) != h.size())
        fail("cannot write", errno);
    if (!failed_ && std::fflush(file_) != 0) fail("cannot write", errno);
    // Named only when whole; the descriptor is what an unnamed file is reached by.
    if (!failed_ && !newFile_.commit()) fail("cannot rename", errno);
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
