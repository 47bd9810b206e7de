#include "gui/UserFolders.h"

#include "pc/Dos.h"

namespace gui {

namespace {

// The folder named by `variable` (absolute paths only, as the XDG rules
// ask), else `fallback` below $HOME, then the program's own folder in it.
std::string folderOf(const char* variable, const char* fallback) {
    const char* v = pc::dos::getEnv(variable);
    std::string base;
    if (v && v[0] == '/') {
        base = v;
    } else if (const char* home = pc::dos::getEnv("HOME"); home && home[0] == '/') {
        base = std::string(home) + fallback;
    } else {
        return "";
    }
    while (base.size() > 1 && base.back() == '/')
        base.pop_back();
    return dosPathOfHost(base + "/zktrack");
}

} // namespace

std::string userCacheFolder() {
    return folderOf("XDG_CACHE_HOME", "/.cache");
}
std::string userDataFolder() {
    return folderOf("XDG_DATA_HOME", "/.local/share");
}

std::string dosPathOfHost(const std::string& hostPath) {
    std::string out = "C:";
    for (char c : hostPath)
        out += c == '/' ? '\\' : c;
    if (out.size() == 2) out += '\\';
    return out;
}

bool makeFolders(const std::string& path) {
    if (path.size() < 3 || path[1] != ':') return false;
    // Each folder from the root down, made when missing.
    for (std::size_t cut = path.find('\\', 3);; cut = path.find('\\', cut + 1)) {
        std::string prefix = path.substr(0, cut);
        if (!pc::dos::exists(prefix) && !pc::dos::makeDirectory(prefix)) return false;
        if (cut == std::string::npos) return true;
    }
}

} // namespace gui
