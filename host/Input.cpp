/*
 * Translates host input by table lookup, without any state. Keys and characters take separate
 * paths: set1ScanCode searches the key table by physical key, while utf8ToCp437 decodes one
 * character and hands its code point to unicodeToCp437, which searches the upper half of the code
 * page. Failure is reported by a false result on the key path and by 0 on the character path, so 0
 * is never a usable character.
 */
#include "host/Input.h"

namespace host {

namespace {

// One host key and what it sends. The scan code alone does not identify a key: rows 74 and 95 both
// give 0x47 and differ only in the extended flag, so the two must travel together.
struct KeyRow {
    int sdl;     // USB usage / SDL_Scancode
    pc::u8 scan; // set 1 make code
    bool extended;
};

// clang-format off
constexpr KeyRow kKeys[] = {
    {4, 0x1E, false}, {5, 0x30, false}, {6, 0x2E, false}, {7, 0x20, false}, {8, 0x12, false},
    {9, 0x21, false}, {10, 0x22, false}, {11, 0x23, false}, {12, 0x17, false}, {13, 0x24, false},
    {14, 0x25, false}, {15, 0x26, false}, {16, 0x32, false}, {17, 0x31, false}, {18, 0x18, false},
    {19, 0x19, false}, {20, 0x10, false}, {21, 0x13, false}, {22, 0x1F, false}, {23, 0x14, false},
    {24, 0x16, false}, {25, 0x2F, false}, {26, 0x11, false}, {27, 0x2D, false}, {28, 0x15, false},
    {29, 0x2C, false},                                                     // A..Z
    {30, 0x02, false}, {31, 0x03, false}, {32, 0x04, false}, {33, 0x05, false}, {34, 0x06, false},
    {35, 0x07, false}, {36, 0x08, false}, {37, 0x09, false}, {38, 0x0A, false}, {39, 0x0B, false}, // 1..0
    {40, 0x1C, false}, {41, 0x01, false}, {42, 0x0E, false}, {43, 0x0F, false}, {44, 0x39, false},
    {45, 0x0C, false}, {46, 0x0D, false}, {47, 0x1A, false}, {48, 0x1B, false}, {49, 0x2B, false},
    {50, 0x2B, false}, {51, 0x27, false}, {52, 0x28, false}, {53, 0x29, false}, {54, 0x33, false},
    {55, 0x34, false}, {56, 0x35, false}, {57, 0x3A, false},
    {58, 0x3B, false}, {59, 0x3C, false}, {60, 0x3D, false}, {61, 0x3E, false}, {62, 0x3F, false},
    {63, 0x40, false}, {64, 0x41, false}, {65, 0x42, false}, {66, 0x43, false}, {67, 0x44, false}, // F1..F10
    {68, 0x57, false}, {69, 0x58, false},                                  // F11, F12
    {70, 0x37, true}, {71, 0x46, false}, {72, 0x46, true},                 // Print Screen, Scroll Lock, Pause (as Break)
    {73, 0x52, true}, {74, 0x47, true}, {75, 0x49, true}, {76, 0x53, true}, {77, 0x4F, true},
    {78, 0x51, true}, {79, 0x4D, true}, {80, 0x4B, true}, {81, 0x50, true}, {82, 0x48, true},
    {83, 0x45, false}, {84, 0x35, true}, {85, 0x37, false}, {86, 0x4A, false}, {87, 0x4E, false},
    {88, 0x1C, true}, {89, 0x4F, false}, {90, 0x50, false}, {91, 0x51, false}, {92, 0x4B, false},
    {93, 0x4C, false}, {94, 0x4D, false}, {95, 0x47, false}, {96, 0x48, false}, {97, 0x49, false},
    {98, 0x52, false}, {99, 0x53, false},                                  // keypad
    {100, 0x56, false}, {101, 0x5D, true},                                 // the 102nd key, Menu
    {224, 0x1D, false}, {225, 0x2A, false}, {226, 0x38, false}, {227, 0x5B, true},
    {228, 0x1D, true}, {229, 0x36, false}, {230, 0x38, true}, {231, 0x5C, true},
};

// Unicode of code page 437 bytes 0x80..0xFF.
constexpr pc::u16 kHighHalf[128] = {
    0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7,
    0x00EA, 0x00EB, 0x00E8, 0x00EF, 0x00EE, 0x00EC, 0x00C4, 0x00C5,
    0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9,
    0x00FF, 0x00D6, 0x00DC, 0x00A2, 0x00A3, 0x00A5, 0x20A7, 0x0192,
    0x00E1, 0x00ED, 0x00F3, 0x00FA, 0x00F1, 0x00D1, 0x00AA, 0x00BA,
    0x00BF, 0x2310, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB,
    0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x2561, 0x2562, 0x2556,
    0x2555, 0x2563, 0x2551, 0x2557, 0x255D, 0x255C, 0x255B, 0x2510,
    0x2514, 0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F,
    0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550, 0x256C, 0x2567,
    0x2568, 0x2564, 0x2565, 0x2559, 0x2558, 0x2552, 0x2553, 0x256B,
    0x256A, 0x2518, 0x250C, 0x2588, 0x2584, 0x258C, 0x2590, 0x2580,
    0x03B1, 0x00DF, 0x0393, 0x03C0, 0x03A3, 0x03C3, 0x00B5, 0x03C4,
    0x03A6, 0x0398, 0x03A9, 0x03B4, 0x221E, 0x03C6, 0x03B5, 0x2229,
    0x2261, 0x00B1, 0x2265, 0x2264, 0x2320, 0x2321, 0x00F7, 0x2248,
    0x00B0, 0x2219, 0x00B7, 0x221A, 0x207F, 0x00B2, 0x25A0, 0x00A0,
};
// clang-format on

} // namespace

// A linear search in which the first matching row wins. The outputs are written only on a match,
// so after false they still hold what the caller had in them.
bool set1ScanCode(int sdlScancode, pc::u8& scan, bool& extended) {
    for (const KeyRow& k : kKeys) {
        if (k.sdl == sdlScancode) {
            scan = k.scan;
            extended = k.extended;
            return true;
        }
    }
    return false;
}

// Printable ASCII maps to itself; anything else is searched in the upper half, where the index
// plus 0x80 is the byte. U+00E9 stands at index 2 and gives 0x82. Control codes and 0x7F are in
// neither range and give 0.
pc::u8 unicodeToCp437(pc::u32 codepoint) {
    if (codepoint >= 0x20 && codepoint < 0x7F) return pc::u8(codepoint);
    for (int i = 0; i < 128; ++i)
        if (kHighHalf[i] == codepoint) return pc::u8(0x80 + i);
    return 0;
}

// Only the first character is decoded; the rest of the text is ignored. For the bytes C3 A9 the
// lead byte leaves 3 and announces one more byte, then (3 << 6) | 0x29 makes 0xE9, which becomes
// 0x82.
pc::u8 utf8ToCp437(std::string_view text) {
    if (text.empty()) return 0;
    // Reads past the end yield 0, which is not a continuation byte, so a sequence cut short fails
    // the check in the loop instead of reading outside the text.
    auto byte = [&](std::size_t i) { return i < text.size() ? pc::u8(text[i]) : pc::u8(0); };
    pc::u8 b = byte(0);
    pc::u32 cp = 0;
    std::size_t n = 0;
    if (b < 0x80) {
        cp = b;
    } else if ((b & 0xE0) == 0xC0) {
        cp = b & 0x1F;
        n = 1;
    } else if ((b & 0xF0) == 0xE0) {
        cp = b & 0x0F;
        n = 2;
    } else if ((b & 0xF8) == 0xF0) {
        cp = b & 0x07;
        n = 3;
    } else {
        // A continuation byte in first place (0x80 to 0xBF) or a byte from 0xF8 up cannot start a
        // character.
        return 0;
    }
    for (std::size_t i = 1; i <= n; ++i) {
        pc::u8 c = byte(i);
        if ((c & 0xC0) != 0x80) return 0;
        cp = (cp << 6) | (c & 0x3F);
    }
    return unicodeToCp437(cp);
}

} // namespace host
