// The base of every child of a window: a rectangle in its parent's client
// coordinates, state flags and the mouse events it accepts.
#pragma once

#include "gui/Types.h"

#include "gfx/DrawContext.h"

namespace gui {

class WidgetList;
class WindowBase;
class Desktop;

class Widget {
  public:
    static constexpr u8 kDisabled = 0x01; // receives no mouse events
    static constexpr u8 kHidden = 0x02;   // not painted

    explicit Widget(Rect rect, u16 eventMask = 0);
    Widget(const Widget&) = delete;
    Widget& operator=(const Widget&) = delete;

    // The virtual operations, in their fixed order.
    virtual ~Widget();
    // Paints the widget given its parent's client origin and a clip rectangle
    // in the parent's client coordinates.
    virtual void redraw(Point parentOrigin, Rect clip);
    virtual void reserved() {}
    virtual void mouseEvent(Point point, const MouseEvent& event, Point origin) {}
    virtual bool keyEvent(u16 key, Point origin) { return handleKey(key); }
    virtual bool handleKey(u16 key) { return false; }
    virtual void focusChanged(bool gained, Point origin) {}
    virtual void paint(Point origin, Rect clip) {}

    // Screen position of the widget's own origin (its top-left).
    Point screenOrigin() const;
    // The window the widget belongs to (null while not in one).
    WindowBase* window() const;
    Desktop* desktop() const;
    // Paints the widget now, through the mask when its window is covered.
    void repaint();

    i16 width() const { return i16(rect.x2 - rect.x1 + 1); }
    i16 height() const { return i16(rect.y2 - rect.y1 + 1); }
    // Its rectangle in its own coordinates.
    Rect localRect() const { return Rect{0, 0, i16(width() - 1), i16(height() - 1)}; }
    bool disabled() const { return (state & kDisabled) != 0; }
    bool hidden() const { return (state & kHidden) != 0; }

    u8 state = 0;
    Rect rect{};
    u16 eventMask = 0;
    Widget* next = nullptr;
    Widget* previous = nullptr;
    WidgetList* parent = nullptr;
};

// A context whose origin is `origin`, with the given colours and style.
inline gfx::DrawContext context(Point origin, u8 fill = 61, u8 pen = 48, u8 style = 0) {
    gfx::DrawContext dc;
    dc.fill = fill;
    dc.pen = pen;
    dc.style = style;
    dc.origin = origin;
    return dc;
}

// The drawing origin kept process-wide; dispatchers set it to the receiver's.
Point drawingOrigin();
void setDrawingOrigin(Point origin);

} // namespace gui
