#include "sound/MixerLoopGuard.h"

#include "sound/SampleStorage.h"

#include <algorithm>
#include <cstring>
#include <new>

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
    // A guard prepared before covers bytes of the data: put them back first.
    releaseLoopGuard(sample);
    if (!hasLoop(sample)) {
        std::memset(sample.data + sample.length, 0, LOOP_GUARD_BYTES);
        return;
    }
    u32 begin = sample.loopBegin;
    u32 end = std::min(sample.loopEnd, sample.length);
    u8* save = new (std::nothrow) u8[LOOP_GUARD_BYTES];
    // Without the copy the bytes after the loop stay as they are: a chunk
    // running past the loop end then hears them, but reads nothing outside.
    if (!save) return;
    std::memcpy(save, sample.data + end, LOOP_GUARD_BYTES);
    sample.guardSave = save;
    sample.guardOffset = i32(end);
    u32 length = end - begin;
    for (u32 i = 0; i < LOOP_GUARD_BYTES; ++i) sample.data[end + i] = sample.data[begin + i % length];
}

void restoreLoopGuard(Sample& sample) {
    releaseLoopGuard(sample);
    prepareLoopGuard(sample);
}

void installLoopGuard() {
    setLoopGuardPreparer([](Sample& s) { prepareLoopGuard(s); });
}

} // namespace kvb
