// PNG files of 8-bit RGB pictures (through libpng).
#pragma once

#include "pc/Types.h"

#include <string>
#include <vector>

namespace host {

// Writes width * height RGB triplets; false (and no half-written file left
// under the name) on failure.
bool writePng(const std::string& path, int width, int height, const pc::u8* rgb);
// Reads any PNG as 8-bit RGB triplets; false when it cannot.
bool readPng(const std::string& path, int& width, int& height, std::vector<pc::u8>& rgb);

} // namespace host
