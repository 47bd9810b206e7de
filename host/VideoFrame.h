// The card's visible picture as RGB: the mode's pixels through the DAC (6-bit
// entries widened to 8 bits). Text mode shows its characters' background
// colour only (the console goes to the host's standard output). Also the
// window's geometry: the picture scaled in aspect with nearest pixels, and
// window points mapped back to the mode's pixels.
#pragma once

#include "pc/SvgaCard.h"

#include <cstddef>
#include <vector>

namespace host {

// Fills rgb with width * height * 3 bytes; syncs the card's windows first.
void renderFrame(pc::SvgaCard& card, std::vector<pc::u8>& rgb, int& width, int& height);
// The same as 32-bit 0xFFRRGGBB pixels (opaque).
void renderFrame32(pc::SvgaCard& card, std::vector<pc::u32>& pixels, int& width, int& height);
// Refreshes rows first..last of a frame that renderFrame32 made for the same
// mode (the card already synced); false, changing nothing, if the frame no
// longer fits the mode or the rows are outside it.
bool renderRows32(const pc::SvgaCard& card, std::vector<pc::u32>& pixels, int first, int last);
// The colour of the screen's border (the overscan register's DAC entry) as
// 0xFFRRGGBB: what a monitor shows around the picture, and what a window
// shows beside a picture that does not fill it. The tracker's edit mode
// turns it dark blue.
pc::u32 borderColour32(const pc::SvgaCard& card);

// Where a frame of frameWidth x frameHeight sits in a window: as large as
// fits with its aspect kept, centred; the rest of the window is border.
struct Placement {
    int frameWidth = 0;
    int frameHeight = 0;
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
};
Placement placeInAspect(int frameWidth, int frameHeight, int windowWidth, int windowHeight);
// The window rows top..bottom that show frame rows first..last; top > bottom
// when none does.
void windowRows(const Placement& p, int first, int last, int& top, int& bottom);
// A window point as the frame pixel under it, clamped to the frame.
void windowToFrame(const Placement& p, int windowX, int windowY, int& x, int& y);
// Draws frame rows first..last (a frame of p's size, 32-bit pixels) scaled
// with nearest pixels into window rows of 32-bit pixels, `pitch` pixels
// apart; only the rows that show them are written. Returns their range as
// windowRows does.
void scaleRows(const std::vector<pc::u32>& frame, const Placement& p, pc::u32* window,
               std::size_t pitch, int first, int last, int& top, int& bottom);

} // namespace host
