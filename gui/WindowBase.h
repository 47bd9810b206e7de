// The abstract window: what the desktop needs of every window, framed or not.
// Windows that draw themselves completely (no frame, no title) derive from it
// directly; `Window` adds the frame, title bar, children and resizing.
#pragma once

#include "gui/Types.h"

namespace gui {

class Desktop;

class WindowBase {
  public:
    // Window state bits.
    static constexpr u8 kPopup = 0x01;    // leaves the other windows' titles alone
    static constexpr u8 kNoUpdate = 0x02; // skipped by the update pass
    static constexpr u8 kMoving = 0x04;   // skipped when the desktop repaints

    explicit WindowBase(Rect rect);
    WindowBase(const WindowBase&) = delete;
    WindowBase& operator=(const WindowBase&) = delete;

    // The virtual operations, in their fixed order.
    virtual void paintTitle(bool active) {}
    virtual bool wantsUpdate() { return false; }
    virtual void update() {}
    virtual bool canClose() { return true; }
    virtual ~WindowBase();
    virtual bool keyEvent(u16 key, Point origin) { return false; }
    // `point` relative to the window's top-left.
    virtual bool mouseEvent(Point point, const MouseEvent& event, Point origin) = 0;
    // `clip` relative to the window's top-left.
    virtual void paint(Point origin, Rect clip) {}
    virtual void adjustSize(i16& width, i16& height) {}
    virtual void placed(Rect rect) {}
    virtual void attach(Desktop* desktop) { this->desktop = desktop; }
    virtual void mouseOver(Point point, const MouseEvent& event) {}
    virtual void mouseLeft() {}
    virtual void setEventMask(u16 mask) { mask_ = mask; }
    virtual u16 eventMask() const { return mask_; }

    i16 width() const { return i16(rect.x2 - rect.x1 + 1); }
    i16 height() const { return i16(rect.y2 - rect.y1 + 1); }
    // Screen position of the client area's origin.
    Point clientOrigin() const { return position + clientOffset; }
    // Paints the whole window now (through the mask when covered).
    void repaint();
    void setRect(Rect r) {
        rect = r;
        position = Point{r.x1, r.y1};
    }

    Point position{};
    WindowBase* above = nullptr;
    WindowBase* below = nullptr;
    u8 kind = 0;
    i16 minWidth = 0;
    i16 minHeight = 0;
    Rect rect{};
    u8 windowState = 0;
    Desktop* desktop = nullptr;
    // Offset of the client area from the top-left (none for frameless windows).
    Point clientOffset{};

  protected:
    u16 mask_ = 0xFFFF;
};

} // namespace gui
