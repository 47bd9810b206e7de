/*
 * Loads a WAV sample into memory: checks the fixed 36-byte start of the file, looks for the data
 * chunk in the 64 bytes after it, then hands length and encoding to the shared loader. The probe
 * runs the same opening check on its own. The reader leaves its result in FileError as well as
 * returning it; the probe leaves FileError alone.
 */
#include "sound/formats/WavFormat.h"

#include "sound/FileIo.h"
#include "sound/SoundDevice.h"
#include "sound/formats/FileError.h"
#include "sound/formats/SampleLoading.h"

#include <cstring>

namespace kvb {

namespace {
constexpr u32 kHeaderSize = 36;
constexpr u32 kSearchSize = 64;
constexpr u32 kChunkHeader = 8;
// The check the reader and the probe share.
u8 readHeader(FileReader& in, u8* h) {
    if (!in.read(h, kHeaderSize)) return kHeaderTruncated;
    return std::memcmp(h, "RIFF", 4) == 0 ? kFileOk : kBadFormat;
}
} // namespace

u8 probeWavSample(ByteSource& file) {
    FileReader in(file);
    u8 h[kHeaderSize];
    return readHeader(in, h);
}

u8 readWavSample(Sample& sample, ByteSource& file) {
    auto done = [](u8 code) {
        FileError = code;
        return code;
    };
    FileReader in(file);
    u8 h[kHeaderSize];
    if (u8 e = readHeader(in, h)) return done(e);
    u16 channels = getU16le(h + 22);
    u32 rate = getU32le(h + 24);
    u16 bits = getU16le(h + 34);
    if (channels != 1 || (bits != 8 && bits != 16)) return done(kTypeNotSupported);
    setSampleDefaults(sample);
    // A rate too large for i32 becomes 0, which settleSample turns into 8363 Hz.
    sample.baseFrequency = rate > 0x7FFFFFFFu ? 0 : i32(rate);
    sample.baseNote = DEFAULT_BASE_NOTE;
    sample.defaultVolume = 64;
    sample.loopMode = LOOP_OFF;

    u8 search[kSearchSize] = {};
    u32 got = in.readSome(search, kSearchSize);
    u32 found = kSearchSize;
    // The text and its length field must both lie within the bytes read, so a short file cannot
    // match on a partial chunk.
    for (u32 p = 0; p + kChunkHeader <= got && p < kSearchSize - 4; ++p) {
        if (std::memcmp(search + p, "data", 4) == 0) {
            found = p;
            break;
        }
    }
    if (found == kSearchSize) return done(kTypeNotSupported);
    sample.length = getU32le(search + found + 4);
    sample.loopBegin = sample.loopEnd = 0;
    if (bits == 16) sample.flags = SAMPLE_16BIT;
    settleSample(sample);
    // With the chunk right after the header, found is 0 and the data starts at 36 + 0 + 8 = 44.
    if (!in.seek(kHeaderSize + found + kChunkHeader)) return done(kSamplesTruncated);
    int encoding = bits == 16 ? (ENCODING_SIGNED | ENCODING_16BIT) : 0;
    switch (loadSample(file, sample, encoding)) {
    case SampleLoad::NoStorage:
        return done(kNotEnoughMemory);
    case SampleLoad::Done:
        return done(kFileOk);
    default:
        return done(kSamplesTruncated);
    }
}

} // namespace kvb
