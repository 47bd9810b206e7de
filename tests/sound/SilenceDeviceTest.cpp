#include "sound/devices/SilenceDevice.h"

#include "LibraryFixture.h"
#include "pc/Pit.h"
#include "pc/Platform.h"
#include "sound/SampleStorage.h"
#include "sound/SoundLibrary.h"
#include "sound/TimerService.h"

#include <vector>

using namespace kvb;
using pc::kSecond;

namespace {

int g_ticks = 0;
int g_otherTicks = 0;
void countTick() {
    ++g_ticks;
}
void countOtherTick() {
    ++g_otherTicks;
}

std::vector<pc::Time> g_tickTimes;
void recordTick() {
    g_tickTimes.push_back(pc::machineTime());
}

// Machine time of a number of timer counts, as the timer rounds it.
pc::Time counts(pc::i64 n) {
    return (n * kSecond + pc::kPitClockHz - 1) / pc::kPitClockHz;
}

struct SilenceFixture : LibraryFixture {
    void SetUp() override {
        LibraryFixture::SetUp();
        g_ticks = g_otherTicks = 0;
        g_tickTimes.clear();
        ASSERT_EQ(initSound(0), DEVICE_OK);
    }
    void run(pc::Time t) { machine.advance(machine.now() + t); }
};

} // namespace

TEST_F(SilenceFixture, TicksAtTempoTimesTwoFifthsPerSecond) {
    voiceOps.setTickHandler(countTick);
    voiceOps.setTempo(125);
    soundDevice.startOutput();
    EXPECT_EQ(machine.pit().divisor(0), 23863u); // 50 ticks per second
    run(10 * kSecond);
    EXPECT_EQ(g_ticks, 500);
    soundDevice.stopOutput();
}

TEST_F(SilenceFixture, TempoChangeWhileRunningAppliesToTheNextCountdown) {
    voiceOps.setTickHandler(recordTick);
    voiceOps.setTempo(125);
    soundDevice.startOutput();
    run(kSecond);
    g_tickTimes.clear();
    pc::Time changed = machine.now();
    voiceOps.setTempo(250);
    EXPECT_EQ(machine.pit().divisor(0), 11931u);
    run(kSecond);
    // The countdown under way (at most one old period) runs out first; from
    // then on every interrupt of the new period brings exactly one tick.
    ASSERT_GE(g_tickTimes.size(), 90u);
    EXPECT_LE(g_tickTimes[0] - changed, counts(23863 + 11931));
    for (size_t i = 1; i < g_tickTimes.size(); ++i)
        EXPECT_NEAR(double(g_tickTimes[i] - g_tickTimes[i - 1]), double(counts(11931)), 1.0) << i;
    soundDevice.stopOutput();
}

TEST_F(SilenceFixture, SlowTempoTicksOnTheTimersSlowestRate) {
    // Tempo 32 asks for a tick every (149147625 / 32) / 50 = 93217 counts:
    // longer than the timer's slowest period, so the timer stays at 65536 and
    // a tick comes with the first 18.2 Hz interrupt that ends its countdown.
    // The k-th tick thus lands on interrupt ceil(k x 93217 / 65536).
    voiceOps.setTickHandler(recordTick);
    voiceOps.setTempo(32);
    soundDevice.startOutput();
    EXPECT_EQ(silencePeriod(32), 93217u);
    EXPECT_EQ(machine.pit().divisor(0), 65536u);
    run(10 * kSecond);
    // 182 interrupts fit in 10 s and carry 182 x 65536 / 93217 = 127.96
    // periods; the 128th tick waits for the 183rd interrupt, at 10.051 s.
    EXPECT_EQ(g_tickTimes.size(), 127u);
    run(kSecond);
    ASSERT_GE(g_tickTimes.size(), 128u);
    EXPECT_EQ(g_tickTimes[127], counts(183 * 65536));
    EXPECT_EQ(g_tickTimes[126], counts(181 * 65536));
    // Over a long run the rate is 12.8 per second: 1280 ticks in 100 s.
    size_t before = g_tickTimes.size();
    run(100 * kSecond);
    EXPECT_EQ(g_tickTimes.size() - before, 1280u);
    soundDevice.stopOutput();
}

