/*
 * Draws rectangles, lines, bevels and text on one target: the override surface if one is set,
 * otherwise the screen. The primitives shift their coordinates by the context's origin, do nothing
 * without a target, and exclude the cursor until their last pixel is written. Filling primitives
 * also put the surface's mask flag back afterwards. The override and the damaged area are shared
 * state that lasts until changed; the damaged area limits only the inner fill of panels.
 */
#include "gfx/DrawContext.h"

#include "gfx/Mouse.h"
#include "gfx/Screen.h"
#include "gfx/Surface.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

namespace gfx {

namespace {

Surface* g_override = nullptr;
bool g_damaged = false;
Rect g_damagedArea{};

constexpr i32 kSpaceAdvance = 6;

// Keeps the software cursor off a rectangle for the length of one primitive
// on the screen; nested primitives find it excluded already and leave it be.
class CursorExclusion {
  public:
    CursorExclusion(Surface* target, i32 x1, i32 y1, i32 x2, i32 y2) {
        // Drawing to another surface, or with the cursor hidden or already excluded, leaves
        // active_ false, so the destructor does nothing. Only the outermost primitive brings the
        // cursor back.
        if (target != Screen::surface() || cursorState() != CursorState::Shown) return;
        // Positions are worked out in 32 bits but Rect holds 16, so far-off values are clamped
        // instead of wrapping round.
        auto clamp16 = [](i32 v) { return i16(std::clamp<i32>(v, -32768, 32767)); };
        excludeCursor(Rect{clamp16(std::min(x1, x2)), clamp16(std::min(y1, y2)),
                           clamp16(std::max(x1, x2)), clamp16(std::max(y1, y2))});
        active_ = true;
    }
    ~CursorExclusion() {
        if (active_) showCursor();
    }
    CursorExclusion(const CursorExclusion&) = delete;
    CursorExclusion& operator=(const CursorExclusion&) = delete;

  private:
    bool active_ = false;
};

// Puts the surface's mask flag back at the end of a scope.
class MaskFlagSaver {
  public:
    // The surface must not be null; callers test it first.
    explicit MaskFlagSaver(Surface* s) : s_(s), flag_(s->maskFlag()) {}
    ~MaskFlagSaver() { s_->setMaskActive(flag_); }
    MaskFlagSaver(const MaskFlagSaver&) = delete;
    MaskFlagSaver& operator=(const MaskFlagSaver&) = delete;

