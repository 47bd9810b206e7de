/*
 * Keeps child widgets in a doubly linked list and passes mouse, key and paint calls on to them.
 * Mouse events are offered from the first child on and painting runs from the last back, so where
 * two children overlap, the newer is drawn on top and also gets the event first. The list owns its
 * children: remove and clear delete them.
 */
#include "gui/WidgetList.h"

#include "gui/WindowBase.h"

namespace gui {

WidgetList::~WidgetList() {
    clear();
}

void WidgetList::add(Widget* child) {
    child->parent = this;
    child->previous = nullptr;
    child->next = first;
    if (first) first->previous = child;
    first = child;
    if (!last) last = child;
    setEventMask(eventMask() | child->eventMask);
}

void WidgetList::remove(Widget* child) {
    if (!child || child->parent != this) return;
    if (child->previous)
        child->previous->next = child->next;
    else
        first = child->next;
    if (child->next)
        child->next->previous = child->previous;
    else
        last = child->previous;
    // Without this, dispatchKey would go on sending keys to a deleted widget.
    if (focused == child) focused = nullptr;
    delete child;
}

void WidgetList::clear() {
    Widget* w = first;
    first = last = focused = nullptr;
    while (w) {
        Widget* next = w->next;
        delete w;
        w = next;
    }
}

Point WidgetList::clientOrigin() const {
    if (ownerWindow) return ownerWindow->clientOrigin() + offset;
    if (ownerWidget) return ownerWidget->screenOrigin() + offset;
    return offset;
}

WindowBase* WidgetList::window() const {
    if (ownerWindow) return ownerWindow;
    if (ownerWidget) return ownerWidget->window();
    return nullptr;
}

bool WidgetList::dispatchMouse(Point point, const MouseEvent& event, Point origin) {
    for (Widget* w = first; w; w = w->next) {
        if (!w->rect.contains(point) || (w->eventMask & event.flags) == 0 || w->disabled())
            continue;
        Point own = offsetPoint(origin, w->rect.x1, w->rect.y1);
        if (focused != w) {
            Widget* old = focused;
            focused = w;
            if (old) old->focusChanged(false, old->screenOrigin());
            w->focusChanged(true, own);
        }
        // Set after the focus notifications, because a repaint inside one of them changes the
        // drawing origin.
        setDrawingOrigin(own);
        w->mouseEvent(Point{i16(point.x - w->rect.x1), i16(point.y - w->rect.y1)}, event, own);
        return true;
    }
    return false;
}

void WidgetList::paintAll(Point origin, Rect clip) {
    for (Widget* w = last; w; w = w->previous) {
        if (w->hidden()) continue;
        Rect cut = w->rect.intersect(clip);
        if (cut.empty()) continue;
        w->redraw(origin, cut);
    }
}

bool WidgetList::dispatchKey(u16 key, Point origin) {
    if (focused && focused->keyEvent(key, focused->screenOrigin())) return true;
    for (Widget* w = first; w; w = w->next) {
        // The focused child has already refused the key above and must not get it twice.
        if (w == focused) continue;
        if (w->keyEvent(key, w->screenOrigin())) return true;
    }
    return false;
}

} // namespace gui
