/*
 * Changes a sample's loop or data, or the size of an instrument or sample array, while a player
 * may be using them. New storage is allocated and filled first, so a failed allocation leaves the
 * old state in place. The switch then runs with interrupts off: affected voices stop or are
 * pointed at the new records before the old ones go. Where data was replaced or removed,
 * fitDeviceMemory follows once that guarded section has ended.
 */
#include "sound/SampleEditing.h"

#include "pc/Platform.h"
#include "sound/MixerLoopGuard.h"
#include "sound/Player.h"
#include "sound/SampleStorage.h"
#include "sound/SoundDevice.h"

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <new>

namespace kvb {

namespace {

// Clears the interrupt flag when there is a machine to clear it on (the
// library also runs in plain tests without one).
class MaybeInterruptGuard {
  public:
    MaybeInterruptGuard() : active_(pc::machinePresent()) {
        if (active_) {
            // The saved state lets guards nest: inside setSampleLoop, the guard of
            // stopSampleVoices finds interrupts already off and leaves them off, so the outer
            // guard alone turns them back on.
            was_ = pc::interruptsEnabled();
            pc::disableInterrupts();
        }
    }
    ~MaybeInterruptGuard() {
        if (active_ && was_) pc::enableInterrupts();
    }
    MaybeInterruptGuard(const MaybeInterruptGuard&) = delete;
    MaybeInterruptGuard& operator=(const MaybeInterruptGuard&) = delete;

