// The mouse and its DOS driver (INT 33h). The host moves the mouse and
// presses its buttons through machine events; the mouse raises IRQ 12 and the
// driver's interrupt handler works out what happened and, if the installed
// event mask asks for it, calls the program's handler at interrupt time with
// AX = the events (mask bits), BX = buttons, CX = x, DX = y.
//
// Functions: 0 reset (AX=0xFFFF, BX=buttons), 1/2 show/hide (the program
// draws its own cursor), 3 state (BX buttons, CX x, DX y), 4 set position,
// 7/8 horizontal/vertical limits (CX min, DX max), 0x0C event handler
// (CX mask, EDX handler address), 0x11 wheel support, 0x21 software reset.
//
// The wheel follows the usual wheel extension of DOS mouse drivers: function
// 0x11 answers AX = 0x574D with CX bit 0 set and turns wheel reporting on;
// from then on function 3 returns in BH the wheel steps counted since the
// last call (signed, positive toward the user) and a wheel step is an event
// (mask bit 7) whose call carries its steps in BH. A program that never
// calls 0x11 sees no wheel at all.
//
// A protected-mode program cannot put a host function in ES:DX; it registers
// the handler with mouseHandlerAddress and passes that value in EDX.
#pragma once

#include "pc/Platform.h" // MouseHandler, mouseHandlerAddress
#include "pc/PortDevice.h"

#include <deque>

namespace pc {

class MouseDriver {
  public:
    static constexpr int kIrq = 12;
    static constexpr u8 kVector = 0x33;

    MouseDriver(Machine& machine, int buttons = 3);
    ~MouseDriver();
    MouseDriver(const MouseDriver&) = delete;
    MouseDriver& operator=(const MouseDriver&) = delete;

    // ---- the host side (call from machine events or with the CPU held) -----
    // Moves the mouse to a position in screen pixels (clamped to the limits).
    void hostMove(i32 x, i32 y);
    // Button state: bit 0 left, 1 right, 2 middle.
    void hostButtons(u16 buttons);
    // Wheel steps: positive toward the user (down), negative away.
    void hostWheel(int steps);
    // Schedules a move or a button change at a machine time.
    void injectMove(Time at, i32 x, i32 y);
    void injectButtons(Time at, u16 buttons);
    void injectWheel(Time at, int steps);

    static constexpr u16 kWheelEvent = 0x80;       // event mask bit 7
    static constexpr u16 kWheelSignature = 0x574D; // function 0x11's answer
    bool wheelEnabled() const { return wheelEnabled_; }

    i32 x() const { return x_; }
    i32 y() const { return y_; }
    u16 buttons() const { return buttons_; }
    u16 eventMask() const { return mask_; }
    bool handlerInstalled() const { return handler_ != nullptr && mask_ != 0; }

  private:
    void service(Registers& r);
    static void irqHandler();
    void interrupt();
    void clampPosition();

    struct Packet {
        i32 x = 0;
        i32 y = 0;
        u16 buttons = 0;
        int wheel = 0;
    };

    Machine& machine_;
    int buttonCount_ = 3;
    // Reports waiting for the interrupt, one per IRQ.
    std::deque<Packet> packets_;
    // What the mouse reports (device side).
    i32 deviceX_ = 0;
    i32 deviceY_ = 0;
    u16 deviceButtons_ = 0;
    // What the driver last saw.
    i32 x_ = 0;
    i32 y_ = 0;
    u16 buttons_ = 0;
    i32 minX_ = 0, maxX_ = 639, minY_ = 0, maxY_ = 199;
    u16 mask_ = 0;
    MouseHandler handler_ = nullptr;
    bool wheelEnabled_ = false;
    int wheelCount_ = 0; // steps since the last state call
};

} // namespace pc
