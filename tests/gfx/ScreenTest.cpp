/*
 * Checks the start and stop of graphics modes, the palette, and drawing through the linear and the
 * banked surface, on simulated cards with chosen abilities. A test that needs a special card
 * builds its options first, passes them to makePc, which replaces the machine, and then calls
 * Screen::start, which picks the surface to suit the card. Results are read back from the card
 * itself, through vram, the DAC, the bank numbers and the BIOS data area. Screen keeps static
 * state that outlasts a machine, so the tests that loop over cards or modes stop it at the end of
 * each pass.
 */
#include "GfxFixture.h"

#include "gfx/DrawContext.h"
#include "gfx/Palette.h"
#include "pc/Platform.h"

#include <vector>

namespace {

using gfxtest::cardOptions;
using gfxtest::GfxTest;

// Ramp 7 is k * 255 / 7 rounded: k = 2 gives 72.9, so 73. Ramp 0 climbs by 16 and ends at 112.
// Ramp 4 raises red by 73 until it is full at k = 4, then lightens by adding 32 to green and blue
// for each further step.
TEST(Palette, RampsOfGreyWhiteAndRed) {
    const int white[8] = {0, 36, 73, 109, 146, 182, 219, 255};
    const int red[8][3] = {{0, 0, 0},   {73, 0, 0},    {146, 0, 0},   {219, 0, 0},
                           {255, 0, 0}, {255, 32, 32}, {255, 64, 64}, {255, 96, 96}};
    for (int k = 0; k < 8; ++k) {
        SCOPED_TRACE(k);
        EXPECT_EQ(gfx::guiColour(7, k),
                  (gfx::Rgb{pc::u8(white[k]), pc::u8(white[k]), pc::u8(white[k])}));
        EXPECT_EQ(gfx::guiColour(0, k), (gfx::Rgb{pc::u8(16 * k), pc::u8(16 * k), pc::u8(16 * k)}));
        EXPECT_EQ(gfx::guiColour(4, k),
                  (gfx::Rgb{pc::u8(red[k][0]), pc::u8(red[k][1]), pc::u8(red[k][2])}));
    }
}

TEST_F(GfxTest, StartLoadsInterfaceColoursAndCursorRangesIntoDac) {
    ASSERT_EQ(gfx::Screen::start(0x101), 0);
    auto expected = gfx::interfacePalette();
    const auto& dac = pc_->card().dac();
    // The DAC takes 6 bits per component, so the 8-bit palette values lose their two lowest bits:
    // 255 becomes 63. Each entry takes three consecutive bytes.
    for (int i = 0; i < 192 * 3; ++i)
        ASSERT_EQ(dac[std::size_t(i)], expected[std::size_t(i)] >> 2) << i;
    // Entries 64 to 127 are all black and 128 to 191 all white. This lets the cursor be drawn by
    // setting bit 6 or 7 of a pixel, whatever colour lies in its low six bits.
    for (int i = 64 * 3; i < 128 * 3; ++i)
        ASSERT_EQ(dac[std::size_t(i)], 0) << i;
    for (int i = 128 * 3; i < 192 * 3; ++i)
        ASSERT_EQ(dac[std::size_t(i)], 63) << i;
}

struct SurfaceCase {
    const char* what;
    pc::u16 version;
    bool cardLinear;
    bool forbid;
    const char* surface;
};

TEST_F(GfxTest, SurfaceKindFollowsCardAndOption) {
    const SurfaceCase cases[] = {
        {"VBE 2.0 with linear frame buffer", 0x0200, true, false, "Linear"},
        {"VBE 2.0, linear forbidden", 0x0200, true, true, "Banked"},
        {"VBE 2.0 without linear frame buffer", 0x0200, false, false, "Banked"},
        {"VBE 1.2", 0x0102, true, false, "Banked"},
    };
    for (const SurfaceCase& c : cases) {
        SCOPED_TRACE(c.what);
        makePc(cardOptions(c.version, c.cardLinear));
        // The choice of surface is made during start, so the option must be set before it. It is
        // static and would carry over to the next case, hence the call that clears it at the end
        // of the loop.
        gfx::Screen::forbidLinearFrameBuffer(c.forbid);
        ASSERT_EQ(gfx::Screen::start(0x103), 0) << gfx::Screen::errorText();
        EXPECT_STREQ(gfx::Screen::surface()->name(), c.surface);
        EXPECT_EQ(gfx::Screen::vbeVersion(), c.version);
        gfx::Screen::stop();
        gfx::Screen::forbidLinearFrameBuffer(false);
    }
}

TEST_F(GfxTest, EveryModeSetsItsResolution) {
    const struct {
        pc::u16 mode;
        int maxX, maxY;
    } modes[] = {{0x100, 639, 399},
                 {0x101, 639, 479},
                 {0x103, 799, 599},
                 {0x105, 1023, 767},
                 {0x106, 1279, 1023}};
    for (auto m : modes) {
        SCOPED_TRACE(m.mode);
        ASSERT_EQ(gfx::Screen::start(m.mode), 0);
        EXPECT_EQ(gfx::Screen::maxX(), m.maxX);
        EXPECT_EQ(gfx::Screen::maxY(), m.maxY);
        EXPECT_EQ(pc_->card().width(), m.maxX + 1);
        EXPECT_EQ(pc_->card().height(), m.maxY + 1);
        EXPECT_EQ(gfx::Screen::clipMask()->height(), m.maxY + 1);
        // The clip mask has to match the new mode. Its last pixel lies at maxX, maxY, and its bit
        // shows that the whole screen is open to drawing.
        EXPECT_TRUE(gfx::Screen::clipMask()->bit(m.maxX, m.maxY));
        gfx::Screen::stop();
        EXPECT_FALSE(pc_->card().graphicsMode());
        // 0x449 holds the BIOS's current video mode; 3 is 80 x 25 colour text, so stop has brought
        // text mode back.
        EXPECT_EQ(pc_->peek8(0x449), 3);
    }
}

TEST_F(GfxTest, StartSequenceMessages) {
    ASSERT_EQ(gfx::Screen::start(0x101), 0);
    EXPECT_EQ(console_, "VBE Version 2.0 detected\nVBE protected mode interface present\nSwitching "
                        "to graphic mode...\n"
                        "Using linear frame buffer\n");
    gfx::Screen::stop();
    console_.clear();
    ASSERT_EQ(gfx::Screen::start(0x101), 0); // the controller is asked once per run
    EXPECT_EQ(console_, "Switching to graphic mode...\nUsing linear frame buffer\n");
}

TEST_F(GfxTest, FailuresLeaveNoSurfaceAndAnErrorText) {
    EXPECT_EQ(gfx::Screen::start(0x102), -1); // not one of the five
    EXPECT_EQ(gfx::Screen::errorCode(), gfx::kScreenModeNotSupported);
    EXPECT_STREQ(gfx::Screen::errorText(), "Mode not supported");
    EXPECT_EQ(gfx::Screen::surface(), nullptr);

    // A machine without a VESA BIOS.
    gfx::Screen::stop();
    pc_.reset();
    host::PlainPc bare;
    bare.makeCurrent();
    // What start learnt about the controller is kept for the run. Resetting it makes start ask the
    // bare machine, not rely on an earlier answer.
    gfx::Screen::resetRun();
    EXPECT_EQ(gfx::Screen::start(0x101), -1);
    EXPECT_STREQ(gfx::Screen::errorText(), "No VESA extensions");
    EXPECT_EQ(gfx::Screen::surface(), nullptr);
    gfx::Screen::stop();
}

// Uses the DPMI call for allocating DOS memory in a way meant to fail: 0xFFFF paragraphs is almost
// a whole megabyte. On failure BX returns the size of the largest free block in paragraphs, and
// nothing is allocated.
pc::u16 largestDosBlock() {
    pc::Registers r;
    r.setAx(0x0100);
    r.setBx(0xFFFF);
    pc::int86(0x31, r);
    return r.bx();
}

TEST_F(GfxTest, FailedStartsGiveTheirDosBlocksBack) {
    auto o = cardOptions(0x0200, true);
    o.card.windowFunction = false;
    makePc(o);
    pc::u16 before = largestDosBlock();
    EXPECT_EQ(gfx::Screen::start(0x101), -1);
    EXPECT_STREQ(gfx::Screen::errorText(), "Device not compatible");
    EXPECT_EQ(gfx::Screen::surface(), nullptr);
    EXPECT_EQ(largestDosBlock(), before);

    // With no DOS memory left the start cannot even ask the card.
    makePc(host::HeadlessPc::Options{});
    pc::Registers take;
    take.setAx(0x0100);
    // Takes the largest block whole. The carry check below makes sure that it was really taken,
    // since otherwise the failure of start would prove nothing.
    take.setBx(largestDosBlock());
    pc::int86(0x31, take);
    ASSERT_FALSE(take.carry());
    EXPECT_EQ(gfx::Screen::start(0x101), -1);
    EXPECT_STREQ(gfx::Screen::errorText(), "Not Enough Memory");
    EXPECT_EQ(gfx::Screen::surface(), nullptr);
}

// Draws the same picture through any surface.
void drawPicture() {
    gfx::DrawContext dc;
    dc.fill = 20;
    gfx::fillRect(dc, {0, 0}, {799, 599});
    dc.fill = 61;
    gfx::panel(dc, {30, 60}, {770, 580}, false);
    dc.pen = 48;
    gfx::line(dc, {0, 599}, {799, 0});
    gfx::drawText(dc, {40, 100}, gfx::font8x16(), "Banked and linear");
    dc.style = gfx::kTextProportional;
    gfx::drawText(dc, {40, 130}, gfx::font8x14(), "Proportional text");
    // The pattern repeats every 61 bytes while a row has 100, so each row is shifted by 39 against
    // the one above and a misplaced row shows up.
    std::vector<pc::u8> pattern(100 * 90);
    for (std::size_t i = 0; i < pattern.size(); ++i)
        pattern[i] = pc::u8(i % 61);
    gfx::PixelBitmap bitmap(pattern.data(), 100, 90);
    // 81 * 800 = 64800, so the boundary at 65536 falls at x = 736 of row 81, inside the bitmap's
    // columns 650 to 749.
    gfx::Screen::surface()->blit({650, 70}, bitmap); // across a 64 KB boundary (row 81)
}

TEST_F(GfxTest, BankedAndLinearSurfacesWriteTheSamePicture) {
    const host::HeadlessPc::Options cards[] = {
        cardOptions(0x0200, true), cardOptions(0x0102, false),
        cardOptions(0x0200, false,
                    false), // banks through INT 10h instead of the protected-mode entry
    };
    std::vector<pc::u8> reference;
    for (const auto& card : cards) {
        makePc(card);
        ASSERT_EQ(gfx::Screen::start(0x103), 0);
        drawPicture();
        const pc::u8* frame = vram();
        // The picture is copied because the next pass replaces the machine. The first card, the
        // linear one, gives the reference for the others.
        std::vector<pc::u8> picture(frame, frame + 800 * 600);
        if (reference.empty()) {
            reference = picture;
        } else {
            EXPECT_TRUE(picture == reference) << gfx::Screen::surface()->name();
        }
        gfx::Screen::stop();
    }
}

TEST_F(GfxTest, RowAcrossWindowBoundaryTakesTwoSpansAndOneBankSwitch) {
    makePc(cardOptions(0x0102, false));
    ASSERT_EQ(gfx::Screen::start(0x101), 0);
    gfx::Surface* s = gfx::Screen::surface();
    const int y = 102;         // 102 * 640 = 65280: the row crosses 65536 at x = 256
    s->hline(0, 10, y - 1, 5); // window now at bank 0
    pc::u32 before = pc_->card().bankSwitches();
    s->hline(0, 639, y, 33);
    EXPECT_EQ(pc_->card().bankSwitches() - before, 1u);
    pc::u8* at = nullptr;
    // From offset 65280 only 256 bytes remain in the window, and the span must stop there. The
    // line just drawn ended in bank 1, so this call also has to bring bank 0 back; the switches
    // were counted before it.
    EXPECT_EQ(s->writeSpan(y * 640, at), 65536u - 65280u);
    const pc::u8* frame = vram();
    for (int x = 0; x < 640; ++x)
        ASSERT_EQ(frame[y * 640 + x], 33) << x;
    EXPECT_NE(frame[(y + 1) * 640], 33);
}

TEST_F(GfxTest, WriteWindowBCardWritesThroughBAndReadsThroughA) {
    struct Case {
        pc::u8 a, b;
        int write, read;
    };
    // The attribute bits are those of VBE: 1 for a window that exists, 2 for readable, 4 for
    // writable. So 0x03 can only be read and 0x05 only be written, and with 0x07 in B one window
    // serves for both.
    const Case cases[] = {
        {0x03, 0x05, 1, 0}, // A read-only, B write-only
        {0x03, 0x07, 1, 1}, // B readable too
        {0x07, 0x00, 0, 0}, // only A
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.b));
        auto o = cardOptions(0x0102, false);
        o.card.winAAttributes = c.a;
        o.card.winBAttributes = c.b;
        o.card.winBSegment = 0xB000; // reading and writing in different banks at once
        makePc(o);
        ASSERT_EQ(gfx::Screen::start(0x101), 0);
        auto* banked = dynamic_cast<gfx::BankedSurface*>(gfx::Screen::surface());
        ASSERT_NE(banked, nullptr);
        EXPECT_EQ(banked->writeWindow(), c.write);
        EXPECT_EQ(banked->readWindow(), c.read);
        banked->hline(100, 300, 300, 44); // offset 192100: bank 2
        EXPECT_EQ(pc_->card().bank(c.write), 2);
        EXPECT_EQ(vram()[300 * 640 + 200], 44);
        // A blit from the screen to itself reads through one window and writes
        // through the other, across banks.
        banked->blit({0, -50}, *banked); // the whole screen moved up 50 rows
        EXPECT_EQ(banked->pixel(200, 250), 44);
        EXPECT_EQ(vram()[250 * 640 + 200], 44);
        // The line began at x = 100, so the pixel to its left must still be background after the
        // move.
        EXPECT_EQ(vram()[250 * 640 + 99], 0);
        gfx::Screen::stop();
    }
}

