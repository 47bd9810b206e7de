/*
 * Draws the face of a control and follows a left press until its release. A press enters through
 * mouseEvent, which stays inside trackPress while the button is down and calls clicked only if the
 * release was inside. The pressed flag links the two halves: tracking changes it and repaints, and
 * painting reads it.
 */
#include "gui/Control.h"

#include "gui/Desktop.h"
#include "gui/Input.h"

#include "gfx/DrawContext.h"

namespace gui {

Control::Control(Rect r) : Widget(r, kLeftPress) {}

void Control::paintFace(Point origin) const {
    i16 x2 = i16(width() - 1), y2 = i16(height() - 1);
    u8 light = gfx::lighter(face), dark = gfx::darker(face);
    // Swapping the two edge colours is all that makes the face look sunken.
    if (pressed) std::swap(light, dark);
    gfx::DrawContext dc = context(origin, face, light);
    gfx::fillRect(dc, Point{1, 1}, Point{i16(x2 - 2), i16(y2 - 2)});
    gfx::hlineAt(dc, 0, x2 - 1, 0);
    gfx::vlineAt(dc, 0, 1, y2);
    dc.pen = dark;
    gfx::vlineAt(dc, x2, 0, y2);
    gfx::vlineAt(dc, x2 - 1, 1, y2);
    gfx::hlineAt(dc, 1, x2, y2);
    gfx::hlineAt(dc, 1, x2, y2 - 1);
}

void Control::paint(Point origin, Rect clip) {
    paintFace(origin);
}

bool Control::trackPress(Point origin, Point& releasePoint) {
    Desktop* d = desktop();
    pressed = true;
    repaint();
    bool inside = true;
    for (;;) {
        MouseStatus s = input().mouseState();
        Point local = s.position - origin;
        bool in = localRect().contains(local);
        releasePoint = local;
        if (!(s.buttons & kLeftButton)) {
            inside = in;
            break;
        }
        // Repaints only when the pointer crosses the edge, not on each poll.
        if (in != inside) {
            inside = in;
            pressed = in;
            repaint();
        }
        // This loop holds up the caller, so windows get their updates from here meanwhile.
        if (d) d->updatePass();
        input().idle();
    }
    pressed = false;
    repaint();
    return inside;
}

void Control::mouseEvent(Point point, const MouseEvent& event, Point origin) {
    if (controlDisabled() || !(event.flags & kLeftPress)) return;
    Point release{};
    if (trackPress(origin, release)) clicked(release, event, origin);
}

} // namespace gui
