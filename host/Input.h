// Host keys and characters in the PC's terms: a physical key (SDL scan code,
// the USB usage number) becomes its set-1 scan code, with the 0xE0 prefix for
// the extended keys; a character from the host layout becomes its code page
// 437 byte.
#pragma once

#include "pc/Types.h"

#include <string_view>

namespace host {

// False for keys a PC keyboard does not have.
bool set1ScanCode(int sdlScancode, pc::u8& scan, bool& extended);
// 0 when the character has no code page 437 byte.
pc::u8 unicodeToCp437(pc::u32 codepoint);
// The first character of UTF-8 text, as code page 437 (0 if none).
pc::u8 utf8ToCp437(std::string_view text);

} // namespace host
