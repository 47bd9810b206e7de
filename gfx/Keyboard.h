// The keyboard through the BIOS (INT 16h). A key code is 16 bits: the low
// byte is the character, the high byte the extended (scan) code when the
// character is 0, and 0 otherwise: Alt+F3 is 0x6A00, Enter 0x000D.
#pragma once

#include "gfx/Geometry.h"

namespace gfx {

// True if a byte is waiting (the push-back slot or the BIOS buffer).
bool keyAvailable();
// The next byte, waiting for one: a character, or 0 followed by the extended
// code on the next call. The push-back slot is looked at first.
u8 readKey();
// Puts one byte back; the next readKey returns it (once).
void unreadKey(u8 byte);
// readKey, then the extended code as the high byte if the first byte is 0.
u16 readKeyCode();
// The BIOS shift flags (INT 16h AH=2): bit 0 right Shift, 1 left Shift,
// 2 Ctrl, 3 Alt.
u8 shiftFlags();
// Forgets the push-back slot (a new machine in tests).
void resetKeyboard();

// Common key codes.
constexpr u16 kKeyBackspace = 0x0008;
constexpr u16 kKeyTab = 0x0009;
constexpr u16 kKeyEnter = 0x000D;
constexpr u16 kKeyEscape = 0x001B;
constexpr u16 kKeyShiftTab = 0x0F00;
constexpr u16 kKeyF1 = 0x3B00; // F1..F10: 0x3B00..0x4400
constexpr u16 kKeyF10 = 0x4400;
constexpr u16 kKeyF11 = 0x8500;
constexpr u16 kKeyF12 = 0x8600;
constexpr u16 kKeyHome = 0x4700;
constexpr u16 kKeyUp = 0x4800;
constexpr u16 kKeyPageUp = 0x4900;
constexpr u16 kKeyLeft = 0x4B00;
constexpr u16 kKeyRight = 0x4D00;
constexpr u16 kKeyEnd = 0x4F00;
constexpr u16 kKeyDown = 0x5000;
constexpr u16 kKeyPageDown = 0x5100;
constexpr u16 kKeyInsert = 0x5200;
constexpr u16 kKeyDelete = 0x5300;
constexpr u16 kKeyCtrlLeft = 0x7300;
constexpr u16 kKeyCtrlRight = 0x7400;
constexpr u16 kKeyCtrlEnd = 0x7500;
constexpr u16 kKeyCtrlPageDown = 0x7600;
constexpr u16 kKeyCtrlHome = 0x7700;
constexpr u16 kKeyCtrlPageUp = 0x8400;
constexpr u16 kKeyCtrlUp = 0x8D00;
constexpr u16 kKeyCtrlDown = 0x9100;
constexpr u16 kKeyAltF3 = 0x6A00; // Alt+F1..F10: 0x6800..0x7100
constexpr u16 kKeyAltTab = 0xA500;

} // namespace gfx
