// The interface palette: indices 0..63 are eight hues of eight shades (index
// = hue * 8 + shade; hue bits 4 red, 2 green, 1 blue), 64..127 black and
// 128..191 white so that OR-ing 0x40 or 0x80 over a colour shows the mouse
// cursor in black or white.
#pragma once

#include "gfx/Geometry.h"

#include <array>

namespace gfx {

struct Rgb {
    u8 r = 0;
    u8 g = 0;
    u8 b = 0;
    friend bool operator==(const Rgb&, const Rgb&) = default;
};

// The colour of one of the 64 interface colours.
Rgb guiColour(int hue, int shade);
// Entries 0..191 as 8-bit triplets (192 * 3 bytes).
std::array<u8, 192 * 3> interfacePalette();

} // namespace gfx
