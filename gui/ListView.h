// Equal-height rows with a selection, kept in step with a vertical scroll bar
// whose position is the first visible row. Subclasses paint the items.
#pragma once

#include "gui/ScrollBar.h"

namespace gui {

class ListView;

// The bar of a list: scrolling it repaints the list.
class ListScrollBar : public ScrollBar {
  public:
    ListScrollBar(Rect rect, ListView* list);
    void scrolled() override;
    ListView* list = nullptr;
};

class ListView : public Widget {
  public:
    ListView(Rect rect, i32 visibleRows, i32 rowHeight = 16);

    void mouseEvent(Point point, const MouseEvent& event, Point origin) override;
    bool keyEvent(u16 key, Point origin) override;
    void paint(Point origin, Rect clip) override;

    // Added by ListView, in this order.
    // The selected row was pressed again.
    virtual void activateItem() {}
    virtual void select(i32 index);
    virtual void paintItem(Point rowOrigin, i32 index) {}

    // A scroll bar bound to this list; the owner adds it to the window.
    ListScrollBar* makeScrollBar(Rect rect);
    // Moves the shown rows by `lines` (the wheel); the selection stays.
    void scrollBy(i32 lines);
    static constexpr i32 kWheelLines = 3; // per wheel step

    // A new number of items: resets nothing else but the bar's range.
    void setCount(i32 items);
    void repaintRow(i32 index);
    void repaintList();

    i32 visibleRows = 0;
    i32 count = 0;
    i32 first = 0;
    i32 selected = -1;
    i32 rowHeight = 16;
    ScrollBar* bar = nullptr;

  private:
    void paintRow(Point origin, i32 row);
};

} // namespace gui
