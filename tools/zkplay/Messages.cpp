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

} // namespace zkplay
