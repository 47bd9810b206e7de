// Raw sample files: the whole file is 8-bit data, signed or unsigned (the
// reader decides which by how smooth each reading is).
#pragma once

#include "pc/Dos.h"
#include "sound/FileIo.h"
#include "sound/Module.h"

#include <cstddef>

namespace kvb {

// The reader's header check alone: 0 when the reader would go on.
u8 probeRawSample(ByteSource& file);
u8 readRawSample(Sample& sample, ByteSource& file);

// True when the bytes read as unsigned values change less from byte to byte
// than read as signed ones.
bool rawLooksUnsigned(const u8* data, std::size_t size);

} // namespace kvb
