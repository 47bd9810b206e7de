// The mouse: the DOS mouse driver (INT 33h) detects it, reports positions and
// calls our event handler at interrupt time; the handler only appends to the
// MouseQueue, which the main loop empties. The cursor is drawn in software by
// OR-ing its image over the frame buffer (colours 64..191 show black and
// white) and removed by AND-ing its area with 0x3F.
#pragma once

#include "gfx/Geometry.h"

namespace gfx {

// Event flags; the low seven bits are the driver's event mask bits.
constexpr u16 kMouseMoved = 0x01;
constexpr u16 kLeftPressed = 0x02;
constexpr u16 kLeftReleased = 0x04;
constexpr u16 kRightPressed = 0x08;
constexpr u16 kRightReleased = 0x10;
constexpr u16 kMiddlePressed = 0x20;
constexpr u16 kMiddleReleased = 0x40;
// The wheel turned (only once the driver's wheel support was asked for); the
// steps travel in the high byte of the event's buttons.
constexpr u16 kWheelMoved = 0x80;
constexpr u16 kPressMask = kLeftPressed | kRightPressed | kMiddlePressed;
// Double clicks: the press bit shifted left by 7, set together with it.
constexpr u16 kLeftDoubleClick = 0x100;
constexpr u16 kRightDoubleClick = 0x400;
constexpr u16 kMiddleDoubleClick = 0x1000;
constexpr u16 kAllMouseEvents = 0x7F;

// Button state bits.
constexpr u16 kLeftButton = 0x01;
constexpr u16 kRightButton = 0x02;
constexpr u16 kMiddleButton = 0x04;

struct MouseEvent {
    i16 x = 0;
    i16 y = 0;
    u16 buttons = 0;
    u16 flags = 0;

    Point point() const { return Point{x, y}; }
    // The two 32-bit words an event travels as: the point, buttons | flags << 16.
    u32 pointWord() const { return Point{x, y}.packed(); }
    u32 stateWord() const { return u32(buttons) | (u32(flags) << 16); }
    static MouseEvent fromWords(u32 point, u32 state) {
        Point p = Point::unpack(point);
        return MouseEvent{p.x, p.y, u16(state), u16(state >> 16)};
    }
};

// A ring of 16 events; one slot stays free, so it holds at most 15.
class MouseQueue {
  public:
    static constexpr unsigned kSize = 16;
    bool empty() const { return write_ == read_; }
    bool full() const { return (write_ + 1) % kSize == read_; }
    // False (and nothing stored) when full.
    bool push(const MouseEvent& e);
    // False when empty.
    bool pop(MouseEvent& e);
    void clear() { read_ = write_; }

  private:
    MouseEvent events_[kSize]{};
    volatile unsigned write_ = 0; // written by the handler only
    volatile unsigned read_ = 0;  // written by the main loop only
};

// The wheel steps of an event: positive toward the user (scroll down).
inline int wheelSteps(const MouseEvent& e) {
    return (e.flags & kWheelMoved) ? int(pc::i8(e.buttons >> 8)) : 0;
}

struct MouseState {
    i16 x = 0;
    i16 y = 0;
    u16 buttons = 0;
};

// The driver's event handler body: guard, position, double-click rule,
// queueing. Called at interrupt time (through the driver) with the events that
// occurred, the buttons and the position.
void handleMouseEvent(u16 flags, u16 buttons, i16 x, i16 y);

// False when no driver answers (null INT 33h vector or a reset returning 0).
// Records the button count and centres the cursor if the screen exists.
bool detectMouse();
int mouseButtons();
// True when the driver has a wheel (asked for at detection).
bool mouseHasWheel();
void setMousePosition(Point p);
void setMouseLimits(Point topLeft, Point bottomRight);
MouseState mouseState();
// The last position the handler stored.
Point mousePosition();
void installMouseHandler(u16 mask);
u16 mouseEventMask();
void removeMouseHandler();
// Redraws the cursor if the mouse moved; true if an event is queued.
bool pollMouse();
// Waits for an event and takes the oldest.
void nextMouseEvent(MouseEvent& e);
// Drops every queued event and returns the state now.
MouseState flushMouse();
// The queue itself (the handler's and the main loop's sides).
MouseQueue& mouseQueue();
// Forgets queue, double-click memory and cursor (a new machine in tests).
void resetMouse();

// ---- the software cursor ------------------------------------------------

struct CursorImage {
    i16 hotX = 0;
    i16 hotY = 0;
    // 32 x 32 bytes, row by row: 0 transparent, 0x40 black, 0x80 white.
    u8 pixels[32 * 32] = {};
};

enum class CursorKind {
    Arrow,
    Busy,
    ResizeTopLeft,
    ResizeTopRight,
    ResizeBottomLeft,
    ResizeBottomRight,
    ResizeTop,
    ResizeBottom,
    ResizeLeft,
    ResizeRight,
};
constexpr int kCursorKinds = 10;
const CursorImage& cursorImage(CursorKind kind);

enum class CursorState { Hidden, Shown, Excluded };

// Makes the image current and redraws the cursor; returns the previous one.
const CursorImage* setCursor(const CursorImage* image);
const CursorImage* currentCursor();
void showCursor();
void hideCursor();
// Called by drawing before it touches `area` while the cursor is shown.
void excludeCursor(const Rect& area);
CursorState cursorState();
// Draws the cursor for the current mouse position (moving it if needed).
void drawCursor();

} // namespace gfx
