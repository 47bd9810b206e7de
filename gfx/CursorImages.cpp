// The ten cursor shapes. The arrow and the hourglass are drawn as pictures;
// the resize shapes are black figures given a one-pixel white outline, and
// the other corners and sides are mirror images of the top-left corner and
// the top side.
#include "gfx/Mouse.h"

#include <array>
#include <cstring>

namespace gfx {

namespace {

constexpr int kSize = 32;
constexpr u8 kBlack = 0x40;
constexpr u8 kWhite = 0x80;

// 'X' black, 'o' white, anything else transparent.
void drawPicture(CursorImage& image, int left, int top, const char* const* rows, int count) {
    // Each row ends at its own terminator, so rows may differ in length. Only the right and bottom
    // edges are checked; left and top must not be negative.
    for (int r = 0; r < count; ++r)
        for (int c = 0; rows[r][c]; ++c) {
            u8 v = rows[r][c] == 'X' ? kBlack : rows[r][c] == 'o' ? kWhite : 0;
            if (v && top + r < kSize && left + c < kSize)
                image.pixels[(top + r) * kSize + left + c] = v;
        }
}

void black(CursorImage& image, int x, int y) {
    if (x >= 0 && y >= 0 && x < kSize && y < kSize) image.pixels[y * kSize + x] = kBlack;
}

// Every transparent pixel next to a black one turns white.
void outline(CursorImage& image) {
    // Only black neighbours count, diagonal ones included, so fresh white cannot spread and the
    // outline stays one pixel wide. Black pixels on the image's edge get no outline beyond it.
    std::array<u8, kSize * kSize> copy{};
    std::memcpy(copy.data(), image.pixels, copy.size());
    for (int y = 0; y < kSize; ++y)
        for (int x = 0; x < kSize; ++x) {
            if (copy[std::size_t(y * kSize + x)]) continue;
            for (int dy = -1; dy <= 1; ++dy)
                for (int dx = -1; dx <= 1; ++dx) {
                    int nx = x + dx, ny = y + dy;
                    if (nx >= 0 && ny >= 0 && nx < kSize && ny < kSize &&
                        copy[std::size_t(ny * kSize + nx)] == kBlack)
                        image.pixels[y * kSize + x] = kWhite;
                }
        }
}

CursorImage arrow() {
    static const char* const rows[] = {
        "X",           "XX",           "XoX",         "XooX",        "XoooX",
        "XooooX",      "XoooooX",      "XooooooX",    "XoooooooX",   "XooooooooX",
        "XoooooooooX", "XooooooXXXXX", "XoooXooX",    "XooX XooX",   "XoX  XooX",
        "XX    XooX",  "X     XooX",   "       XooX", "       XooX", "        XX",
    };
    CursorImage image;
    // The count must match the table, since drawPicture has no other way to find the last row.
    drawPicture(image, 0, 0, rows, 20);
    return image;
}

CursorImage busy() {
    static const char* const rows[] = {
        "XXXXXXXXXXXXXXXX", "XooooooooooooooX", "XXXXXXXXXXXXXXXX", " X............X ",
        " X.oooooooooo.X ", " X..oooooooo..X ", "  X..oooooo..X  ", "   X..oooo..X   ",
        "    X..oo..X    ", "     X.oo.X     ", "      XooX      ", "      XooX      ",
        "     X.oo.X     ", "    X..oo..X    ", "   X...oo...X   ", "  X....oo....X  ",
        " X....oooo....X ", " X...oooooo...X ", " X..oooooooo..X ", "XXXXXXXXXXXXXXXX",
        "XooooooooooooooX", "XXXXXXXXXXXXXXXX",
    };
    CursorImage image;
    // The picture is 16 by 22 pixels placed at (8, 5), so it covers x 8 to 23 and y 5 to 26. The
    // hot spot falls near its middle, on picture column 7 of row 10.
    image.hotX = 15;
    image.hotY = 15;
    drawPicture(image, 8, 5, rows, 22);
    return image;
}

// A bracket in the top-left corner and an arrow pointing into it.
CursorImage resizeTopLeft() {
    CursorImage image;
    image.hotX = 2;
    image.hotY = 2;
    for (int i = 2; i <= 13; ++i)
        for (int t = 0; t < 2; ++t) {
            black(image, i, 2 + t);
            black(image, 2 + t, i);
        }
    // The arrow's shaft: the diagonal from (6, 6) to (17, 17), thickened by one pixel to the right
    // of and below each point.
    for (int i = 6; i <= 17; ++i) {
        black(image, i, i);
        black(image, i + 1, i);
        black(image, i, i + 1);
    }
    // The arrow's head is a filled triangle with its right angle at (6, 6): row 6 covers x 6 to
    // 12, row 12 only x 6.
    for (int y = 6; y <= 12; ++y)
        for (int x = 6; x <= 12; ++x)
            if (x + y <= 18) black(image, x, y);
    // The outline comes last because it is worked out from the black pixels present; anything
    // added afterwards would have no white edge.
    outline(image);
    return image;
}

// A bar along the top and an arrow pointing up at it.
CursorImage resizeTop() {
    CursorImage image;
    image.hotX = 8;
    image.hotY = 2;
    for (int x = 1; x <= 15; ++x) {
        black(image, x, 2);
        black(image, x, 3);
    }
    // The head widens by one pixel on each side per row, from x 8 alone in row 5 to x 3 to 13 in
    // row 10. The shaft below is three pixels wide.
    for (int y = 5; y <= 10; ++y)
        for (int x = 8 - (y - 5); x <= 8 + (y - 5); ++x)
            black(image, x, y);
    for (int y = 11; y <= 18; ++y)
        for (int x = 7; x <= 9; ++x)
            black(image, x, y);
    outline(image);
    return image;
}

// With both flags set this turns the image by half a turn, which makes the bottom-right corner
// from the top-left one.
CursorImage mirrored(const CursorImage& from, bool horizontal, bool vertical) {
    CursorImage image;
    for (int y = 0; y < kSize; ++y)
        for (int x = 0; x < kSize; ++x) {
            int sx = horizontal ? kSize - 1 - x : x, sy = vertical ? kSize - 1 - y : y;
            image.pixels[y * kSize + x] = from.pixels[sy * kSize + sx];
        }
    // The hot spot has to move with the pixels: 2 becomes 31 - 2 = 29 on a mirrored axis.
    image.hotX = i16(horizontal ? kSize - 1 - from.hotX : from.hotX);
    image.hotY = i16(vertical ? kSize - 1 - from.hotY : from.hotY);
    return image;
}

// Swaps the axes, so the bar along the top becomes a bar down the left side and the hot spot (8,
// 2) becomes (2, 8).
CursorImage transposed(const CursorImage& from) {
    CursorImage image;
    for (int y = 0; y < kSize; ++y)
        for (int x = 0; x < kSize; ++x)
            image.pixels[y * kSize + x] = from.pixels[x * kSize + y];
    image.hotX = from.hotY;
    image.hotY = from.hotX;
    return image;
}

std::array<CursorImage, kCursorKinds> makeImages() {
    CursorImage corner = resizeTopLeft();
    CursorImage top = resizeTop();
    CursorImage left = transposed(top);
    // The order must follow the values of CursorKind, because cursorImage uses the kind directly
    // as an index.
    return {arrow(),
            busy(),
            corner,
            mirrored(corner, true, false),
            mirrored(corner, false, true),
            mirrored(corner, true, true),
            top,
            mirrored(top, false, true),
            left,
            mirrored(left, true, false)};
}

} // namespace

// The images are built on the first call and stay in place until the program ends, so the cursor
// code can keep their addresses. The kind is not range-checked.
const CursorImage& cursorImage(CursorKind kind) {
    static const std::array<CursorImage, kCursorKinds> images = makeImages();
    return images[std::size_t(kind)];
}

} // namespace gfx
