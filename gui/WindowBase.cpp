/*
 * Paints a whole window between the desktop's beginDraw and endDraw, or not at all without a
 * desktop or draw surface.
 */
#include "gui/WindowBase.h"

#include "gui/Desktop.h"

#include "gfx/DrawContext.h"

namespace gui {

WindowBase::WindowBase(Rect r) : position{r.x1, r.y1}, rect(r) {}

WindowBase::~WindowBase() = default;

void WindowBase::repaint() {
    if (!desktop || !gfx::drawSurface()) return;
    desktop->beginDraw(this);
    paint(position, Rect{0, 0, i16(width() - 1), i16(height() - 1)});
    desktop->endDraw();
}

} // namespace gui
