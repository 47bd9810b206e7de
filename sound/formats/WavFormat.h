// WAV sample files: plain PCM, one channel, 8 or 16 bits.
#pragma once

#include "pc/Dos.h"
#include "sound/FileIo.h"
#include "sound/Module.h"

namespace kvb {

// The reader's header check alone: 0 when the reader would go on.
u8 probeWavSample(ByteSource& file);
u8 readWavSample(Sample& sample, ByteSource& file);

} // namespace kvb
