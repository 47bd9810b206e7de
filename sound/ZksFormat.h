// The chunks of the native formats and the ZKS sample file.
//
// Every chunk opens with the same 42-byte header (magic, name, version and
// the size of the header that follows). A ZKS file is one sample chunk; the
// instrument and module formats reuse it.
#pragma once

#include "pc/Dos.h"
#include "sound/FileIo.h"
#include "sound/Module.h"

namespace kvb {

constexpr u32 CHUNK_HEADER_SIZE = 42;
constexpr u16 CHUNK_VERSION = 0x0101;
constexpr u32 SAMPLE_HEADER_SIZE = 26;

struct ChunkHeader {
    char magic[4] = {};
    char name[NAME_LENGTH + 1] = {};
    u16 version = 0;
    u16 headerSize = 0;
};

// Reads a chunk header and checks its magic: 0, or 1 (short) / 4 (magic).
u8 readChunkHeader(FileReader& in, const char* magic, ChunkHeader& header);
// Reads a header of stated size into `known` bytes (zeroing what a shorter
// header lacks) and skips what a longer one adds: 0, or 1 when short.
u8 readSizedHeader(FileReader& in, u32 statedSize, u8* out, u32 known);
void putChunkHeader(ByteWriter& out, const char* magic, const char* name, u16 headerSize);

// Sample chunk into an existing sample whose data is free; sets FileError.
// The reader's header check alone: 0 when the reader would go on.
u8 probeZksSample(ByteSource& file);
u8 readSampleChunk(ByteSource& file, Sample& sample);
u8 writeSampleChunk(pc::dos::Handle file, const Sample& sample);

// A ZKS file is exactly one sample chunk.
inline u8 readZksSample(Sample& sample, ByteSource& file) {
    return readSampleChunk(file, sample);
}
inline u8 writeZksSample(pc::dos::Handle file, const Sample& sample) {
    return writeSampleChunk(file, sample);
}

} // namespace kvb
