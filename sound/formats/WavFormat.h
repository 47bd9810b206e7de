// WAV sample files: plain PCM, one channel, 8 or 16 bits.
#pragma once

#include "pc/Dos.h"
#include "sound/Module.h"

namespace kvb {

u8 readWavSample(Sample& sample, pc::dos::Handle file);

} // namespace kvb
