/*
 * Reads 8-bit and 16-bit IFF samples whose first 78 bytes follow one fixed layout. Probe and
 * reader share the header check, so both judge a file alike. The reader changes the sample only
 * once that check passes, then fills it from the header and loads the data behind it.
 */
#include "sound/formats/IffFormat.h"

#include "sound/FileIo.h"
#include "sound/SoundDevice.h"
#include "sound/formats/FileError.h"
#include "sound/formats/SampleLoading.h"

#include <cstring>

namespace kvb {

namespace {
constexpr u32 kHeaderSize = 78;
// The check the reader and the probe share.
u8 readHeader(FileReader& in, u8* h) {
    if (!in.read(h, kHeaderSize)) return kHeaderTruncated;
    // The chunks are expected at fixed offsets, so a NAME of another length or an extra chunk
    // before BODY fails here.
    if (std::memcmp(h, "FORM", 4) != 0 || std::memcmp(h + 12, "NAME", 4) != 0 ||
        std::memcmp(h + 42, "VHDR", 4) != 0 || std::memcmp(h + 70, "BODY", 4) != 0)
        return kBadFormat;
    if (std::memcmp(h + 8, "16SV", 4) != 0 && std::memcmp(h + 8, "8SVX", 4) != 0)
        return kTypeNotSupported;
    return kFileOk;
}
} // namespace

u8 probeIffSample(ByteSource& file) {
    FileReader in(file);
    u8 h[kHeaderSize];
    return readHeader(in, h);
}

u8 readIffSample(Sample& sample, ByteSource& file) {
    auto done = [](u8 code) {
        FileError = code;
        return code;
    };
    FileReader in(file);
    u8 h[kHeaderSize];
    if (u8 e = readHeader(in, h)) return done(e);
    bool wide = std::memcmp(h + 8, "16SV", 4) == 0;
    setSampleDefaults(sample);
    getName(sample.name, h + 20, 22);
    sample.baseNote = DEFAULT_BASE_NOTE;
    // The header's own rate field is not used: these files play at 16896 Hz.
    sample.baseFrequency = IFF_SAMPLE_RATE;
    // 0x0100 gives 256 / 4 = 64, full volume; larger values are held there.
    u32 volume = getU16be(h + 67) / 4;
    sample.defaultVolume = i32(volume > 64 ? 64 : volume);
    sample.length = getU32be(h + 50);
    sample.loopBegin = getU32be(h + 54);
    u32 repeat = getU32be(h + 58);
    sample.loopMode = repeat ? LOOP_FORWARD : LOOP_OFF;
    // A sum past 32 bits wraps below loopBegin and is held at the maximum: 0xFFFFFFF0 + 0x20 would
    // give 0x10.
    sample.loopEnd =
        repeat ? (sample.loopBegin + repeat < sample.loopBegin ? 0xFFFFFFFFu
                                                               : sample.loopBegin + repeat)
               : 0;
    if (wide) sample.flags = SAMPLE_16BIT;
    settleSample(sample);
    int encoding = wide ? (ENCODING_SIGNED | ENCODING_16BIT) : ENCODING_SIGNED;
    // The length set from VHDR counts here; the size in BODY is not consulted.
    switch (loadSample(file, sample, encoding)) {
    case SampleLoad::NoStorage:
        return done(kNotEnoughMemory);
    case SampleLoad::NoBuffer:
        return done(kNoConventionalMemory);
    default:
        return done(kFileOk); // a cut sample keeps what was read
    }
}

} // namespace kvb
