#include "gfx/Font.h"

namespace gfx {

namespace {
constexpr unsigned k8x8Offset = 0;
constexpr unsigned k8x14Offset = 2048;
constexpr unsigned k8x16Offset = 2048 + 3584;

Font g_fonts[3] = {
    Font{kFontData + k8x8Offset, 8, 8},
    Font{kFontData + k8x14Offset, 8, 14},
    Font{kFontData + k8x16Offset, 8, 16},
};
} // namespace

// The tables are constant data of the program: nothing to read from the BIOS.
void setupFonts() {}

const Font& font8x8() {
    return g_fonts[0];
}
const Font& font8x14() {
    return g_fonts[1];
}
const Font& font8x16() {
    return g_fonts[2];
}

} // namespace gfx
