// The window's geometry: the picture scaled in aspect, window points back to
// mode pixels, nearest scaling of the changed rows.
#include "host/VideoFrame.h"
#include "pc/Machine.h"
#include "pc/SvgaCard.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

TEST(WindowGeometry, ThePictureKeepsItsAspectAndIsCentred) {
    const struct {
        int frameW, frameH, windowW, windowH;
        int x, y, w, h;
    } cases[] = {
        {640, 400, 640, 480, 0, 40, 640, 400},      // letterbox
        {640, 400, 1280, 1000, 0, 100, 1280, 800},  // twice, letterbox
        {640, 480, 1920, 1080, 240, 0, 1440, 1080}, // full screen: pillarbox
        {1280, 1024, 640, 480, 20, 0, 600, 480},    // shrunk
        {800, 600, 801, 601, 0, 0, 801, 600},       // fractional scale, floored
        {640, 480, 1, 1, 0, 0, 1, 1},               // never less than a pixel
    };
    for (const auto& c : cases) {
        host::Placement p = host::placeInAspect(c.frameW, c.frameH, c.windowW, c.windowH);
        std::string what = std::to_string(c.frameW) + "x" + std::to_string(c.frameH) + " in " +
                           std::to_string(c.windowW) + "x" + std::to_string(c.windowH);
        EXPECT_EQ(p.x, c.x) << what;
        EXPECT_EQ(p.y, c.y) << what;
        EXPECT_EQ(p.width, c.w) << what;
        EXPECT_EQ(p.height, c.h) << what;
    }
    EXPECT_EQ(host::placeInAspect(640, 400, 0, 0).width, 0);
    EXPECT_EQ(host::placeInAspect(0, 0, 640, 400).width, 0);
}

// The border beside the picture is the overscan register's DAC entry, so
// that the tracker's edit mode (DAC entry 0 dark blue) shows around it.
TEST(WindowGeometry, TheBorderHasTheOverscanColour) {
    pc::Machine machine;
    pc::SvgaCard card(machine);
    ASSERT_TRUE(card.setVbeMode(0x4101));
    auto setDac = [&](pc::u8 index, pc::u8 r, pc::u8 g, pc::u8 b) {
        card.writePort(pc::SvgaCard::kDacWriteIndex, index);
        for (pc::u8 v : {r, g, b})
            card.writePort(pc::SvgaCard::kDacData, v);
    };
    EXPECT_EQ(host::borderColour32(card), 0xFF000000u);
    setDac(0, 0, 0, 32); // red 0, green 0, blue 128 of 255
    EXPECT_EQ(host::borderColour32(card), 0xFF000082u);
    // Another overscan index names another entry.
    card.readPort(pc::SvgaCard::kInputStatus); // the attribute flip-flop back to an index
    card.writePort(pc::SvgaCard::kAttributePort, 0x20 | pc::SvgaCard::kOverscanRegister);
    card.writePort(pc::SvgaCard::kAttributePort, 7);
    setDac(7, 63, 0, 0);
    EXPECT_EQ(host::borderColour32(card), 0xFFFF0000u);
}

TEST(WindowGeometry, WindowPointsMapBackToModePixels) {
    const host::Placement twice = host::placeInAspect(640, 400, 1280, 1000);
    const host::Placement shrunk = host::placeInAspect(1280, 1024, 640, 480);
    const struct {
        const host::Placement* p;
        int wx, wy, x, y;
    } cases[] = {
        {&twice, 247, 191, 123, 45},   // inside a doubled pixel
        {&twice, 246, 190, 123, 45},   // its other corner
        {&twice, 0, 100, 0, 0},        // the picture's first pixel
        {&twice, 1279, 899, 639, 399}, // its last
        {&twice, 500, 10, 250, 0},     // the border above clamps to row 0
        {&twice, 500, 990, 250, 399},  // and below to the last row
        {&twice, -5, 300, 0, 100},     // left of the window
        {&shrunk, 20, 0, 0, 0},         {&shrunk, 619, 479, 1277, 1021},
        {&shrunk, 0, 240, 0, 512}, // the pillar clamps to column 0
        {&shrunk, 639, 240, 1277, 512},
    };
    for (const auto& c : cases) {
        int x = -1, y = -1;
        host::windowToFrame(*c.p, c.wx, c.wy, x, y);
        EXPECT_EQ(x, c.x) << c.wx << "," << c.wy;
        EXPECT_EQ(y, c.y) << c.wx << "," << c.wy;
    }
}

