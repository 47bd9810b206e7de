#include "sound/devices/SilenceDevice.h"

#include "LibraryFixture.h"
#include "pc/Pit.h"
#include "sound/SampleStorage.h"
#include "sound/SoundLibrary.h"
#include "sound/TimerService.h"

using namespace kvb;
using pc::kSecond;

namespace {

int g_ticks = 0;
int g_otherTicks = 0;
void countTick() { ++g_ticks; }
void countOtherTick() { ++g_otherTicks; }

struct SilenceFixture : LibraryFixture {
    void SetUp() override {
        LibraryFixture::SetUp();
        g_ticks = g_otherTicks = 0;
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

    // A tempo change while running applies at once (after the tick under way).
    voiceOps.setTempo(250);
    EXPECT_EQ(machine.pit().divisor(0), 11931u);
    run(kSecond);
    g_ticks = 0;
    run(10 * kSecond);
    EXPECT_NEAR(g_ticks, 1000, 1);
    soundDevice.stopOutput();
}

TEST_F(SilenceFixture, SlowTempoOutlastsTheTimersSlowestRate) {
    // 12.8 ticks per second: each tick spans more than one 18.2 Hz interrupt,
    // so the count in a window depends on where it starts by up to one tick.
    voiceOps.setTickHandler(countTick);
    voiceOps.setTempo(32);
    soundDevice.startOutput();
    run(10 * kSecond);
    EXPECT_NEAR(g_ticks, 128, 1);
    g_ticks = 0;
    run(100 * kSecond);
    EXPECT_NEAR(g_ticks, 1280, 1);
    EXPECT_EQ(machine.pit().divisor(0), 65536u);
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
