#include "gui/LongNameFormat.h"

#include "pc/Dos.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <vector>

namespace gui {

// extension, magic offset, magic length, magic, title offset, title length.
// The XM and XI rows carry a blank in their extension so that only their magic
// finds them; the row without extension catches MOD files under other names.
const LongNameFormat kLongNameFormats[kLongNameFormatCount] = {
    {".S3I", 76, 4, "SCRS", 48, 28},
    {".MOD", 0, 0, "", 0, 20},
    {"", 1080, 4, "M.K.", 0, 20},
    {".S3M", 44, 4, "SCRM", 0, 28},
    {".XM ", 0, 17, "Extended Module: ", 17, 20},
    {".IFF", 8, 4, "8SVX", 20, 22},
    {".IFF", 8, 4, "16SV", 20, 22},
    {".XI ", 0, 21, "Extended Instrument: ", 21, 22},
    {".ZKM", 0, 4, "ZKMM", 5, 32},
    {".ZKI", 0, 4, "ZKIN", 5, 32},
    {".ZKS", 0, 4, "ZKSM", 5, 32},
};

namespace {

// The name's extension as the tables hold it: a dot, up to three letters in
// upper case, zero-padded; all zeros when the name has none.
void extensionField(const std::string& fileName, char out[5]) {
    std::memset(out, 0, 5);
    std::size_t slash = fileName.find_last_of("\\/:");
    std::size_t dot = fileName.rfind('.');
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return;
    for (int i = 0; i < 4 && dot + i < fileName.size(); ++i)
        out[i] = char(std::toupper(static_cast<unsigned char>(fileName[dot + i])));
}

u32 headNeeded() {
    u32 need = 0;
    for (const LongNameFormat& f : kLongNameFormats)
        need = std::max<u32>(need, u32(f.magicOffset) + f.magicLength);
    return need;
}

} // namespace

std::size_t fieldLength(const char* field, std::size_t size) {
    const void* zero = std::memchr(field, 0, size);
    return zero ? std::size_t(static_cast<const char*>(zero) - field) : size;
}

const LongNameFormat* longNameFormatByExtension(const std::string& fileName) {
    char ext[5];
    extensionField(fileName, ext);
    // A name without extension would equal the magic-only row; that row must be
    // decided by its magic, not by the absence of an extension.
    if (ext[0] == 0) return nullptr;
    for (const LongNameFormat& f : kLongNameFormats) {
        if (f.extension[0] == 0) continue;
        bool same = true;
        for (int i = 0; i < 4 && same; ++i)
            same = std::toupper(static_cast<unsigned char>(f.extension[i])) ==
                   static_cast<unsigned char>(ext[i]);
        if (same) return &f;
    }
    return nullptr;
}

const LongNameFormat* longNameFormatByMagic(const u8* head, u32 length) {
    for (const LongNameFormat& f : kLongNameFormats) {
        if (f.magicLength == 0) continue;
        if (u32(f.magicOffset) + f.magicLength > length) continue;
        if (std::memcmp(head + f.magicOffset, f.magic, f.magicLength) == 0) return &f;
    }
    return nullptr;
}

std::string readFileTitle(const std::string& path) {
    pc::dos::Handle h = pc::dos::open(path, pc::dos::OpenMode::Read);
    if (h < 0) return {};
    const LongNameFormat* format = longNameFormatByExtension(path);
    if (!format) {
        std::vector<u8> head(headNeeded(), 0);
        pc::i32 got = pc::dos::read(h, head.data(), u32(head.size()));
        format = longNameFormatByMagic(head.data(), got > 0 ? u32(got) : 0);
    }
    std::string title;
    if (format && pc::dos::seek(h, format->titleOffset, 0) == format->titleOffset) {
        char buffer[32] = {};
        u32 want = std::min<u32>(format->titleLength, sizeof buffer);
        pc::i32 got = pc::dos::read(h, buffer, want);
        if (got > 0) title.assign(buffer, fieldLength(buffer, u32(got)));
    }
    pc::dos::close(h);
    return title;
}

} // namespace gui
