// The three bitmap fonts of the interface: 8x8, 8x14 and 8x16, the full code
// page 437 set. A glyph is `height` bytes, one per row from the top, bit 7 the
// leftmost pixel; the 256 glyphs lie one after another.
#pragma once

#include "gfx/Geometry.h"

namespace gfx {

struct Font {
    const u8* glyphs = nullptr;
    u8 width = 8;
    u8 height = 0;

    const u8* glyph(u8 code) const { return glyphs + std::size_t(code) * height; }
};

// Set up when the graphics start; usable at any time.
void setupFonts();
const Font& font8x8();
const Font& font8x14();
const Font& font8x16();

// The glyph tables, one after another: 2048 + 3584 + 4096 bytes.
constexpr unsigned kFontDataSize = 2048 + 3584 + 4096;
extern const u8 kFontData[kFontDataSize];

} // namespace gfx
