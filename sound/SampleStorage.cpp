/*
 * Allocates, loads and frees sample data in main memory and keeps a registry of the samples meant
 * for a card's memory. A load decodes the bytes in place, lets the installed preparer set up the
 * guard, then registers the sample, which marks the registry as changed. The next fitDeviceMemory
 * acts on that mark: it picks a shift per sample, each step halving the length, and uploads what
 * the device does not hold yet. The code relies on a sample's deviceIndex and its registry slot
 * referring to each other.
 */
#include "sound/SampleStorage.h"

#include "sound/SoundDevice.h"

#include <cstdlib>
#include <cstring>
#include <vector>

namespace kvb {

namespace {

struct SampleRegistry {
    std::vector<Sample*> registry; // slot i holds the sample whose deviceIndex is i + 1
    bool registryChanged = true;
    bool fitted = false;
    i32 free = 0;
    LoopGuardFunction loopGuard = nullptr; // set once, before main, by the mixer
    // The card the last fit was for: another card (or other memory figures)
    // holds none of the copies, so everything is fitted again.
    int (*fittedUpload)(Sample*) = nullptr;
    u32 fittedSize = 0;
    u32 fittedLimit = 0;
};

// Constant initialization is complete before any dynamic initializer runs, so a preparer installed
// from another file's static constructor is not overwritten afterwards.
constinit SampleRegistry g;

// Bytes of a sample at a shift (shifts beyond the width leave nothing).
i64 shiftedLength(u32 length, int shift) {
    return shift >= 32 ? 0 : i64(length >> shift);
}

i32 readFromHandle(void* context, void* buffer, u32 count) {
    return pc::dos::read(*static_cast<pc::dos::Handle*>(context), buffer, count);
}

// Reads up to count bytes, in several calls if the source delivers less.
u32 readFully(SampleReadFunction read, void* context, u8* buffer, u32 count) {
    u32 done = 0;
    while (done < count) {
        i32 got = read(context, buffer + done, count - done);
        if (got <= 0) break;
        done += u32(got);
    }
    return done;
}

} // namespace

// A block is [header][guard][data][guard]. The header keeps the length the
// data was allocated for, so a load never writes past a block that a reader
// allocated for fewer bytes than the sample now claims.
constexpr size_t kHeader = 16;

u8* blockOf(const Sample& sample) {
    // Holds only for data set by allocateSample, which places it 16 + 2048 bytes into its block.
    return sample.data - SAMPLE_GUARD - kHeader;
}

u32 capacityOf(const Sample& sample) {
    const u8* h = blockOf(sample);
    return u32(h[0]) | u32(h[1]) << 8 | u32(h[2]) << 16 | u32(h[3]) << 24;
}

int allocateSample(Sample* sample, u32 length) {
    if (!sample) return -1;
    if (sample->data) soundDevice.freeSample(sample);
    // The length is rounded down to a multiple of 4 and the extra 8 bytes make up for it: length
    // 1001 gives 16 + 1000 + 4096 + 8 = 5120 bytes, leaving 2055 after the data, still more than
    // one guard.
    size_t size = kHeader + size_t(length & ~3u) + 2 * SAMPLE_GUARD + 8;
    u8* block = static_cast<u8*>(std::calloc(size, 1));
    if (!block) return -1;
    block[0] = u8(length);
    block[1] = u8(length >> 8);
    block[2] = u8(length >> 16);
    block[3] = u8(length >> 24);
    sample->data = block + kHeader + SAMPLE_GUARD;
    sample->inDevice = 0;
    return 0;
}

void freeSample(Sample* sample) {
    if (!sample) return;
    if (sample->data) std::free(blockOf(*sample));
    sample->data = nullptr;
    delete[] sample->guardSave;
    sample->guardSave = nullptr;
    sample->guardOffset = 0;
    // Needs the length, deviceShift and inDevice that describe the device copy, so they are not
    // reset before this call; an index of 0 returns at once.
    unregisterSample(sample->deviceIndex);
}

u32 allocatedLength(const Sample& sample) {
    return sample.data ? capacityOf(sample) : 0;
}

void setLoopGuardPreparer(LoopGuardFunction prepare) {
    g.loopGuard = prepare;
}

int loadSampleData(pc::dos::Handle file, Sample* sample, int encoding) {
    return loadSampleDataFrom(readFromHandle, &file, sample, encoding);
}

int loadSampleDataFrom(SampleReadFunction read, void* context, Sample* sample, int encoding) {
    if (!sample) return 1;
    u32 length = sample->length;
    // Another device's storage is accepted at whatever size it has, since only the library's own
    // blocks carry a length in front of the data.
    bool fits = sample->data && (soundDevice.allocateSample != allocateSample ||
                                 allocatedLength(*sample) >= length);
    if (!fits && soundDevice.allocateSample(sample, length) != 0) return 1;
    u8* data = sample->data;
    int result = 0;
    u32 decoded = length; // bytes holding file data; the rest stays silent

    if (sample->flags & SAMPLE_PACKED4) {
        // The first packed byte is a whole start value and each later one holds two steps, so
        // length 5 takes 3 bytes; for length 4 the last half byte goes unused.
        u32 packedSize = length / 2 + 1;
        u8* packed = static_cast<u8*>(std::malloc(packedSize));
        if (!packed) return 1;
        u32 got = readFully(read, context, packed, packedSize);
        if (got < packedSize) result = 2;
        u32 out = 0;
        if (got > 0 && length > 0) {
            u8 v = packed[0];
            data[out++] = v;
            for (u32 k = 1; k < got && out < length; ++k) {
                // Each half byte is a step biased by 8, high half first: from 100, the byte 0x9A
                // adds 1 and then 2, giving 101 and 103.
                v = u8(v + (packed[k] >> 4) - 8);
                data[out++] = v;
                if (out >= length) break;
                v = u8(v + (packed[k] & 15) - 8);
                data[out++] = v;
            }
        }
        std::free(packed);
        decoded = out;
    } else {
        u32 got = readFully(read, context, data, length);
        if (got < length) {
            result = 2;
            std::memset(data + got, 0, length - got);
        }
        decoded = got;
    }

    // Flipping the top bit turns unsigned values into signed ones, so 128 becomes 0. The loops
    // stop at `decoded` because flipping zero padding would turn silence into -128.
    if (!(encoding & (ENCODING_SIGNED | ENCODING_DELTA))) {
        if (encoding & ENCODING_16BIT) {
            for (u32 i = 1; i < decoded; i += 2)
                data[i] ^= 0x80; // high byte of each word
        } else {
            for (u32 i = 0; i < decoded; ++i)
                data[i] ^= 0x80;
        }
    }
    if (encoding & ENCODING_DELTA) {
        if (sample->flags & SAMPLE_16BIT) {
            u16 previous = 0;
            for (u32 i = 0; i + 1 < decoded; i += 2) {
                // The running sum wraps at 16 bits: steps 5, 3 and 0xFFFF give 5, 8 and 7.
                previous = u16(previous + u16(data[i] | (data[i + 1] << 8)));
                data[i] = u8(previous);
                data[i + 1] = u8(previous >> 8);
            }
        } else {
            u8 previous = 0;
            for (u32 i = 0; i < decoded; ++i)
                data[i] = previous = u8(previous + data[i]);
        }
    }

    // Both calls come after decoding, as registerSample measures roughness from the final bytes.
    // They also run when the file ended early.
    if (g.loopGuard) g.loopGuard(*sample);
    registerSample(sample);
    return result;
}

// ---- registry ------------------------------------------------------------------

u32 computeRoughness(const Sample& sample) {
    if (sample.length == 0 || !sample.data) return 0;
    const i8* s = reinterpret_cast<const i8*>(sample.data);
    u64 sum = 0;
    if (sample.flags & SAMPLE_16BIT) {
        u32 words = sample.length / 2;
        if (words == 0) return 0;
        // Little-endian words: the high byte is the second of each pair.
        sum += u64(std::abs(s[1] - s[0]));
        for (u32 i = 1; i < words; ++i)
            sum += u64(std::abs(s[2 * i + 1] - s[2 * i - 1]));
    } else {
        for (u32 i = 1; i < sample.length; ++i)
            sum += u64(std::abs(s[i] - s[i - 1]));
    }
    // Integer division can give 0 for a nearly flat sample, and fitDeviceMemory does not pick
    // samples of roughness 0 when it is short of room.
    return u32(sum / sample.length);
}

void registerSample(Sample* sample) {
    if (!sample) return;
    int index = sample->deviceIndex;
    // The slot is checked as well as the index, so a copied record that carries the original's
    // index gets a slot of its own.
    bool known = index > 0 && index <= int(g.registry.size()) && g.registry[index - 1] == sample;
    if (!known) {
        g.registry.push_back(sample);
        sample->deviceIndex = int(g.registry.size());
    }
    sample->inDevice = 0;
    sample->roughness = computeRoughness(*sample);
    g.registryChanged = true;
}

void updateSampleRegistry(Sample* sample) {
    if (!sample) return;
    int index = sample->deviceIndex;
    if (index > 0 && index <= int(g.registry.size())) g.registry[index - 1] = sample;
}

void unregisterSample(int index) {
    if (index <= 0 || index > int(g.registry.size())) return;
    Sample* sample = g.registry[index - 1];
    if (voiceOps.releaseDeviceSample && sample->inDevice) {
        voiceOps.releaseDeviceSample(sample);
        g.free += i32(shiftedLength(sample->length, sample->deviceShift));
    }
    sample->inDevice = 0;
    sample->deviceIndex = 0;
    // The last sample fills the gap, so no other index changes: removing index 2 from A, B, C, D
    // leaves A, D, C, and D's deviceIndex becomes 2.
    Sample* last = g.registry.back();
    g.registry.pop_back();
    if (last != sample) {
        g.registry[index - 1] = last;
        last->deviceIndex = index;
    }
    g.registryChanged = true;
}

int registeredSampleCount() {
    return int(g.registry.size());
}

Sample* registeredSample(int index) {
    if (index <= 0 || index > int(g.registry.size())) return nullptr;
    return g.registry[index - 1];
}

i32 fitDeviceMemory() {
    deviceError = DEVICE_OK;
    if (!voiceOps.uploadDeviceSample) return g.free;
    if (g.fittedUpload != voiceOps.uploadDeviceSample || g.fittedSize != deviceMemorySize ||
        g.fittedLimit != deviceSampleLimit) {
        // Only a different upload function voids the copies; when just the memory figures differ,
        // samples whose shift stays the same are not uploaded again.
        if (g.fittedUpload != voiceOps.uploadDeviceSample)
            for (Sample* s : g.registry)
                s->inDevice = 0;
        g.registryChanged = true;
    }
    if (!g.registryChanged) return g.free;
    bool ran = outputRunning != 0;
    if (ran) soundDevice.stopOutput();

    // A twentieth is held back: 1,000,000 bytes of memory give a budget of 950,000.
    const i64 budget = i64(deviceMemorySize) - deviceMemorySize / 20;
    const size_t n = g.registry.size();
    std::vector<int> shift(n, 0);
    i64 free = budget;
    for (Sample* s : g.registry)
        free -= s->length;

    for (size_t i = 0; i < n; ++i) {
        u32 length = g.registry[i]->length;
        if (deviceSampleLimit == 0) break;
        // With a limit of 65,536, a length of 200,000 goes to 100,000 and then 50,000, so the
        // shift is 2 and `free` grows by 150,000.
        while (shiftedLength(length, shift[i]) > deviceSampleLimit) {
            free += shiftedLength(length, shift[i]) - shiftedLength(length, shift[i] + 1);
            ++shift[i];
        }
    }

    constexpr u64 kRoughLimit = 16777215;
    while (free < 0) {
        size_t best = n;
        u64 bestValue = 0;
        for (size_t i = 0; i < n; ++i) {
            u32 r = g.registry[i]->roughness;
            if (r == 0 || shift[i] >= 24) continue;
            // Each halving multiplies the cost by 4, which spreads the loss: a sample of roughness
            // 3 is halved before one of 10, but then costs 12, so the other is next. Equal costs
            // go to the earlier slot.
            u64 value = u64(r) << (2 * shift[i]);
            if (value >= kRoughLimit) continue;
            if (best == n || value < bestValue) {
                best = i;
                bestValue = value;
            }
        }
        if (best == n) break; // nothing left to reduce
        u32 length = g.registry[best]->length;
        free += shiftedLength(length, shift[best]) - shiftedLength(length, shift[best] + 1);
        ++shift[best];
    }

    // Upload in registry order. Memory may still be short when nothing could
    // be reduced further: a sample that does not fit what is left is kept out
    // of the device rather than written beyond its memory.
    i64 room = budget;
    for (size_t i = 0; i < n; ++i) {
        Sample* s = g.registry[i];
        i64 bytes = shiftedLength(s->length, shift[i]);
        if (s->inDevice && s->deviceShift == shift[i]) {
            room -= bytes;
            continue;
        }
        if (s->inDevice && voiceOps.releaseDeviceSample) voiceOps.releaseDeviceSample(s);
        s->inDevice = 0;
        // Set before the upload, because the card's function receives nothing but the record.
        s->deviceShift = shift[i];
        if (bytes > room) {
            deviceError = DEVICE_NO_MEMORY;
            continue;
        }
        if (voiceOps.uploadDeviceSample(s) != 0) {
            deviceError = DEVICE_NO_MEMORY;
            break;
        }
        s->inDevice = 1;
        room -= bytes;
    }

    g.registryChanged = false;
    g.fitted = true;
    g.fittedUpload = voiceOps.uploadDeviceSample;
    g.fittedSize = deviceMemorySize;
    g.fittedLimit = deviceSampleLimit;
    // Counts each registered sample at its chosen shift, even one kept out of the device, so a
    // negative value is the shortfall against the budget.
    g.free = i32(free);
    if (ran) soundDevice.startOutput();
    return g.free;
}

u32 deviceMemoryFree() {
    if (!g.fitted) return deviceMemorySize;
    // Adds the held-back twentieth again: 1,000,000 bytes of memory with 300,000 in samples leave
    // 650,000 of the budget, reported as 700,000.
    i64 value = i64(g.free) + deviceMemorySize / 20;
    return value < 0 ? 0 : u32(value);
}

u32 deviceMemoryUsed() {
    u64 used = 0;
    // Full lengths are summed, before any shift, so the result can exceed the card's memory.
    for (const Sample* s : g.registry)
        used += s->length;
    return u32(used);
}

void resetSampleRegistry() {
    // Writes through each registered pointer, so the records must still exist; with index 0 they
    // get new slots when registered again.
    for (Sample* s : g.registry) {
        s->deviceIndex = 0;
        s->inDevice = 0;
    }
    g.registry.clear();
    g.registryChanged = true;
    g.fitted = false;
    g.free = 0;
    g.fittedUpload = nullptr;
    g.fittedSize = g.fittedLimit = 0;
}

} // namespace kvb
