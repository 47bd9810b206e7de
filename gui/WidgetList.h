// The children of a window (or of any container widget), newest first, with
// the focused child that keys go to first.
#pragma once

#include "gui/Widget.h"

namespace gui {

class WidgetList {
  public:
    WidgetList() = default;
    WidgetList(const WidgetList&) = delete;
    WidgetList& operator=(const WidgetList&) = delete;

    // The virtual operations, in their fixed order.
    virtual ~WidgetList();
    // `point` in the list's client coordinates, `origin` its client origin on
    // the screen. True when a child took the event.
    virtual bool dispatchMouse(Point point, const MouseEvent& event, Point origin);
    // `clip` in client coordinates.
    virtual void paintAll(Point origin, Rect clip);
    virtual bool dispatchKey(u16 key, Point origin);
    virtual void setEventMask(u16 mask) { mask_ = mask; }
    virtual u16 eventMask() const { return mask_; }

    // Puts the child first and ORs its mask into the owner's.
    void add(Widget* child);
    // Unlinks the child and deletes it.
    void remove(Widget* child);
    void clear();

    // Screen position of the children's coordinate origin.
    Point clientOrigin() const;
    WindowBase* window() const;

    Widget* first = nullptr;
    Widget* last = nullptr;
    Widget* focused = nullptr;
    // Who holds the list: a window, or a container widget whose own origin
    // plus `offset` is the children's origin.
    WindowBase* ownerWindow = nullptr;
    Widget* ownerWidget = nullptr;
    Point offset{};

  private:
    u16 mask_ = 0;
};

} // namespace gui
