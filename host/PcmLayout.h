// Interleaved stereo 16-bit frames (what the cards hand the host) in the
// layout of a file: mono or stereo, 8-bit unsigned or 16-bit signed
// little-endian. Mono is the mean of both sides (exactly the side when they agree).
#pragma once

#include "pc/Types.h"

#include <vector>

namespace host {

inline void appendInLayout(const pc::i16* frames, std::size_t count, int channels, int bits,
                           std::vector<pc::u8>& out) {
    out.reserve(out.size() + count * std::size_t(channels * bits / 8));
    for (std::size_t i = 0; i < count; ++i) {
        for (int c = 0; c < channels; ++c) {
            pc::i16 v = channels == 2 ? frames[2 * i + c]
                                      : pc::i16((frames[2 * i] + frames[2 * i + 1]) >> 1);
            if (bits == 8) {
                out.push_back(pc::u8((v >> 8) + 128));
            } else {
                out.push_back(pc::u8(v));
                out.push_back(pc::u8(pc::u16(v) >> 8));
            }
        }
    }
}

} // namespace host
