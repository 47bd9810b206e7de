/*
 * Free functions pass the program's port, interrupt, clock and memory requests to whichever
 * machine is current, so they keep no state of their own.
 */
#include "pc/Platform.h"

#include "pc/Machine.h"
#include "pc/VbeBios.h"

namespace pc {

namespace {
// The pointer is dereferenced unchecked, so a machine must be current before a call that comes
// through here; machinePresent() is the test to make first.
Machine& machine() {
    return *Machine::current();
}
} // namespace

bool machinePresent() {
    return Machine::current() != nullptr;
}

u8 inp(u16 port) {
    return machine().in8(port);
}
void outp(u16 port, u8 value) {
    machine().out8(port, value);
}
u16 inpw(u16 port) {
    return machine().in16(port);
}
void outpw(u16 port, u16 value) {
    machine().out16(port, value);
}

void disableInterrupts() {
    machine().disableInterrupts();
}
void enableInterrupts() {
    machine().enableInterrupts();
}
bool interruptsEnabled() {
    return machine().interruptsEnabled();
}

InterruptHandler getVector(u8 vector) {
    return machine().getVector(vector);
}
void setVector(u8 vector, InterruptHandler handler) {
    machine().setVector(vector, handler);
}

void int86(u8 vector, Registers& regs) {
    machine().softwareInterrupt(vector, regs);
}
bool serviceInstalled(u8 vector) {
    return machine().hasService(vector);
}
bool callRoutine(u32 address, Registers& regs) {
    return VbeBios::callRoutine(address, regs);
}

u32 biosTicks() {
    // The yield comes before the read so that a loop waiting for the tick to change sees it move.
    machine().yield(Yield::Clock);
    return machine().biosTicks();
}
u32 peekBiosTicks() {
    return machine().biosTicks();
}
u32 clockHundredths() {
    machine().yield(Yield::Clock);
    return machine().clockHundredths();
}
Time machineTime() {
    return machine().now();
}

void idle() {
    machine().yield(Yield::Poll);
}

u8* linearPointer(u32 address, u32 size) {
    return machine().linear(address, size);
}

} // namespace pc