// A 3 x 2 frame in a 7 x 6 window: 7 x 4 at row 1, columns 0,0,0,1,1,2,2 and
// rows 0,0,1,1 of the frame.
class ScaleRows : public ::testing::Test {
  protected:
    static constexpr pc::u32 kUntouched = 0xDEADBEEF;
    static constexpr int kW = 7, kH = 6;
    ScaleRows() : placement(host::placeInAspect(3, 2, kW, kH)), window(kW * kH, kUntouched) {}
    pc::u32 at(int x, int y) const { return window[std::size_t(y) * kW + x]; }

    std::vector<pc::u32> frame{1, 2, 3, 4, 5, 6};
    host::Placement placement;
    std::vector<pc::u32> window;
};

TEST_F(ScaleRows, NearestPixelsFillOnlyThePicture) {
    int top = 0, bottom = 0;
    host::scaleRows(frame, placement, window.data(), kW, 0, 1, top, bottom);
    EXPECT_EQ(top, 1);
    EXPECT_EQ(bottom, 4);
    const pc::u32 expected[kH][kW] = {
        {kUntouched, kUntouched, kUntouched, kUntouched, kUntouched, kUntouched, kUntouched},
        {1, 1, 1, 2, 2, 3, 3},
        {1, 1, 1, 2, 2, 3, 3},
        {4, 4, 4, 5, 5, 6, 6},
        {4, 4, 4, 5, 5, 6, 6},
        {kUntouched, kUntouched, kUntouched, kUntouched, kUntouched, kUntouched, kUntouched},
    };
    for (int y = 0; y < kH; ++y)
        for (int x = 0; x < kW; ++x)
            EXPECT_EQ(at(x, y), expected[y][x]) << x << "," << y;
}

TEST_F(ScaleRows, AChangedRowRewritesOnlyTheWindowRowsShowingIt) {
    int top = 0, bottom = 0;
    host::scaleRows(frame, placement, window.data(), kW, 0, 1, top, bottom);
    frame = {1, 2, 3, 7, 8, 9};
    window[std::size_t(2) * kW] = kUntouched; // a mark in a row of frame row 0
    host::scaleRows(frame, placement, window.data(), kW, 1, 1, top, bottom);
    EXPECT_EQ(top, 3);
    EXPECT_EQ(bottom, 4);
    EXPECT_EQ(at(0, 2), kUntouched);
    EXPECT_EQ(at(6, 3), 9u);
    EXPECT_EQ(at(3, 4), 8u);

    // Rows outside the frame, or none, write nothing.
    std::vector<pc::u32> before = window;
    host::scaleRows(frame, placement, window.data(), kW, 2, 5, top, bottom);
    EXPECT_GT(top, bottom);
    host::scaleRows(frame, placement, window.data(), kW, 1, 0, top, bottom);
    EXPECT_GT(top, bottom);
    std::vector<pc::u32> small{1, 2};
    host::scaleRows(small, placement, window.data(), kW, 0, 1, top, bottom);
    EXPECT_GT(top, bottom);
    EXPECT_TRUE(window == before);
}

// Input that ends the host wait of an idle poll is on the machine before
// the poll returns, not one poll later.
TEST(HostInput, AnIdlePollTakesTheInputThatWokeIt) {
    pc::Machine machine(pc::ClockMode::Virtual);
    bool arrived = false, delivered = false;
    machine.setHostWait([&arrived](pc::Time) { arrived = true; });
    machine.setHostPump([&] {
        if (arrived) machine.schedule(machine.now(), [&delivered] { delivered = true; });
        arrived = false;
    });
    machine.startRealTime();
    machine.yield(pc::Yield::Poll);
    machine.stopRealTime();
    EXPECT_TRUE(delivered);
}

} // namespace
