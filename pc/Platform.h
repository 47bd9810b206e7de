// The program's view of the PC: port I/O, the interrupt flag, vectors,
// software interrupts, the clocks. Everything goes to Machine::current().
#pragma once

#include "pc/Machine.h"

namespace pc {

inline Machine& machine() { return *Machine::current(); }

inline u8 inp(u16 port) { return machine().in8(port); }
inline void outp(u16 port, u8 value) { machine().out8(port, value); }
inline u16 inpw(u16 port) { return machine().in16(port); }
inline void outpw(u16 port, u16 value) { machine().out16(port, value); }

inline void disableInterrupts() { machine().disableInterrupts(); }
inline void enableInterrupts() { machine().enableInterrupts(); }
inline bool interruptsEnabled() { return machine().interruptsEnabled(); }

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

inline InterruptHandler getVector(u8 vector) { return machine().getVector(vector); }
inline void setVector(u8 vector, InterruptHandler handler) { machine().setVector(vector, handler); }

// int86: a BIOS, mouse-driver or DPMI service call.
inline void int86(u8 vector, Registers& regs) { machine().softwareInterrupt(vector, regs); }

// BIOS tick count at 0x46C (18.2 Hz). Reading it lets time pass.
inline u32 biosTicks() {
    machine().yield(Yield::Clock);
    return machine().biosTicks();
}
// The C library's clock in hundredths of a second.
inline u32 clockHundredths() {
    machine().yield(Yield::Clock);
    return machine().clockHundredths();
}
// Machine time for code that needs finer steps than the clocks give.
inline Time machineTime() { return machine().now(); }

// The program waits for something to happen (an idle poll).
inline void idle() { machine().yield(Yield::Poll); }

// Conventional memory and mapped regions by linear address.
inline u8* linearPointer(u32 address, u32 size) { return machine().linear(address, size); }

} // namespace pc
