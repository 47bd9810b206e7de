// Short loops through the virtual GF1 and InterWave: a loop of any length
// and byte alignment plays from the sample's own card memory, and loops
// exactly when it holds a whole value, as on the software mixer.
#include "GusDriverFixture.h"

#include "mixer/ShortLoops.h"
#include "sound/MixerLoopGuard.h"

using namespace kvb;
using pc::u32;

namespace {

constexpr int kPoison = 0x7F; // loud neighbours in card memory: a read of them is heard
constexpr int kValue = 0x08;

struct GusShortLoop : GusDriverFixture {
    Sample* sampleOf(u32 length, bool wide, i32 mode, u32 begin, u32 end, int value) {
        Sample* s = makeSample(
            length, wide, [&](u32) { return wide ? value * 0x101 : value; }, mode, begin, end);
        prepareLoopGuard(*s);
        return s;
    }
    struct Heard {
        double peak = 0, tail = 0;
    };
    // The voice playing `s` for 60 ms; the peak, and that of the last 5 ms.
    Heard play(Sample* s) {
        voiceOps.startVoice(0, s);
        voiceOps.setVoiceFrequency(0, 8363);
        voiceOps.setVoiceVolume(0, 16384);
        voiceOps.setVoicePanning(0, 0);
        size_t from = sink.frames();
        advance(60 * pc::kMillisecond);
        Heard h;
        for (size_t i = from; i < sink.frames(); ++i) {
            double level = std::fabs(sink.mono(i));
            h.peak = std::max(h.peak, level);
            if (i + sink.rate / 200 >= sink.frames()) h.tail = std::max(h.tail, level);
        }
        voiceOps.setVoiceActive(0, 0);
        advance(5 * pc::kMillisecond);
        return h;
    }
};

} // namespace

TEST_F(GusShortLoop, EveryShortLoopPlaysFromTheSampleAlone) {
    for (bool interWave : {false, true}) {
        SCOPED_TRACE(interWave ? "interwave" : "gf1");
        if (interWave)
            installInterWave();
        else
            install();
        ASSERT_EQ(initSound(interWave ? 3 : 2), DEVICE_OK);
        voiceOps.setVoiceCount(4);
        voiceOps.setTempo(125);
        voiceOps.setTickHandler([] {});
        soundDevice.startOutput();
        // A long loop of the same value: the level the data gives.
        double levels[2] = {};
        for (int wide = 0; wide < 2; ++wide) {
            Sample* plain = sampleOf(1024, wide, LOOP_FORWARD, 0, 1024, kValue);
            fitDeviceMemory();
            levels[wide] = play(plain).peak;
            ASSERT_GT(levels[wide], 0);
        }
        for (const zktest::ShortLoop& c : zktest::shortLoops()) {
            SCOPED_TRACE(c.name());
            sampleOf(64, c.wide, LOOP_OFF, 0, 0, kPoison);
            Sample* s = sampleOf(c.length, c.wide, c.mode, c.begin, c.begin + c.bytes, kValue);
            sampleOf(64, c.wide, LOOP_OFF, 0, 0, kPoison);
            fitDeviceMemory();
            const double level = levels[c.wide ? 1 : 0];
            Heard h = play(s);
            EXPECT_LE(h.peak, 1.05 * level);
            if (c.loops()) {
                EXPECT_GT(h.tail, 0.9 * level);
            } else {
                EXPECT_LT(h.tail, 0.01 * level);
            }
        }
        shutdownSound();
        for (auto& s : samples)
            freeSample(s.get());
        samples.clear();
        resetSampleRegistry();
        card.reset();
    }
}
