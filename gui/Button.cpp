/*
 * Paints a push button by drawing the face first and the label centred over it.
 */
#include "gui/Button.h"

#include "gfx/DrawContext.h"
#include "gfx/Font.h"

namespace gui {

Button::Button(Rect r, const char* text) : Control(r), label(text ? text : "") {}

void Button::paint(Point origin, Rect clip) {
    paintFace(origin);
    const gfx::Font& font = gfx::font8x16();
    // The shifted origin moves the label one pixel right and down while pressed.
    gfx::DrawContext dc = context(origin + shift(), face, textColour(), gfx::kTextProportional);
    i32 x = (width() - gfx::textWidth(font, dc.style, label)) / 2;
    i32 y = (height() - 15) / 2;
    gfx::drawText(dc, Point{i16(x), i16(y)}, font, label);
}

} // namespace gui
