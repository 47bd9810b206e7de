// The keyboard and its controller (8042): set-1 make and break codes, with
// the 0xE0 prefix for the extended keys, arrive one byte at a time at data
// port 0x60, each raising IRQ 1. A byte stays in the output buffer until the
// interrupt chain has read it; the next one follows shortly after.
//
// The host types keys through inject*: by physical key (scan code), with the
// character its layout gives (code page 437; 0 lets the BIOS use its own US
// table).
#pragma once

#include "pc/PortDevice.h"

#include <deque>
#include <initializer_list>

namespace pc {

class KeyboardController : public PortDevice {
  public:
    static constexpr u16 kDataPort = 0x60;
    static constexpr u16 kStatusPort = 0x64;
    static constexpr u8 kStatusOutputFull = 0x01;
    static constexpr int kIrq = 1;
    static constexpr u8 kExtendedPrefix = 0xE0;
    static constexpr u8 kBreakBit = 0x80;
    // Delay from a read of the data port to the next byte.
    static constexpr Time kByteDelay = 500 * kMicrosecond;

    explicit KeyboardController(Machine& machine);
    ~KeyboardController() override;
    KeyboardController(const KeyboardController&) = delete;
    KeyboardController& operator=(const KeyboardController&) = delete;

    // ---- the host side (call from machine events or with the CPU held) -----
    // One raw byte from the keyboard.
    void hostByte(u8 code, u8 character = 0);
    // A key going down or up: scan code (set 1, without the break bit),
    // extended (0xE0 prefix), and the layout's character for a press.
    void hostKey(u8 scan, bool extended, bool down, u8 character = 0);
    // Schedules the same at a machine time.
    void injectKey(Time at, u8 scan, bool extended, bool down, u8 character = 0);
    // Press and release, `hold` apart.
    void injectTap(Time at, u8 scan, bool extended = false, u8 character = 0,
                   Time hold = 20 * kMillisecond);

    // The layout character that came with the byte in the output buffer (0:
    // none), for the BIOS's translation.
    u8 layoutCharacter() const { return outputCharacter_; }
    bool outputFull() const { return full_; }

    u8 readPort(u16 port) override;
    void writePort(u16 port, u8 value) override;

    // The lock lights the BIOS last set (bit 0 Scroll, 1 Num, 2 Caps Lock).
    u8 leds() const { return leds_; }

    // Keyboard commands written to the data port, and its answers.
    static constexpr u8 kSetLeds = 0xED;
    static constexpr u8 kEcho = 0xEE;
    static constexpr u8 kIdentify = 0xF2;
    static constexpr u8 kSetTypematic = 0xF3;
    static constexpr u8 kReset = 0xFF;
    static constexpr u8 kAcknowledge = 0xFA;
    static constexpr u8 kSelfTestPassed = 0xAA;

  private:
    void loadNext();
    // The keyboard's own answers go ahead of the keys still to send.
    void answer(std::initializer_list<u8> bytes);

    Machine& machine_;
    struct Byte {
        u8 code = 0;
        u8 character = 0;
    };
    std::deque<Byte> pending_;
    u8 output_ = 0;
    u8 outputCharacter_ = 0;
    bool full_ = false;
    bool loadScheduled_ = false;
    EventId loadEvent_ = 0;
    u8 awaitingData_ = 0; // the command whose data byte comes next, or 0
    u8 leds_ = 0;
};

} // namespace pc
