/*
 * Turns the card's memory into 32-bit pixels through a colour table built from the DAC, and works
 * out how such a frame sits in a window. renderFrame32 syncs the card, sizes the buffer and draws
 * every row; renderRows32 can then redraw part of that buffer, and renderFrame repacks the 32-bit
 * result as bytes. placeInAspect makes the Placement that windowRows, windowToFrame and scaleRows
 * read, so drawing and pointer mapping round the same way. No state is kept between calls: the
 * buffers belong to the caller.
 */
#include "host/VideoFrame.h"

#include <algorithm>
#include <array>
#include <cstdint>

namespace host {

namespace {

constexpr int kTextWidth = 640;
constexpr int kTextHeight = 400;

// 6-bit DAC value to 8 bits, so that 63 gives 255.
pc::u8 widen(pc::u8 v) {
    // The top two bits are repeated at the bottom: 32 gives 128 | 2 = 130.
    return pc::u8((v << 2) | (v >> 4));
}

using Lut = std::array<pc::u32, 256>;

// The DAC once per frame instead of three look-ups per pixel.
Lut dacColours(const pc::SvgaCard& card) {
    Lut lut{};
    const auto& dac = card.dac();
    for (unsigned i = 0; i < 256; ++i)
        lut[i] = 0xFF000000u | (pc::u32(widen(dac[i * 3])) << 16) |
                 (pc::u32(widen(dac[i * 3 + 1])) << 8) | widen(dac[i * 3 + 2]);
    return lut;
}

// True for a mode whose bytes are the picture (packed 8-bit pixels).
bool packedPixels(const pc::SvgaCard& card) {
    // Packed pixels need a byte each, so a 640-pixel row stored in 80 bytes fails this test and is
    // not read as a picture.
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
        // The card's rows may be longer than the picture: with 1024 bytes a line and a width of
        // 640, row 2 is read from byte 2048 but written from pixel 1280.
        const pc::u8* row = mem + std::size_t(y) * card.bytesPerScanLine();
        pc::u32* out = pixels + std::size_t(y) * width;
        for (int x = 0; x < width; ++x)
            out[x] = lut[row[x]];
    }
}

} // namespace

pc::u32 borderColour32(const pc::SvgaCard& card) {
    const auto& dac = card.dac();
    const unsigned i = card.borderColour();
    return 0xFF000000u | (pc::u32(widen(dac[i * 3])) << 16) |
           (pc::u32(widen(dac[i * 3 + 1])) << 8) | widen(dac[i * 3 + 2]);
}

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
    // Must come before the card's memory is read; renderRows32 takes a const card and leaves the
    // sync to its caller.
    card.sync();
    frameSize(card, width, height);
    pixels.resize(std::size_t(width) * height);
    renderRows(card, dacColours(card), pixels.data(), width, 0, height - 1);
}

bool renderRows32(const pc::SvgaCard& card, std::vector<pc::u32>& pixels, int first, int last) {
    int width = 0, height = 0;
    frameSize(card, width, height);
    // renderRows writes without bounds checks, so the buffer and the range are checked here first.
    if (pixels.size() != std::size_t(width) * height || first < 0 || last >= height || first > last)
        return false;
    renderRows(card, dacColours(card), pixels.data(), width, first, last);
    return true;
}

} // namespace host

namespace host {

// A 640x400 frame in a 1000x1000 window gets width 1000, height 400 * 1000 / 640 = 625, x 0 and y
// 187.
Placement placeInAspect(int frameWidth, int frameHeight, int windowWidth, int windowHeight) {
    Placement p;
    p.frameWidth = frameWidth;
    p.frameHeight = frameHeight;
    // Width and height stay 0, which the functions below take as nothing to show.
    if (frameWidth <= 0 || frameHeight <= 0 || windowWidth <= 0 || windowHeight <= 0) return p;
    // The narrower of the two scales decides; the other side is centred.
    if (std::int64_t(windowWidth) * frameHeight <= std::int64_t(windowHeight) * frameWidth) {
        p.width = windowWidth;
        p.height = int(std::int64_t(frameHeight) * windowWidth / frameWidth);
    } else {
        p.height = windowHeight;
        p.width = int(std::int64_t(frameWidth) * windowHeight / frameHeight);
    }
    // A 1000x1 frame in a 100x100 window would round to height 0 and vanish.
    p.width = std::max(p.width, 1);
    p.height = std::max(p.height, 1);
    p.x = (windowWidth - p.width) / 2;
    p.y = (windowHeight - p.height) / 2;
    return p;
}

void windowRows(const Placement& p, int first, int last, int& top, int& bottom) {
    top = 0;
    bottom = -1;
    first = std::max(first, 0);
    last = std::min(last, p.frameHeight - 1);
    if (p.height <= 0 || first > last) return;
    // Window row r shows frame row floor(r * frameHeight / height).
    auto firstShowing = [&p](int row) {
        // Division rounded up gives the first window row that shows this frame row. With 400 rows
        // scaled to 625, row 1 starts at 1024 / 400 = 2.
        return int((std::int64_t(row) * p.height + p.frameHeight - 1) / p.frameHeight);
    };
    top = p.y + firstShowing(first);
    // Ends just before the next frame row starts. When 400 rows shrink to 200, row 1 is skipped:
    // top is 1 and bottom 0, an empty range.
    bottom = p.y + firstShowing(last + 1) - 1;
}

void windowToFrame(const Placement& p, int windowX, int windowY, int& x, int& y) {
    x = y = 0;
    if (p.width <= 0 || p.height <= 0) return;
    // Points on the border go to the nearest edge pixel; at width 1000, the last column gives 999
    // * 640 / 1000 = 639.
    x = int(std::int64_t(std::clamp(windowX - p.x, 0, p.width - 1)) * p.frameWidth / p.width);
    y = int(std::int64_t(std::clamp(windowY - p.y, 0, p.height - 1)) * p.frameHeight / p.height);
}

void scaleRows(const std::vector<pc::u32>& frame, const Placement& p, pc::u32* window,
               std::size_t pitch, int first, int last, int& top, int& bottom) {
    windowRows(p, first, last, top, bottom);
    if (top > bottom || frame.size() < std::size_t(p.frameWidth) * p.frameHeight) {
        top = 0;
        bottom = -1;
        return;
    }
    std::vector<int> columns(std::size_t(p.width));
    for (int c = 0; c < p.width; ++c)
        columns[std::size_t(c)] = int(std::int64_t(c) * p.frameWidth / p.width);
    // Matches no source row, so the first row drawn is never copied from a window row this call
    // did not make.
    int previousSource = -1;
    for (int r = top; r <= bottom; ++r) {
        pc::u32* out = window + std::size_t(r) * pitch + p.x;
        int source = int(std::int64_t(r - p.y) * p.frameHeight / p.height);
        if (source == previousSource) {
            // An enlarged row repeats: copy the one just made.
            std::copy(out - pitch, out - pitch + p.width, out);
            continue;
        }
        previousSource = source;
        const pc::u32* in = frame.data() + std::size_t(source) * p.frameWidth;
        for (int c = 0; c < p.width; ++c)
            out[c] = in[columns[std::size_t(c)]];
    }
}

} // namespace host
