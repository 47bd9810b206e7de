// Interpolated mixing: how clean a tone each mode plays, loops joined as
// the sample plays them, and volume ramps that keep notes free of clicks.
#include "host/Headless.h"
#include "sound/Mixer.h"
#include "sound/MixerLoopGuard.h"
#include "sound/SampleStorage.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

using namespace kvb;

namespace {

constexpr double kPi = 3.14159265358979323846;

struct Interpolation : ::testing::Test {
    host::PlainPc machine;
    std::vector<Sample*> samples;
    void SetUp() override {
        machine.makeCurrent();
        ASSERT_TRUE(mixerAllocate());
        mixerReset();
        mixerSetMixFrequency(44100);
        mixerSetAmplification(128);
        mixerSetVoiceCount(1);
        mixerSetOutputFormat(false, true);
    }
    void TearDown() override {
        mixerReset();
        for (Sample* s : samples) {
            freeSample(s);
            delete s;
        }
    }
    // A looped sample of the given values (16-bit or 8-bit).
    Sample* sample(const std::vector<int>& values, bool wide, i32 loopMode) {
        Sample* s = new Sample;
        samples.push_back(s);
        const u32 unit = wide ? 2 : 1;
        s->length = u32(values.size()) * unit;
        s->flags = wide ? SAMPLE_16BIT : 0;
        EXPECT_EQ(allocateSample(s, s->length), 0);
        for (std::size_t i = 0; i < values.size(); ++i) {
            if (wide) {
                s->data[2 * i] = u8(values[i]);
                s->data[2 * i + 1] = u8(u16(values[i]) >> 8);
            } else {
                s->data[i] = u8(values[i]);
            }
        }
        s->loopMode = loopMode;
        s->loopBegin = 0;
        s->loopEnd = s->length;
        prepareLoopGuard(*s);
        return s;
    }
    // Mono 16-bit output around the silence level.
    std::vector<double> render(u32 frames) {
        std::vector<u8> out(frames * 2);
        mixerRender(out.data(), u32(out.size()));
        std::vector<double> v(frames);
        for (u32 f = 0; f < frames; ++f)
            v[f] = double(int(u16(out[2 * f] | (out[2 * f + 1] << 8))) - 32768);
        return v;
    }
};

// The energy left after taking away the best-fitting tone of `hz` (and
// its offset), against the whole, in dB.
double outsideTone(const std::vector<double>& y, double hz, double rate) {
    // Least squares over sine, cosine and a constant.
    double m[3][4] = {};
    for (std::size_t t = 0; t < y.size(); ++t) {
        const double w = 2 * kPi * hz * double(t) / rate;
        const double b[3] = {std::sin(w), std::cos(w), 1.0};
        for (int r = 0; r < 3; ++r) {
            for (int c = 0; c < 3; ++c)
                m[r][c] += b[r] * b[c];
            m[r][3] += b[r] * y[t];
        }
    }
    for (int k = 0; k < 3; ++k)
        for (int r = 0; r < 3; ++r) {
            if (r == k) continue;
            const double f = m[r][k] / m[k][k];
            for (int c = 0; c < 4; ++c)
                m[r][c] -= f * m[k][c];
        }
    const double a = m[0][3] / m[0][0], b = m[1][3] / m[1][1], d = m[2][3] / m[2][2];
    double rest = 0, all = 0;
    for (std::size_t t = 0; t < y.size(); ++t) {
        const double w = 2 * kPi * hz * double(t) / rate;
        const double e = y[t] - (a * std::sin(w) + b * std::cos(w) + d);
        rest += e * e;
        all += y[t] * y[t];
    }
    return 10 * std::log10(rest / all);
}

} // namespace