TEST_F(GfxTest, GranularityShiftFromWindowGranularity) {
    auto o = cardOptions(0x0102, false);
    o.card.winGranularityKb = 4;
    makePc(o);
    ASSERT_EQ(gfx::Screen::start(0x101), 0);
    auto* banked = dynamic_cast<gfx::BankedSurface*>(gfx::Screen::surface());
    ASSERT_NE(banked, nullptr);
    // A step of 4 KB is 4096 bytes, or 1 << 12; the shift turns a byte offset into a window
    // position.
    EXPECT_EQ(banked->granularityShift(), 12);
    // Row 300 starts at offset 192000, which is 46.875 steps of 4096, so the window cannot begin
    // exactly at the row and has to start at a multiple below it.
    banked->hline(0, 639, 300, 9);
    EXPECT_EQ(banked->windowBase(0) % 4096, 0u);
    const pc::u8* frame = vram();
    for (int x = 0; x < 640; ++x)
        ASSERT_EQ(frame[300 * 640 + x], 9) << x;
}

TEST_F(GfxTest, BorderColourGoesToOverscanRegister) {
    ASSERT_EQ(gfx::Screen::start(0x100), 0);
    // The border takes a palette index and not a colour, and the card's overscan register must
    // give the same index back.
    gfx::Screen::surface()->setBorderColour(10);
    EXPECT_EQ(pc_->card().borderColour(), 10);
}

} // namespace
