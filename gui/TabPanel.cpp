/*
 * Holds one WidgetList per page and passes painting, mouse events and keys to the one at
 * currentPage. An index without a page yields null, which counts as an empty page: nothing is
 * painted, mouse events are dropped and keys are reported as not handled.
 */
#include "gui/TabPanel.h"

#include "gui/Desktop.h"
#include "gui/TabHeader.h"
#include "gui/WindowBase.h"

#include "gfx/DrawContext.h"

namespace gui {

TabPanel::TabPanel(Rect r) : Widget(r, 0x7F) {}

WidgetList* TabPanel::addPage() {
    auto list = std::make_unique<WidgetList>();
    list->ownerWidget = this;
    pages_.push_back(std::move(list));
    // Each list has its own heap allocation, so this pointer stays valid when pages_ grows.
    return pages_.back().get();
}

WidgetList* TabPanel::page(int index) const {
    return index >= 0 && index < int(pages_.size()) ? pages_[std::size_t(index)].get() : nullptr;
}

void TabPanel::paintPage(Point origin) {
    if (WidgetList* p = page(currentPage)) p->paintAll(origin, localRect());
}

void TabPanel::paint(Point origin, Rect clip) {
    gfx::DrawContext dc = context(origin, 61);
    gfx::bevel(dc, Point{0, 0}, Point{i16(width() - 1), i16(height() - 1)}, false);
    paintPage(origin);
    // The current tab's bottom row lies on the panel's edge; painted before the
    // panel (added earlier), it would lose its merge with the page.
    TabHeader* h = currentHeader;
    if (h && h->parent == parent && !h->hidden() && !h->rect.intersect(rect).empty()) {
        // Taking the panel's offset from its origin gives the parent's: origin (110, 60) and a
        // rect at (10, 40) give (100, 20).
        Point parentOrigin{i16(origin.x - rect.x1), i16(origin.y - rect.y1)};
        h->redraw(parentOrigin, h->rect);
        // redraw left the shared drawing origin at the header's corner.
        setDrawingOrigin(origin);
    }
}

void TabPanel::showPage(int index) {
    if (WidgetList* old = page(currentPage); old && old->focused) {
        Widget* f = old->focused;
        // Cleared before the call, so the handler finds the list without a focus. A TextField in
        // the middle of an edit ends it here.
        old->focused = nullptr;
        f->focusChanged(false, f->screenOrigin());
    }
    currentPage = index;
    WindowBase* w = window();
    // The switch itself already holds; without a desktop or surface only the painting is skipped.
    if (!w || !w->desktop || !gfx::drawSurface()) return;
    Point origin = screenOrigin();
    w->desktop->beginDraw(w);
    gfx::DrawContext dc = context(origin, 61);
    gfx::fillRect(dc, Point{0, 0}, Point{i16(width() - 1), i16(height() - 1)});
    gfx::bevel(dc, Point{0, 0}, Point{i16(width() - 1), i16(height() - 1)}, false);
    paintPage(origin);
    w->desktop->endDraw();
}

void TabPanel::mouseEvent(Point point, const MouseEvent& event, Point origin) {
    if (WidgetList* p = page(currentPage)) p->dispatchMouse(point, event, origin);
}

bool TabPanel::keyEvent(u16 key, Point origin) {
    WidgetList* p = page(currentPage);
    return p ? p->dispatchKey(key, origin) : false;
}

} // namespace gui
