/*
 * Draws a small bevelled box with its label and flips the caller's byte when a press is released
 * inside. The byte is not owned and is read again at each paint, so it must outlive the control.
 */
#include "gui/CheckBox.h"

#include "gfx/DrawContext.h"
#include "gfx/Font.h"

namespace gui {

void drawCheckMark(const gfx::DrawContext& dc, Point c) {
    // Three strokes of two pixels going down, then six going up.
    for (int i = 0; i < 3; ++i)
        gfx::vlineAt(dc, c.x - 4 + i, c.y + 1 + i, c.y + 2 + i);
    // With the centre at (8, 7) the first stroke covers columns 4 to 6 and this one columns 7 to
    // 12.
    for (int i = 0; i < 6; ++i)
        gfx::vlineAt(dc, c.x - 1 + i, c.y + 2 - i, c.y + 3 - i);
}

CheckBox::CheckBox(u8* f, Point p, const char* text)
    : Control(Rect{p.x, p.y, p.x, p.y}), flag(f), label(text ? text : "") {
    i32 w = gfx::textWidth(gfx::font8x16(), gfx::kTextProportional, label);
    // The label starts 24 pixels in, so the width can be set only once the text is measured.
    rect.x2 = i16(p.x + w + 24);
    rect.y2 = i16(p.y + 16);
}

void CheckBox::paint(Point origin, Rect clip) {
    gfx::DrawContext dc = context(origin, face, 48);
    Point c = centre;
    gfx::fillRect(dc, offsetPoint(c, -5, -5), offsetPoint(c, 5, 5));
    gfx::bevel(dc, offsetPoint(c, -6, -6), offsetPoint(c, 6, 6), pressed);
    if (flag && *flag) drawCheckMark(dc, c);
    dc.pen = textColour();
    dc.style = gfx::kTextProportional;
    gfx::drawText(dc, Point{24, 0}, gfx::font8x16(), label);
}

void CheckBox::clicked(Point point, const MouseEvent& event, Point origin) {
    if (!flag) return;
    u8 next = *flag ? 0 : 1;
    // Asked before the write, so a refusal leaves both the byte and the picture as they were.
    if (!changing(next)) return;
    *flag = next;
    repaint();
}

} // namespace gui