// One cycle of a sine in 32 values, played three octaves above its base
// note (a 2.09 kHz tone at 44.1 kHz); and half a cycle of a cosine in 16
// values on a ping-pong loop, which plays the same tone. What lies outside
// the tone is what the reading between the values adds.
TEST_F(Interpolation, EachModePlaysACleanerTone) {
    struct Case {
        int mode;
        bool wide;
        double worst; // dB outside the tone at most
        double best;  // and at least (the measure sees the aliasing)
    } cases[] = {
        {MIX_NEAREST, false, -20, -30}, {MIX_LINEAR, false, -32, -60}, {MIX_CUBIC, false, -38, -60},
        {MIX_SINC, false, -42, -60},    {MIX_NEAREST, true, -20, -30}, {MIX_SINC, true, -70, -200},
    };
    const double hz = 8363.0 * 8;
    for (const Case& c : cases) {
        for (i32 loop : {LOOP_FORWARD, LOOP_PINGPONG}) {
            SCOPED_TRACE(std::string(interpolationName(c.mode)) + (c.wide ? " 16-bit" : " 8-bit") +
                         (loop == LOOP_PINGPONG ? " ping-pong" : " forward"));
            const double peak = c.wide ? 32767 : 127;
            std::vector<int> values;
            if (loop == LOOP_FORWARD)
                for (int i = 0; i < 32; ++i)
                    values.push_back(int(std::lround(peak * std::sin(2 * kPi * i / 32))));
            else
                for (int i = 0; i < 16; ++i)
                    values.push_back(int(std::lround(peak * std::cos(kPi * (i + 0.5) / 16))));
            Sample* s = sample(values, c.wide, loop);
            mixerReset();
            mixerSetMixFrequency(44100);
            mixerSetVoiceCount(1);
            mixerSetOutputFormat(false, true);
            mixerSetInterpolation(c.mode);
            mixerStartVoice(0, s);
            mixerSetVoiceFrequency(0, i32(hz));
            mixerSetVoiceVolume(0, 16384);
            std::vector<double> y = render(44100);
            const double db = outsideTone(y, hz / 32, 44100);
            EXPECT_LE(db, c.worst);
            EXPECT_GE(db, c.best);
        }
    }
}

// With ramps a note starts, changes volume and stops over a few
// milliseconds, and a new note fades the old one out; without them (the
// default) the same note starts at full height.
TEST_F(Interpolation, RampsTakeTheClicksOut) {
    Sample* flat = sample(std::vector<int>(256, 100), false, LOOP_FORWARD);
    EXPECT_FALSE(mixerRamping());
    for (int mode : {int(MIX_NEAREST), int(MIX_SINC)}) {
        for (bool ramp : {false, true}) {
            SCOPED_TRACE(std::string(interpolationName(mode)) + (ramp ? " ramped" : " plain"));
            mixerReset();
            mixerSetMixFrequency(44100);
            mixerSetVoiceCount(1);
            mixerSetOutputFormat(false, true);
            mixerSetTempo(125);
            mixerSetInterpolation(mode);
            mixerSetRamping(ramp);
            std::vector<double> y;
            auto more = [&](u32 frames) {
                std::vector<double> part = render(frames);
                y.insert(y.end(), part.begin(), part.end());
            };
            mixerStartVoice(0, flat);
            mixerSetVoiceFrequency(0, 8363);
            mixerSetVoiceVolume(0, 16384);
            more(2000);
            const double level = y.back();
            ASSERT_GT(level, 1000);
            mixerSetVoiceVolume(0, 4096);
            more(2000);
            mixerStartVoice(0, flat); // a new note over the sounding one
            mixerSetVoiceVolume(0, 16384);
            more(2000);
            mixerSetVoiceActive(0, 0);
            more(2000);
            double jump = std::fabs(y[0]);
            for (std::size_t i = 1; i < y.size(); ++i)
                jump = std::max(jump, std::fabs(y[i] - y[i - 1]));
            if (ramp) {
                EXPECT_LE(jump, 2 * level / mixerRampFrames());
            } else {
                EXPECT_GE(jump, level * 0.7);
            }
            EXPECT_EQ(y.back(), 0);
        }
    }
}
