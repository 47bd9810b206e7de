// The library's sample storage in main memory and the registry of loaded
// samples, which fits the samples into a wavetable card's memory.
//
// Every sample's data block keeps 2048 guard bytes before the data and at
// least 2048 after it, so the mixer can read past a loop end without checks.
#pragma once

#include "pc/Dos.h"
#include "sound/Module.h"

namespace kvb {

constexpr u32 SAMPLE_GUARD = 2048;

// Storage operations (the defaults of the device operation table).
int allocateSample(Sample* sample, u32 length); // 0 done, -1 no memory
void freeSample(Sample* sample);
// The length the sample's data block was allocated for (0 without data).
u32 allocatedLength(const Sample& sample);
// Reads sample->length bytes of the file into the sample's data (allocating
// it when the sample has none), decodes them by the encoding bits
// (ENCODING_*) and the sample's SAMPLE_PACKED4 flag, prepares the loop guard
// and registers the sample. 0 done, 1 no buffer, 2 the file ended early.
int loadSampleData(pc::dos::Handle file, Sample* sample, int encoding);

// The same from any source of bytes: read(context, buffer, count) returns
// the bytes delivered (fewer at the end, -1 on an error).
using SampleReadFunction = i32 (*)(void* context, void* buffer, u32 count);
int loadSampleDataFrom(SampleReadFunction read, void* context, Sample* sample, int encoding);

// The loop guard belongs to the mixer, which installs its preparer here;
// without one the guard bytes stay as allocated (zeros).
using LoopGuardFunction = void (*)(Sample& sample);
void setLoopGuardPreparer(LoopGuardFunction prepare);

// ---- registry ------------------------------------------------------------------
void registerSample(Sample* sample);
// The sample record moved (its array was reallocated): store its new address.
void updateSampleRegistry(Sample* sample);
void unregisterSample(int index);
int registeredSampleCount();
Sample* registeredSample(int index); // 1-based; null out of range
// Mean absolute difference of consecutive sample bytes.
u32 computeRoughness(const Sample& sample);

// Fits every registered sample into device memory, reducing the smoothest
// samples first; returns the free bytes (negative when they do not all fit).
i32 fitDeviceMemory();
// Figures for the settings window.
u32 deviceMemoryFree();
u32 deviceMemoryUsed();
// Forgets every registration and fit (the device changes, tests).
void resetSampleRegistry();

} // namespace kvb
