// What every reader does with a sample header it has read and with the data
// that follows: keep damaged values inside what the player can use, reserve
// the storage and read the data through the current sound device.
#pragma once

#include "pc/Dos.h"
#include "sound/FileIo.h"
#include "sound/Module.h"

namespace kvb {

// Repairs what a damaged or foreign header may hold: a rate of 0 or below
// plays at 8363 Hz, the base note stays inside 0..119, the loop ends inside
// the data, a loop that holds nothing or has no known mode is switched off.
// Recomputes the pitch data.
void settleSample(Sample& sample);

// A speed or tempo of 0 from a damaged header would stop the song's clock
// (no ticks at all): such a module starts at the defaults, 6 and 125.
void settleTiming(Module& module);

// Results of loadSample, before each reader maps them to its own codes.
enum class SampleLoad {
    Done,
    NoStorage, // allocateSample failed
    NoBuffer,  // loadSampleData lacked a transfer buffer
    Truncated, // the file ended before the stated length
};

// Reserves sample.length bytes and reads them from the current file
// position. A length beyond what the file still holds is cut to the bytes
// present first (so a damaged length never reserves more than the file), and
// the result is Truncated. A sample left with length 0 gets no storage.
SampleLoad loadSample(ByteSource& file, Sample& sample, int encoding);
// The same from bytes a reader holds (data it had to rearrange first).
SampleLoad loadSampleFromMemory(const u8* bytes, u32 size, Sample& sample, int encoding);
// Bytes from the file's position to its end.
u32 bytesLeft(ByteSource& file);

} // namespace kvb
