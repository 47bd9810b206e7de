/*
 * Paints an integer through a printf format, reading the link anew at each paint; without a link
 * the field is just cleared.
 */
#include "gui/NumberDisplay.h"

#include "gfx/DrawContext.h"

#include <cstdio>

namespace gui {

NumberDisplay::NumberDisplay(Rect r, ValueLink* l, const char* f, const gfx::Font& fnt)
    : Widget(r, 0), link(l), format(f ? f : "%d"), font(&fnt) {}

void NumberDisplay::paint(Point origin, Rect clip) {
    gfx::DrawContext dc = context(origin, 48, 63, gfx::kTextOpaque);
    gfx::fillRect(dc, Point{0, 0}, Point{i16(width() - 1), i16(height() - 1)});
    if (!link) return;
    char text[64];
    // The format must consume exactly one int. Output beyond 63 characters is cut.
    std::snprintf(text, sizeof text, format.c_str(), int(link->get()));
    gfx::drawText(dc, Point{0, 0}, *font, text);
}

} // namespace gui
