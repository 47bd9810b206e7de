// The header of a RIFF WAVE file of PCM frames, for every program that writes
// one (the tracker's export through DOS, the host's recorder, zkplay's
// renders): plain bytes, no machine behind them.
#pragma once

#include "pc/Types.h"

#include <array>
#include <cstddef>

namespace pc {

constexpr std::size_t kWavHeaderBytes = 44;
// RIFF sizes are 32-bit; a longer file is cut there.
constexpr u64 kWavMaxData = 0xFFFFFFFFu - kWavHeaderBytes;

using WavHeader = std::array<u8, kWavHeaderBytes>;

// The RIFF chunk's size for `dataBytes` of frames, with the pad byte an odd
// size takes.
constexpr u32 wavRiffBytes(u32 dataBytes) {
    return u32(kWavHeaderBytes - 8) + dataBytes + (dataBytes & 1);
}

// The header of `channels` channels of `bits`-bit samples at `rate`, little-
// endian field by field; the two sizes as given (a stream of unknown length
// gives 0xFFFFFFFF for both).
WavHeader wavHeader(u32 rate, int channels, int bits, u32 riffBytes, u32 dataBytes);

} // namespace pc
