#include "sound/MixerLoopGuard.h"

#include "sound/SampleStorage.h"

#include <algorithm>
#include <cstring>

namespace kvb {

namespace {

bool hasLoop(const Sample& s) {
    return s.loopMode != LOOP_OFF && std::min(s.loopEnd, s.length) > s.loopBegin;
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
    if (hasLoop(sample) && sample.loopEnd >= sample.length) {
        u32 begin = sample.loopBegin, length = sample.length - begin;
        for (u32 i = 0; i < LOOP_GUARD_BYTES; ++i) guard[i] = sample.data[begin + i % length];
    } else {
        std::memset(guard, 0, LOOP_GUARD_BYTES);
    }
}

bool loopGuardCovers(const Sample& sample) { return !hasLoop(sample) || sample.loopEnd >= sample.length; }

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