TEST_F(SilenceFixture, StartBeforeTempoWaitsForTheNextHandler) {
    voiceOps.setTickHandler(countTick);
    soundDevice.startOutput();
    EXPECT_TRUE(isOutputRunning());
    EXPECT_EQ(silenceTimerClient(), -1);
    voiceOps.setTempo(125);
    EXPECT_EQ(silenceTimerClient(), -1); // only recorded
    run(kSecond);
    EXPECT_EQ(g_ticks, 0);
    voiceOps.setTickHandler(countOtherTick);
    EXPECT_GE(silenceTimerClient(), 0);
    EXPECT_EQ(timerDivisor(), 23863u);
    run(kSecond);
    EXPECT_EQ(g_ticks, 0);
    EXPECT_EQ(g_otherTicks, 50);
    soundDevice.stopOutput();
}

TEST_F(SilenceFixture, StopRestoresTheTimerAndRestartKeepsTheTempo) {
    voiceOps.setTickHandler(countTick);
    voiceOps.setTempo(125);
    soundDevice.startOutput();
    run(kSecond);
    EXPECT_EQ(g_ticks, 50);
    soundDevice.stopOutput();
    EXPECT_FALSE(isOutputRunning());
    EXPECT_EQ(silenceTimerClient(), -1);
    EXPECT_EQ(machine.pit().divisor(0), 65536u);
    EXPECT_EQ(machine.getVector(0x08), machine.biosVector(0x08));
    run(kSecond);
    EXPECT_EQ(g_ticks, 50);

    soundDevice.startOutput();
    run(kSecond);
    EXPECT_EQ(g_ticks, 100);
    // Changing the handler while running moves the ticks over.
    voiceOps.setTickHandler(countOtherTick);
    run(kSecond);
    EXPECT_EQ(g_ticks, 100);
    EXPECT_EQ(g_otherTicks, 50);
    soundDevice.stopOutput();
}

TEST_F(SilenceFixture, VolumeAndPanningAreLimitedAndSurroundAnswersMinus128) {
    struct Case {
        int set;
        int volume;
    } volumes[] = {{0, 0}, {127, 0}, {128, 1}, {8192, 32}, {16384, 64}, {30000, 64}, {-1000, 0}};
    for (const Case& c : volumes) {
        voiceOps.setVoiceVolume(3, c.set);
        EXPECT_EQ(voiceOps.getVoiceVolume(3), c.volume) << c.set;
    }
    struct Pan {
        int set;
        int panning;
    } pans[] = {{-64, -64}, {-100, -64}, {0, 0}, {40, 40}, {200, 64}};
    for (const Pan& p : pans) {
        voiceOps.setVoicePanning(5, p.set);
        EXPECT_EQ(voiceOps.getVoicePanning(5), p.panning) << p.set;
    }
    soundDevice.setVoiceSurround(5, 1);
    EXPECT_EQ(voiceOps.getVoicePanning(5), -128);
    soundDevice.setVoiceSurround(5, 0);
    EXPECT_EQ(voiceOps.getVoicePanning(5), 0);
    soundDevice.setVoiceSurround(5, 1);
    voiceOps.setVoicePanning(5, -20); // panning ends surround
    EXPECT_EQ(voiceOps.getVoicePanning(5), -20);
    voiceOps.setVoiceFrequency(31, 44100);
    EXPECT_EQ(voiceOps.getVoiceFrequency(31), 44100);
    EXPECT_EQ(soundDevice.getMixFrequency(), 24000);
}

TEST_F(SilenceFixture, StartedVoiceStaysAtItsStartUntilStopped) {
    Sample sample;
    setSampleDefaults(sample);
    sample.length = 100;
    sample.flags = SAMPLE_16BIT;
    ASSERT_EQ(soundDevice.allocateSample(&sample, sample.length), 0);
    voiceOps.startVoice(0, &sample);
    EXPECT_TRUE(voiceOps.isVoiceActive(0));
    EXPECT_TRUE(soundDevice.isVoice16Bit(0));
    voiceOps.setTickHandler(countTick);
    voiceOps.setTempo(125);
    soundDevice.startOutput();
    run(10 * kSecond);
    EXPECT_TRUE(voiceOps.isVoiceActive(0)); // no loop, yet nothing played it out
    EXPECT_EQ(voiceOps.getVoicePosition(0), sample.data);
    voiceOps.setVoiceOffset(0, 40);
    EXPECT_EQ(voiceOps.getVoicePosition(0), sample.data + 40);
    voiceOps.setVoiceActive(0, 0);
    EXPECT_FALSE(voiceOps.isVoiceActive(0));
    voiceOps.setVoiceActive(0, 1);
    EXPECT_TRUE(voiceOps.isVoiceActive(0));

    Sample empty;
    setSampleDefaults(empty);
    voiceOps.startVoice(0, &empty);
    EXPECT_FALSE(voiceOps.isVoiceActive(0));
    soundDevice.stopOutput();
    soundDevice.freeSample(&sample);
}
