#include "pc/KeyboardBios.h"

#include "pc/Keyboard.h"
#include "pc/Machine.h"

namespace pc {

namespace {

constexpr u8 kKeyboardVector = 0x09;
constexpr u8 kKeyboardService = 0x16;
constexpr u8 kCtrlBreakVector = 0x1B;
constexpr u16 kPicMasterCommand = 0x20;
constexpr u8 kEndOfInterrupt = 0x20;
constexpr u32 kBiosData = 0x400;
constexpr u8 kLastWasE0 = 0x02; // at 0x496

// Scan codes with a meaning of their own.
constexpr u8 kScanCtrl = 0x1D;
constexpr u8 kScanLeftShift = 0x2A;
constexpr u8 kScanRightShift = 0x36;
constexpr u8 kScanAlt = 0x38;
constexpr u8 kScanCapsLock = 0x3A;
constexpr u8 kScanNumLock = 0x45;
constexpr u8 kScanScrollLock = 0x46;
constexpr u8 kScanInsert = 0x52;

KeyboardBios* g_bios = nullptr;

// Key words of the main keys: normal, with Shift, with Ctrl, with Alt (0: none).
struct KeyWords {
    u16 normal, shift, ctrl, alt;
};

// clang-format off
constexpr KeyWords kKeys[0x59] = {
    /*00*/ {0, 0, 0, 0},
    /*01 Esc*/ {0x011B, 0x011B, 0x011B, 0x0100},
    /*02 1*/ {0x0231, 0x0221, 0, 0x7800}, /*03 2*/ {0x0332, 0x0340, 0x0300, 0x7900},
    /*04 3*/ {0x0433, 0x0423, 0, 0x7A00}, /*05 4*/ {0x0534, 0x0524, 0, 0x7B00},
    /*06 5*/ {0x0635, 0x0625, 0, 0x7C00}, /*07 6*/ {0x0736, 0x075E, 0x071E, 0x7D00},
    /*08 7*/ {0x0837, 0x0826, 0, 0x7E00}, /*09 8*/ {0x0938, 0x092A, 0, 0x7F00},
    /*0A 9*/ {0x0A39, 0x0A28, 0, 0x8000}, /*0B 0*/ {0x0B30, 0x0B29, 0, 0x8100},
    /*0C -*/ {0x0C2D, 0x0C5F, 0x0C1F, 0x8200}, /*0D =*/ {0x0D3D, 0x0D2B, 0, 0x8300},
    /*0E BS*/ {0x0E08, 0x0E08, 0x0E7F, 0x0E00}, /*0F Tab*/ {0x0F09, 0x0F00, 0x9400, 0xA500},
    /*10 q*/ {0x1071, 0x1051, 0x1011, 0x1000}, /*11 w*/ {0x1177, 0x1157, 0x1117, 0x1100},
    /*12 e*/ {0x1265, 0x1245, 0x1205, 0x1200}, /*13 r*/ {0x1372, 0x1352, 0x1312, 0x1300},
    /*14 t*/ {0x1474, 0x1454, 0x1414, 0x1400}, /*15 y*/ {0x1579, 0x1559, 0x1519, 0x1500},
    /*16 u*/ {0x1675, 0x1655, 0x1615, 0x1600}, /*17 i*/ {0x1769, 0x1749, 0x1709, 0x1700},
    /*18 o*/ {0x186F, 0x184F, 0x180F, 0x1800}, /*19 p*/ {0x1970, 0x1950, 0x1910, 0x1900},
    /*1A [*/ {0x1A5B, 0x1A7B, 0x1A1B, 0x1A00}, /*1B ]*/ {0x1B5D, 0x1B7D, 0x1B1D, 0x1B00},
    /*1C Enter*/ {0x1C0D, 0x1C0D, 0x1C0A, 0x1C00}, /*1D Ctrl*/ {0, 0, 0, 0},
    /*1E a*/ {0x1E61, 0x1E41, 0x1E01, 0x1E00}, /*1F s*/ {0x1F73, 0x1F53, 0x1F13, 0x1F00},
    /*20 d*/ {0x2064, 0x2044, 0x2004, 0x2000}, /*21 f*/ {0x2166, 0x2146, 0x2106, 0x2100},
    /*22 g*/ {0x2267, 0x2247, 0x2207, 0x2200}, /*23 h*/ {0x2368, 0x2348, 0x2308, 0x2300},
    /*24 j*/ {0x246A, 0x244A, 0x240A, 0x2400}, /*25 k*/ {0x256B, 0x254B, 0x250B, 0x2500},
    /*26 l*/ {0x266C, 0x264C, 0x260C, 0x2600}, /*27 ;*/ {0x273B, 0x273A, 0, 0x2700},
    /*28 '*/ {0x2827, 0x2822, 0, 0x2800}, /*29 `*/ {0x2960, 0x297E, 0, 0x2900},
    /*2A LShift*/ {0, 0, 0, 0}, /*2B \*/ {0x2B5C, 0x2B7C, 0x2B1C, 0x2B00},
    /*2C z*/ {0x2C7A, 0x2C5A, 0x2C1A, 0x2C00}, /*2D x*/ {0x2D78, 0x2D58, 0x2D18, 0x2D00},
    /*2E c*/ {0x2E63, 0x2E43, 0x2E03, 0x2E00}, /*2F v*/ {0x2F76, 0x2F56, 0x2F16, 0x2F00},
    /*30 b*/ {0x3062, 0x3042, 0x3002, 0x3000}, /*31 n*/ {0x316E, 0x314E, 0x310E, 0x3100},
    /*32 m*/ {0x326D, 0x324D, 0x320D, 0x3200}, /*33 ,*/ {0x332C, 0x333C, 0, 0x3300},
    /*34 .*/ {0x342E, 0x343E, 0, 0x3400}, /*35 /*/ {0x352F, 0x353F, 0, 0x3500},
    /*36 RShift*/ {0, 0, 0, 0}, /*37 KP**/ {0x372A, 0x372A, 0x9600, 0x3700},
    /*38 Alt*/ {0, 0, 0, 0}, /*39 Space*/ {0x3920, 0x3920, 0x3920, 0x3920},
    /*3A Caps*/ {0, 0, 0, 0},
    /*3B F1*/ {0x3B00, 0x5400, 0x5E00, 0x6800}, /*3C F2*/ {0x3C00, 0x5500, 0x5F00, 0x6900},
    /*3D F3*/ {0x3D00, 0x5600, 0x6000, 0x6A00}, /*3E F4*/ {0x3E00, 0x5700, 0x6100, 0x6B00},
    /*3F F5*/ {0x3F00, 0x5800, 0x6200, 0x6C00}, /*40 F6*/ {0x4000, 0x5900, 0x6300, 0x6D00},
    /*41 F7*/ {0x4100, 0x5A00, 0x6400, 0x6E00}, /*42 F8*/ {0x4200, 0x5B00, 0x6500, 0x6F00},
    /*43 F9*/ {0x4300, 0x5C00, 0x6600, 0x7000}, /*44 F10*/ {0x4400, 0x5D00, 0x6700, 0x7100},
    /*45 Num*/ {0, 0, 0, 0}, /*46 Scroll*/ {0, 0, 0, 0},
    // Keypad: the shift column holds the digits (Num Lock swaps the columns).
    /*47 7*/ {0x4700, 0x4737, 0x7700, 0}, /*48 8*/ {0x4800, 0x4838, 0x8D00, 0},
    /*49 9*/ {0x4900, 0x4939, 0x8400, 0}, /*4A -*/ {0x4A2D, 0x4A2D, 0x8E00, 0x4A00},
    /*4B 4*/ {0x4B00, 0x4B34, 0x7300, 0}, /*4C 5*/ {0x4C00, 0x4C35, 0x8F00, 0},
    /*4D 6*/ {0x4D00, 0x4D36, 0x7400, 0}, /*4E +*/ {0x4E2B, 0x4E2B, 0x9000, 0x4E00},
    /*4F 1*/ {0x4F00, 0x4F31, 0x7500, 0}, /*50 2*/ {0x5000, 0x5032, 0x9100, 0},
    /*51 3*/ {0x5100, 0x5133, 0x7600, 0}, /*52 0*/ {0x5200, 0x5230, 0x9200, 0},
    /*53 .*/ {0x5300, 0x532E, 0x9300, 0},
    /*54*/ {0, 0, 0, 0}, /*55*/ {0, 0, 0, 0},
    /*56 <>*/ {0x565C, 0x567C, 0, 0},
    /*57 F11*/ {0x8500, 0x8700, 0x8900, 0x8B00}, /*58 F12*/ {0x8600, 0x8800, 0x8A00, 0x8C00},
};
// clang-format on

// The grey keys that come with the 0xE0 prefix.
struct ExtendedKey {
    u8 scan;
    KeyWords words;
};
constexpr ExtendedKey kExtendedKeys[] = {
    {0x1C, {0xE00D, 0xE00D, 0xE00A, 0xA600}}, {0x35, {0xE02F, 0xE02F, 0x9500, 0xA400}},
    {0x47, {0x47E0, 0x47E0, 0x77E0, 0x9700}}, {0x48, {0x48E0, 0x48E0, 0x8DE0, 0x9800}},
    {0x49, {0x49E0, 0x49E0, 0x84E0, 0x9900}}, {0x4B, {0x4BE0, 0x4BE0, 0x73E0, 0x9B00}},
    {0x4D, {0x4DE0, 0x4DE0, 0x74E0, 0x9D00}}, {0x4F, {0x4FE0, 0x4FE0, 0x75E0, 0x9F00}},
    {0x50, {0x50E0, 0x50E0, 0x91E0, 0xA000}}, {0x51, {0x51E0, 0x51E0, 0x76E0, 0xA100}},
    {0x52, {0x52E0, 0x52E0, 0x92E0, 0xA200}}, {0x53, {0x53E0, 0x53E0, 0x93E0, 0xA300}},
};

bool isLetter(u8 scan) {
    return (scan >= 0x10 && scan <= 0x19) || (scan >= 0x1E && scan <= 0x26) ||
           (scan >= 0x2C && scan <= 0x32);
}
bool isKeypad(u8 scan) {
    return scan >= 0x47 && scan <= 0x53 && scan != 0x4A && scan != 0x4E;
}

} // namespace

KeyboardBios::KeyboardBios(Machine& machine, KeyboardController& controller)
    : machine_(machine), controller_(controller) {
    g_bios = this;
    machine_.poke16(kBufferStart, 0x1E);
    machine_.poke16(kBufferEnd, 0x3E);
    machine_.poke16(kBufferHead, 0x1E);
    machine_.poke16(kBufferTail, 0x1E);
    machine_.poke8(kShiftFlags, 0);
    machine_.poke8(kShiftFlags2, 0);
    machine_.poke8(kKeyboardFlags3, 0);
    machine_.setBiosVector(kKeyboardVector, &KeyboardBios::int9Handler);
    machine_.setService(kKeyboardService, [this](Registers& r) { int16(r); });
}

KeyboardBios::~KeyboardBios() {
    machine_.setService(kKeyboardService, [](Registers& r) { r.setCarry(true); });
    if (g_bios == this) g_bios = nullptr;
}

u16 KeyboardBios::translate(u8 scan, bool extended, u8 flags, u8 layoutCharacter) {
    // The host's layout decides the character of a key that typed one (AltGr
    // combinations included); the scan code stays the physical key's. The grey
    // keys keep their own words.
    if (layoutCharacter && !extended) return u16((scan << 8) | layoutCharacter);
    bool shift = (flags & (kLeftShift | kRightShift)) != 0;
    bool ctrl = (flags & kCtrl) != 0;
    bool alt = (flags & kAlt) != 0;
    const KeyWords* words = nullptr;
    if (extended) {
        for (const ExtendedKey& k : kExtendedKeys)
            if (k.scan == scan) words = &k.words;
        if (!words) return 0;
    } else {
        if (scan >= sizeof(kKeys) / sizeof(kKeys[0])) return 0;
        words = &kKeys[scan];
    }
    if (alt) return words->alt;
    if (ctrl) return words->ctrl;
    if (!extended && isKeypad(scan)) {
        bool digits = shift != ((flags & kNumLock) != 0);
        return digits ? words->shift : words->normal;
    }
    if (!extended && isLetter(scan) && (flags & kCapsLock)) shift = !shift;
    return shift ? words->shift : words->normal;
}

bool KeyboardBios::store(u16 word) {
    u16 start = machine_.peek16(kBufferStart);
    u16 end = machine_.peek16(kBufferEnd);
    u16 head = machine_.peek16(kBufferHead);
    u16 tail = machine_.peek16(kBufferTail);
    u16 next = u16(tail + 2);
    if (next >= end) next = start;
    if (next == head) return false; // full: the key is lost, as on a PC
    machine_.poke16(kBiosData + tail, word);
    machine_.poke16(kBufferTail, next);
    return true;
}

bool KeyboardBios::bufferEmpty() const {
    return machine_.peek16(kBufferHead) == machine_.peek16(kBufferTail);
}

bool KeyboardBios::take(u16& word, bool remove) {
    u16 head = machine_.peek16(kBufferHead);
    if (head == machine_.peek16(kBufferTail)) return false;
    word = machine_.peek16(kBiosData + head);
    if (remove) {
        u16 next = u16(head + 2);
        if (next >= machine_.peek16(kBufferEnd)) next = machine_.peek16(kBufferStart);
        machine_.poke16(kBufferHead, next);
    }
    return true;
}

void KeyboardBios::int9Handler() {
    if (g_bios) {
        g_bios->int9();
    } else if (Machine* m = Machine::current()) {
        m->out8(kPicMasterCommand, kEndOfInterrupt);
    }
}

void KeyboardBios::int9() {
    u8 code = machine_.in8(KeyboardController::kDataPort);
    u8 character = controller_.layoutCharacter();
    u8 flags3 = machine_.peek8(kKeyboardFlags3);
    if (code == KeyboardController::kExtendedPrefix) {
        machine_.poke8(kKeyboardFlags3, flags3 | kLastWasE0);
        machine_.out8(kPicMasterCommand, kEndOfInterrupt);
        return;
    }
    // The keyboard answering a command (or an overrun): no key. Its self-test
    // byte 0xAA is also the left Shift release, which is what it means here.
    if (code == KeyboardController::kAcknowledge || code == 0xFE ||
        code == KeyboardController::kEcho || code == 0x00 || code == 0xFF) {
        machine_.out8(kPicMasterCommand, kEndOfInterrupt);
        return;
    }
    bool extended = (flags3 & kLastWasE0) != 0;
    machine_.poke8(kKeyboardFlags3, flags3 & ~kLastWasE0);
    bool release = (code & KeyboardController::kBreakBit) != 0;
    u8 scan = code & 0x7F;
    u8 flags = machine_.peek8(kShiftFlags);
    u8 flags2 = machine_.peek8(kShiftFlags2);
    auto holdFlag = [&](u8 bit) { flags = release ? u8(flags & ~bit) : u8(flags | bit); };
    bool handled = true;
    bool lightsChanged = false;
    if (extended && scan == kScanScrollLock) {
        // E0 46 is Break (Ctrl+Pause): empty the buffer and run INT 1Bh.
        machine_.out8(kPicMasterCommand, kEndOfInterrupt);
        if (!release && (machine_.peek8(kShiftFlags) & kCtrl)) {
            machine_.poke16(kBufferHead, machine_.peek16(kBufferStart));
            machine_.poke16(kBufferTail, machine_.peek16(kBufferStart));
            machine_.getVector(kCtrlBreakVector)();
        }
        return;
    }
    switch (scan) {
    case kScanLeftShift:
        if (!extended) holdFlag(kLeftShift); // E0 2A is a fake shift of the grey keys
        break;
    case kScanRightShift:
        if (!extended) holdFlag(kRightShift);
        break;
    case kScanCtrl:
        holdFlag(kCtrl);
        break;
    case kScanAlt:
        holdFlag(kAlt);
        break;
    case kScanCapsLock:
    case kScanNumLock:
    case kScanScrollLock: {
        u8 bit = scan == kScanCapsLock ? kCapsLock : scan == kScanNumLock ? kNumLock : kScrollLock;
        u8 held = scan == kScanCapsLock ? 0x40 : scan == kScanNumLock ? 0x20 : 0x10; // at 0x418
        if (!release && !(flags2 & held)) {
            flags ^= bit;
            lightsChanged = true;
        }
        flags2 = release ? u8(flags2 & ~held) : u8(flags2 | held);
        break;
    }
    default:
        handled = false;
        break;
    }
    if (!handled && !release) {
        if (scan == kScanInsert && !(flags & (kCtrl | kAlt | kLeftShift | kRightShift)))
            flags ^= kInsert;
        u16 word = translate(scan, extended, flags, character);
        if (word) store(word);
    }
    machine_.poke8(kShiftFlags, flags);
    machine_.poke8(kShiftFlags2, flags2);
    machine_.out8(kPicMasterCommand, kEndOfInterrupt);
    if (lightsChanged) {
        // The lock lights follow the flags; the keyboard acknowledges both bytes.
        u8 leds = u8(((flags & kScrollLock) ? 1 : 0) | ((flags & kNumLock) ? 2 : 0) |
                     ((flags & kCapsLock) ? 4 : 0));
        machine_.out8(KeyboardController::kDataPort, KeyboardController::kSetLeds);
        machine_.out8(KeyboardController::kDataPort, leds);
    }
}

void KeyboardBios::int16(Registers& r) {
    u8 function = r.ah();
    bool enhanced = function >= 0x10;
    u16 word = 0;
    switch (function) {
    case 0x00:
    case 0x10:
        while (!take(word, true))
            machine_.yield(Yield::Poll);
        if (!enhanced && (word & 0xFF) == 0xE0 && (word >> 8) != 0) word &= 0xFF00;
        r.setAx(word);
        break;
    case 0x01:
    case 0x11:
        if (take(word, false)) {
            if (!enhanced && (word & 0xFF) == 0xE0 && (word >> 8) != 0) word &= 0xFF00;
            r.setAx(word);
            r.flags = u16(r.flags & ~kZeroFlag);
        } else {
            r.flags = u16(r.flags | kZeroFlag); // a status check does not idle: callers do
        }
        break;
    case 0x02:
        r.setAl(machine_.peek8(kShiftFlags));
        break;
    case 0x12:
        r.setAl(machine_.peek8(kShiftFlags));
        r.setAh(machine_.peek8(kShiftFlags2));
        break;
    case 0x05:
        r.setAl(store(r.cx()) ? 0 : 1);
        break;
    default:
        break;
    }
}

} // namespace pc
