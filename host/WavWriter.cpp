#include "host/WavWriter.h"

#include <cerrno>
#include <cstring>
#include <vector>

namespace host {

namespace {

constexpr pc::u32 kHeaderBytes = 44;
constexpr std::size_t kBufferBytes = 1 << 20;
// RIFF sizes are 32-bit; a longer recording is cut there.
constexpr pc::u64 kMaxData = 0xFFFFFFFFu - kHeaderBytes;

void put16(std::vector<pc::u8>& out, pc::u32 v) {
    out.push_back(pc::u8(v));
    out.push_back(pc::u8(v >> 8));
}
void put32(std::vector<pc::u8>& out, pc::u32 v) {
    put16(out, v & 0xFFFF);
    put16(out, v >> 16);
}
void putTag(std::vector<pc::u8>& out, const char* tag) { out.insert(out.end(), tag, tag + 4); }

std::vector<pc::u8> header(const WavFormat& f, pc::u32 dataBytes) {
    std::vector<pc::u8> h;
    putTag(h, "RIFF");
    put32(h, kHeaderBytes - 8 + dataBytes + (dataBytes & 1)); // with the pad byte
    putTag(h, "WAVE");
    putTag(h, "fmt ");
    put32(h, 16);
    put16(h, 1); // PCM
    put16(h, pc::u32(f.channels));
    put32(h, f.rate);
    put32(h, f.rate * pc::u32(f.frameBytes()));
    put16(h, pc::u32(f.frameBytes()));
    put16(h, pc::u32(f.bits));
    putTag(h, "data");
    put32(h, dataBytes);
    return h;
}

} // namespace

WavWriter::~WavWriter() {
    if (file_) abandon();
}

void WavWriter::fail(const char* what) {
    if (!failed_) error_ = std::string(what) + " " + temporary_ + ": " + std::strerror(errno);
    failed_ = true;
}

bool WavWriter::open(const std::string& path, const WavFormat& format) {
    if (file_) abandon();
    path_ = path;
    temporary_ = path + ".part";
    format_ = format;
    if (format_.channels != 1) format_.channels = 2;
    if (format_.bits != 8) format_.bits = 16;
    dataBytes_ = 0;
    failed_ = false;
    error_.clear();
    file_ = std::fopen(temporary_.c_str(), "wb");
    if (!file_) {
        fail("cannot create");
        return false;
    }
    // Long renders write hundreds of megabytes: fewer, larger writes.
    std::setvbuf(file_, nullptr, _IOFBF, kBufferBytes);
    std::vector<pc::u8> h = header(format_, 0);
    if (std::fwrite(h.data(), 1, h.size(), file_) != h.size()) fail("cannot write");
    return !failed_;
}

bool WavWriter::writeBytes(const void* data, std::size_t bytes) {
    if (!file_ || failed_) return false;
    if (dataBytes_ + bytes > kMaxData) bytes = std::size_t(kMaxData - dataBytes_);
    if (bytes && std::fwrite(data, 1, bytes, file_) != bytes) fail("cannot write");
    dataBytes_ += bytes;
    return !failed_;
}

bool WavWriter::writeFrames(const pc::i16* frames, std::size_t count) {
    std::vector<pc::u8> out;
    out.reserve(count * std::size_t(format_.frameBytes()));
    for (std::size_t i = 0; i < count; ++i) {
        for (int c = 0; c < format_.channels; ++c) {
            // Mono is the mean of both sides (exactly the side when they agree).
            pc::i16 v = format_.channels == 2 ? frames[2 * i + c]
                                              : pc::i16((frames[2 * i] + frames[2 * i + 1]) >> 1);
            if (format_.bits == 8) {
                out.push_back(pc::u8((v >> 8) + 128));
            } else {
                out.push_back(pc::u8(v));
                out.push_back(pc::u8(pc::u16(v) >> 8));
            }
        }
    }
    return writeBytes(out.data(), out.size());
}

bool WavWriter::close() {
    if (!file_) return false;
    // The data chunk is padded to an even length.
    if (dataBytes_ & 1) {
        pc::u8 pad = 0;
        if (std::fwrite(&pad, 1, 1, file_) != 1) fail("cannot write");
    }
    std::vector<pc::u8> h = header(format_, pc::u32(dataBytes_));
    if (std::fseek(file_, 0, SEEK_SET) != 0 || std::fwrite(h.data(), 1, h.size(), file_) != h.size())
        fail("cannot write");
    if (std::fclose(file_) != 0) fail("cannot close");
    file_ = nullptr;
    if (!failed_ && std::rename(temporary_.c_str(), path_.c_str()) != 0) fail("cannot rename");
    if (failed_) std::remove(temporary_.c_str());
    return !failed_;
}

void WavWriter::abandon() {
    if (file_) std::fclose(file_);
    file_ = nullptr;
    std::remove(temporary_.c_str());
}

} // namespace host
