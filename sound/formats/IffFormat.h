// IFF 8SVX and 16SV sample files.
#pragma once

#include "pc/Dos.h"
#include "sound/Module.h"

namespace kvb {

constexpr i32 IFF_SAMPLE_RATE = 16896;

u8 readIffSample(Sample& sample, pc::dos::Handle file);

} // namespace kvb
