// Song length: a silent play until the song first comes back to a row.
#include "player/PlayerTestSupport.h"

#include "sound/SongLength.h"
#include "sound/Tempo.h"

#include <functional>

using namespace zktest;
using namespace kvb;

namespace {

constexpr u64 kTicks125 = 2982952 / 125; // 23863 counts per tick
constexpr u64 kTicks150 = 2982952 / 150; // 19886

} // namespace

TEST(SongLengthCases, MatchesTheLengthWorkedOutByHand) {
    struct Case {
        const char* name;
        std::function<void(ModuleBuilder&)> build;
        u32 rows, ticks;
        u64 counts;
    };
    const Case cases[] = {
        {"two patterns played through", [](ModuleBuilder& b) { b.speed(3); }, 128, 384,
         384 * kTicks125},
        {"break, tempo change, pattern loop, jump back",
         [](ModuleBuilder& b) {
             // Position 0: rows 0..3, tempo 150 from row 2 on, then a break to
             // row 10 of position 1. There rows 10..12 play three times, row
             // 13 jumps back to position 0: 4 + 9 + 1 rows of 6 ticks. The
             // tick that reads the tempo row still runs at the old tempo.
             b.left(0, 2, 0, FX_SPEED_TEMPO, 150).left(0, 3, 1, FX_PATTERN_BREAK, 0x10);
             b.left(1, 10, 2, FX_EXTENDED, 0x60).left(1, 12, 2, FX_EXTENDED, 0x62);
             b.right(1, 13, 3, FX_POSITION_JUMP, 0);
         },
         14, 84, 13 * kTicks125 + 71 * kTicks150},
        {"speed changes and a pattern delay",
         [](ModuleBuilder& b) {
             // Row 0 at speed 2, rows 1.. at speed 4; row 5 delayed to 2 x 5.
             b.speed(2).left(0, 1, 0, FX_SPEED_TEMPO, 4).left(0, 5, 0, FX_EXTENDED, 0xE2);
             b.left(0, 7, 1, FX_POSITION_JUMP, 0);
         },
         8, 2 + 4 * 4 + 10 + 2 * 4, (2 + 4 * 4 + 10 + 2 * 4) * kTicks125},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PlayerHarness h; // a device in place for the sample storage
        ModuleBuilder b(4, 64);
        b.addPattern(64);
        b.order({0, 1});
        c.build(b);
        SongLength length = measureSongLength(b.module());
        EXPECT_TRUE(length.complete);
        EXPECT_EQ(length.rows, c.rows);
        EXPECT_EQ(length.ticks, c.ticks);
        EXPECT_EQ(length.counts, c.counts);
        EXPECT_DOUBLE_EQ(length.seconds, double(c.counts) / 1193181.0);
    }
}

TEST(SongLengthCases, ALoopThatNeverEndsEndsWhereItRepeats) {
    PlayerHarness h;
    ModuleBuilder b(4, 64);
    // Two loop ends in one column share its counter: each restarts it, so
    // the song keeps going back to row 0. Rows 0..4 twice and row 5; then
    // row 0 comes again with the counter it had on the second pass.
    b.speed(1).left(0, 4, 0, FX_EXTENDED, 0x61).left(0, 5, 0, FX_EXTENDED, 0x61);
    SongLength length = measureSongLength(b.module());
    EXPECT_TRUE(length.complete);
    EXPECT_EQ(length.rows, 11u);
    EXPECT_EQ(length.ticks, 11u);
}

TEST(SongLengthCases, AnEmptyModuleIsMeasuredWithoutChangingIt) {
    Module* m = createModule();
    ASSERT_NE(m, nullptr);
    SongLength length = measureSongLength(*m);
    EXPECT_EQ(length.rows, 64u);
    EXPECT_EQ(length.ticks, 64u * 6);
    EXPECT_EQ(m->positionCount, 0);
    EXPECT_EQ(m->patternCount, 0);
    destroyModule(m);
}

TEST_F(PlayerFixture, MeasuringLeavesThePlayingSongAlone) {
    b.speed(2).note(0, 0, 0, 48).left(0, 0, 0, FX_SPEED_TEMPO, 100);
    run(5);
    const Player before = player();
    u32 elapsed = elapsedTime();
    size_t frames = h.frames().size();
    SongLength length = measureSongLength(b.module());
    EXPECT_EQ(length.rows, 64u);
    EXPECT_EQ(h.frames().size(), frames);
    EXPECT_EQ(player().row, before.row);
    EXPECT_EQ(player().tickCounter, before.tickCounter);
    EXPECT_EQ(player().tempo, before.tempo);
    EXPECT_EQ(getTempo(), 100);
    EXPECT_EQ(elapsedTime(), elapsed);
    EXPECT_EQ(player().voices[0].sample, before.voices[0].sample);
}
