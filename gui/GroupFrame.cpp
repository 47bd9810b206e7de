/*
 * Draws an etched box whose top line is broken where the caption stands: two line passes, then the
 * text.
 */
#include "gui/GroupFrame.h"

#include "gfx/DrawContext.h"
#include "gfx/Font.h"

#include <algorithm>

namespace gui {

GroupFrame::GroupFrame(Rect r, const char* text) : Widget(r, 0), caption(text ? text : "") {}

void GroupFrame::paint(Point origin, Rect clip) {
    const gfx::Font& font = gfx::font8x16();
    i32 w = width(), h = height();
    i32 captionWidth = gfx::textWidth(font, gfx::kTextProportional, caption);
    // The top line stops at x 8 and resumes at `gapTo` + 1. A caption 40 pixels wide covers x 16
    // to 55, and the line goes on from 64.
    i32 gapFrom = 9, gapTo = captionWidth + 23;
    gfx::DrawContext dc = context(origin, 61);
    // Each dark line has a light line one pixel inside and below it.
    for (int pass = 0; pass < 2; ++pass) {
        i32 d = pass; // 0: dark, 1: light
        dc.pen = pass == 0 ? gfx::darker(61) : gfx::lighter(61);
        // Ending the dark pass one pixel short keeps the light pass, shifted by one, inside the
        // widget.
        i32 top = 6 + d, left = d, right = w - 2 + d, bottom = h - 2 + d;
        gfx::hlineAt(dc, left, std::min(gapFrom - 1, right), top);
        if (gapTo + 1 <= right) gfx::hlineAt(dc, gapTo + 1, right, top);
        gfx::hlineAt(dc, left, right, bottom);
        gfx::vlineAt(dc, left, top, bottom);
        gfx::vlineAt(dc, right, top, bottom);
    }
    dc.pen = 48;
    dc.style = gfx::kTextProportional;
    gfx::drawText(dc, Point{16, 0}, font, caption);
}

} // namespace gui
