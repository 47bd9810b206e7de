/*
 * Draws one line of text and fits the widget's rectangle to it, on construction and again in
 * `setText`.
 */
#include "gui/Label.h"

#include "gui/Desktop.h"
#include "gui/WindowBase.h"

#include "gfx/DrawContext.h"

namespace gui {

Label::Label(Point position, const char* t, const gfx::Font& f, u8 s)
    : Widget(Rect{position.x, position.y, position.x, position.y}, 0), text(t ? t : ""), font(&f),
      style(s) {
    fit();
}

void Label::fit() {
    i32 w = gfx::textWidth(*font, style, text);
    // Corners are inclusive: 40 pixels of text from x 10 end at x 49. Empty text counts as one
    // pixel wide, so the rectangle never inverts.
    rect.x2 = i16(rect.x1 + (w > 0 ? w : 1) - 1);
    rect.y2 = i16(rect.y1 + font->height - 1);
}

void Label::paint(Point origin, Rect clip) {
    gfx::drawText(context(origin, fill, colour, style), Point{0, 0}, *font, text);
}

void Label::setText(const char* t) {
    gfx::DrawContext dc = context(screenOrigin(), fill);
    // Taken before `fit` changes the rectangle; otherwise a shorter text would leave the end of a
    // longer one on screen.
    Rect old = localRect();
    text = t ? t : "";
    fit();
    // Erase the old extent through the window's mask, then draw the new text.
    WindowBase* w = window();
    if (!w || !w->desktop || hidden() || !gfx::drawSurface()) return;
    desktop()->beginDraw(w);
    gfx::fillRect(dc, Point{old.x1, old.y1}, Point{old.x2, old.y2});
    paint(screenOrigin(), localRect());
    desktop()->endDraw();
}

} // namespace gui
