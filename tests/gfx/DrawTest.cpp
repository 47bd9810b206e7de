/*
 * Drawing primitives run on a small memory surface and are judged by reading single pixels back or
 * counting colours. The drawing functions take their target from a global draw surface and panel
 * also obeys a global damaged area, so MemoryDraw sets the surface up for each test and resets
 * both afterwards. Where clipping is tested, the bits of mask_ are prepared first and the
 * surface's mask flag is then switched on. The last test uses a real screen mode instead, because
 * it needs the mouse cursor.
 */
#include "GfxFixture.h"

#include "gfx/ClipMask.h"
#include "gfx/DrawContext.h"

#include <cmath>
#include <vector>

namespace {

using gfxtest::GfxTest;

// Drawing into a memory surface of the screen's stride, with a mask of its own.
class MemoryDraw : public ::testing::Test {
  protected:
    // The width is a multiple of 32, so each mask row fills exactly four words.
    static constexpr int kW = 128, kH = 64;
    void SetUp() override {
        surface_ = gfx::MemorySurface::create(kW, kH);
        ASSERT_NE(surface_, nullptr);
        surface_->setMask(&mask_);
        gfx::setDrawSurface(surface_.get());
    }
    // The draw surface is global and would otherwise still point at surface_ after the fixture is
    // destroyed. The damaged area is reset too, as a test may stop before clearing it.
    void TearDown() override {
        gfx::setDrawSurface(nullptr);
        gfx::clearDamagedArea();
    }
    pc::u8 at(int x, int y) { return surface_->pixel(x, y); }
    int countColour(pc::u8 c) {
        int n = 0;
        for (int y = 0; y < kH; ++y)
            for (int x = 0; x < kW; ++x)
                n += at(x, y) == c;
        return n;
    }
    std::unique_ptr<gfx::MemorySurface> surface_;
    gfx::ClipMask mask_{kW, kH};
};

TEST_F(MemoryDraw, FillRectInEitherCornerOrderIncludesBothCorners) {
    const gfx::Point corners[][2] = {
        {{10, 5}, {20, 9}}, {{20, 9}, {10, 5}}, {{20, 5}, {10, 9}}, {{10, 9}, {20, 5}}};
    for (const auto& c : corners) {
        std::fill(surface_->buffer(), surface_->buffer() + kW * kH, pc::u8(0));
        gfx::DrawContext dc;
        dc.fill = 7;
        gfx::fillRect(dc, c[0], c[1]);
        // Both corners belong to the rectangle: 20 - 10 + 1 = 11 columns and 9 - 5 + 1 = 5 rows.
        // The checks just outside guard against filling one too many.
        EXPECT_EQ(countColour(7), 11 * 5);
        EXPECT_EQ(at(10, 5), 7);
        EXPECT_EQ(at(20, 9), 7);
        EXPECT_EQ(at(9, 5), 0);
        EXPECT_EQ(at(21, 9), 0);
        EXPECT_EQ(at(15, 10), 0);
    }
}

TEST_F(MemoryDraw, OriginIsAddedToEveryCoordinate) {
    gfx::DrawContext dc;
    dc.fill = 3;
    dc.pen = 4;
    dc.origin = {30, 20};
    gfx::fillRect(dc, {0, 0}, {1, 1});
    gfx::pixelAt(dc, {5, 5});
    EXPECT_EQ(at(30, 20), 3);
    EXPECT_EQ(at(31, 21), 3);
    EXPECT_EQ(at(35, 25), 4);
    // Four pixels from the 2 by 2 fill and one from pixelAt; more would mean something was also
    // drawn without the origin.
    EXPECT_EQ(countColour(3) + countColour(4), 5);
}

TEST_F(MemoryDraw, MaskedFillChangesOnlyUncoveredPixels) {
    // Covering rectangles with edges inside words and across word boundaries.
    const gfx::Rect covers[] = {
        {37, 10, 70, 30}, {0, 0, 31, 63}, {33, 12, 33, 12}, {64, 0, 127, 5}};
    for (const gfx::Rect& cover : covers) {
        std::fill(surface_->buffer(), surface_->buffer() + kW * kH, pc::u8(1));
        mask_.setAll();
        // A set bit lets a pixel through and a cleared bit protects it, so the cleared rectangle
        // plays the part of something lying on top.
        mask_.clearRect(cover);
        surface_->setMaskActive(true);
        gfx::DrawContext dc;
        dc.fill = 9;
        gfx::fillRect(dc, {0, 0}, {kW - 1, kH - 1});
        EXPECT_TRUE(surface_->maskFlag()); // fillRect puts the flag back as it found it
        surface_->setMaskActive(false);
        for (int y = 0; y < kH; ++y)
            for (int x = 0; x < kW; ++x) {
                bool covered = cover.contains({pc::i16(x), pc::i16(y)});
                ASSERT_EQ(at(x, y), covered ? 1 : 9) << x << "," << y;
            }
    }
}

TEST_F(MemoryDraw, MaskBitOrderIsMostSignificantFirst) {
    mask_.clearAll();
    mask_.setRect({1, 0, 1, 0});
    mask_.setRect({33, 1, 33, 1});
    // Pixel 0 is the top bit of a word, so pixel 1 is 0x80000000 shifted right once. Pixel 33 has
    // the same place in the second word of its row.
    EXPECT_EQ(mask_.word(0, 0), 0x40000000u);
    EXPECT_EQ(mask_.word(1, 1), 0x40000000u);
    EXPECT_TRUE(mask_.bit(33, 1));
    EXPECT_FALSE(mask_.bit(32, 1));
}

// Each of these surface calls has to consult the mask itself. Columns 8 to 15 are protected, so
// the blit leaves a gap there, and the line at 10 and the pixel at 12 vanish while the line at 20
// appears.
TEST_F(MemoryDraw, MaskedBlitVlineAndPixel) {
    mask_.setAll();
    mask_.clearRect({8, 0, 15, 63});
    surface_->setMaskActive(true);
    std::vector<pc::u8> pic(24 * 4, 5);
    gfx::PixelBitmap bitmap(pic.data(), 24, 4);
    surface_->blit({0, 0}, bitmap);
    surface_->vline(10, 10, 20, 6);
    surface_->vline(20, 10, 20, 6);
    surface_->putPixel({12, 30}, 6);
    for (int x = 0; x < 24; ++x)
        EXPECT_EQ(at(x, 2), (x >= 8 && x <= 15) ? 0 : 5) << x;
    EXPECT_EQ(at(10, 15), 0);
    EXPECT_EQ(at(20, 15), 6);
    EXPECT_EQ(at(12, 30), 0);
}

TEST_F(MemoryDraw, LinesStepTheLongerAxisAndRoundToNearest) {
    const gfx::Point ends[][2] = {{{2, 3}, {40, 17}},    {{40, 17}, {2, 3}}, {{5, 50}, {9, 2}},
                                  {{60, 30}, {100, 30}}, {{7, 7}, {7, 7}},   {{10, 10}, {30, 30}}};
    for (const auto& e : ends) {
        std::fill(surface_->buffer(), surface_->buffer() + kW * kH, pc::u8(0));
        gfx::DrawContext dc;
        dc.pen = 2;
        gfx::line(dc, e[0], e[1]);
        EXPECT_EQ(at(e[0].x, e[0].y), 2);
        EXPECT_EQ(at(e[1].x, e[1].y), 2);
        int dx = std::abs(e[1].x - e[0].x), dy = std::abs(e[1].y - e[0].y);
        // One pixel for each step along the longer axis, plus the starting one: from (2, 3) to
        // (40, 17) that is 38 + 1 = 39. Gaps or doubled pixels would change the count.
        EXPECT_EQ(countColour(2), std::max(dx, dy) + 1);
        // Every pixel lies within half a pixel of the true line on the minor axis.
        for (int y = 0; y < kH; ++y)
            for (int x = 0; x < kW; ++x) {
                // A line of a single point has no direction, and the division below would be by
                // zero.
                if (at(x, y) != 2 || (dx == 0 && dy == 0)) continue;
                double t = dx > dy ? double(x - e[0].x) / (e[1].x - e[0].x)
                                   : double(y - e[0].y) / (e[1].y - e[0].y);
                double exact =
                    dx > dy ? e[0].y + t * (e[1].y - e[0].y) : e[0].x + t * (e[1].x - e[0].x);
                // The small extra allows for rounding errors when the true line passes exactly
                // halfway between two pixels.
                EXPECT_LE(std::fabs((dx > dy ? y : x) - exact), 0.5 + 1e-9);
            }
    }
}

TEST_F(MemoryDraw, BevelAndPanelShades) {
    gfx::DrawContext dc;
    // Colour 61 is 7 * 8 + 5, so the lighter edge is 63 and the darker one 59. The two corners
    // where light and dark edges meet keep the fill colour.
    dc.fill = 61; // shade 5
    gfx::bevel(dc, {10, 10}, {20, 16}, false);
    EXPECT_EQ(at(10, 10), gfx::lighter(61));
    EXPECT_EQ(at(19, 10), gfx::lighter(61));
    EXPECT_EQ(at(10, 15), gfx::lighter(61));
    EXPECT_EQ(at(20, 16), gfx::darker(61));
    EXPECT_EQ(at(11, 16), gfx::darker(61));
    EXPECT_EQ(at(20, 11), gfx::darker(61));
    EXPECT_EQ(at(20, 10), 61);
    EXPECT_EQ(at(10, 16), 61);

    // Passing true swaps the light and dark sides. The second ring inside is only one shade away
    // from the fill, 60 and 62, which softens the edge.
    gfx::panel(dc, {30, 10}, {60, 30}, true);
    EXPECT_EQ(at(30, 10), gfx::darker(61));
    EXPECT_EQ(at(60, 30), gfx::lighter(61));
    EXPECT_EQ(at(31, 11), 60);
    EXPECT_EQ(at(59, 29), 62);
    EXPECT_EQ(at(45, 20), 61);
}

TEST_F(MemoryDraw, PanelInteriorStaysInsideTheDamagedArea) {
    gfx::DrawContext dc;
    dc.fill = 61;
    // Only the interior fill is limited to this area. Edges ignore it, so they appear even where
    // the interior stays untouched.
    gfx::setDamagedArea({40, 0, 127, 63});
    gfx::panel(dc, {10, 10}, {60, 30}, false);
    EXPECT_EQ(at(20, 20), 0);                // interior outside the damage: untouched
    EXPECT_EQ(at(50, 20), 61);               // inside it: filled
    EXPECT_EQ(at(10, 20), gfx::lighter(61)); // the edges are drawn whole
    gfx::clearDamagedArea();
    gfx::panel(dc, {10, 10}, {60, 30}, false);
    EXPECT_EQ(at(20, 20), 61);
}

// A colour is hue * 8 + shade, and each step moves the shade by two but stops at 0 and 7: 6 goes
// to 7, not 8, which would already belong to the next hue.
TEST(Shades, LighterAndDarkerStayInTheirHue) {
    for (int hue = 0; hue < 8; ++hue) {
        const struct {
            int shade, lighter, darker;
        } rows[] = {{0, 2, 0}, {1, 3, 0}, {2, 4, 0}, {5, 7, 3}, {6, 7, 4}, {7, 7, 5}};
        for (auto r : rows) {
            pc::u8 c = pc::u8(hue * 8 + r.shade);
            EXPECT_EQ(gfx::lighter(c), hue * 8 + r.lighter);
            EXPECT_EQ(gfx::darker(c), hue * 8 + r.darker);
        }
    }
}

// Columns of the surface that hold ink in rows y..y+h-1.
std::vector<bool> inkedColumns(gfx::Surface& s, int y, int h) {
    std::vector<bool> cols(std::size_t(s.width()), false);
    for (int x = 0; x < s.width(); ++x)
        for (int r = y; r < y + h; ++r)
            if (s.pixel(x, r)) cols[std::size_t(x)] = true;
    return cols;
}

TEST_F(MemoryDraw, ProportionalTextPlacesGlyphsByTheirInk) {
    const gfx::Font& font = gfx::font8x16();
    gfx::DrawContext dc;
    dc.pen = 63;
    dc.style = gfx::kTextProportional;
    gfx::drawText(dc, {10, 0}, font, "Wi");
    int wl = 0, wr = 0, il = 0, ir = 0;
    ASSERT_TRUE(gfx::glyphInk(font, 'W', wl, wr));
    ASSERT_TRUE(gfx::glyphInk(font, 'i', il, ir));
    auto cols = inkedColumns(*surface_, 0, 16);
    int first = -1, last = -1;
    for (int x = 0; x < kW; ++x)
        if (cols[std::size_t(x)]) {
            if (first < 0) first = x;
            last = x;
        }
    // Ink positions count from the right edge of the glyph, so the left one is the larger and the
    // width is left minus right plus one.
    int wWidth = wl - wr + 1, iWidth = il - ir + 1;
    EXPECT_EQ(first, 10);
    EXPECT_EQ(last, 10 + wWidth + 1 + iWidth - 1);
    EXPECT_FALSE(cols[std::size_t(10 + wWidth)]); // exactly one blank column between them
    EXPECT_TRUE(cols[std::size_t(10 + wWidth + 1)]);
    EXPECT_EQ(gfx::textWidth(font, gfx::kTextProportional, "Wi"), wWidth + 1 + iWidth);
    // A space has no ink to measure and gets a fixed width of 5. charWidth includes the blank
    // column after a character, while textWidth leaves it out after the last one.
    EXPECT_EQ(gfx::textWidth(font, gfx::kTextProportional, " "), 5);
    EXPECT_EQ(gfx::charWidth(font, gfx::kTextProportional, 'i'), iWidth + 1);
    EXPECT_EQ(gfx::textWidth(font, 0, "Wi"), 16);
    EXPECT_EQ(gfx::charWidth(font, 0, 'W'), 8);
}

// Without a mask the last column of each cell is painted as background, even for a glyph that
// fills it. With the mask active, all eight columns come from the glyph. The mask is fully set, so
// it hides nothing itself.
TEST_F(MemoryDraw, OpaqueGlyphPaintsTheEighthColumnAsBackgroundUnlessMasked) {
    const gfx::Font& font = gfx::font8x8();
    const pc::u8 block = 0xDB; // full block: every bit set
    for (bool masked : {false, true}) {
        mask_.setAll();
        surface_->setMaskActive(masked);
        surface_->drawGlyphOpaque(0, 0, font, block, 15, 3);
        for (int r = 0; r < 8; ++r) {
            EXPECT_EQ(at(6, r), 15);
            EXPECT_EQ(at(7, r), masked ? 15 : 3);
        }
    }
}

TEST_F(MemoryDraw, MonospacedOpaqueTextFillsCells) {
    gfx::DrawContext dc;
    dc.pen = 63;
    dc.fill = 48;
    dc.style = gfx::kTextOpaque;
    gfx::drawText(dc, {0, 0}, gfx::font8x14(), "  ");
    // Even blank characters paint their whole cell in opaque style: two cells of 8 by 14 pixels.
    EXPECT_EQ(countColour(48), 16 * 14);
    gfx::drawTextF(dc, {0, 20}, gfx::font8x8(), "%d-%s", 42, "x");
    auto cols = inkedColumns(*surface_, 20, 8);
    EXPECT_TRUE(cols[0] || cols[1] || cols[2]);
    EXPECT_EQ(at(4 * 8, 20), 0); // four characters, nothing after
}

TEST_F(MemoryDraw, DrawTextFCutsLongResults) {
    gfx::DrawContext dc;
    dc.pen = 63;
    std::string longText(300, 'x');
    // 255 characters at most: the 256th cell stays empty. Measured on a wide surface.
    auto wide = gfx::MemorySurface::create(300 * 8, 8);
    gfx::setDrawSurface(wide.get());
    gfx::drawTextF(dc, {0, 0}, gfx::font8x8(), "%s", longText.c_str());
    auto cols = inkedColumns(*wide, 0, 8);
    int last = 0;
    for (int x = 0; x < wide->width(); ++x)
        if (cols[std::size_t(x)]) last = x;
    // The last ink must lie in cell 254, columns 2032 to 2039: further right the text was not cut,
    // further left it lost too much.
    EXPECT_LT(last, 255 * 8);
    EXPECT_GE(last, 254 * 8);
}

// Filling underneath a visible cursor must neither erase it nor leave old pixels behind. The fill
// covers the whole 32 by 32 cursor image, so both effects would show.
TEST_F(GfxTest, PrimitivesKeepTheCursorOnTop) {
    ASSERT_EQ(gfx::Screen::start(0x101), 0);
    ASSERT_TRUE(gfx::detectMouse());
    gfx::setMousePosition({100, 100});
    gfx::showCursor();
    gfx::DrawContext dc;
    dc.fill = 10;
    gfx::fillRect(dc, {90, 90}, {140, 140});
    EXPECT_EQ(gfx::cursorState(), gfx::CursorState::Shown);
    gfx::Surface* s = gfx::Screen::surface();
    const gfx::CursorImage& arrow = gfx::cursorImage(gfx::CursorKind::Arrow);
    for (int r = 0; r < 32; ++r)
        for (int c = 0; c < 32; ++c) {
            // The cursor image is combined with the background by OR, so the expected value
            // depends on the new fill colour 10.
            pc::u8 expect = pc::u8(10 | arrow.pixels[r * 32 + c]);
            ASSERT_EQ(s->pixel(100 + c, 100 + r), expect) << c << "," << r;
        }
    // Hiding must bring back the new fill, not the background that lay under the cursor when it
    // was first shown.
    gfx::hideCursor();
    EXPECT_EQ(s->pixel(100, 100), 10);
    EXPECT_EQ(s->pixel(105, 110), 10);
}

} // namespace
