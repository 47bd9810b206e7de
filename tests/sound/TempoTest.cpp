#include "sound/Tempo.h"

#include "LibraryFixture.h"

#include <vector>

using namespace kvb;

namespace {

std::vector<int> g_deviceTempos;
void recordTempo(int t) {
    g_deviceTempos.push_back(t);
}

struct TempoFixture : LibraryFixture {
    Module* module = nullptr;
    void SetUp() override {
        LibraryFixture::SetUp();
        g_deviceTempos.clear();
        voiceOps.setTempo = recordTempo;
        module = createModule();
        module->positionCount = 8;
        module->orders = allocateOrders(8);
        resetElapsed();
    }
    void TearDown() override {
        destroyModule(module);
        LibraryFixture::TearDown();
    }
    void play(int ticks) {
        for (int i = 0; i < ticks; ++i)
            advanceElapsed();
    }
};

} // namespace

TEST_F(TempoFixture, TickDurationFollowsTheTempo) {
    struct Case {
        int tempo;
        u32 counts;
    } cases[] = {{125, 23863}, {32, 2982952 / 32}, {255, 2982952 / 255}, {20, 2982952 / 20}};
    for (const Case& c : cases) {
        setTempo(c.tempo);
        EXPECT_EQ(getTempo(), c.tempo);
        EXPECT_EQ(tickDuration(), c.counts);
    }
    // Tempo 0 is stored but neither reaches the device nor changes the tick.
    setTempo(0);
    EXPECT_EQ(getTempo(), 0);
    EXPECT_EQ(tickDuration(), 2982952u / 20);
    EXPECT_EQ(g_deviceTempos, (std::vector<int>{125, 32, 255, 20}));
}

TEST_F(TempoFixture, ElapsedTimeAndItsText) {
    setTempo(125);
    play(3100); // 62 seconds at 50 ticks per second, less the ticks' rounding
    EXPECT_EQ(elapsedTime(), 3100u * 23863);
    char text[16];
    formatElapsed(elapsedTime(), text, sizeof text);
    EXPECT_STREQ(text, "0:01:01");
    formatElapsed(3599u * 1193181, text, sizeof text);
    EXPECT_STREQ(text, "0:59:59");
}

TEST_F(TempoFixture, JumpingBackToAPositionRestoresItsTime) {
    setTempo(125);
    enterPositionTiming(*module, 0, 0);
    for (u16 p = 1; p <= 6; ++p) {
        play(64 * 6);
        enterPositionTiming(*module, p, 0);
    }
    u32 atFive = module->orders[5].startTime;
    EXPECT_EQ(atFive, 5u * 64 * 6 * 23863);

    // The editor moves to a row: the time is no longer known ...
    invalidateElapsed();
    play(100);
    // ... until play enters a position it has a time for, at row 0.
    enterPositionTiming(*module, 7, 0); // no time stored for 7
    EXPECT_FALSE(elapsedValid());
    enterPositionTiming(*module, 5, 3); // not at row 0
    EXPECT_FALSE(elapsedValid());
    enterPositionTiming(*module, 5, 0);
    EXPECT_TRUE(elapsedValid());
    EXPECT_EQ(elapsedTime(), atFive);

    // Setting a position directly uses the same cache; position 0 starts over.
    play(10);
    setPositionTiming(*module, 3);
    EXPECT_EQ(elapsedTime(), module->orders[3].startTime);
    setPositionTiming(*module, 0);
    EXPECT_EQ(elapsedTime(), 0u);
    EXPECT_TRUE(elapsedValid());
    // Positions outside the order list are ignored.
    enterPositionTiming(*module, 200, 0);
    setPositionTiming(*module, 200);
    EXPECT_EQ(elapsedTime(), 0u);

    clearStartTimes(*module);
    for (int p = 0; p < module->positionCount; ++p)
        EXPECT_EQ(module->orders[p].startTime, 0u);
}
