// A scroll bar bound to an integer position: a track in colour 58 and a
// raised thumb whose length shows the page against the range. A press before
// or after the thumb moves by a page; the thumb can be dragged.
#pragma once

#include "gui/Widget.h"

namespace gui {

class ScrollBar : public Widget {
  public:
    static constexpr i32 kMinimumThumb = 8;

    ScrollBar(Rect rect, i32* position, i32 minimum, i32 maximum, i32 page,
              bool horizontal = false);

    void mouseEvent(Point point, const MouseEvent& event, Point origin) override;
    void paint(Point origin, Rect clip) override;

    // Added by ScrollBar, in this order.
    virtual void repaintBar();
    // Ignored while dragging and for values outside the range.
    virtual void setScrollPosition(i32 value);
    // The user changed the position.
    virtual void scrolled() {}
    // The replaceable geometry and drawing.
    virtual i32 thumbLength() const;
    virtual void press(Point point, const MouseEvent& event, Point origin);
    virtual i32 thumbOffset() const;
    virtual void paintThumb(Point origin, i32 offset, i32 length);
    virtual void paintTrack(Point origin, i32 from, i32 to);

    void setRange(i32 minimum, i32 maximum, i32 page);
    i32 trackLength() const { return horizontal ? width() : height(); }
    i32 value() const { return position ? *position : minimum; }

    i32* position = nullptr;
    i32 minimum = 0;
    i32 maximum = 0;
    i32 page = 1;
    bool dragging = false;
    bool horizontal = false;

  protected:
    // Paints the track from `from` to `to` along the bar and the thumb over it.
    void paintParts(i32 from, i32 to);
};

// A horizontal bar that shows its value on the thumb (sliders).
class ValueScrollBar : public ScrollBar {
  public:
    ValueScrollBar(Rect rect, i32* position, i32 minimum, i32 maximum, i32 page)
        : ScrollBar(rect, position, minimum, maximum, page, true) {}
    void paintThumb(Point origin, i32 offset, i32 length) override;
};

} // namespace gui
