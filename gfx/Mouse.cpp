/*
 * Talks to the mouse driver through INT 33h and carries its reports from interrupt time to the
 * main loop. The driver calls driverCallback, which passes the registers to handleMouseEvent; that
 * stores the position, marks double clicks and queues the event, and pollMouse or nextMouseEvent
 * picks it up later. Both sides share the one MouseData. Detection comes first, then
 * installMouseHandler, and removeMouseHandler ends the reports.
 */
#include "gfx/Mouse.h"

#include "gfx/Screen.h"
#include "pc/Platform.h"

#include <cstdlib>

namespace gfx {

namespace {

constexpr u8 kMouseInterrupt = 0x33;
constexpr u16 kReset = 0x00;
constexpr u16 kState = 0x03;
constexpr u16 kSetPosition = 0x04;
constexpr u16 kHorizontalLimits = 0x07;
constexpr u16 kVerticalLimits = 0x08;
constexpr u16 kSetHandler = 0x0C;
constexpr u16 kWheelSupport = 0x11;
constexpr u16 kSoftwareReset = 0x21;
constexpr u16 kWheelSignature = 0x574D;

// A second press within this many BIOS ticks and pixels is a double click.
constexpr u32 kDoubleClickTicks = 6;
constexpr int kDoubleClickDistance = 8;
constexpr int kDoubleClickShift = 7;

// The press that a later one is compared with; valid stays false until the first press.
struct DoubleClick {
    bool valid = false;
    u16 flags = 0;
    u32 time = 0;
    i16 x = 0;
    i16 y = 0;
};

// Shared by the interrupt-time handler and the main loop, so the position and the guard are
// volatile and are read afresh each time.
struct MouseData {
    MouseQueue queue;
    DoubleClick memory;
    volatile bool guard = false;
    volatile i16 x = 0;
    volatile i16 y = 0;
    int buttons = 0;
    u16 mask = 0;
    bool installed = false;
    bool wheel = false;
};

MouseData& data() {
    static MouseData d;
    return d;
}

// What the driver calls at interrupt time.
void driverCallback(pc::Registers& r) {
    // The casts to i16 bring back the sign of coordinates that arrive as unsigned register halves.
    handleMouseEvent(r.ax(), r.bx(), i16(r.cx()), i16(r.dx()));
}

void mouseCall(pc::Registers& r) {
    pc::int86(kMouseInterrupt, r);
}

} // namespace

bool MouseQueue::push(const MouseEvent& e) {
    if (full()) return false;
    // The event is stored before write_ moves, because the moved index is what shows it to pop.
    // After slot 15 the index wraps to 0.
    events_[write_] = e;
    write_ = (write_ + 1) % kSize;
    return true;
}

bool MouseQueue::pop(MouseEvent& e) {
    if (empty()) return false;
    e = events_[read_];
    read_ = (read_ + 1) % kSize;
    return true;
}

void handleMouseEvent(u16 flags, u16 buttons, i16 x, i16 y) {
    MouseData& d = data();
    // A call that arrives while another is still running is dropped whole, so each return below
    // must release the guard.
    if (d.guard) return;
    d.guard = true;
    // Stored before the queue is checked: with a full queue the event is lost, but the cursor can
    // still follow the mouse.
    d.x = x;
    d.y = y;
    if (d.queue.full()) {
        d.guard = false;
        return;
    }
    if (flags & kPressMask) {
        u32 now = pc::peekBiosTicks();
        DoubleClick& m = d.memory;
        // The subtraction is unsigned, so a tick count that has gone back gives a huge difference
        // and no double click. For two left presses the common bit 0x02 shifted by 7 adds 0x100; a
        // different button shares no bit and adds nothing.
        if (m.valid && now - m.time < kDoubleClickTicks &&
            std::abs(x - m.x) < kDoubleClickDistance && std::abs(y - m.y) < kDoubleClickDistance) {
            // Memory kept: a third click soon after the first is a double click again.
            flags = u16(flags | ((flags & m.flags & kPressMask) << kDoubleClickShift));
        } else {
            m = DoubleClick{true, flags, now, x, y};
        }
    }
    d.queue.push(MouseEvent{x, y, buttons, flags});
    d.guard = false;
}

bool detectMouse() {
    // No driver answers INT 33h: the vector is empty.
    if (!pc::serviceInstalled(kMouseInterrupt)) return false;
    pc::Registers r;
    r.setAx(kReset);
    mouseCall(r);
    // A reset that leaves AX at 0 means no mouse; otherwise BX holds the number of buttons.
    if (r.ax() == 0) return false;
    data().buttons = r.bx();
    // Asking for the wheel turns the driver's wheel reports on.
    pc::Registers w;
    w.setAx(kWheelSupport);
    mouseCall(w);
    data().wheel = w.ax() == kWheelSignature && (w.cx() & 1);
    // Without a surface there are no screen bounds to centre in. At 640 x 480, maxX 639 and maxY
    // 479 give the point (320, 240).
    if (Screen::surface())
        setMousePosition(Point{i16((Screen::maxX() + 1) / 2), i16((Screen::maxY() + 1) / 2)});
    return true;
}

int mouseButtons() {
    return data().buttons;
}

bool mouseHasWheel() {
    return data().wheel;
}

void setMousePosition(Point p) {
    pc::Registers r;
    r.setAx(kSetPosition);
    r.setCx(u16(p.x));
    r.setDx(u16(p.y));
    mouseCall(r);
    // The stored position is updated by hand before drawCursor, which draws at the current mouse
    // position.
    data().x = p.x;
    data().y = p.y;
    drawCursor();
}

void setMouseLimits(Point topLeft, Point bottomRight) {
    pc::Registers h;
    h.setAx(kHorizontalLimits);
    h.setCx(u16(topLeft.x));
    h.setDx(u16(bottomRight.x));
    mouseCall(h);
    pc::Registers v;
    v.setAx(kVerticalLimits);
    v.setCx(u16(topLeft.y));
    v.setDx(u16(bottomRight.y));
    mouseCall(v);
}

MouseState mouseState() {
    pc::Registers r;
    r.setAx(kState);
    mouseCall(r);
    // BH holds the wheel count; the buttons are BL.
    return MouseState{i16(r.cx()), i16(r.dx()), u16(r.bx() & 0xFF)};
}

Point mousePosition() {
    return Point{data().x, data().y};
}

void installMouseHandler(u16 mask) {
    pc::Registers r;
    r.setAx(kSetHandler);
    r.setCx(mask);
    r.es = 0;
    r.edx = pc::mouseHandlerAddress(&driverCallback);
    mouseCall(r);
    // The mask and the flag record what the driver was given; removeMouseHandler detaches only
    // when the flag is set.
    data().mask = mask;
    data().installed = true;
}

u16 mouseEventMask() {
    return data().mask;
}

void removeMouseHandler() {
    MouseData& d = data();
    if (d.installed) {
        pc::Registers r;
        r.setAx(kSetHandler);
        // An empty event mask stops the calls before the driver itself is reset below, which
        // happens even if no handler was installed.
        r.setCx(0);
        r.edx = 0;
        mouseCall(r);
        d.installed = false;
        d.mask = 0;
    }
    pc::Registers reset;
    reset.setAx(kSoftwareReset);
    mouseCall(reset);
}

void updateCursor();

bool pollMouse() {
    updateCursor();
    return !data().queue.empty();
}

void nextMouseEvent(MouseEvent& e) {
    // The loop ends only when an event is queued, so the pop below has one to take. Each turn also
    // redraws the cursor, which keeps it moving while waiting.
    while (!pollMouse())
        pc::idle();
    data().queue.pop(e);
}

MouseState flushMouse() {
    data().queue.clear();
    return mouseState();
}

MouseQueue& mouseQueue() {
    return data().queue;
}

void resetCursor();

// Clears the program's own state only; the driver is not called, so a handler it still holds stays
// installed there.
void resetMouse() {
    MouseData& d = data();
    d.queue.clear();
    d.memory = DoubleClick{};
    d.guard = false;
    d.x = 0;
    d.y = 0;
    d.buttons = 0;
    d.mask = 0;
    d.installed = false;
    d.wheel = false;
    resetCursor();
}

} // namespace gfx
