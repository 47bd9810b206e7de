/*
 * Brings sample headers into a consistent state and moves sample data from a byte source into
 * device storage. A reader fills in a Sample and calls settleSample, then loadSample with the
 * source positioned at the data. loadSample cuts the length to what the source holds, allocates
 * storage and decodes into it; loadSampleFromMemory does the same over a buffer.
 */
#include "sound/formats/SampleLoading.h"

#include "sound/SampleStorage.h"
#include "sound/SoundDevice.h"

#include <algorithm>
#include <cstring>

namespace kvb {

void settleSample(Sample& sample) {
    if (sample.baseFrequency <= 0) sample.baseFrequency = DEFAULT_BASE_FREQUENCY;
    if (sample.baseNote < 0) sample.baseNote = 0;
    if (sample.baseNote >= NOTE_COUNT) sample.baseNote = NOTE_COUNT - 1;
    if (sample.loopMode < LOOP_OFF || sample.loopMode > LOOP_PINGPONG) sample.loopMode = LOOP_OFF;
    clampLoop(sample);
    if (sample.loopBegin > sample.loopEnd) sample.loopBegin = sample.loopEnd;
    // An empty loop is switched off, since it has nothing to repeat.
    if (sample.loopMode != LOOP_OFF && sample.loopBegin >= sample.loopEnd)
        sample.loopMode = LOOP_OFF;
    computePitchData(sample);
}

void settleTiming(Module& module) {
    if (module.initialSpeed <= 0) module.initialSpeed = 6;
    if (module.initialTempo <= 0) module.initialTempo = 125;
}

namespace {

// Cuts the sample to the bytes a source still holds (a damaged length never
// reserves more than the file); true when it was cut.
bool fitToSource(Sample& sample, u32 left) {
    bool cut = false;
    u32 length = sample.length;
    if (sample.flags & SAMPLE_PACKED4) {
        // Packed data holds two values per byte after the first one.
        u32 stored = length / 2 + 1;
        if (stored > left) {
            // Inverts the size formula above: with 10 bytes left the length becomes 18, and 18 / 2
            // + 1 is 10 again.
            length = left == 0 ? 0 : (left - 1) * 2;
            cut = true;
        }
    } else if (length > left) {
        length = left;
        cut = true;
    }
    // A 16-bit sample keeps whole words only, so 7 bytes become 6. This alone does not count as a
    // cut.
    if (sample.flags & SAMPLE_16BIT) length &= ~1u;
    if (length != sample.length) {
        sample.length = length;
        clampLoop(sample);
        if (sample.loopBegin >= sample.loopEnd) {
            sample.loopBegin = sample.loopEnd;
            sample.loopMode = LOOP_OFF;
        }
    }
    return cut;
}

SampleLoad loadResult(int r, bool cut) {
    if (r == 1) return SampleLoad::NoBuffer;
    if (r == 2 || cut) return SampleLoad::Truncated;
    return SampleLoad::Done;
}

// The sample data comes from wherever the reader's bytes do.
i32 readSource(void* context, void* buffer, u32 count) {
    return i32(static_cast<ByteSource*>(context)->read(buffer, count));
}

} // namespace

u32 bytesLeft(ByteSource& file) {
    u32 here = file.tell();
    u32 end = file.size();
    // A position at or past the end gives 0; a plain subtraction would wrap to a huge count.
    return end > here ? end - here : 0;
}

SampleLoad loadSample(ByteSource& file, Sample& sample, int encoding) {
    bool cut = fitToSource(sample, bytesLeft(file));
    if (sample.length == 0) return cut ? SampleLoad::Truncated : SampleLoad::Done;
    // Storage is reserved only after the cut, so its size follows the bytes present and not the
    // header's claim.
    if (soundDevice.allocateSample(&sample, sample.length) != 0 || !sample.data)
        return SampleLoad::NoStorage;
    return loadResult(loadSampleDataFrom(readSource, &file, &sample, encoding), cut);
}

SampleLoad loadSampleFromMemory(const u8* bytes, u32 size, Sample& sample, int encoding) {
    MemorySource source(bytes, size);
    return loadSample(source, sample, encoding);
}

} // namespace kvb
