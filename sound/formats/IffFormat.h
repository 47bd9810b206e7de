// IFF 8SVX and 16SV sample files.
#pragma once

#include "pc/Dos.h"
#include "sound/FileIo.h"
#include "sound/Module.h"

namespace kvb {

constexpr i32 IFF_SAMPLE_RATE = 16896;

// The reader's header check alone: 0 when the reader would go on.
u8 probeIffSample(ByteSource& file);
u8 readIffSample(Sample& sample, ByteSource& file);

} // namespace kvb
