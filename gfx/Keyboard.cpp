#include "gfx/Keyboard.h"

#include "pc/Platform.h"

namespace gfx {

namespace {

constexpr u8 kKeyboardInterrupt = 0x16;
constexpr u8 kRead = 0x00;
constexpr u8 kStatus = 0x01;
constexpr u8 kShiftState = 0x02;
constexpr u16 kZeroFlag = 0x40;
constexpr u8 kGreyKeyPrefix = 0xE0;

// The push-back slot: a byte put back, or the extended code that follows a 0.
int g_pending = -1;

} // namespace

bool keyAvailable() {
    if (g_pending >= 0) return true;
    pc::Registers r;
    r.setAh(kStatus);
    pc::int86(kKeyboardInterrupt, r);
    return !r.carry() && !(r.flags & kZeroFlag);
}

u8 readKey() {
    if (g_pending >= 0) {
        u8 b = u8(g_pending);
        g_pending = -1;
        return b;
    }
    pc::Registers r;
    r.setAh(kRead);
    pc::int86(kKeyboardInterrupt, r);
    u8 character = r.al(), scan = r.ah();
    // Keys without a character (and the grey keys) come as 0, then their code.
    if ((character == 0 || (character == kGreyKeyPrefix && scan != 0)) && scan != 0) {
        g_pending = scan;
        return 0;
    }
    return character;
}

void unreadKey(u8 byte) {
    g_pending = byte;
}

u16 readKeyCode() {
    u8 b = readKey();
    if (b == 0) return u16(readKey() << 8);
    return b;
}

u8 shiftFlags() {
    pc::Registers r;
    r.setAh(kShiftState);
    pc::int86(kKeyboardInterrupt, r);
    return r.al();
}

void resetKeyboard() {
    g_pending = -1;
}

} // namespace gfx
