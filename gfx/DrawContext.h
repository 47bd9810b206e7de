// The drawing vocabulary of the interface: a small context (colours, text
// style, origin) and the primitives that draw through the screen surface.
// Every primitive hides the software cursor from the rectangle it touches and
// shows it again afterwards.
#pragma once

#include "gfx/Font.h"
#include "gfx/Geometry.h"

#include <cstdarg>
#include <string_view>

namespace gfx {

class Surface;

// Text style bits.
constexpr u8 kTextOpaque = 0x01;       // background painted in the fill colour
constexpr u8 kTextProportional = 0x02; // inked width + 1 per character (always transparent)

struct DrawContext {
    u8 fill = 61; // filled shapes, opaque text background, base of bevels and panels
    u8 pen = 48;  // lines, frames, text
    u8 style = 0;
    Point origin{}; // added to every coordinate given to the primitives
};

// Colours are hue * 8 + shade. Both stay within the hue.
constexpr u8 lighter(u8 colour) {
    u8 shade = colour & 7;
    return u8((colour & ~7) | (shade >= 6 ? 7 : shade + 2));
}
constexpr u8 darker(u8 colour) {
    u8 shade = colour & 7;
    return u8((colour & ~7) | (shade <= 1 ? 0 : shade - 2));
}

// The surface the primitives draw on: the screen's unless set (tests and
// off-screen drawing may point it at a memory surface; null restores the
// screen's).
void setDrawSurface(Surface* surface);
Surface* drawSurface();

// While a damaged area is set (a window was just removed), panel interiors are
// filled only inside it. Screen coordinates.
void setDamagedArea(const Rect& area);
void clearDamagedArea();
const Rect* damagedArea();

void fillRect(const DrawContext& dc, Point a, Point b);
// Frame with full top and bottom rows and sides from y1 + 1 to y2 - 1.
void frameRect(const DrawContext& dc, Point a, Point b);
// The same frame with the top and bottom rows set pixel by pixel and full
// columns for the sides.
void frameRectPixels(const DrawContext& dc, Point a, Point b);
void hlineAt(const DrawContext& dc, i32 x1, i32 x2, i32 y);
void vlineAt(const DrawContext& dc, i32 x, i32 y1, i32 y2);
void pixelAt(const DrawContext& dc, Point p);
void line(const DrawContext& dc, Point a, Point b);
void bevel(const DrawContext& dc, Point a, Point b, bool sunken);
void panel(const DrawContext& dc, Point a, Point b, bool sunken);
// Draws at `position` (the top-left of the first cell) in the pen colour.
void drawText(const DrawContext& dc, Point position, const Font& font, std::string_view text);
// printf-style; results longer than 255 characters are cut.
void drawTextF(const DrawContext& dc, Point position, const Font& font, const char* format, ...)
    __attribute__((format(printf, 4, 5)));
i32 textWidth(const Font& font, u8 style, std::string_view text);
i32 charWidth(const Font& font, u8 style, u8 code);

// Inked columns of a glyph: left = highest set bit index of the OR of its
// rows, right = lowest (bit 7 is the leftmost column). False for an empty glyph.
bool glyphInk(const Font& font, u8 code, int& left, int& right);

} // namespace gfx
