/*
 * Turns a whole file into one signed 8-bit sample. readRawSample reads every byte into a temporary
 * buffer, asks rawLooksUnsigned about the sign, flips unsigned data to signed in place and hands
 * the result to loadSampleFromMemory. Every exit goes through done, which leaves the returned code
 * in FileError too.
 */
#include "sound/formats/RawFormat.h"

#include "sound/FileIo.h"
#include "sound/SampleStorage.h"
#include "sound/SoundDevice.h"
#include "sound/formats/FileError.h"
#include "sound/formats/SampleLoading.h"

#include <cstdlib>
#include <cstring>

namespace kvb {

bool rawLooksUnsigned(const u8* data, std::size_t size) {
    u64 a = 0, b = 0;
    for (std::size_t i = 1; i < size; ++i) {
        a += u64(std::abs(int(data[i]) - int(data[i - 1])));
        b += u64(std::abs(int(i8(data[i])) - int(i8(data[i - 1]))));
    }
    // The bytes 7F 80 differ by 1 unsigned but by 255 signed, so they count as unsigned. A tie, as
    // with constant data or fewer than two bytes, counts as signed.
    return a < b;
}

// Any bytes are a raw sample.
u8 probeRawSample(ByteSource&) {
    return kFileOk;
}

u8 readRawSample(Sample& sample, ByteSource& file) {
    auto done = [](u8 code) {
        FileError = code;
        return code;
    };
    FileReader in(file);
    setSampleDefaults(sample);
    sample.length = in.length();
    sample.loopEnd = sample.length;
    sample.loopMode = LOOP_OFF;
    settleSample(sample);
    if (sample.length == 0) return done(kFileOk);
    // The sign is decided on the whole file before the data is stored, so
    // the stored data and its loop guard agree.
    auto bytes = tryAllocate<u8>(sample.length);
    if (!bytes) return done(kNotEnoughMemory);
    u32 got = in.readSome(bytes.get(), sample.length);
    if (rawLooksUnsigned(bytes.get(), got))
        for (u32 i = 0; i < got; ++i)
            bytes[i] ^= 0x80;
    // A short read shrinks the sample to the bytes that arrived.
    sample.length = got;
    sample.loopEnd = got;
    if (got == 0) return done(kFileOk);
    switch (loadSampleFromMemory(bytes.get(), got, sample, ENCODING_SIGNED)) {
    case SampleLoad::NoStorage:
        return done(kNotEnoughMemory);
    case SampleLoad::NoBuffer:
        return done(kNoConventionalMemory);
    default:
        return done(kFileOk);
    }
}

} // namespace kvb
