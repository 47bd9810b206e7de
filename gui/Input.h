// Where the toolkit's loops get their input: the queued mouse events, the
// mouse state polled while tracking a press, the keys, and the cursor shape.
// The system source reads the mouse layer and the BIOS keyboard; tests put
// a scripted source in its place.
#pragma once

#include "gui/Types.h"

namespace gui {

// The cursor shapes are the mouse layer's cursor images.
using CursorShape = gfx::CursorKind;

struct MouseStatus {
    Point position{};
    u16 buttons = 0;
};

class Input {
  public:
    virtual ~Input() = default;
    // Takes the oldest queued mouse event; false when none is queued.
    virtual bool takeMouseEvent(MouseEvent& event) = 0;
    virtual MouseStatus mouseState() = 0;
    virtual bool keyAvailable() = 0;
    // The next key code (character low, extended code high).
    virtual u16 readKey() = 0;
    // The shift flags (bit 0 right Shift, 1 left Shift, 2 Ctrl, 3 Alt) as
    // they stood when the last key was read: Home and Shift+Home share a code.
    virtual u8 keyShiftFlags() const { return 0; }
    virtual void setCursor(CursorShape shape) = 0;
    virtual CursorShape cursor() const = 0;
    // Installs the mouse handler with this event mask.
    virtual void setEventMask(u16 mask) = 0;
    virtual u16 eventMask() const = 0;
    // One idle turn of a waiting loop: lets time pass and interrupts run.
    virtual void idle() = 0;
};

// The current source (the system's unless replaced); `setInput(nullptr)`
// restores the system's.
Input& input();
void setInput(Input* source);

} // namespace gui
