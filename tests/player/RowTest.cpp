// Row processing: positions, breaks, jumps, note starts, key off, muting.
#include "player/PlayerTestSupport.h"

using namespace zktest;
using namespace kvb;

namespace {

struct RowFixture : PlayerFixture {};

} // namespace

TEST_F(RowFixture, HandlersRunSpeedTicksPerRowStartingOnTheRowTick) {
    b.speed(6).note(0, 0, 0, 48).left(0, 0, 0, FX_VOLUME_SLIDE, 0x01);
    b.note(0, 1, 0, 48);
    run(8);
    // Volume 64 falls by one on each of the row's six ticks.
    for (int t = 0; t < 6; ++t) EXPECT_EQ(h.voice(t, 0).volume, deviceVolume(63 - t)) << t;
    EXPECT_EQ(h.voice(6, 0).starts, 1);
    EXPECT_EQ(h.voice(6, 0).volume, deviceVolume(64));
    EXPECT_EQ(h.voice(0, 0).frequency, hzOfNote(48));
}
