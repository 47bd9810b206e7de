// Short loops through the software mixer: a loop of any length and byte
// alignment plays inside the sample's storage, and loops exactly when it
// holds a whole value, whichever way the mixer reads between values.
#include "host/Headless.h"
#include "mixer/ShortLoops.h"
#include "sound/Mixer.h"
#include "sound/MixerLoopGuard.h"
#include "sound/SampleStorage.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>

using namespace kvb;

namespace {

constexpr u8 kPoison = 0x7F; // loud: a read of it is heard
constexpr u8 kValue = 0x08;  // the data, both bytes of a 16-bit value alike

struct MixerShortLoop : ::testing::Test {
    host::PlainPc machine;
    void SetUp() override {
        machine.makeCurrent();
        ASSERT_TRUE(mixerAllocate());
        mixerReset();
        mixerSetMixFrequency(24000);
        mixerSetVoiceCount(1);
        mixerSetOutputFormat(false, true);
        mixerSetTempo(32); // long chunks
    }
    // The peak distance from silence of a 16-bit mono render, and of its
    // last 100 frames.
    struct Heard {
        int peak = 0, tail = 0;
    };
    Heard render(u32 frames) {
        std::vector<u8> out(frames * 2);
        mixerRender(out.data(), u32(out.size()));
        Heard h;
        for (u32 f = 0; f < frames; ++f) {
            int level = std::abs(int(u16(out[2 * f] | (out[2 * f + 1] << 8))) - 32768);
            h.peak = std::max(h.peak, level);
            if (f + 100 >= frames) h.tail = std::max(h.tail, level);
        }
        return h;
    }
};

} // namespace

TEST_F(MixerShortLoop, EveryShortLoopPlaysInsideTheStorage) {
    // A long loop of the same value: the level the data gives.
    int levels[2] = {};
    for (int wide = 0; wide < 2; ++wide) {
        Sample plain;
        plain.length = 1024;
        plain.flags = wide ? SAMPLE_16BIT : 0;
        ASSERT_EQ(allocateSample(&plain, plain.length), 0);
        std::memset(plain.data, kValue, plain.length);
        plain.loopMode = LOOP_FORWARD;
        plain.loopEnd = plain.length;
        prepareLoopGuard(plain);
        mixerStartVoice(0, &plain);
        mixerSetVoiceFrequency(0, 8363);
        mixerSetVoiceVolume(0, 16384);
        levels[wide] = render(2000).peak;
        ASSERT_GT(levels[wide], 0);
        freeSample(&plain);
    }

    for (const zktest::ShortLoop& c : zktest::shortLoops()) {
        SCOPED_TRACE(c.name());
        const int level = levels[c.wide ? 1 : 0];
        Sample s;
        s.length = c.length;
        s.flags = c.wide ? SAMPLE_16BIT : 0;
        s.loopMode = c.mode;
        s.loopBegin = c.begin;
        s.loopEnd = c.begin + c.bytes;
        ASSERT_EQ(allocateSample(&s, s.length), 0);
        // The guard space before the data is the storage's, never played.
        std::memset(s.data - SAMPLE_GUARD, kPoison, SAMPLE_GUARD);
        std::memset(s.data, kValue, s.length);
        prepareLoopGuard(s);
        // A step of a fraction of a value, and one of many loops per frame.
        for (int mode = 0; mode < MIX_INTERPOLATIONS; ++mode)
            for (i32 hz : {8363, 24000 * 3001}) {
                SCOPED_TRACE(std::string(interpolationName(mode)) + " at " + std::to_string(hz));
                mixerSetInterpolation(mode);
                mixerStartVoice(0, &s);
                mixerSetVoiceFrequency(0, hz);
                mixerSetVoiceVolume(0, 16384);
                Heard h = render(6000);
                // A read between the data's last value and the silence after
                // it may ring a little above the value; the poison is 16 times it.
                EXPECT_LE(h.peak, mode == MIX_NEAREST ? level : level * 5 / 4);
                EXPECT_EQ(mixerIsVoiceActive(0) != 0, c.loops());
                if (c.loops()) {
                    EXPECT_NEAR(h.tail, level, mode == MIX_NEAREST ? 0 : level / 50);
                    const MixerVoice& v = mixerVoice(0);
                    EXPECT_LT(v.position, v.end);
                    EXPECT_GE(v.position, v.end - v.loopLength);
                } else {
                    EXPECT_EQ(h.tail, 0);
                }
            }
        mixerSetInterpolation(MIX_NEAREST);
        freeSample(&s);
    }
}
