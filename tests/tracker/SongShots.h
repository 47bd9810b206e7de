// What the tracker's process tests need to tell which song a run shows: the
// demo under a name of its own, and the panel's title bar in a screenshot.
#pragma once

#include "host/Png.h"
#include "tracker/TrackerProcess.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

namespace apptest {

// The demo module with its song name replaced by `name` (as long as the
// demo's own, 20 characters); empty when the demo does not hold its name.
inline std::vector<unsigned char> demoNamed(const char* name) {
    std::vector<unsigned char> song = readBytes(std::string(ZK_SOURCE_DIR) + "/data/demo.zkm");
    const char* from = "ZK demo: four chords";
    if (std::strlen(name) != std::strlen(from)) return {};
    auto at = std::search(song.begin(), song.end(), from, from + std::strlen(from));
    if (at == song.end()) return {};
    std::copy(name, name + std::strlen(name), at);
    return song;
}

// The panel's title bar, where the song's name shows; empty without a picture.
inline std::vector<pc::u8> titleBar(const std::string& png) {
    int width = 0, height = 0;
    std::vector<pc::u8> rgb;
    if (!host::readPng(png, width, height, rgb) || height < 16) return {};
    return std::vector<pc::u8>(rgb.begin(), rgb.begin() + std::ptrdiff_t(width) * 16 * 3);
}

} // namespace apptest
