// The card's visible picture as RGB: the mode's pixels through the DAC (6-bit
// entries widened to 8 bits). Text mode shows its characters' background
// colour only (the console goes to the host's standard output).
#pragma once

#include "pc/SvgaCard.h"

#include <vector>

namespace host {

// Fills rgb with width * height * 3 bytes; syncs the card's windows first.
void renderFrame(pc::SvgaCard& card, std::vector<pc::u8>& rgb, int& width, int& height);
// The same as 32-bit 0xXXRRGGBB pixels.
void renderFrame32(pc::SvgaCard& card, std::vector<pc::u32>& pixels, int& width, int& height);
// Refreshes rows first..last of a frame that renderFrame32 made for the same
// mode (the card already synced); false, changing nothing, if the frame no
// longer fits the mode or the rows are outside it.
bool renderRows32(const pc::SvgaCard& card, std::vector<pc::u32>& pixels, int first, int last);

} // namespace host
