// Path splitting and building, as the DOS C library offers them.
#include "pc/Dos.h"

namespace pc::dos {

// Each part keeps its own separators, so joining the four gives the input back: "C:\DIR\A.B.TXT"
// becomes "C:", "\DIR\", "A.B" and ".TXT".
PathParts splitPath(const std::string& path) {
    PathParts p;
    std::string rest = path;
    if (rest.size() >= 2 && rest[1] == ':') {
        p.drive = rest.substr(0, 2);
        rest = rest.substr(2);
    }
    auto slash = rest.find_last_of("\\/");
    if (slash != std::string::npos) {
        p.directory = rest.substr(0, slash + 1);
        rest = rest.substr(slash + 1);
    }
    // "." and ".." are names, not extensions.
    auto dot = rest.rfind('.');
    // The directory is already gone, so a dot in it cannot start an extension. A leading dot does:
    // ".CFG" has an empty name.
    if (rest == "." || rest == ".." || dot == std::string::npos) {
        p.name = rest;
    } else {
        p.name = rest.substr(0, dot);
        p.extension = rest.substr(dot);
    }
    return p;
}

// Adds only separators that are absent. An empty directory gets no backslash, so "C:" and "A" give
// the drive-relative "C:A".
std::string makePath(const PathParts& parts) {
    std::string out = parts.drive;
    if (!out.empty() && out.back() != ':') out += ':';
    out += parts.directory;
    if (!parts.directory.empty() && parts.directory.back() != '\\' && parts.directory.back() != '/')
        out += '\\';
    out += parts.name;
    if (!parts.extension.empty()) {
        if (parts.extension[0] != '.') out += '.';
        out += parts.extension;
    }
    return out;
}

} // namespace pc::dos
