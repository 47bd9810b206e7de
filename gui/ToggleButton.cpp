/*
 * The state decides the sunken look: paint derives pressed from it before drawing the face, and a
 * press changes it only when toggled agrees.
 */
#include "gui/ToggleButton.h"

namespace gui {

ToggleButton::ToggleButton(Rect r, u8 s) : Control(r), state(s) {}

void ToggleButton::paint(Point origin, Rect clip) {
    pressed = state != 0;
    paintFace(origin);
    paintIcon(origin + shift());
}

void ToggleButton::mouseEvent(Point point, const MouseEvent& event, Point origin) {
    if (controlDisabled() || !(event.flags & kLeftPress)) return;
    u8 next = state ? 0 : 1;
    // Asked while state still holds the old value.
    if (!toggled(next)) return;
    state = next;
    repaint();
}

void ToggleButton::setState(u8 s) {
    state = s;
    repaint();
}

} // namespace gui
