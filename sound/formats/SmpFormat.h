// SMP sample files: the sample's data exactly as held in memory.
#pragma once

#include "pc/Dos.h"
#include "sound/Module.h"

namespace kvb {

// 0, or 10 ("Cannot write").
u8 writeSmpSample(pc::dos::Handle file, const Sample& sample);

} // namespace kvb
