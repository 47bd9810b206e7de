/*
 * Keeps the selection, the first visible row and an optional scroll bar of a list in step. Mouse
 * and key events become calls to select, scrollBy or activateItem, which change the state and
 * repaint either the rows concerned or the whole list. The bar is bound to the list's own `first`,
 * so both work on one position.
 */
#include "gui/ListView.h"

#include "gui/Desktop.h"
#include "gui/WindowBase.h"

#include "gfx/DrawContext.h"

#include <algorithm>

namespace gui {

ListScrollBar::ListScrollBar(Rect r, ListView* l)
    : ScrollBar(r, &l->first, 0, std::max(l->count - l->visibleRows, 0), l->visibleRows), list(l) {}

void ListScrollBar::scrolled() {
    if (list) list->repaintList();
}

ListView::ListView(Rect r, i32 rows, i32 height)
    : Widget(r, u16(kLeftPress | gfx::kWheelMoved)), visibleRows(rows), rowHeight(height) {}

void ListView::scrollBy(i32 lines) {
    // The last page stays full: 25 items in 10 rows allow first to reach 15, and a list shorter
    // than the view stays at 0.
    i32 last = std::max(count - visibleRows, 0);
    i32 target = std::clamp(first + lines, 0, last);
    if (target == first) return;
    if (bar) bar->setScrollPosition(target);
    first = target;
    repaintList();
}

ListScrollBar* ListView::makeScrollBar(Rect r) {
    auto* b = new ListScrollBar(r, this);
    bar = b;
    return b;
}

void ListView::setCount(i32 items) {
    // The selection is left alone, so a caller that replaces the items sets it itself.
    count = std::max(items, 0);
    if (bar)
        bar->setRange(0, std::max(count - visibleRows, 0), visibleRows);
    else
        first = std::clamp(first, 0, std::max(count - visibleRows, 0));
}

void ListView::paintRow(Point origin, i32 row) {
    i32 index = first + row;
    i16 y = i16(row * rowHeight);
    Point a{0, y}, b{i16(width() - 1), i16(y + rowHeight - 1)};
    if (index == selected && count > 0)
        gfx::panel(context(origin, 10), a, b, false);
    else
        gfx::fillRect(context(origin, 48), a, b);
    // Rows below the last item are still filled above, which wipes what an earlier, longer list
    // left there.
    if (index < count) paintItem(Point{origin.x, i16(origin.y + y)}, index);
}

void ListView::paint(Point origin, Rect clip) {
    for (i32 row = 0; row < visibleRows; ++row)
        paintRow(origin, row);
}

void ListView::repaintRow(i32 index) {
    i32 row = index - first;
    if (row < 0 || row >= visibleRows) return;
    WindowBase* w = window();
    // Painting outside the normal paint pass needs a shown widget, a window on a desktop and a
    // surface; without them the new state simply waits for the next paint.
    if (!w || !w->desktop || hidden() || !gfx::drawSurface()) return;
    w->desktop->beginDraw(w);
    paintRow(screenOrigin(), row);
    w->desktop->endDraw();
}

void ListView::repaintList() {
    repaint();
}

void ListView::select(i32 index) {
    // A visible target needs two row repaints at most and no scrolling. An index past the last
    // item but inside the view is ignored, as when the blank area is pressed.
    if (index >= first && index < first + visibleRows) {
        if (index < count && index >= 0 && index != selected) {
            i32 old = selected;
            selected = index;
            if (old >= 0) repaintRow(old);
            repaintRow(index);
        }
        return;
    }
    if (index < 0 || index >= count) return;
    selected = index;
    // Scrolls just far enough: going up, the item becomes the top row; going down, the bottom one.
    // With 10 rows, choosing item 12 from first 0 gives first 3, showing 3 to 12.
    i32 newFirst = index < first ? index : index - visibleRows + 1;
    if (bar) bar->setScrollPosition(newFirst);
    first = newFirst;
    repaintList();
}

void ListView::mouseEvent(Point point, const MouseEvent& event, Point origin) {
    if (event.flags & gfx::kWheelMoved) {
        scrollBy(kWheelLines * gfx::wheelSteps(event));
        return;
    }
    // The height test also guards the division below.
    if (!(event.flags & kLeftPress) || rowHeight <= 0) return;
    i32 row = first + point.y / rowHeight;
    if (row == selected)
        activateItem();
    else
        select(row);
}

bool ListView::keyEvent(u16 key, Point origin) {
    // A nonzero low byte is a character, not one of the movement keys, whose code is in the high
    // byte.
    if (key & 0xFF) return handleKey(key);
    i32 target = selected;
    switch (key) {
    case kKeyHome:
        target = 0;
        break;
    case kKeyUp:
        if (selected > 0) target = selected - 1;
        break;
    case kKeyPageUp:
        target = std::max(selected - visibleRows, 0);
        break;
    case kKeyEnd:
        if (count == 0) return true;
        target = count - 1;
        break;
    case kKeyDown:
        if (selected < count - 1) target = selected + 1;
        break;
    case kKeyPageDown:
        // Without this, an empty list would give the target -1. With nothing selected in 25 items
        // and 10 rows, the target is 9.
        if (count == 0) return true;
        target = std::min(selected + visibleRows, count - 1);
        break;
    default:
        return handleKey(key);
    }
    if (target != selected) select(target);
    return true;
}

} // namespace gui
