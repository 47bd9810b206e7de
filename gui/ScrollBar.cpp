/*
 * Maps an integer range onto a track and back. `thumbLength` and `thumbOffset` turn the value into
 * pixels for painting, and a drag in `press` applies the reverse. User actions write through
 * `position`, repaint and then call `scrolled`, while `setScrollPosition` changes the value from
 * code without that call. The `dragging` flag keeps code and wheel from moving the bar during a
 * drag.
 */
#include "gui/ScrollBar.h"

#include "gui/Desktop.h"
#include "gui/Input.h"
#include "gui/WindowBase.h"

#include "gfx/DrawContext.h"
#include "gfx/Font.h"

#include <algorithm>
#include <cstdio>

namespace gui {

ScrollBar::ScrollBar(Rect r, i32* pos, i32 lo, i32 hi, i32 pg, bool h)
    : Widget(r, u16(kLeftPress | gfx::kWheelMoved)), position(pos), minimum(lo), maximum(hi),
      page(pg), horizontal(h) {}

// An upper limit below the lower one collapses the range: (0, -3, 0) becomes 0 to 0 with page 1.
// The bound integer is pulled into range, but nothing is repainted here.
void ScrollBar::setRange(i32 lo, i32 hi, i32 pg) {
    minimum = lo;
    maximum = std::max(lo, hi);
    page = std::max(pg, 1);
    if (position) *position = std::clamp(*position, minimum, maximum);
}

// The thumb is to the track as the page is to page plus range: page 10, range 0 to 90 and track
// 100 give 10. Page 1 with range 0 to 999 gives 0, raised to 8. On a track shorter than 8 the
// lower bound shrinks too, as `clamp` needs ordered bounds.
i32 ScrollBar::thumbLength() const {
    i32 t = trackLength();
    i64 span = i64(page) + maximum - minimum;
    i32 l = span > 0 ? i32(i64(page) * t / span) : t;
    return std::clamp(l, std::min(kMinimumThumb, t), t);
}

i32 ScrollBar::thumbOffset() const {
    // An empty range would divide by zero below. Otherwise the minimum maps to 0 and the maximum
    // to track less thumb, so the thumb ends flush with the track.
    if (maximum == minimum) return 0;
    i32 t = trackLength(), l = thumbLength();
    i64 v = std::clamp(value(), minimum, maximum) - minimum;
    return i32(i64(t - l) * v / (maximum - minimum));
}

void ScrollBar::paintTrack(Point origin, i32 from, i32 to) {
    // A thumb at either end leaves an empty stretch, for example 0 to -1.
    if (to < from) return;
    gfx::DrawContext dc = context(origin, 58);
    if (horizontal)
        gfx::fillRect(dc, Point{i16(from), 0}, Point{i16(to), i16(height() - 1)});
    else
        gfx::fillRect(dc, Point{0, i16(from)}, Point{i16(width() - 1), i16(to)});
}

void ScrollBar::paintThumb(Point origin, i32 offset, i32 length) {
    gfx::DrawContext dc = context(origin, 61);
    if (horizontal)
        gfx::panel(dc, Point{i16(offset), 0}, Point{i16(offset + length - 1), i16(height() - 1)},
                   false);
    else
        gfx::panel(dc, Point{0, i16(offset)}, Point{i16(width() - 1), i16(offset + length - 1)},
                   false);
}

void ScrollBar::paint(Point origin, Rect clip) {
    i32 off = thumbOffset(), len = thumbLength();
    paintTrack(origin, 0, off - 1);
    paintTrack(origin, off + len, trackLength() - 1);
    paintThumb(origin, off, len);
}

// Draws outside a normal paint pass, so it needs a window on a desktop and a surface, and brackets
// its work with `beginDraw` and `endDraw`. For an old thumb at 20 to 29 and a new one at 25 to 34,
// track is painted at 20 to 24 only, then the thumb.
void ScrollBar::paintParts(i32 from, i32 to) {
    WindowBase* w = window();
    if (!w || !w->desktop || hidden() || !gfx::drawSurface()) return;
    Point origin = screenOrigin();
    w->desktop->beginDraw(w);
    i32 off = thumbOffset(), len = thumbLength();
    // Only what the thumb left is track now; then the thumb at its place.
    paintTrack(origin, from, std::min(to, off - 1));
    paintTrack(origin, std::max(from, off + len), to);
    paintThumb(origin, off, len);
    w->desktop->endDraw();
}

void ScrollBar::repaintBar() {
    paintParts(0, trackLength() - 1);
}

void ScrollBar::setScrollPosition(i32 v) {
    if (dragging || v > maximum || v < minimum || !position) return;
    // Taken before the value changes, since these are the pixels the old thumb leaves behind.
    i32 oldOff = thumbOffset(), len = thumbLength();
    *position = v;
    paintParts(oldOff, oldOff + len - 1);
}

void ScrollBar::mouseEvent(Point point, const MouseEvent& event, Point origin) {
    if (event.flags & gfx::kWheelMoved) {
        // A wheel step moves the bar by one, as an arrow does.
        if (!position || dragging) return;
        i32 v = std::clamp(value() + gfx::wheelSteps(event), minimum, maximum);
        if (v == value()) return;
        *position = v;
        repaintBar();
        scrolled();
        return;
    }
    if (event.flags & kLeftPress) press(point, event, origin);
}

void ScrollBar::press(Point point, const MouseEvent& event, Point origin) {
    if (!position) return;
    i32 along = horizontal ? point.x : point.y;
    i32 off = thumbOffset(), len = thumbLength();
    if (along < off || along >= off + len) {
        i32 v = along < off ? std::max(value() - page, minimum) : std::min(value() + page, maximum);
        if (v != value()) {
            *position = v;
            repaintBar();
        }
        // Called for a page press even when the value was already at its limit; the wheel and drag
        // paths report changes only.
        scrolled();
        return;
    }
    // Drag: the thumb follows the pointer, keeping where it was grabbed.
    Desktop* d = desktop();
    i32 grab = along - off;
    i32 room = trackLength() - len;
    dragging = true;
    for (;;) {
        MouseStatus s = input().mouseState();
        if (!(s.buttons & kLeftButton)) break;
        Point local = s.position - origin;
        i32 newOff = std::clamp((horizontal ? local.x : local.y) - grab, 0, std::max(room, 0));
        // With 90 pixels of room and a range of 0 to 180, offset 45 gives 90. Without room the
        // value is the minimum, which also avoids dividing by zero.
        i32 v = room > 0 ? minimum + i32(i64(newOff) * (maximum - minimum) / room) : minimum;
        if (v != value()) {
            *position = v;
            repaintBar();
            scrolled();
        }
        // The loop keeps control until the left button is released, so the desktop is updated from
        // inside it.
        if (d) d->updatePass();
        input().idle();
    }
    dragging = false;
}

// Both `paint` and `paintParts` draw the thumb through this override, so the number is redrawn
// with each move. The base goes first because its panel would cover the text; 16 bytes hold the
// longest 32-bit value, 11 characters and the terminator.
void ValueScrollBar::paintThumb(Point origin, i32 offset, i32 length) {
    ScrollBar::paintThumb(origin, offset, length);
    char text[16];
    std::snprintf(text, sizeof text, "%d", int(value()));
    const gfx::Font& font = gfx::font8x14();
    gfx::DrawContext dc = context(origin, 61, 48, gfx::kTextProportional);
    i32 x = offset + (length - gfx::textWidth(font, dc.style, text) + 1) / 2;
    gfx::drawText(dc, Point{i16(x), 0}, font, text);
}

} // namespace gui
