/*
 * Finds a widget's place on the screen by climbing through its parent list to the window, and
 * paints it there. redraw gets its parent's origin handed down, while repaint works out its own
 * and puts the paint between the desktop's beginDraw and endDraw. Both set the shared drawing
 * origin before calling paint.
 */
#include "gui/Widget.h"

#include "gui/Desktop.h"
#include "gui/WidgetList.h"
#include "gui/WindowBase.h"

#include "gfx/DrawContext.h"

namespace gui {

namespace {
Point g_drawingOrigin{};
}

Point drawingOrigin() {
    return g_drawingOrigin;
}
void setDrawingOrigin(Point origin) {
    g_drawingOrigin = origin;
}

Widget::Widget(Rect r, u16 mask) : rect(r), eventMask(mask) {}

Widget::~Widget() = default;

void Widget::redraw(Point parentOrigin, Rect clip) {
    Point own = offsetPoint(parentOrigin, rect.x1, rect.y1);
    setDrawingOrigin(own);
    // The clip moves into the widget's own coordinates: with rect.x1 at 10, a left edge of 12
    // becomes 2.
    paint(own, clip.offset(Point{i16(-rect.x1), i16(-rect.y1)}));
}

Point Widget::screenOrigin() const {
    Point base = parent ? parent->clientOrigin() : Point{};
    return offsetPoint(base, rect.x1, rect.y1);
}

WindowBase* Widget::window() const {
    return parent ? parent->window() : nullptr;
}

Desktop* Widget::desktop() const {
    WindowBase* w = window();
    if (w && w->desktop) return w->desktop;
    return Desktop::current();
}

void Widget::repaint() {
    if (hidden() || !gfx::drawSurface()) return;
    WindowBase* w = window();
    // A window not yet on the desktop is painted whole when it is inserted.
    if (!w || !w->desktop) return;
    Point origin = screenOrigin();
    w->desktop->beginDraw(w);
    setDrawingOrigin(origin);
    paint(origin, localRect());
    w->desktop->endDraw();
}

} // namespace gui
