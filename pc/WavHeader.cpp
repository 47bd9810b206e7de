/*
 * Writes the header front to back through one shared cursor, so the order of the calls is the byte
 * layout.
 */
#include "pc/WavHeader.h"

namespace pc {

WavHeader wavHeader(u32 rate, int channels, int bits, u32 riffBytes, u32 dataBytes) {
    WavHeader h{};
    std::size_t at = 0;
    auto u16 = [&](u32 v) {
        h[at++] = u8(v);
        h[at++] = u8(v >> 8);
    };
    // Hides the type u32 from here on, hence the pc:: prefixes.
    auto u32 = [&](pc::u32 v) {
        u16(v & 0xFFFF);
        u16(v >> 16);
    };
    auto tag = [&](const char* t) {
        for (int i = 0; i < 4; ++i)
            h[at++] = u8(t[i]);
    };
    // 2 channels of 16 bits give 4.
    const pc::u32 frameBytes = pc::u32(channels * bits / 8);
    tag("RIFF");
    u32(riffBytes);
    tag("WAVE");
    tag("fmt ");
    // Bytes in the six fields up to the data tag.
    u32(16);
    u16(1); // PCM
    u16(pc::u32(channels));
    u32(rate);
    u32(rate * frameBytes);
    u16(frameBytes);
    u16(pc::u32(bits));
    tag("data");
    u32(dataBytes);
    return h;
}

} // namespace pc
