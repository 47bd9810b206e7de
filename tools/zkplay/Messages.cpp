/*
 * Builds the one-line messages for stderr and tidies text before it is shown. Nothing here keeps
 * state, so calls may come in any order.
 */
#include "Messages.h"

#include <cctype>
#include <cstdio>

namespace zkplay {

void report(const std::string& text) {
    std::fprintf(stderr, "zkplay: %s\n", text.c_str());
}

void report(const std::string& file, const std::string& text) {
    std::fprintf(stderr, "zkplay: %s: %s\n", file.c_str(), text.c_str());
}

void warn(const std::string& file, const std::string& text) {
    std::fprintf(stderr, "zkplay: warning: %s: %s\n", file.c_str(), text.c_str());
}

// "Bad format. " becomes "bad format", while "WAV data" keeps its capital because its second
// letter is not small.
std::string reason(const std::string& text) {
    std::string r = text;
    while (!r.empty() && (r.back() == '.' || r.back() == ' '))
        r.pop_back();
    // "Bad format" reads on as "bad format"; a capital that starts a name stays.
    if (r.size() > 1 && std::isupper(static_cast<unsigned char>(r[0])) &&
        std::islower(static_cast<unsigned char>(r[1])))
        r[0] = char(std::tolower(static_cast<unsigned char>(r[0])));
    return r;
}

std::string shownName(const char* name) {
    std::string s(name);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t'))
        s.pop_back();
    for (char& ch : s) {
        const unsigned char c = static_cast<unsigned char>(ch);
        // 0x80 to 0x9F go too: in 8-bit character sets they are control codes. Bytes from 0xA0 up
        // pass unchanged.
        if (c < 0x20 || (c >= 0x7F && c < 0xA0)) ch = '?';
    }
    return s;
}

} // namespace zkplay
