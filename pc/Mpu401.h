// The MIDI port of the Sound Blaster 16: an MPU-401 in UART mode at 330h-331h,
// its interrupt on the card's own line (mixer register 82h bit 2 tells it
// from the card's DMA interrupts).
//
// After a reset the port is in "intelligent" mode and answers every command
// with an acknowledge; command 3Fh switches it to UART mode, where the data
// port passes MIDI bytes straight through and only a reset (FFh, which then
// goes back without an acknowledge, as the chip does) is a command. The host
// feeds the bytes a MIDI keyboard plays; each arrival raises the interrupt
// while there is data to read. Bytes written to the data port (MIDI out) go
// nowhere.
#pragma once

#include "pc/PortDevice.h"

#include <deque>
#include <vector>

namespace pc {

class Mpu401 : public PortDevice {
  public:
    static constexpr u16 kDefaultPort = 0x330;
    // Port offsets from the base.
    static constexpr u16 kData = 0;
    static constexpr u16 kStatusCommand = 1; // read: status; write: command
    // Status bits: clear when the port has something to read / can take a byte.
    static constexpr u8 kDataSetReady = 0x80;  // 0: a byte waits at the data port
    static constexpr u8 kDataReadReady = 0x40; // 0: the port takes a command or data
    // Commands and the answer.
    static constexpr u8 kReset = 0xFF;
    static constexpr u8 kEnterUart = 0x3F;
    static constexpr u8 kAcknowledge = 0xFE;
    // Bytes held for the program at most; a keyboard played faster loses
    // the newest, as a full chip buffer does.
    static constexpr std::size_t kQueueSize = 64;

    Mpu401(Machine& machine, u16 port, int irq);
    ~Mpu401() override;
    Mpu401(const Mpu401&) = delete;
    Mpu401& operator=(const Mpu401&) = delete;

    u8 readPort(u16 port) override;
    void writePort(u16 port, u8 value) override;

    // Bytes from the host's MIDI input (CPU held). Taken in UART mode only.
    void hostMidi(const std::vector<u8>& bytes);

    // True while a byte waits: the card's interrupt status shows it.
    bool interruptPending() const { return !queue_.empty(); }
    bool uartMode() const { return uart_; }
    u16 port() const { return port_; }

  private:
    void answer(u8 value);

    Machine& machine_;
    u16 port_;
    int irq_;
    bool uart_ = false;
    std::deque<u8> queue_;
};

} // namespace pc
