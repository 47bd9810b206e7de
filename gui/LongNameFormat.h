// Where the title of a module, instrument or sample file stands inside it,
// for the file lists: found by the file's extension, or by a magic text.
#pragma once

#include "pc/Types.h"

#include <cstddef>
#include <string>

namespace gui {

using pc::u16;
using pc::u32;
using pc::u8;

struct LongNameFormat {
    char extension[5]; // ".MOD" and zeros; all zeros when only the magic decides
    u16 magicOffset;
    u8 magicLength; // 0: no magic text, the extension alone decides
    const char* magic;
    u16 titleOffset;
    u8 titleLength;
};

constexpr int kLongNameFormatCount = 11;
extern const LongNameFormat kLongNameFormats[kLongNameFormatCount];

// The entry whose extension equals the name's (case-insensitive over the dot
// and three letters), or null. A name without extension matches nothing.
const LongNameFormat* longNameFormatByExtension(const std::string& fileName);

// The first entry with a magic text found at its offset in `head`, or null.
const LongNameFormat* longNameFormatByMagic(const u8* head, u32 length);

// Length of a zero-padded field of `size` bytes (it need not be terminated).
std::size_t fieldLength(const char* field, std::size_t size);

// The title stored in the file (at most 32 characters, cut at the first zero),
// or "" when no entry fits or the file cannot be read.
std::string readFileTitle(const std::string& path);

} // namespace gui
