#include "sound/formats/SampleLoading.h"

#include "sound/SoundDevice.h"

namespace kvb {

void settleSample(Sample& sample) {
    if (sample.baseFrequency <= 0) sample.baseFrequency = DEFAULT_BASE_FREQUENCY;
    if (sample.baseNote < 0) sample.baseNote = 0;
    if (sample.baseNote >= NOTE_COUNT) sample.baseNote = NOTE_COUNT - 1;
    if (sample.loopMode < LOOP_OFF || sample.loopMode > LOOP_PINGPONG) sample.loopMode = LOOP_OFF;
    clampLoop(sample);
    if (sample.loopBegin > sample.loopEnd) sample.loopBegin = sample.loopEnd;
    if (sample.loopMode != LOOP_OFF && sample.loopBegin >= sample.loopEnd) sample.loopMode = LOOP_OFF;
    computePitchData(sample);
}

void settleTiming(Module& module) {
    if (module.initialSpeed <= 0) module.initialSpeed = 6;
    if (module.initialTempo <= 0) module.initialTempo = 125;
}

SampleLoad loadSample(pc::dos::Handle file, Sample& sample, int encoding) {
    bool cut = false;
    i32 here = pc::dos::tell(file);
    i32 end = pc::dos::fileLength(file);
    u32 left = (here >= 0 && end > here) ? u32(end - here) : 0;
    u32 length = sample.length;
    if (sample.flags & SAMPLE_PACKED4) {
        // Packed data holds two values per byte after the first one.
        u32 stored = length / 2 + 1;
        if (stored > left) {
            length = left == 0 ? 0 : (left - 1) * 2;
            cut = true;
        }
    } else if (length > left) {
        length = left;
        cut = true;
    }
    if (sample.flags & SAMPLE_16BIT) length &= ~1u;
    if (length != sample.length) {
        sample.length = length;
        clampLoop(sample);
        if (sample.loopBegin >= sample.loopEnd) {
            sample.loopBegin = sample.loopEnd;
            sample.loopMode = LOOP_OFF;
        }
    }
    if (length == 0) return cut ? SampleLoad::Truncated : SampleLoad::Done;
    if (soundDevice.allocateSample(&sample, length) != 0 || !sample.data) return SampleLoad::NoStorage;
    int r = soundDevice.loadSampleData(file, &sample, encoding);
    if (r == 1) return SampleLoad::NoBuffer;
    if (r == 2 || cut) return SampleLoad::Truncated;
    return SampleLoad::Done;
}

} // namespace kvb
