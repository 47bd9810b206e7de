// What the non-module fuzz targets share: a scratch folder of their own on
// the host, reached through the virtual PC's DOS, and a check that stops the
// run when a reader breaks a rule it promises.
#pragma once

#include "fuzz/FuzzReaders.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

namespace zkfuzz {

// Stops the run, as a crash would, when a promise is broken.
inline void require(bool holds, const char* what) {
    if (holds) return;
    std::fprintf(stderr, "broken: %s\n", what);
    std::abort();
}

// An empty host folder of the run's own (made once), ending in '/'.
inline const std::string& scratchFolder() {
    static const std::string folder = [] {
        std::string f = scratchPath() + ".d/";
        std::filesystem::remove_all(f);
        std::filesystem::create_directories(f);
        return f;
    }();
    return folder;
}

// The DOS path of a host path: drive C: is the host's root.
inline std::string dosPathOf(const std::string& host) {
    std::string out = "C:";
    for (char c : host)
        out += c == '/' ? '\\' : c;
    return out;
}

inline bool writeFile(const std::string& hostPath, const std::uint8_t* data, std::size_t size) {
    std::FILE* f = std::fopen(hostPath.c_str(), "wb");
    if (!f) return false;
    bool ok = size == 0 || std::fwrite(data, 1, size, f) == size;
    return std::fclose(f) == 0 && ok;
}

} // namespace zkfuzz
