#include "host/VideoFrame.h"

namespace host {

namespace {

constexpr int kTextWidth = 640;
constexpr int kTextHeight = 400;

// 6-bit DAC value to 8 bits, so that 63 gives 255.
pc::u8 widen(pc::u8 v) {
    return pc::u8((v << 2) | (v >> 4));
}

template <typename Put> void render(pc::SvgaCard& card, int& width, int& height, Put put) {
    card.sync();
    const auto& dac = card.dac();
    if (!card.graphicsMode() || card.bytesPerScanLine() < card.width()) {
        // Text and planar modes: the border colour fills the picture.
        width = card.graphicsMode() ? card.width() : kTextWidth;
        height = card.graphicsMode() ? card.height() : kTextHeight;
        pc::u8 b = card.borderColour();
        for (int i = 0; i < width * height; ++i)
            put(i, widen(dac[b * 3u]), widen(dac[b * 3u + 1]), widen(dac[b * 3u + 2]));
        return;
    }
    width = card.width();
    height = card.height();
    const pc::u8* mem = card.memory();
    for (int y = 0; y < height; ++y) {
        const pc::u8* row = mem + std::size_t(y) * card.bytesPerScanLine();
        for (int x = 0; x < width; ++x) {
            unsigned c = row[x] * 3u;
            put(y * width + x, widen(dac[c]), widen(dac[c + 1]), widen(dac[c + 2]));
        }
    }
}

} // namespace

void renderFrame(pc::SvgaCard& card, std::vector<pc::u8>& rgb, int& width, int& height) {
    rgb.clear();
    render(card, width, height, [&](int i, pc::u8 r, pc::u8 g, pc::u8 b) {
        if (rgb.size() < std::size_t(width) * height * 3)
            rgb.resize(std::size_t(width) * height * 3);
        rgb[std::size_t(i) * 3] = r;
        rgb[std::size_t(i) * 3 + 1] = g;
        rgb[std::size_t(i) * 3 + 2] = b;
    });
}

void renderFrame32(pc::SvgaCard& card, std::vector<pc::u32>& pixels, int& width, int& height) {
    pixels.clear();
    render(card, width, height, [&](int i, pc::u8 r, pc::u8 g, pc::u8 b) {
        if (pixels.size() < std::size_t(width) * height) pixels.resize(std::size_t(width) * height);
        pixels[std::size_t(i)] = (pc::u32(r) << 16) | (pc::u32(g) << 8) | b;
    });
}

} // namespace host
