// The mouse wheel through the driver's wheel extension: nothing for programs
// that never ask, steps in BH and event bit 7 for those that do.
#include "GfxFixture.h"

#include "pc/MouseDriver.h"
#include "pc/Platform.h"

#include <vector>

namespace {

using gfxtest::GfxTest;

struct Call {
    pc::u16 events, bx;
};
std::vector<Call> g_calls;
void recordCall(pc::Registers& r) {
    g_calls.push_back(Call{r.ax(), r.bx()});
}

pc::Registers mouseCall(pc::u16 function, pc::u16 cx = 0, pc::u32 edx = 0) {
    pc::Registers r;
    r.setAx(function);
    r.setCx(cx);
    r.edx = edx;
    pc::int86(0x33, r);
    return r;
}

TEST_F(GfxTest, TheDriverReportsTheWheelOnlyAfterItWasAskedFor) {
    pc::MouseDriver& mouse = pc_->mouse();
    mouseCall(0x00);
    g_calls.clear();
    mouseCall(0x0C, 0xFF, pc::mouseHandlerAddress(&recordCall));
    struct Step {
        bool ask;        // call function 0x11 first
        int steps;       // wheel steps from the host
        size_t calls;    // handler calls the steps give
        pc::u16 bh;      // BH of that call
        pc::u16 stateBh; // BH of function 3 afterwards
    } steps[] = {
        {false, 2, 0, 0, 0}, // an old program: no wheel at all
        {true, 2, 1, 2, 2},  // down, toward the user
        {false, -1, 1, 0xFF, 0xFF},
        {false, 300, 1, 127, 127}, // kept within a signed byte
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.steps);
        if (s.ask) {
            pc::Registers r = mouseCall(0x11);
            EXPECT_EQ(r.ax(), pc::MouseDriver::kWheelSignature);
            EXPECT_EQ(r.cx() & 1, 1);
        }
        g_calls.clear();
        mouse.injectWheel(pc_->now(), s.steps);
        pc_->run(5 * pc::kMillisecond);
        ASSERT_EQ(g_calls.size(), s.calls);
        if (s.calls) {
            EXPECT_EQ(g_calls[0].events, pc::MouseDriver::kWheelEvent);
            EXPECT_EQ(g_calls[0].bx >> 8, s.bh);
        }
        EXPECT_EQ(mouseCall(0x03).bx() >> 8, s.stateBh);
        EXPECT_EQ(mouseCall(0x03).bx() >> 8, 0); // the count starts again
    }
    // A reset forgets the wheel; a handler without bit 7 hears nothing.
    mouseCall(0x00);
    mouseCall(0x11);
    g_calls.clear();
    mouseCall(0x0C, 0x7F, pc::mouseHandlerAddress(&recordCall));
    mouse.injectWheel(pc_->now(), 1);
    pc_->run(5 * pc::kMillisecond);
    EXPECT_TRUE(g_calls.empty());
}

TEST_F(GfxTest, WheelStepsReachTheQueueWithTheirCountAndLeaveTheButtonsAlone) {
    ASSERT_TRUE(gfx::detectMouse());
    EXPECT_TRUE(gfx::mouseHasWheel());
    gfx::installMouseHandler(0xFF);
    gfx::MouseEvent e;
    while (gfx::mouseQueue().pop(e)) {
    }
    pc_->pressButtons(gfx::kLeftButton);
    pc_->schedule(pc_->now() + 2 * pc::kMillisecond, [this] { pc_->mouse().hostWheel(-3); });
    pc_->run(10 * pc::kMillisecond);
    std::vector<gfx::MouseEvent> events;
    while (gfx::mouseQueue().pop(e))
        events.push_back(e);
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[0].flags, gfx::kLeftPressed);
    EXPECT_EQ(gfx::wheelSteps(events[0]), 0);
    EXPECT_EQ(events[1].flags, gfx::kWheelMoved);
    EXPECT_EQ(gfx::wheelSteps(events[1]), -3);
    EXPECT_EQ(events[1].buttons & 0xFF, gfx::kLeftButton);
    // The state's buttons carry no wheel count.
    EXPECT_EQ(gfx::mouseState().buttons, gfx::kLeftButton);
}

} // namespace
