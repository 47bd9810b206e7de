// Endian-aware reading and writing for the file formats.
//
// Files are read and written field by field: a reader pulls a header into a
// byte block with FileReader and takes its fields with ByteReader (or the get*
// helpers), a writer builds a block with ByteWriter and stores it with
// FileWriter. Every reader keeps a sticky failure flag, so a run of field reads
// can be checked once at the end; a failed read yields zeros.
#pragma once

#include "pc/Dos.h"
#include "pc/Types.h"

#include <cstddef>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

namespace kvb {

using pc::i16;
using pc::i32;
using pc::i8;
using pc::u16;
using pc::u32;
using pc::u64;
using pc::u8;

// Fields of a byte block.
inline u16 getU16le(const u8* p) {
    return u16(p[0] | (p[1] << 8));
}
inline u32 getU32le(const u8* p) {
    return u32(p[0]) | (u32(p[1]) << 8) | (u32(p[2]) << 16) | (u32(p[3]) << 24);
}
inline u16 getU16be(const u8* p) {
    return u16((p[0] << 8) | p[1]);
}
inline u32 getU32be(const u8* p) {
    return (u32(p[0]) << 24) | (u32(p[1]) << 16) | (u32(p[2]) << 8) | u32(p[3]);
}
inline void putU16le(u8* p, u16 v) {
    p[0] = u8(v);
    p[1] = u8(v >> 8);
}
inline void putU32le(u8* p, u32 v) {
    p[0] = u8(v);
    p[1] = u8(v >> 8);
    p[2] = u8(v >> 16);
    p[3] = u8(v >> 24);
}
inline void putU16be(u8* p, u16 v) {
    p[0] = u8(v >> 8);
    p[1] = u8(v);
}
inline void putU32be(u8* p, u32 v) {
    p[0] = u8(v >> 24);
    p[1] = u8(v >> 16);
    p[2] = u8(v >> 8);
    p[3] = u8(v);
}

// Copies a fixed-size name field into a zero-terminated text of size+1 bytes.
inline void getName(char* out, const u8* field, std::size_t size) {
    std::size_t n = 0;
    while (n < size && field[n] != 0) {
        out[n] = char(field[n]);
        ++n;
    }
    std::memset(out + n, 0, size + 1 - n);
}
// Fills a fixed-size field from a zero-terminated text, padded with zeros.
inline void putName(u8* field, const char* text, std::size_t size) {
    std::size_t n = 0;
    while (n < size && text[n] != 0) {
        field[n] = u8(text[n]);
        ++n;
    }
    std::memset(field + n, 0, size - n);
}

// An allocation that reports failure instead of throwing: the formats turn
// it into their "not enough memory" codes.
template <typename T> std::unique_ptr<T[]> tryAllocate(std::size_t count) {
    return std::unique_ptr<T[]>(new (std::nothrow) T[count == 0 ? 1 : count]());
}

// Sequential reads from a byte block with bounds checks.
class ByteReader {
  public:
    ByteReader(const u8* data, std::size_t size) : data_(data), size_(size) {}

    u8 u8_() { return have(1) ? data_[pos_++] : 0; }
    i8 i8_() { return i8(u8_()); }
    u16 u16le() { return have(2) ? take(2, getU16le(data_ + pos_)) : 0; }
    u32 u32le() { return have(4) ? take(4, getU32le(data_ + pos_)) : 0; }
    u16 u16be() { return have(2) ? take(2, getU16be(data_ + pos_)) : 0; }
    u32 u32be() { return have(4) ? take(4, getU32be(data_ + pos_)) : 0; }
    bool bytes(void* out, std::size_t n);
    void skip(std::size_t n);

    std::size_t position() const { return pos_; }
    std::size_t remaining() const { return size_ - pos_; }
    bool atEnd() const { return pos_ >= size_; }
    bool failed() const { return failed_; }

  private:
    bool have(std::size_t n) {
        if (size_ - pos_ >= n) return true;
        pos_ = size_;
        failed_ = true;
        return false;
    }
    template <typename V> V take(std::size_t n, V v) {
        pos_ += n;
        return v;
    }

