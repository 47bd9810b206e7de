#include "pc/Mpu401.h"

#include "pc/Machine.h"

namespace pc {

Mpu401::Mpu401(Machine& machine, u16 port, int irq) : machine_(machine), port_(port), irq_(irq) {
    machine_.claimPorts(port_, 2, this);
}

Mpu401::~Mpu401() {
    machine_.releasePorts(this);
}

u8 Mpu401::readPort(u16 port) {
    machine_.yield(Yield::Port);
    if (u16(port - port_) == kStatusCommand)
        return queue_.empty() ? u8(kDataSetReady | 0x3F) : u8(0x3F);
    if (queue_.empty()) return 0xFF;
    u8 value = queue_.front();
    queue_.pop_front();
    return value;
}

void Mpu401::writePort(u16 port, u8 value) {
    if (u16(port - port_) != kStatusCommand) return; // MIDI out: nothing is connected
    if (value == kReset) {
        queue_.clear();
        // Out of UART mode the chip says nothing; in intelligent mode it acknowledges.
        if (uart_)
            uart_ = false;
        else
            answer(kAcknowledge);
        return;
    }
    if (uart_) return; // the only command UART mode knows is the reset
    if (value == kEnterUart) {
        queue_.clear();
        answer(kAcknowledge);
        uart_ = true;
        return;
    }
    answer(kAcknowledge);
}

void Mpu401::answer(u8 value) {
    queue_.push_back(value);
    machine_.raiseIrq(irq_);
}

void Mpu401::hostMidi(const std::vector<u8>& bytes) {
    if (!uart_ || bytes.empty()) return;
    for (u8 b : bytes)
        if (queue_.size() < kQueueSize) queue_.push_back(b);
    machine_.raiseIrq(irq_);
}

} // namespace pc
