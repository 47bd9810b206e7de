#include "sound/MixerLoopGuard.h"

#include "sound/SampleStorage.h"

#include <algorithm>
#include <cstring>

namespace kvb {

namespace {

bool wide(const Sample& s) {
    return (s.flags & SAMPLE_16BIT) != 0;
}

} // namespace

LoopSpan loopSpan(const Sample& s) {
    LoopSpan span;
    const u32 shift = wide(s) ? 1 : 0;
    span.end = s.length >> shift;
    const u32 loopEnd = std::min(s.loopEnd, s.length);
    if (s.loopMode == LOOP_OFF || loopEnd <= s.loopBegin) return span;
    const u32 begin = s.loopBegin >> shift, length = (loopEnd - s.loopBegin) >> shift;
    if (length == 0 || begin + length > span.end) return span;
    span.begin = begin;
    span.end = begin + length;
    span.length = length;
    span.looping = true;
    span.pingPong = s.loopMode == LOOP_PINGPONG;
    return span;
}

namespace {

// The loop ends where the data does, so the guard can carry it on: for
// 16-bit data only when the data is whole values (an odd last byte is the
// sample's own and stays).
bool loopEndsWithData(const Sample& s, const LoopSpan& span) {
    return span.looping && (span.end << (wide(s) ? 1 : 0)) == s.length;
}

} // namespace

void releaseLoopGuard(Sample& sample) {
    if (!sample.guardSave) return;
    if (sample.data && sample.guardOffset >= 0)
        std::memcpy(sample.data + sample.guardOffset, sample.guardSave, LOOP_GUARD_BYTES);
    delete[] sample.guardSave;
    sample.guardSave = nullptr;
    sample.guardOffset = 0;
}

void prepareLoopGuard(Sample& sample) {
    if (!sample.data) return;
    // A guard of an older kind that covered data is put back first.
    releaseLoopGuard(sample);
    // The guard lies after the data only: the bytes after a loop that ends
    // early are the sample's own and must survive (a save writes them), so
    // the mixer stops at such a loop's end exactly instead of reading on.
    u8* guard = sample.data + sample.length;
    const LoopSpan span = loopSpan(sample);
    if (loopEndsWithData(sample, span)) {
        // Whole values of the loop again (two bytes each for 16-bit data).
        const u32 unit = wide(sample) ? 2 : 1;
        const u32 begin = span.begin * unit, length = span.length * unit;
        for (u32 i = 0; i < LOOP_GUARD_BYTES; ++i)
            guard[i] = sample.data[begin + i % length];
    } else {
        std::memset(guard, 0, LOOP_GUARD_BYTES);
    }
}

bool loopGuardCovers(const Sample& sample) {
    const LoopSpan span = loopSpan(sample);
    return !span.looping || loopEndsWithData(sample, span);
}

void restoreLoopGuard(Sample& sample) {
    releaseLoopGuard(sample);
    prepareLoopGuard(sample);
}

void installLoopGuard() {
    setLoopGuardPreparer([](Sample& s) { prepareLoopGuard(s); });
}

namespace {
// Every program that can mix (the Sound Blaster driver links this file) has
// its samples guarded from the first load on, whatever device is chosen
// first. The storage's hook is a plain pointer, set before main runs.
const bool kInstalled = (installLoopGuard(), true);
} // namespace

} // namespace kvb
