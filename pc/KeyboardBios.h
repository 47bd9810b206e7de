// The BIOS keyboard: the INT 9 handler (the BIOS's own, so programs hook and
// chain it) turns the controller's scan codes into key words in the buffer at
// 0x41E (head 0x41A, tail 0x41C, bounds 0x480/0x482) and keeps the shift flags
// at 0x417/0x418; INT 16h reads them: AH=00h/10h read (waits), 01h/11h status
// (zero flag set when empty), 02h/12h shift flags, 05h store a key word.
//
// A key word is scan code << 8 | character; keys without a character have 0
// (or 0xE0 for the grey keys of the enhanced keyboard, which AH=00h/01h report
// as 0).
#pragma once

#include "pc/PortDevice.h"
#include "pc/Registers.h"

namespace pc {

class KeyboardController;

class KeyboardBios {
  public:
    static constexpr u32 kShiftFlags = 0x417;
    static constexpr u32 kShiftFlags2 = 0x418;
    static constexpr u32 kBufferHead = 0x41A;
    static constexpr u32 kBufferTail = 0x41C;
    static constexpr u32 kBufferStart = 0x480;
    static constexpr u32 kBufferEnd = 0x482;
    static constexpr u32 kKeyboardFlags3 = 0x496; // bit 1: last code was 0xE0
    static constexpr u16 kZeroFlag = 0x40;

    // Shift flag bits at 0x417.
    static constexpr u8 kRightShift = 0x01;
    static constexpr u8 kLeftShift = 0x02;
    static constexpr u8 kCtrl = 0x04;
    static constexpr u8 kAlt = 0x08;
    static constexpr u8 kScrollLock = 0x10;
    static constexpr u8 kNumLock = 0x20;
    static constexpr u8 kCapsLock = 0x40;
    static constexpr u8 kInsert = 0x80;

    KeyboardBios(Machine& machine, KeyboardController& controller);
    ~KeyboardBios();
    KeyboardBios(const KeyboardBios&) = delete;
    KeyboardBios& operator=(const KeyboardBios&) = delete;

    // The key word for a scan code (set 1 make code, extended or not) under
    // the shift flags, or 0 for keys that give none (shifts, locks).
    static u16 translate(u8 scan, bool extended, u8 shiftFlags, u8 layoutCharacter = 0);

    // Stores a key word in the buffer; false when it is full.
    bool store(u16 word);
    bool bufferEmpty() const;

  private:
    static void int9Handler();
    void int9();
    void int16(Registers& r);
    bool take(u16& word, bool remove);

    Machine& machine_;
    KeyboardController& controller_;
};

} // namespace pc