  private:
    Surface* s_;
    bool flag_;
};

bool isBlank(u8 code) {
    return code == 32 || code == 255;
}

void fillAbsolute(Surface* s, i32 x1, i32 y1, i32 x2, i32 y2, u8 colour) {
    if (x1 > x2) std::swap(x1, x2);
    if (y1 > y2) std::swap(y1, y2);
    // Rows are clipped here so that the loop does not step through lines off the surface; the x
    // range goes to hline as it is.
    y1 = std::max(y1, 0);
    y2 = std::min(y2, s->height() - 1);
    for (i32 y = y1; y <= y2; ++y)
        s->hline(x1, x2, y, colour);
}

// Light runs along the top and left, dark along the bottom and right. The top-right and
// bottom-left corners, where the two meet, take the fill colour.
void bevelAbsolute(Surface* s, i32 x1, i32 y1, i32 x2, i32 y2, u8 light, u8 dark, u8 fill) {
    s->hline(x1, x2 - 1, y1, light);
    s->vline(x1, y1, y2 - 1, light);
    s->hline(x1 + 1, x2, y2, dark);
    s->vline(x2, y1 + 1, y2, dark);
    s->putPixel(Point{i16(x2), i16(y1)}, fill);
    s->putPixel(Point{i16(x1), i16(y2)}, fill);
}

} // namespace

void setDrawSurface(Surface* surface) {
    g_override = surface;
}
Surface* drawSurface() {
    return g_override ? g_override : Screen::surface();
}

void setDamagedArea(const Rect& area) {
    g_damagedArea = area;
    g_damaged = true;
}
void clearDamagedArea() {
    g_damaged = false;
}
// Null means that no damage is set. Otherwise the pointer leads to the shared copy, whose contents
// change with the next setDamagedArea.
const Rect* damagedArea() {
    return g_damaged ? &g_damagedArea : nullptr;
}

void fillRect(const DrawContext& dc, Point a, Point b) {
    Surface* s = drawSurface();
    if (!s) return;
    i32 x1 = a.x + dc.origin.x, y1 = a.y + dc.origin.y, x2 = b.x + dc.origin.x,
        y2 = b.y + dc.origin.y;
    CursorExclusion cursor(s, x1, y1, x2, y2);
    // Declared after the cursor exclusion and so destroyed before it: the mask flag is back in
    // place when the cursor is redrawn.
    MaskFlagSaver saver(s);
    fillAbsolute(s, x1, y1, x2, y2, dc.fill);
}

void frameRect(const DrawContext& dc, Point a, Point b) {
    Surface* s = drawSurface();
    if (!s) return;
    Rect r = Rect::fromCorners(a + dc.origin, b + dc.origin);
    CursorExclusion cursor(s, r.x1, r.y1, r.x2, r.y2);
    s->hline(r.x1, r.x2, r.y1, dc.pen);
    s->hline(r.x1, r.x2, r.y2, dc.pen);
    // The horizontal lines already cover the corners, so the sides run only between them. A frame
    // one or two rows high has no rows left for them.
    if (r.y2 - r.y1 >= 2) {
        s->vline(r.x1, r.y1 + 1, r.y2 - 1, dc.pen);
        s->vline(r.x2, r.y1 + 1, r.y2 - 1, dc.pen);
    }
}

void frameRectPixels(const DrawContext& dc, Point a, Point b) {
    Surface* s = drawSurface();
    if (!s) return;
    Rect r = Rect::fromCorners(a + dc.origin, b + dc.origin);
    CursorExclusion cursor(s, r.x1, r.y1, r.x2, r.y2);
    for (i32 x = r.x1; x <= r.x2; ++x) {
        s->putPixel(Point{i16(x), r.y1}, dc.pen);
        s->putPixel(Point{i16(x), r.y2}, dc.pen);
    }
    // Unlike in frameRect, the sides run the full height and write the corners a second time.
    s->vline(r.x1, r.y1, r.y2, dc.pen);
    s->vline(r.x2, r.y1, r.y2, dc.pen);
}

void hlineAt(const DrawContext& dc, i32 x1, i32 x2, i32 y) {
    Surface* s = drawSurface();
    if (!s) return;
    x1 += dc.origin.x;
    x2 += dc.origin.x;
    y += dc.origin.y;
    CursorExclusion cursor(s, x1, y, x2, y);
    s->hline(x1, x2, y, dc.pen);
}

void vlineAt(const DrawContext& dc, i32 x, i32 y1, i32 y2) {
    Surface* s = drawSurface();
    if (!s) return;
    x += dc.origin.x;
    y1 += dc.origin.y;
    y2 += dc.origin.y;
    CursorExclusion cursor(s, x, y1, x, y2);
    s->vline(x, y1, y2, dc.pen);
}

void pixelAt(const DrawContext& dc, Point p) {
    Surface* s = drawSurface();
    if (!s) return;
    Point q = p + dc.origin;
    CursorExclusion cursor(s, q.x, q.y, q.x, q.y);
    s->putPixel(q, dc.pen);
}

void line(const DrawContext& dc, Point a, Point b) {
    Surface* s = drawSurface();
    if (!s) return;
    i32 x1 = a.x + dc.origin.x, y1 = a.y + dc.origin.y, x2 = b.x + dc.origin.x,
        y2 = b.y + dc.origin.y;
    CursorExclusion cursor(s, x1, y1, x2, y2);
    i32 dx = x2 - x1, dy = y2 - y1;
    // Stepping along the longer axis gives one pixel per step and so no gaps. In this branch dx
    // cannot be zero, which the division below needs.
    if (std::abs(dx) > std::abs(dy)) {
        if (x1 > x2) {
            std::swap(x1, x2);
            std::swap(y1, y2);
            dx = -dx;
            dy = -dy;
        }
        // The minor coordinate in 16.16, started at one half so it rounds.
        i32 slope = i32((i64(dy) << 16) / dx);
        // From (0, 0) to (4, 2) the slope is 0x8000 and y starts at 0x8000, which gives the rows
        // 0, 1, 1, 2, 2.
        i32 y = (y1 << 16) + 0x8000;
        for (i32 x = x1; x <= x2; ++x, y += slope)
            s->putPixel(Point{i16(x), i16(y >> 16)}, dc.pen);
    } else {
        if (y1 > y2) {
            std::swap(x1, x2);
            std::swap(y1, y2);
            dx = -dx;
            dy = -dy;
        }
        // Here dx is never longer than dy, so dy is zero only when both ends are the same point;
        // slope 0 then draws that one pixel.
        i32 slope = dy == 0 ? 0 : i32((i64(dx) << 16) / dy);
        i32 x = (x1 << 16) + 0x8000;
        for (i32 y = y1; y <= y2; ++y, x += slope)
            s->putPixel(Point{i16(x >> 16), i16(y)}, dc.pen);
    }
}

// Draws the edge only. Sunken swaps the light and dark shades, and the inside is left as it is.
void bevel(const DrawContext& dc, Point a, Point b, bool sunken) {
    Surface* s = drawSurface();
    if (!s) return;
    Rect r = Rect::fromCorners(a + dc.origin, b + dc.origin);
    CursorExclusion cursor(s, r.x1, r.y1, r.x2, r.y2);
    u8 light = sunken ? darker(dc.fill) : lighter(dc.fill);
    u8 dark = sunken ? lighter(dc.fill) : darker(dc.fill);
    bevelAbsolute(s, r.x1, r.y1, r.x2, r.y2, light, dark, dc.fill);
}

void panel(const DrawContext& dc, Point a, Point b, bool sunken) {
    Surface* s = drawSurface();
    if (!s) return;
    Rect r = Rect::fromCorners(a + dc.origin, b + dc.origin);
    CursorExclusion cursor(s, r.x1, r.y1, r.x2, r.y2);
    MaskFlagSaver saver(s);
    u8 outerLight = sunken ? darker(dc.fill) : lighter(dc.fill);
    u8 outerDark = sunken ? lighter(dc.fill) : darker(dc.fill);
    bevelAbsolute(s, r.x1, r.y1, r.x2, r.y2, outerLight, outerDark, dc.fill);
    // The inner bevel uses the palette entries on either side of the fill colour, so its shading
    // depends on the order of the palette there.
    u8 up = u8(dc.fill + 1), down = u8(dc.fill - 1);
    bevelAbsolute(s, r.x1 + 1, r.y1 + 1, r.x2 - 1, r.y2 - 1, sunken ? down : up, sunken ? up : down,
                  dc.fill);
    // The two bevels take two pixels on each side and are always drawn whole; only the fill is cut
    // down to the damage, which must be in surface coordinates because the origin is already
    // added.
    Rect inside{i16(r.x1 + 2), i16(r.y1 + 2), i16(r.x2 - 2), i16(r.y2 - 2)};
    if (const Rect* damage = damagedArea()) inside = inside.intersect(*damage);
    // The test matters because fillAbsolute swaps reversed corners and would paint an area for an
    // empty rectangle.
    if (!inside.empty()) fillAbsolute(s, inside.x1, inside.y1, inside.x2, inside.y2, dc.fill);
}

// Merges all rows into one byte to find the outermost inked columns, counted as bit numbers with 7
// at the left: merged bits of 0x3C give left 5 and right 2. Without ink it returns false and
// leaves both outputs alone.
bool glyphInk(const Font& font, u8 code, int& left, int& right) {
    const u8* g = font.glyph(code);
    u8 bits = 0;
    for (int r = 0; r < font.height; ++r)
        bits |= g[r];
    if (bits == 0) return false;
    left = 7;
    while (!(bits & (1 << left)))
        --left;
    right = 0;
    while (!(bits & (1 << right)))
        ++right;
    return true;
}

i32 charWidth(const Font& font, u8 style, u8 code) {
    if (!(style & kTextProportional)) return font.width;
    int left = 0, right = 0;
    // Blank glyphs advance like a space.
    if (isBlank(code) || !glyphInk(font, code, left, right)) return kSpaceAdvance;
    // Inked columns plus one of gap: left 5 and right 2 give 4 + 1 = 5.
    return left - right + 1 + 1;
}

i32 textWidth(const Font& font, u8 style, std::string_view text) {
    if (!(style & kTextProportional)) return i32(text.size()) * font.width;
    if (text.empty()) return 0;
    i32 w = 0;
    for (char c : text)
        w += charWidth(font, style, u8(c));
    // The gap after the last character is not part of the text, so one character with four inked
    // columns measures 4.
    return w - 1;
}

void drawText(const DrawContext& dc, Point position, const Font& font, std::string_view text) {
    Surface* s = drawSurface();
    if (!s || text.empty()) return;
    i32 x = position.x + dc.origin.x, y = position.y + dc.origin.y;
    // Measured before drawing, because the cursor exclusion needs the whole area at the start.
    i32 width = textWidth(font, dc.style, text);
    CursorExclusion cursor(s, x, y, x + std::max(width, 1) - 1, y + font.height - 1);
    if (dc.style & kTextProportional) {
        for (char ch : text) {
            u8 code = u8(ch);
            int left = 0, right = 0;
            if (isBlank(code) || !glyphInk(font, code, left, right)) {
                // Blanks only move x and paint nothing; in proportional text the opaque style has
                // no effect.
                x += kSpaceAdvance;
                continue;
            }
            // Place the first inked column on x.
            s->drawGlyph(x - (7 - left), y, font, code, dc.pen);
            // Must advance exactly as charWidth does, or the text would no longer match the width
            // measured by textWidth.
            x += left - right + 1 + 1;
        }
        return;
    }
    for (char ch : text) {
        if (dc.style & kTextOpaque) {
            s->drawGlyphOpaque(x, y, font, u8(ch), dc.pen, dc.fill);
        } else {
            s->drawGlyph(x, y, font, u8(ch), dc.pen);
        }
        x += font.width;
    }
}

void drawTextF(const DrawContext& dc, Point position, const Font& font, const char* format, ...) {
    char buffer[256];
    va_list args;
    va_start(args, format);
    // The result is the length the whole text would need, even when it was cut. It is therefore
    // capped at 255 characters below, and a negative result, a formatting error, draws nothing.
    int n = std::vsnprintf(buffer, sizeof buffer, format, args);
    va_end(args);
    if (n < 0) return;
    drawText(dc, position, font,
             std::string_view(buffer, std::min<std::size_t>(std::size_t(n), sizeof buffer - 1)));
}

} // namespace gfx
