#include "pc/Pic.h"

#include "pc/Machine.h"

namespace pc {

namespace {
constexpr u16 kMasterCommand = 0x20;
constexpr u16 kSlaveCommand = 0xA0;
constexpr int kCascadeLine = 2;
} // namespace

Pic::Pic(Machine& machine) : machine_(machine) {
    chips_[0].base = 0x08;
    chips_[1].base = 0x70;
    // The BIOS leaves every line unmasked; programs mask what they do not want.
    machine_.claimPorts(kMasterCommand, 2, this);
    machine_.claimPorts(kSlaveCommand, 2, this);
}

int Pic::highest(u8 bits) {
    for (int i = 0; i < 8; ++i)
        if (bits & (1 << i)) return i;
    return -1;
}

int Pic::chipPending(const Chip& c, bool master) const {
    u8 req = u8(c.irr & ~c.imr);
    if (master) {
        // The cascade line is requested while the slave has something to give.
        if (chipPending(chips_[1], false) >= 0 && !(c.imr & (1 << kCascadeLine)))
            req |= 1 << kCascadeLine;
    }
    int line = highest(req);
    if (line < 0) return -1;
    int busy = highest(c.isr);
    // Fully nested mode: only a higher priority (lower number) interrupts.
    if (busy >= 0 && busy <= line) return -1;
    return line;
}

int Pic::pending() const {
    int line = chipPending(chips_[0], true);
    if (line < 0) return -1;
    if (line == kCascadeLine) {
        int slave = chipPending(chips_[1], false);
        if (slave >= 0) return 8 + slave;
        // A genuine request on line 2 itself (none is wired on a PC/AT).
        if (!(chips_[0].irr & (1 << kCascadeLine))) return -1;
    }
    return line;
}

void Pic::request(int irq) {
    irq &= 15;
    if (irq == kCascadeLine) irq = 9; // IRQ 2 is redirected to IRQ 9 on an AT
    if (irq < 8)
        chips_[0].irr |= u8(1 << irq);
    else
        chips_[1].irr |= u8(1 << (irq - 8));
}

u8 Pic::acknowledge(int irq) {
    if (irq < 8) {
        chips_[0].irr &= u8(~(1 << irq));
        if (!chips_[0].autoEoi) chips_[0].isr |= u8(1 << irq);
        return u8(chips_[0].base + irq);
    }
    int line = irq - 8;
    chips_[1].irr &= u8(~(1 << line));
    if (!chips_[1].autoEoi) chips_[1].isr |= u8(1 << line);
    if (!chips_[0].autoEoi) chips_[0].isr |= u8(1 << kCascadeLine);
    return u8(chips_[1].base + line);
}

void Pic::eoi(Chip& c, int specific) {
    if (specific >= 0) {
        c.isr &= u8(~(1 << specific));
    } else {
        int line = highest(c.isr);
        if (line >= 0) c.isr &= u8(~(1 << line));
    }
}

u8 Pic::readPort(u16 port) {
    Chip& c = chips_[(port & 0x80) ? 1 : 0];
    if (port & 1) return c.imr;
    return c.readIsr ? c.isr : c.irr;
}

void Pic::writePort(u16 port, u8 value) {
    Chip& c = chips_[(port & 0x80) ? 1 : 0];
    if ((port & 1) == 0) {
        if (value & 0x10) { // ICW1: start of initialisation
            c.initStep = 2;
            c.needIcw4 = (value & 0x01) != 0;
            c.single = (value & 0x02) != 0;
            c.imr = 0;
            c.isr = 0;
            c.irr = 0;
            c.autoEoi = false;
            c.readIsr = false;
            return;
        }
        if ((value & 0x18) == 0x00) { // OCW2: end of interrupt
            int op = value >> 5;
            if (op == 1)
                eoi(c, -1); // non-specific
            else if (op == 3)
                eoi(c, value & 7); // specific
            else if (op == 5)
                eoi(c, -1); // rotate on non-specific: treat as EOI
            else if (op == 7)
                eoi(c, value & 7);
        } else if ((value & 0x18) == 0x08) { // OCW3
            if (value & 0x02) c.readIsr = (value & 0x01) != 0;
        }
        machine_.checkInterrupts();
        return;
    }
    switch (c.initStep) {
    case 2:
        c.base = u8(value & 0xF8);
        c.initStep = c.single ? (c.needIcw4 ? 4 : 0) : 3;
        return;
    case 3:
        c.initStep = c.needIcw4 ? 4 : 0;
        return;
    case 4:
        c.autoEoi = (value & 0x02) != 0;
        c.initStep = 0;
        return;
    default:
        c.imr = value; // OCW1
        machine_.checkInterrupts();
        return;
    }
}

} // namespace pc
