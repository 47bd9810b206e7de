#include "tracker/frame/AppIcon.h"

#include "gfx/Palette.h"

namespace zk {

namespace {

// Interface colours by hue (bits: 4 red, 2 green, 1 blue) and shade.
constexpr int kGrey = 7, kCyan = 3, kBlack = 0;

struct Cell {
    int hue = kGrey;
    int shade = 5;
};

// One cell of the 32 x 32 design.
Cell designAt(int x, int y) {
    constexpr int last = kIconGrid - 1;
    // The window's raised frame.
    if (y == 0 || x == 0) return {kGrey, 7};
    if (y == last || x == last) return {kGrey, 2};
    // Title bar with its close box.
    if (y >= 2 && y <= 6 && x >= 2 && x <= last - 2) {
        if (x >= 3 && x <= 7 && y >= 3 && y <= 5)
            return (x == 5 && y == 4) ? Cell{kBlack, 0} : Cell{kGrey, 6};
        return {kCyan, 6};
    }
    // The pattern: three tracks of rows, every third row line a gap.
    if (y >= 8 && y <= last - 2 && x >= 2 && x <= last - 2) {
        if (x == 11 || x == 20) return {kGrey, 4};
        int band = (y - 9) / 3, line = (y - 9) % 3;
        bool cursor = band == 3 && y >= 9;
        Cell background = cursor ? Cell{kCyan, 4} : Cell{kBlack, 0};
        if (y < 9 || line == 2 || band > 6) return background;
        int track = x < 11 ? 0 : x < 20 ? 1 : 2;
        int column = x - (track == 0 ? 3 : track == 1 ? 12 : 21);
        if (column < 0 || column > 7) return background;
        bool note = (band + track * 2) % 3 == 0;
        if (note) {
            if (column <= 4) return cursor ? Cell{kBlack, 0} : Cell{kGrey, 7};
            if (column >= 6) return cursor ? Cell{kBlack, 0} : Cell{kCyan, 7};
            return background;
        }
        // An empty cell shows its dots on the upper line.
        if (line == 0 && column % 2 == 0) return cursor ? Cell{kBlack, 0} : Cell{kGrey, 4};
        return background;
    }
    return {kGrey, 5};
}

} // namespace

std::vector<std::uint8_t> drawAppIcon(int size) {
    std::vector<std::uint8_t> rgb;
    if (size <= 0) return rgb;
    rgb.reserve(std::size_t(size) * std::size_t(size) * 3);
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x) {
            Cell c = designAt(x * kIconGrid / size, y * kIconGrid / size);
            gfx::Rgb colour = gfx::guiColour(c.hue, c.shade);
            rgb.push_back(colour.r);
            rgb.push_back(colour.g);
            rgb.push_back(colour.b);
        }
    return rgb;
}

} // namespace zk
