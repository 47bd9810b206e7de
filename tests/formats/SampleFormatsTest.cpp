/*
 * Builds WAV and IFF files in memory, writes plain raw data, and checks what each sample reader
 * loads or refuses; the SMP writer is checked from the other side, by comparing its file with the
 * sample's bytes. The two builder functions make a file from their arguments, and the tests then
 * change single bytes or cut the end. Each case reads into a fresh SampleHolder, compares the
 * returned code first, and looks at the sample only where one was loaded.
 */
#include "formats/FormatFixture.h"
#include "sound/formats/IffFormat.h"
#include "sound/formats/RawFormat.h"
#include "sound/formats/SmpFormat.h"
#include "sound/formats/WavFormat.h"

using namespace kvb;
using namespace fmttest;

namespace {

struct SampleFormats : FormatFixture {};

// The format chunk is at 12 and the data chunk at 36, or later by junkBeforeData bytes. That count
// includes the LIST chunk's own 8-byte header, so it must be 0 or at least 8: 40 makes a chunk
// that states 32.
Bytes wavFile(u16 channels, u32 rate, u16 bits, const Bytes& data, std::size_t junkBeforeData = 0) {
    Bytes b;
    putText(b, 0, "RIFF");
    // Covers everything behind the first 8 bytes: 36 bytes of headers, the LIST chunk and the
    // data.
    put32le(b, 4, u32(36 + junkBeforeData + data.size()));
    putText(b, 8, "WAVEfmt ");
    put32le(b, 16, 16);
    put16le(b, 20, 1);
    put16le(b, 22, channels);
    put32le(b, 24, rate);
    put32le(b, 28, rate * channels * bits / 8);
    put16le(b, 32, channels * bits / 8);
    put16le(b, 34, bits);
    if (junkBeforeData) {
        putText(b, 36, "LIST");
        put32le(b, 40, u32(junkBeforeData - 8));
        b.resize(36 + junkBeforeData);
    }
    std::size_t at = b.size();
    putText(b, at, "data");
    put32le(b, at + 4, u32(data.size()));
    b.insert(b.end(), data.begin(), data.end());
    return b;
}

TEST_F(SampleFormats, Wav) {
    struct Case {
        const char* what;
        Bytes file;
        u8 code;
        Bytes loaded;
        i32 rate;
        bool wide;
    };
    Bytes cut = wavFile(1, 8000, 8, {1, 2, 3, 4});
    // The header still states 4 bytes while 2 remain, and those two must load.
    cut.resize(cut.size() - 2);
    Bytes notRiff = wavFile(1, 8000, 8, {1});
    notRiff[0] = 'r';
    const Case cases[] = {
        {"8-bit unsigned",
         wavFile(1, 11025, 8, {0x80, 0x80, 0xFF, 0x00}),
         kFileOk,
         {0, 0, 0x7F, 0x80},
         11025,
         false},
        {"16-bit signed",
         wavFile(1, 44100, 16, {0x10, 0x27, 0xF0, 0xD8}),
         kFileOk,
         {0x10, 0x27, 0xF0, 0xD8},
         44100,
         true},
        {"short LIST before data", wavFile(1, 8000, 8, {0x81}, 40), kFileOk, {1}, 8000, false},
        {"rate 0", wavFile(1, 0, 8, {0x80}), kFileOk, {0}, 8363, false},
        {"data cut short", cut, kSamplesTruncated, {0x81, 0x82}, 8000, false},
        {"stereo", wavFile(2, 8000, 8, {1, 2}), kTypeNotSupported, {}, 0, false},
        {"12 bits", wavFile(1, 8000, 12, {1, 2}), kTypeNotSupported, {}, 0, false},
        {"LIST of 100 bytes before data",
         wavFile(1, 8000, 8, {1}, 100),
         kTypeNotSupported,
         {},
         0,
         false},
        {"not RIFF", notRiff, kBadFormat, {}, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        put("S.WAV", c.file);
        SampleHolder s;
        EXPECT_EQ(reading("S.WAV", [&](kvb::ByteSource& h) { return readWavSample(s.s, h); }),
                  c.code);
        EXPECT_EQ(FileError, c.code);
        // A truncated sample is checked too, since the part that was present is loaded. Refused
        // cases carry only placeholders in the remaining fields.
        if (c.code != kFileOk && c.code != kSamplesTruncated) continue;
        EXPECT_EQ(s.s.baseFrequency, c.rate);
        EXPECT_EQ(s.s.baseNote, 48);
        EXPECT_EQ(s.s.defaultVolume, 64);
        EXPECT_EQ(s.s.loopMode, LOOP_OFF);
        EXPECT_EQ((s.s.flags & SAMPLE_16BIT) != 0, c.wide);
        EXPECT_EQ(sampleBytes(s.s), c.loaded);
    }
}

// Numbers are big-endian, with NAME at 12, VHDR at 42 and BODY at 70. The length argument goes
// only into VHDR while the BODY size follows the data, so a test can make the two disagree. The
// volume is fixed point with 0x10000 as full: that loads as 64, and 0x8000 as 32.
Bytes iffFile(const char* type, u32 length, u32 repeatStart, u32 repeatLength, u32 volume,
              const Bytes& data) {
    Bytes b;
    putText(b, 0, "FORM");
    put32be(b, 4, u32(70 + data.size()));
    putText(b, 8, type);
    putText(b, 12, "NAME");
    put32be(b, 16, 22);
    putText(b, 20, "iff sample");
    putText(b, 42, "VHDR");
    put32be(b, 46, 20);
    put32be(b, 50, length);
    put32be(b, 54, repeatStart);
    put32be(b, 58, repeatLength);
    put16be(b, 62, 8363); // the file's own rate, not used
    put32be(b, 66, volume);
    putText(b, 70, "BODY");
    put32be(b, 74, u32(data.size()));
    b.insert(b.end(), data.begin(), data.end());
    return b;
}

TEST_F(SampleFormats, Iff) {
    struct Case {
        const char* what;
        Bytes file;
        u8 code;
        Bytes loaded;
        // The file gives a start and a length, the sample holds a start and an end: 1 and 2 load
        // as 1 to 3, while 1 and 9 would reach 10 and are held to the data's end, 4.
        u32 loopBegin, loopEnd;
        i32 volume;
    };
    Bytes badBody = iffFile("8SVX", 2, 0, 0, 0x10000, {1, 2});
    // A lower-case letter alone is enough for the chunk name not to match.
    badBody[70] = 'b';
    const Case cases[] = {
        {"8SVX", iffFile("8SVX", 4, 1, 2, 0x10000, {1, 2, 3, 4}), kFileOk, {1, 2, 3, 4}, 1, 3, 64},
        {"loop clamped, half volume",
         iffFile("8SVX", 4, 1, 9, 0x8000, {1, 2, 3, 4}),
         kFileOk,
         {1, 2, 3, 4},
         1,
         4,
         32},
        {"cut short still loads",
         iffFile("8SVX", 9, 0, 0, 0x10000, {1, 2}),
         kFileOk,
         {1, 2},
         0,
         0,
         64},
        {"16SV", iffFile("16SV", 4, 0, 0, 0x10000, {1, 2, 3, 4}), kFileOk, {1, 2, 3, 4}, 0, 0, 64},
        {"other form type",
         iffFile("AIFF", 2, 0, 0, 0x10000, {1, 2}),
         kTypeNotSupported,
         {},
         0,
         0,
         0},
        {"chunk name", badBody, kBadFormat, {}, 0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        put("S.IFF", c.file);
        SampleHolder s;
        EXPECT_EQ(reading("S.IFF", [&](kvb::ByteSource& h) { return readIffSample(s.s, h); }),
                  c.code);
        if (c.code != kFileOk) continue;
        EXPECT_STREQ(s.s.name, "iff sample");
        EXPECT_EQ(s.s.baseFrequency, IFF_SAMPLE_RATE);
        EXPECT_EQ(s.s.baseNote, 48);
        EXPECT_EQ(s.s.defaultVolume, c.volume);
        EXPECT_EQ(s.s.loopBegin, c.loopBegin);
        EXPECT_EQ(s.s.loopEnd, c.loopEnd);
        EXPECT_EQ(sampleBytes(s.s), c.loaded);
    }
}

// Raw data has no header that says whether it is signed, so the reader judges by the bytes. The
// first two cases are the same wave written both ways and must load alike; the single byte 0x42 is
// kept as it is.
TEST_F(SampleFormats, RawDecidesTheSign) {
    struct Case {
        Bytes file, loaded;
    };
    const Case cases[] = {
        {{0x80, 0x81, 0x7F, 0x80}, {0x00, 0x01, 0xFF, 0x00}},
        {{0x00, 0x01, 0xFF, 0x00}, {0x00, 0x01, 0xFF, 0x00}},
        {{0x42}, {0x42}},
    };
    for (const Case& c : cases) {
        put("S.RAW", c.file);
        SampleHolder s;
        EXPECT_EQ(reading("S.RAW", [&](kvb::ByteSource& h) { return readRawSample(s.s, h); }),
                  kFileOk);
        EXPECT_EQ(sampleBytes(s.s), c.loaded);
        EXPECT_EQ(s.s.loopEnd, c.file.size());
        EXPECT_EQ(s.s.loopMode, LOOP_OFF);
        EXPECT_EQ(s.s.baseFrequency, 8363);
        EXPECT_NE(s.s.deviceIndex, 0); // registered like any loaded sample
    }
    // An empty file is a success with a sample of length 0, not an error.
    put("E.RAW", {});
    SampleHolder e;
    EXPECT_EQ(reading("E.RAW", [&](kvb::ByteSource& h) { return readRawSample(e.s, h); }), kFileOk);
    EXPECT_EQ(e.s.length, 0u);
}

TEST_F(SampleFormats, SmpHoldsTheDataAsInMemory) {
    SampleHolder s;
    // The length and the buffer must agree before the bytes are copied in, because the writer is
    // given nothing but the handle and the sample.
    s.s.length = 5;
    soundDevice.allocateSample(&s.s, 5);
    const Bytes values = {0, 0x7F, 0x80, 0xFF, 3};
    std::memcpy(s.s.data, values.data(), 5);
    EXPECT_EQ(writing("S.SMP", [&](pc::dos::Handle h) { return writeSmpSample(h, s.s); }), kFileOk);
    EXPECT_EQ(get("S.SMP"), values);
}

} // namespace
