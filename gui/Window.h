// A framed window: a 6-pixel frame, an 18-pixel title bar, optional close box
// and resizable sides, and a list of child widgets. The client origin is at
// (6, 24) from the top-left.
#pragma once

#include "gui/WidgetList.h"
#include "gui/WindowBase.h"

#include <string>

namespace gui {

class Window : public WindowBase {
  public:
    // Style bits.
    static constexpr u8 kTitleActive = 0x01;
    static constexpr u8 kCloseBox = 0x02;
    static constexpr u8 kWidthResizable = 0x04;
    static constexpr u8 kHeightResizable = 0x08;

    static constexpr i16 kFrame = 6;
    static constexpr i16 kTitleHeight = 18;
    static constexpr i16 kClientX = 6;
    static constexpr i16 kClientY = 24;
    // Width of the corner zones on the frame that grab two edges.
    static constexpr i16 kCorner = 24;

    Window(Rect rect, const char* title, u8 style);
    // A window whose client area is `width` x `height`, at `topLeft`.
    static Rect outerRect(Point topLeft, i16 clientWidth, i16 clientHeight) {
        return Rect{topLeft.x, topLeft.y, i16(topLeft.x + clientWidth + 11),
                    i16(topLeft.y + clientHeight + 29)};
    }

    void paintTitle(bool active) override;
    bool keyEvent(u16 key, Point origin) override;
    bool mouseEvent(Point point, const MouseEvent& event, Point origin) override;
    void paint(Point origin, Rect clip) override;
    void mouseOver(Point point, const MouseEvent& event) override;
    void mouseLeft() override;
    void setEventMask(u16 mask) override { mask_ = mask; }
    u16 eventMask() const override { return mask_; }

    void add(Widget* child) { children.add(child); }
    i16 clientWidth() const { return i16(width() - 12); }
    i16 clientHeight() const { return i16(height() - 30); }

    // The edges a press at `point` (window-relative, on the frame) grabs.
    enum Edge : u8 { kEdgeLeft = 1, kEdgeRight = 2, kEdgeTop = 4, kEdgeBottom = 8 };
    u8 grabbedEdges(Point point) const;

    // The children; their mask operations go to the window's own mask.
    class Children : public WidgetList {
      public:
        explicit Children(Window* owner) : owner_(owner) { ownerWindow = owner; }
        void setEventMask(u16 mask) override { owner_->setEventMask(mask); }
        u16 eventMask() const override { return owner_->eventMask(); }

      private:
        Window* owner_;
    };

    Children children;
    std::string title;
    bool hasTitle = true;
    i16 leftReserve = 0;
    i16 rightReserve = 0;
    u8 style = 0;

  private:
    void move(Point grab);
    void resizeEdges(u8 edges, Point pointer);
    bool resizeCursorShown_ = false;
};

} // namespace gui
