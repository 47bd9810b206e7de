/*
 * Draws a button with a centred label and, on a left press, runs its menu as a popup below it. The
 * popup call returns only when the menu is finished, so the pressed look is set before it and
 * cleared after it.
 */
#include "gui/MenuButton.h"

#include "gui/PopupMenu.h"

#include "gfx/DrawContext.h"
#include "gfx/Font.h"

namespace gui {

MenuButton::MenuButton(Rect r, const char* text, MenuList* l)
    : Control(r), label(text ? text : ""), list(l) {}

void MenuButton::paint(Point origin, Rect clip) {
    i16 x2 = i16(width() - 1), y2 = i16(height() - 1);
    gfx::DrawContext dc = context(origin, face, textColour(), gfx::kTextProportional);
    gfx::fillRect(dc, Point{0, 0}, Point{x2, y2});
    const gfx::Font& font = gfx::font8x16();
    i32 x = (width() - gfx::textWidth(font, dc.style, label)) / 2;
    gfx::drawText(dc, Point{i16(x), i16((height() - 15) / 2)}, font, label);
    // A thin edge that stops two pixels short of each corner.
    u8 light = gfx::lighter(face), dark = gfx::darker(face);
    if (pressed) std::swap(light, dark);
    dc.pen = light;
    gfx::hlineAt(dc, 2, x2 - 2, 0);
    gfx::vlineAt(dc, 0, 2, y2 - 2);
    dc.pen = dark;
    gfx::hlineAt(dc, 2, x2 - 2, y2);
    gfx::vlineAt(dc, x2, 2, y2 - 2);
}

void MenuButton::mouseEvent(Point point, const MouseEvent& event, Point origin) {
    if (controlDisabled() || !(event.flags & kLeftPress) || !list) return;
    pressed = true;
    repaint();
    // The menu starts three pixels below the button's last row: a button at y 100 with height 20
    // ends at 119, and the menu opens at 122. The button's own rectangle goes along so that a
    // release over it keeps the menu open.
    runPopup(*list, Point{origin.x, i16(origin.y + height() - 1 + 3)},
             Rect{origin.x, origin.y, i16(origin.x + width() - 1), i16(origin.y + height() - 1)});
    pressed = false;
    repaint();
}

} // namespace gui