    const u8* data_ = nullptr;
    std::size_t size_ = 0;
    std::size_t pos_ = 0;
    bool failed_ = false;
};

// Builds a block of bytes in memory.
class ByteWriter {
  public:
    void u8_(u8 v) { buf_.push_back(v); }
    void i8_(i8 v) { buf_.push_back(u8(v)); }
    void u16le(u16 v) {
        u8_(u8(v));
        u8_(u8(v >> 8));
    }
    void u32le(u32 v) {
        u16le(u16(v));
        u16le(u16(v >> 16));
    }
    void u16be(u16 v) {
        u8_(u8(v >> 8));
        u8_(u8(v));
    }
    void u32be(u32 v) {
        u16be(u16(v >> 16));
        u16be(u16(v));
    }
    void bytes(const void* p, std::size_t n);
    void zeros(std::size_t n) { buf_.insert(buf_.end(), n, 0); }
    void name(const char* text, std::size_t size);

    const u8* data() const { return buf_.data(); }
    std::size_t size() const { return buf_.size(); }
    std::vector<u8>& buffer() { return buf_; }

  private:
    std::vector<u8> buf_;
};

// Where a reader's bytes come from: an open DOS file, or a block in memory
// (tests, fuzzing, and callers that hold a file already). Positions are
// absolute in the source.
class ByteSource {
  public:
    virtual ~ByteSource() = default;
    // Reads up to n bytes at the position and returns the count read.
    virtual u32 read(void* out, u32 n) = 0;
    // Moves to an offset; an offset past the end fails and moves nothing.
    virtual bool seek(u32 offset) = 0;
    virtual u32 tell() const = 0;
    virtual u32 size() const = 0;
};

// An open DOS file, read from its current position on; the caller keeps
// the handle and closes it.
class DosFileSource final : public ByteSource {
  public:
    explicit DosFileSource(pc::dos::Handle file) : file_(file) {}
    u32 read(void* out, u32 n) override;
    bool seek(u32 offset) override;
    u32 tell() const override;
    u32 size() const override;

  private:
    pc::dos::Handle file_ = pc::dos::kInvalidHandle;
};

// A block of bytes the caller keeps alive while it is read.
class MemorySource final : public ByteSource {
  public:
    MemorySource(const void* data, std::size_t size)
        : data_(static_cast<const u8*>(data)), size_(size > 0xFFFFFFFFu ? 0xFFFFFFFFu : u32(size)) {
    }
    u32 read(void* out, u32 n) override;
    bool seek(u32 offset) override;
    u32 tell() const override { return pos_; }
    u32 size() const override { return size_; }

  private:
    const u8* data_ = nullptr;
    u32 size_ = 0;
    u32 pos_ = 0;
};

// Field reads from a byte source. The position at construction is the
// origin of every offset, as the formats count from where they start.
class FileReader {
  public:
    explicit FileReader(ByteSource& source);

    // Reads exactly n bytes; fewer sets the failure flag and returns false
    // (the missing bytes are zeroed).
    bool read(void* out, u32 n);
    // Reads up to n bytes and returns the count actually read.
    u32 readSome(void* out, u32 n);
    u8 u8_();
    u16 u16le();
    u32 u32le();
    u16 u16be();
    u32 u32be();

    // Offsets are relative to the origin. A seek outside the file fails.
    bool seek(u32 offset);
    bool skip(u32 n);
    u32 position() const;
    // Bytes from the origin to the end of the file.
    u32 length() const;

    bool failed() const { return failed_; }
    void clearFailure() { failed_ = false; }

  private:
    ByteSource& source_;
    u32 origin_ = 0;
    bool failed_ = false;
};

// Unbuffered writes to an open DOS file with a sticky failure flag.
class FileWriter {
  public:
    explicit FileWriter(pc::dos::Handle file) : file_(file) {}

    // Writes all n bytes; a short write sets the failure flag.
    bool write(const void* data, u32 n);
    bool write(const ByteWriter& block) { return write(block.data(), u32(block.size())); }
    bool failed() const { return failed_; }

  private:
    pc::dos::Handle file_ = pc::dos::kInvalidHandle;
    bool failed_ = false;
};

} // namespace kvb
