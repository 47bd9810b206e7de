/*
 * Turns an instrument or sample name into a file name that is free in a directory. The name is
 * first reduced to a base of at most 8 permitted characters; the base is then tried as it is and,
 * while a file of that name exists, with a number written over its end.
 */
#include "tracker/instruments/InstrumentNames.h"

#include "pc/Dos.h"

#include <cctype>
#include <cstring>

namespace zk {

namespace {

// Tries beyond this are not worth a search of the directory.
constexpr int kLastTry = 9999;

} // namespace

bool allowedInFileName(unsigned char c) {
    if (c < 0x20 || c == 0x7F) return false;
    return std::strchr(" \"*+,./:;<=>?[\\]|", c) == nullptr;
}

std::string fileBaseFromName(const char* name) {
    std::string base;
    if (!name) return base;
    std::size_t length = std::strlen(name);
    std::size_t from = 0;
    // "st-01:Kick" starts at index 6 and gives "Kick"; a name of 3 to 5 characters with this
    // prefix leaves nothing.
    if (length >= 3 && std::tolower(static_cast<unsigned char>(name[0])) == 's' &&
        std::tolower(static_cast<unsigned char>(name[1])) == 't' && name[2] == '-')
        from = length < 6 ? length : 6; // "st-01:" is a sample-disk prefix
    for (std::size_t i = from; i < length && base.size() < kFileBaseLength; ++i) {
        unsigned char c = static_cast<unsigned char>(name[i]);
        // '-' is allowed on disk but never taken into a name.
        if (allowedInFileName(c) && c != '-') base += char(c);
    }
    return base;
}

std::string numberedBase(const std::string& previous, int n) {
    std::string digits = std::to_string(n);
    std::size_t at = previous.size();
    // "Piano__9" with 10 is cut to 8 - 1 - 2 = 5 characters and becomes "Piano_10".
    if (at + 1 + digits.size() > kFileBaseLength)
        at = digits.size() < kFileBaseLength ? kFileBaseLength - 1 - digits.size() : 0;
    return previous.substr(0, at) + "_" + digits;
}

std::string freeFileName(const std::string& directory, const char* name, const char* extension) {
    std::string base = fileBaseFromName(name);
    if (base.empty()) base = "Untitled";
    std::string suffix = std::string(".") + extension;
    // Each pass tests the base made by the one before, the first pass the plain one; so the pass
    // with n = 10000 is what tests number 9999.
    for (int n = 2; n <= kLastTry + 1; ++n) {
        if (!pc::dos::exists(directory + base + suffix)) return base + suffix;
        base = numberedBase(base, n);
    }
    return "";
}

} // namespace zk