  private:
    bool active_ = false;
    bool was_ = false;
};

// The guard lies after `length` bytes: only a record whose storage holds
// them may have it prepared.
bool guardFits(const Sample& s) {
    // A record claiming 1000 bytes over a 600-byte block gets the limit 600, which differs from
    // 1000, so its guard is left alone.
    return s.data && sampleDataLimit(s) == s.length;
}

} // namespace

void stopSampleVoices(const Sample* sample) {
    if (!sample) return;
    MaybeInterruptGuard guard;
    Player& p = player();
    for (int v = 0; v < MAX_TRACKS; ++v)
        if (p.voices[v].sample == sample) stopVoice(v);
}

void stopInstrumentSampleVoices(const Instrument& instrument) {
    MaybeInterruptGuard guard;
    Player& p = player();
    for (int v = 0; v < MAX_TRACKS; ++v) {
        const Sample* s = p.voices[v].sample;
        // A voice matches by its instrument pointer or by a sample pointer that lies inside the
        // instrument's sample array.
        if (p.voices[v].instrument == &instrument ||
            (s && instrument.samples && s >= instrument.samples &&
             s < instrument.samples + instrument.sampleCount))
            stopVoice(v);
    }
}

u32 sampleDataLimit(const Sample& sample) {
    if (!sample.data) return 0;
    // Storage of another device keeps no length of its own: trust the record.
    if (soundDevice.allocateSample && soundDevice.allocateSample != allocateSample)
        return sample.length;
    return std::min(sample.length, allocatedLength(sample));
}

void setSampleLoop(Sample& sample, u32 begin, u32 end) {
    u32 limit = sampleDataLimit(sample);
    // With no data there is nothing to read: the loop still follows the length.
    if (!sample.data) limit = sample.length;
    // The end is clamped first because the begin is then clamped to it: with a limit of 1000,
    // begin 1500 and end 1200 both become 1000, an empty loop.
    end = std::min(end, limit);
    begin = std::min(begin, end);
    if (begin == sample.loopBegin && end == sample.loopEnd) return;
    MaybeInterruptGuard guard;
    stopSampleVoices(&sample);
    sample.loopBegin = begin;
    sample.loopEnd = end;
    if (guardFits(sample)) restoreLoopGuard(sample);
}

void setSampleLoopMode(Sample& sample, i32 mode) {
    if (mode == sample.loopMode) return;
    MaybeInterruptGuard guard;
    stopSampleVoices(&sample);
    sample.loopMode = mode;
    // The loop points may have been left beyond the data by a reader.
    u32 limit = sample.data ? sampleDataLimit(sample) : sample.length;
    sample.loopEnd = std::min(sample.loopEnd, limit);
    sample.loopBegin = std::min(sample.loopBegin, sample.loopEnd);
    if (guardFits(sample)) restoreLoopGuard(sample);
}

bool replaceSampleData(Sample& sample, const u8* bytes, u32 length, u32 loopBegin, u32 loopEnd) {
    if (!soundDevice.allocateSample || !soundDevice.freeSample) return false;
    // Allocating into a separate record keeps the sample intact until the new block is filled, and
    // lets `bytes` point into the sample's old data, which is freed only later.
    Sample fresh{};
    if (soundDevice.allocateSample(&fresh, length) != 0 || (!fresh.data && length > 0))
        return false;
    if (fresh.data && length > 0) {
        if (bytes)
            std::memcpy(fresh.data, bytes, length);
        else
            std::memset(fresh.data, 0, length);
    }
    {
        MaybeInterruptGuard guard;
        stopSampleVoices(&sample);
        // The library's freeSample also unregisters the sample, using its old length and shift to
        // correct the free figure, so this must come before the length changes.
        if (sample.data) soundDevice.freeSample(&sample);
        sample.data = fresh.data;
        sample.inDevice = 0;
        sample.length = length;
        sample.loopEnd = std::min(loopEnd, length);
        sample.loopBegin = std::min(loopBegin, sample.loopEnd);
        if (sample.data) {
            prepareLoopGuard(sample);
            registerSample(&sample);
        }
    }
    fitDeviceMemory();
    return true;
}

bool resizeInstruments(Module& module, int count) {
    if (count < 0 || count > 255) return false;
    const int old = module.instrumentCount;
    Instrument* fresh = count > 0 ? new (std::nothrow) Instrument[size_t(count)] : nullptr;
    if (count > 0 && !fresh) return false;
    for (int i = 0; i < count; ++i) {
        if (i < old)
            fresh[i] = module.instruments[i];
        else
            setInstrumentDefaults(fresh[i]);
    }
    Instrument* previous = module.instruments;
    {
        MaybeInterruptGuard guard;
        for (int i = count; i < old; ++i) {
            stopInstrumentSampleVoices(previous[i]);
            freeInstrumentContents(previous[i]);
        }
        Player& p = player();
        for (Voice& v : p.voices) {
            if (!v.instrument || !previous) continue;
            std::ptrdiff_t at = v.instrument - previous;
            // A voice keeps its position in the array: when 5 instruments are cut to 3, a voice on
            // previous + 1 moves to fresh + 1, and one on previous + 4 loses its instrument.
            if (at >= 0 && at < old) v.instrument = at < count ? fresh + at : nullptr;
        }
        module.instruments = fresh;
        module.instrumentCount = u8(count);
    }
    delete[] previous;
    if (count < old) fitDeviceMemory();
    return true;
}

bool resizeSamples(Instrument& instrument, int count) {
    if (count < 0 || count > 100) return false;
    const int old = instrument.sampleCount;
    Sample* fresh = count > 0 ? new (std::nothrow) Sample[size_t(count)] : nullptr;
    if (count > 0 && !fresh) return false;
    for (int i = 0; i < count; ++i) {
        if (i < old)
            fresh[i] = instrument.samples[i];
        else
            setSampleDefaults(fresh[i]);
    }
    Sample* previous = instrument.samples;
    {
        MaybeInterruptGuard guard;
        // Must run while instrument.samples is still the old array, because voices are matched by
        // addresses within it.
        stopInstrumentSampleVoices(instrument);
        // The registry must point at the new records before removed samples are freed:
        // unregisterSample can move the last slot and writes its new index through the registry
        // pointer, which would otherwise reach only the discarded copy.
        for (int i = 0; i < count && i < old; ++i)
            updateSampleRegistry(&fresh[i]);
        for (int i = count; i < old; ++i)
            freeSampleData(previous[i]);
        instrument.samples = fresh;
        instrument.sampleCount = u8(count);
    }
    delete[] previous;
    if (count < old) fitDeviceMemory();
    return true;
}

} // namespace kvb
