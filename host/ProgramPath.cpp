/*
 * Reads the /proc/self/exe link for the program's path and cuts the last slash and name off for
 * its folder; failure gives empty strings.
 */
#include "host/ProgramPath.h"

#include <unistd.h>

#include <climits>

namespace host {

std::string programPath() {
    char path[PATH_MAX];
    ssize_t n = ::readlink("/proc/self/exe", path, sizeof path - 1);
    return n <= 0 ? std::string() : std::string(path, std::size_t(n));
}

std::string programDirectory() {
    std::string p = programPath();
    std::size_t slash = p.rfind('/');
    return slash == std::string::npos ? "" : p.substr(0, slash);
}

} // namespace host
