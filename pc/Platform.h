// The program's view of the PC: port I/O, the interrupt flag, vectors,
// software interrupts, the clocks. Plain calls on the current machine; only
// the small type headers come with them, so code above pc/ never sees the
// machine or a device.
#pragma once

#include "pc/Registers.h"
#include "pc/Types.h"

namespace pc {

// True while a machine runs (the library also runs in plain tests without one).
bool machinePresent();

u8 inp(u16 port);
void outp(u16 port, u8 value);
u16 inpw(u16 port);
void outpw(u16 port, u16 value);

void disableInterrupts();
void enableInterrupts();
bool interruptsEnabled();

// Clears the interrupt flag for a scope and puts back what it was.
class InterruptGuard {
  public:
    InterruptGuard() : was_(interruptsEnabled()) { disableInterrupts(); }
    ~InterruptGuard() {
        if (was_) enableInterrupts();
    }
    InterruptGuard(const InterruptGuard&) = delete;
    InterruptGuard& operator=(const InterruptGuard&) = delete;

  private:
    bool was_;
};

InterruptHandler getVector(u8 vector);
void setVector(u8 vector, InterruptHandler handler);

// int86: a BIOS, mouse-driver or DPMI service call.
void int86(u8 vector, Registers& regs);
// True when a BIOS or driver service answers the vector (a mouse driver on
// INT 33h, say).
bool serviceInstalled(u8 vector);
// Runs the BIOS routine at a linear address with the registers given (the
// VBE protected-mode set-window entry or the real-mode window function).
// False if no routine lives there.
bool callRoutine(u32 address, Registers& regs);

// A routine a driver calls back with its registers (the INT 33h event
// handler), and the address the program hands the driver for it (in EDX):
// a stable value, the same for the same function.
using MouseHandler = void (*)(Registers& regs);
u32 mouseHandlerAddress(MouseHandler handler);

// BIOS tick count at 0x46C (18.2 Hz). Reading it lets time pass.
u32 biosTicks();
// The same count as it stands, without letting time pass (for code that runs
// inside an interrupt handler).
u32 peekBiosTicks();
// The C library's clock in hundredths of a second.
u32 clockHundredths();
// Machine time for code that needs finer steps than the clocks give.
Time machineTime();

// The program waits for something to happen (an idle poll).
void idle();

// Conventional memory and mapped regions by linear address.
u8* linearPointer(u32 address, u32 size);

} // namespace pc
