/*
 * Moves bytes between files or memory blocks and the field readers and writers. FileReader pulls
 * from a ByteSource, where an error and the end of data both look like a short count, and turns
 * that count into zero fill and a sticky failure flag. Its offsets count from where the source
 * stood at construction, so the source's position is shared state that outside reads or seeks
 * would shift.
 */
#include "sound/FileIo.h"

namespace kvb {

bool ByteReader::bytes(void* out, std::size_t n) {
    // A failed check also moves the position to the end, so later non-empty reads fail too.
    if (!have(n)) {
        std::memset(out, 0, n);
        return false;
    }
    std::memcpy(out, data_ + pos_, n);
    pos_ += n;
    return true;
}

void ByteReader::skip(std::size_t n) {
    if (have(n)) pos_ += n;
}

void ByteWriter::bytes(const void* p, std::size_t n) {
    const u8* b = static_cast<const u8*>(p);
    buf_.insert(buf_.end(), b, b + n);
}

void ByteWriter::name(const char* text, std::size_t size) {
    // Kept as an index because resize may move the buffer.
    std::size_t at = buf_.size();
    buf_.resize(at + size);
    putName(buf_.data() + at, text, size);
}

u32 DosFileSource::read(void* out, u32 n) {
    if (n == 0) return 0;
    i32 got = pc::dos::read(file_, out, n);
    return got < 0 ? 0 : u32(got);
}

bool DosFileSource::seek(u32 offset) {
    // Offsets come from files: keep them inside the file and inside i32.
    if (offset > size() || offset > 0x7FFFFFFFu) return false;
    return pc::dos::seek(file_, i32(offset), 0) >= 0;
}

u32 DosFileSource::tell() const {
    i32 p = pc::dos::tell(file_);
    return p < 0 ? 0 : u32(p);
}

u32 DosFileSource::size() const {
    i32 len = pc::dos::fileLength(file_);
    return len < 0 ? 0 : u32(len);
}

u32 MemorySource::read(void* out, u32 n) {
    // Since pos_ never exceeds size_, the subtraction can't wrap, as pos_ + n could.
    u32 got = n < size_ - pos_ ? n : size_ - pos_;
    if (got) std::memcpy(out, data_ + pos_, got);
    pos_ += got;
    return got;
}

bool MemorySource::seek(u32 offset) {
    if (offset > size_) return false;
    pos_ = offset;
    return true;
}

FileReader::FileReader(ByteSource& source) : source_(source), origin_(source.tell()) {}

u32 FileReader::readSome(void* out, u32 n) {
    return n == 0 ? 0 : source_.read(out, n);
}

bool FileReader::read(void* out, u32 n) {
    u32 got = readSome(out, n);
    if (got == n) return true;
    // With 1 of 4 bytes read, bytes 1 to 3 become zero, so u32le returns just that first byte.
    std::memset(static_cast<u8*>(out) + got, 0, n - got);
    failed_ = true;
    return false;
}

u8 FileReader::u8_() {
    u8 b[1];
    read(b, 1);
    return b[0];
}
u16 FileReader::u16le() {
    u8 b[2];
    read(b, 2);
    return getU16le(b);
}
u32 FileReader::u32le() {
    u8 b[4];
    read(b, 4);
    return getU32le(b);
}
u16 FileReader::u16be() {
    u8 b[2];
    read(b, 2);
    return getU16be(b);
}
u32 FileReader::u32be() {
    u8 b[4];
    read(b, 4);
    return getU32be(b);
}

bool FileReader::seek(u32 offset) {
    // Checking the length first keeps origin_ + offset from wrapping.
    if (offset > length() || !source_.seek(origin_ + offset)) {
        failed_ = true;
        return false;
    }
    return true;
}

bool FileReader::skip(u32 n) {
    // A sum that wraps, such as 10 + 0xFFFFFFFF = 9, would seek backwards; the largest offset is
    // passed instead.
    return seek(position() + n < position() ? 0xFFFFFFFFu : position() + n);
}

u32 FileReader::position() const {
    u32 p = source_.tell();
    return p < origin_ ? 0 : p - origin_;
}

u32 FileReader::length() const {
    u32 len = source_.size();
    return len < origin_ ? 0 : len - origin_;
}

bool FileWriter::write(const void* data, u32 n) {
    // After one failure nothing more is written, even if the disk recovers.
    if (failed_) return false;
    if (n == 0) return true;
    i32 put = pc::dos::write(file_, data, n);
    if (put != i32(n)) failed_ = true;
    return !failed_;
}

} // namespace kvb
