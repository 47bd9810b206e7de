// The software cursor: OR-ed over the frame buffer (0x40 shows black, 0x80
// white through the palette), removed by AND-ing its area with 0x3F, so no
// copy of the background is needed.
#include "gfx/Mouse.h"
#include "gfx/Screen.h"
#include "gfx/Surface.h"

#include <algorithm>

namespace gfx {

namespace {

constexpr int kCursorSize = 32;
constexpr u8 kInterfaceColours = 0x3F;

// The drawn point is the top-left corner of the cursor's area, not the hot spot, and counts only
// while drawnValid is set. It is recorded even when the state keeps the image off the screen.
struct CursorData {
    CursorState state = CursorState::Hidden;
    const CursorImage* image = nullptr;
    Point drawn{};
    bool drawnValid = false;
};

CursorData& cursor() {
    static CursorData c;
    if (!c.image) c.image = &cursorImage(CursorKind::Arrow);
    return c;
}

// Applies fn(pixel, column, row) over the part of the 32 x 32 area at `at`
// that lies on the screen, a row span at a time.
template <typename Fn> void overArea(Point at, Fn fn) {
    Surface* s = Screen::surface();
    if (!s) return;
    i32 x1 = std::max<i32>(at.x, 0), x2 = std::min<i32>(at.x + kCursorSize - 1, s->width() - 1);
    if (x1 > x2) return;
    u8 row[kCursorSize];
    for (i32 r = 0; r < kCursorSize; ++r) {
        i32 y = at.y + r;
        if (y < 0 || y >= s->height()) continue;
        u32 offset = u32(y) * s->stride() + u32(x1);
        u32 count = u32(x2 - x1 + 1);
        // The surface may hand out a row in several pieces, so the visible part is gathered in a
        // buffer first and written back the same way. An empty span ends the whole operation.
        for (u32 done = 0; done < count;) {
            const u8* from = nullptr;
            u32 n = std::min(s->readSpan(offset + done, from), count - done);
            if (n == 0 || !from) return;
            std::copy(from, from + n, row + done);
            done += n;
        }
        // Adding x1 - at.x gives back the columns lost to clipping: with at.x = -3 the first pixel
        // on the screen takes image column 3.
        for (u32 i = 0; i < count; ++i)
            row[i] = fn(row[i], i32(x1 - at.x) + i32(i), r);
        for (u32 done = 0; done < count;) {
            u8* to = nullptr;
            u32 n = std::min(s->writeSpan(offset + done, to), count - done);
            if (n == 0 || !to) return;
            std::copy(row + done, row + done + n, to);
            done += n;
        }
    }
}

void removeAt(Point at) {
    overArea(at, [](u8 p, i32, i32) { return u8(p & kInterfaceColours); });
}

void orAt(Point at, const CursorImage& image) {
    overArea(at, [&](u8 p, i32 c, i32 r) { return u8(p | image.pixels[r * kCursorSize + c]); });
}

} // namespace

void resetCursor() {
    CursorData& c = cursor();
    c.state = CursorState::Hidden;
    c.image = &cursorImage(CursorKind::Arrow);
    c.drawnValid = false;
}

void drawCursor() {
    CursorData& c = cursor();
    if (!Screen::surface()) {
        c.drawnValid = false;
        return;
    }
    Point at = mousePosition() - Point{c.image->hotX, c.image->hotY};
    // At an unchanged position the image is simply OR-ed in again. That changes nothing where it
    // is still present and restores it where drawing has replaced the pixels.
    if (c.drawnValid && at == c.drawn) {
        if (c.state == CursorState::Shown) orAt(c.drawn, *c.image);
        return;
    }
    // The old area must be wiped before the new image goes in; where the two overlap, the other
    // order would erase the new cursor.
    if (c.drawnValid) removeAt(c.drawn);
    c.drawn = at;
    c.drawnValid = true;
    if (c.state == CursorState::Shown) orAt(c.drawn, *c.image);
}

// Redraws only if the mouse moved since the cursor was last drawn.
void updateCursor() {
    CursorData& c = cursor();
    if (!Screen::surface()) return;
    Point at = mousePosition() - Point{c.image->hotX, c.image->hotY};
    if (!c.drawnValid || at != c.drawn) drawCursor();
}

// Returns the previous image, and with a null pointer only that. The pointer itself is kept, so
// the image must outlive its use as the cursor.
const CursorImage* setCursor(const CursorImage* image) {
    CursorData& c = cursor();
    const CursorImage* previous = c.image;
    if (!image || image == c.image) return previous;
    // The wipe comes before the image changes, and clearing drawnValid makes drawCursor work out a
    // new corner from the new hot spot.
    if (c.drawnValid && Screen::surface()) removeAt(c.drawn);
    c.drawnValid = false;
    c.image = image;
    drawCursor();
    return previous;
}

const CursorImage* currentCursor() {
    return cursor().image;
}

void showCursor() {
    CursorData& c = cursor();
    if (c.state == CursorState::Shown) return;
    c.state = CursorState::Shown;
    drawCursor();
}

void hideCursor() {
    CursorData& c = cursor();
    if (c.drawnValid && Screen::surface()) removeAt(c.drawn);
    c.drawnValid = false;
    c.state = CursorState::Hidden;
}

// Touches no pixels and ignores the rectangle: it only stops drawCursor from OR-ing the image in
// until showCursor is called. A hidden cursor stays hidden.
void excludeCursor(const Rect&) {
    CursorData& c = cursor();
    if (c.state == CursorState::Shown) c.state = CursorState::Excluded;
}

CursorState cursorState() {
    return cursor().state;
}

} // namespace gfx
