// PNG files of 8-bit RGB pictures (through libpng).
#pragma once

#include "pc/Types.h"

#include <string>

namespace host {

// Writes width * height RGB triplets; false (and no half-written file left
// under the name) on failure.
bool writePng(const std::string& path, int width, int height, const pc::u8* rgb);

} // namespace host
