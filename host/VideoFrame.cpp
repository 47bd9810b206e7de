#include "host/VideoFrame.h"

#include <algorithm>
#include <array>

namespace host {

namespace {

constexpr int kTextWidth = 640;
constexpr int kTextHeight = 400;

// 6-bit DAC value to 8 bits, so that 63 gives 255.
pc::u8 widen(pc::u8 v) {
    return pc::u8((v << 2) | (v >> 4));
}

using Lut = std::array<pc::u32, 256>;

// The DAC once per frame instead of three look-ups per pixel.
Lut dacColours(const pc::SvgaCard& card) {
    Lut lut{};
    const auto& dac = card.dac();
    for (unsigned i = 0; i < 256; ++i)
        lut[i] = (pc::u32(widen(dac[i * 3])) << 16) | (pc::u32(widen(dac[i * 3 + 1])) << 8) |
                 widen(dac[i * 3 + 2]);
    return lut;
}

// True for a mode whose bytes are the picture (packed 8-bit pixels).
bool packedPixels(const pc::SvgaCard& card) {
    return card.graphicsMode() && card.bytesPerScanLine() >= card.width();
}

void frameSize(const pc::SvgaCard& card, int& width, int& height) {
    width = card.graphicsMode() ? card.width() : kTextWidth;
    height = card.graphicsMode() ? card.height() : kTextHeight;
}

// Rows first..last of the picture as 0xXXRRGGBB; pixels holds width * height.
void renderRows(const pc::SvgaCard& card, const Lut& lut, pc::u32* pixels, int width, int first,
                int last) {
    if (!packedPixels(card)) {
        // Text and planar modes: the border colour fills the picture.
        std::fill(pixels + std::size_t(first) * width, pixels + std::size_t(last + 1) * width,
                  lut[card.borderColour()]);
        return;
    }
    const pc::u8* mem = card.memory();
    for (int y = first; y <= last; ++y) {
        const pc::u8* row = mem + std::size_t(y) * card.bytesPerScanLine();
        pc::u32* out = pixels + std::size_t(y) * width;
        for (int x = 0; x < width; ++x)
            out[x] = lut[row[x]];
    }
}

} // namespace

void renderFrame(pc::SvgaCard& card, std::vector<pc::u8>& rgb, int& width, int& height) {
    std::vector<pc::u32> pixels;
    renderFrame32(card, pixels, width, height);
    rgb.resize(pixels.size() * 3);
    for (std::size_t i = 0; i < pixels.size(); ++i) {
        rgb[i * 3] = pc::u8(pixels[i] >> 16);
        rgb[i * 3 + 1] = pc::u8(pixels[i] >> 8);
        rgb[i * 3 + 2] = pc::u8(pixels[i]);
    }
}

void renderFrame32(pc::SvgaCard& card, std::vector<pc::u32>& pixels, int& width, int& height) {
    card.sync();
    frameSize(card, width, height);
    pixels.resize(std::size_t(width) * height);
    renderRows(card, dacColours(card), pixels.data(), width, 0, height - 1);
}

bool renderRows32(const pc::SvgaCard& card, std::vector<pc::u32>& pixels, int first, int last) {
    int width = 0, height = 0;
    frameSize(card, width, height);
    if (pixels.size() != std::size_t(width) * height || first < 0 || last >= height || first > last)
        return false;
    renderRows(card, dacColours(card), pixels.data(), width, first, last);
    return true;
}

} // namespace host
