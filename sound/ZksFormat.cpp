/*
 * Implements the chunk header shared by the native formats and the sample chunk built on it. A
 * sample is read in three steps: its header fields are limited to what the model allows,
 * settleSample adjusts them, and loadSample then brings in the data by the encoding flags. Writing
 * turns the data into differences between neighbouring values in a separate buffer, behind a
 * header that says so.
 */
#include "sound/ZksFormat.h"

#include "sound/SoundDevice.h"
#include "sound/formats/FileError.h"
#include "sound/formats/SampleLoading.h"

#include <cstring>

namespace kvb {

namespace {
// The mark stands at offset 4 and the end byte at 37, on either side of the 32-byte name. The
// reader checks neither.
constexpr u8 kChunkMark = 0x20;
constexpr u8 kChunkEnd = 0x1A;

u8 fail(u8 code) {
    FileError = code;
    return code;
}
} // namespace

// The fields are filled in before the magic is compared, so they are set even when the result is
// kBadFormat. The version is stored but not checked.
u8 readChunkHeader(FileReader& in, const char* magic, ChunkHeader& header) {
    u8 raw[CHUNK_HEADER_SIZE];
    if (!in.read(raw, CHUNK_HEADER_SIZE)) return kHeaderTruncated;
    std::memcpy(header.magic, raw, 4);
    getName(header.name, raw + 5, NAME_LENGTH);
    header.version = getU16le(raw + 38);
    header.headerSize = getU16le(raw + 40);
    return std::memcmp(raw, magic, 4) == 0 ? kFileOk : kBadFormat;
}

// With 26 bytes known, a stated size of 20 reads 20 and leaves 6 zero, while a stated size of 30
// reads 26 and skips 4. Either way the file ends up just behind the header.
u8 readSizedHeader(FileReader& in, u32 statedSize, u8* out, u32 known) {
    std::memset(out, 0, known);
    u32 take = statedSize < known ? statedSize : known;
    if (!in.read(out, take)) return kHeaderTruncated;
    if (statedSize > known && !in.skip(statedSize - known)) return kHeaderTruncated;
    return kFileOk;
}

void putChunkHeader(ByteWriter& out, const char* magic, const char* name, u16 headerSize) {
    out.bytes(magic, 4);
    out.u8_(kChunkMark);
    out.name(name, NAME_LENGTH);
    out.u8_(kChunkEnd);
    out.u16le(CHUNK_VERSION);
    out.u16le(headerSize);
}

u8 probeZksSample(ByteSource& file) {
    FileReader in(file);
    ChunkHeader chunk;
    return readChunkHeader(in, "ZKSM", chunk);
}

u8 readSampleChunk(ByteSource& file, Sample& sample) {
    FileReader in(file);
    ChunkHeader chunk;
    if (u8 e = readChunkHeader(in, "ZKSM", chunk)) return fail(e);
    std::memcpy(sample.name, chunk.name, sizeof sample.name);
    u8 h[SAMPLE_HEADER_SIZE];
    if (u8 e = readSizedHeader(in, chunk.headerSize, h, SAMPLE_HEADER_SIZE)) return fail(e);
    // Only the encodings the data can carry are kept.
    sample.flags = getU16le(h) & (SAMPLE_16BIT | SAMPLE_DELTA | SAMPLE_PACKED4);
    sample.baseVolume = h[2] > 64 ? 64 : h[2];
    sample.defaultVolume = h[3] > 64 ? 64 : h[3];
    sample.length = getU32le(h + 4);
    sample.loopMode = i32(getU32le(h + 8));
    sample.loopBegin = getU32le(h + 12);
    sample.loopEnd = getU32le(h + 16);
    sample.baseFrequency = i32(getU32le(h + 20));
    sample.baseNote = h[24];
    sample.panning = i8(h[25]);
    if (sample.panning < -64) sample.panning = -64;
    if (sample.panning > 64) sample.panning = 64;
    settleSample(sample);
    // An empty sample has no data behind its header, so nothing is loaded.
    if (sample.length != 0) {
        switch (loadSample(file, sample, sample.flags | ENCODING_SIGNED)) {
        case SampleLoad::NoStorage:
            return fail(kNotEnoughMemory);
        case SampleLoad::NoBuffer:
            return fail(kNoConventionalMemory);
        case SampleLoad::Truncated:
            return fail(kSamplesTruncated);
        case SampleLoad::Done:
            break;
        }
    }
    // The data is held decoded; only its width remains a property.
    sample.flags &= SAMPLE_16BIT;
    return fail(kFileOk);
}

u8 writeSampleChunk(pc::dos::Handle file, const Sample& sample) {
    FileWriter out(file);
    ByteWriter h;
    putChunkHeader(h, "ZKSM", sample.name, SAMPLE_HEADER_SIZE);
    // A sample without data is written as a header with length 0, whatever its length field says.
    u32 length = sample.data ? sample.length : 0;
    bool wide = (sample.flags & SAMPLE_16BIT) != 0;
    // A 16-bit sample needs whole values: 7 bytes are written as 6.
    if (wide) length &= ~1u;
    // The data below is written as differences and never packed, so the flags state that rather
    // than how the sample was loaded.
    h.u16le(u16((sample.flags | SAMPLE_DELTA) & ~SAMPLE_PACKED4));
    h.u8_(u8(sample.baseVolume));
    h.u8_(u8(sample.defaultVolume));
    h.u32le(length);
    h.u32le(u32(sample.loopMode));
    h.u32le(sample.loopBegin);
    // The loop must not reach past the bytes written, which can be fewer than sample.length.
    h.u32le(sample.loopEnd > length ? length : sample.loopEnd);
    h.u32le(u32(sample.baseFrequency));
    h.u8_(u8(sample.baseNote));
    h.i8_(i8(sample.panning));
    if (!out.write(h)) return fail(kCannotWrite);
    if (length == 0) return fail(kFileOk);
    // The differences need a buffer of their own, because the sample is const and may still be in
    // use.
    auto buf = tryAllocate<u8>(length);
    if (!buf) return fail(kNotEnoughMemory);
    const u8* d = sample.data;
    if (wide) {
        u16 prev = 0;
        for (u32 i = 0; i < length; i += 2) {
            u16 v = getU16le(d + i);
            // Differences wrap at 16 bits: 100, 103, 101 is stored as 100, 3, 65534, and adding
            // them up modulo 65536 gives the values back.
            putU16le(buf.get() + i, u16(v - prev));
            prev = v;
        }
    } else {
        u8 prev = 0;
        for (u32 i = 0; i < length; ++i) {
            buf[i] = u8(d[i] - prev);
            prev = d[i];
        }
    }
    if (!out.write(buf.get(), length)) return fail(kCannotWrite);
    return fail(kFileOk);
}

} // namespace kvb
