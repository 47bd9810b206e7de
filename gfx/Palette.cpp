#include "gfx/Palette.h"

#include <algorithm>
#include <bit>

namespace gfx {

namespace {
constexpr int kRedBit = 4;
constexpr int kGreenBit = 2;
constexpr int kBlueBit = 1;
} // namespace

Rgb guiColour(int hue, int shade) {
    hue &= 7;
    shade &= 7;
    int n = std::popcount(unsigned(hue));
    int value[3] = {0, 0, 0}; // red, green, blue
    const int bits[3] = {kRedBit, kGreenBit, kBlueBit};
    if (n > 0) {
        int s = (n * 128 + 384) / n;
        int primary = std::min(shade * s / 7, 255);
        for (int c = 0; c < 3; ++c)
            if (hue & bits[c]) value[c] = primary;
    }
    if (n < 3) {
        // The other colours lift the shade to an even brightness (the C
        // division truncates toward zero, so a small negative gives 0).
        int f = (shade * (n * 128 + 384) / 8 - (value[0] + value[1] + value[2])) / (3 - n);
        if (f > 0)
            for (int c = 0; c < 3; ++c)
                if (!(hue & bits[c])) value[c] = f;
    }
    return Rgb{u8(value[0]), u8(value[1]), u8(value[2])};
}

std::array<u8, 192 * 3> interfacePalette() {
    std::array<u8, 192 * 3> rgb{};
    for (int i = 0; i < 64; ++i) {
        Rgb c = guiColour(i / 8, i % 8);
        rgb[std::size_t(i) * 3 + 0] = c.r;
        rgb[std::size_t(i) * 3 + 1] = c.g;
        rgb[std::size_t(i) * 3 + 2] = c.b;
    }
    // 64..127 stay black; 128..191 white.
    std::fill(rgb.begin() + 128 * 3, rgb.end(), u8(255));
    return rgb;
}

} // namespace gfx
