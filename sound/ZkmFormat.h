// The ZKM module file: the native format that stores a Module completely
// (song header, order list, track names, patterns, instruments, samples) as
// a sequence of chunks.
#pragma once

#include "pc/Dos.h"
#include "sound/FileIo.h"
#include "sound/Module.h"
#include "sound/PatternPacking.h"

#include <cstddef>
#include <vector>

namespace kvb {

constexpr unsigned MODULE_HEADER_SIZE = 98;
constexpr unsigned PATTERN_HEADER_SIZE = 9;
constexpr u16 ZKM_PATTERN_PACKED = 1;

// New module, or null with FileError set. After "Samples data truncated"
// the module is returned as far as it was read.
// The reader's header check alone: 0 when the reader would go on.
u8 probeZkmModule(ByteSource& file);
Module* readZkmModule(ByteSource& file);
// 0 or the FileError code.
u8 writeZkmModule(pc::dos::Handle file, const Module& module);

} // namespace kvb
