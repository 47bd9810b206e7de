// The Gravis Ultrasound driver against the virtual GF1, in virtual time.
#include "GusDriverFixture.h"

#include "pc/GusVoice.h"
#include "sound/devices/Drivers.h"
#include "sound/devices/GusDriver.h"
#include "sound/devices/GusMemory.h"
#include "sound/devices/GusTables.h"

#include <cstring>
#include <string>

using namespace kvb;
using pc::i32;
using pc::u16;
using pc::u32;
using pc::u8;

namespace {

constexpr double kPi = 3.14159265358979323846;

// Shared by the tick tests: the handler is a plain function without context, so it needs a global
// to count in.
int g_ticks = 0;
void countTick() {
    ++g_ticks;
}

// ---- conversions ----------------------------------------------------------------

TEST(GusTables, VolumeTableFollowsTheGf1Octaves) {
    // The upper four of the 12 bits are the octave and the lower eight the position in it. Linear
    // 3 lies halfway between 2 and 4: octave 8 and 128 give 8 x 256 + 128 = 2176. 1 starts octave
    // 7 at 1792.
    const struct {
        int linear;
        u16 expected;
    } points[] = {{0, 0}, {1, 1792}, {2, 2047}, {3, 2176}, {256, 3839}, {511, 4095}};
    for (const auto& p : points)
        EXPECT_EQ(gus::volume(p.linear), p.expected) << p.linear;
    // Starts at 2 because the points above already fix 0 and 1. The values must rise strictly, so
    // no two linear levels share one card volume.
    for (int i = 2; i < gus::VOLUME_STEPS; ++i)
        EXPECT_GT(gus::volume(i), gus::volume(i - 1)) << i;
}

TEST(GusTables, TimerCountsAndDividersKeepTheTickRate) {
    // Tempo 125 needs 20 ms, which is 125 x 2 x 80 us. Tempo 61 needs about 40.98 ms; with a
    // divider of 2 that would be 256 counts, so 128 with a divider of 4 is expected. Whole counts
    // cannot hit most tempos exactly, hence the tolerance of 2 %.
    const struct {
        int tempo;
        int count, divider;
    } cases[] = {{125, 125, 2}, {32, 244, 4}, {255, 61, 2}, {61, 128, 4}};
    for (const auto& c : cases) {
        gus::TimerSetting s = gus::timerSetting(c.tempo);
        EXPECT_EQ(s.count, c.count) << c.tempo;
        EXPECT_EQ(s.divider, c.divider) << c.tempo;
        // count x divider steps of 80 us make one tick of 5 / (2 x tempo) s.
        double tick = s.count * s.divider * 80e-6;
        EXPECT_NEAR(tick, 2.5 / c.tempo, 0.02 * 2.5 / c.tempo) << c.tempo;
    }
}

TEST(GusTables, FrequencyControlAndPan) {
    EXPECT_EQ(gus::outputRate(14), 44100u);
    EXPECT_EQ(gus::outputRate(16), 38587u);
    EXPECT_EQ(gus::outputRate(32), 19293u);
    // The control value is the sample rate over the output rate in units of 1 / 1024, rounded:
    // 8363 x 1024 / 38587 = 221.9 gives 222.
    EXPECT_EQ(gus::frequencyControl(8363, 0, 38587), 222);
    EXPECT_EQ(gus::frequencyControl(44100, 0, 44100), 1024);
    EXPECT_EQ(gus::frequencyControl(88200, 1, 44100), 1024); // halved data plays at half the rate
    const struct {
        int pan;
        u8 position;
    } pans[] = {{-64, 0}, {0, 7}, {64, 15}, {-200, 0}, {200, 15}};
    for (const auto& p : pans)
        EXPECT_EQ(gus::panPosition(p.pan), p.position) << p.pan;
}

// ---- environment, probe, init ------------------------------------------------------

struct InitCase {
    const char* ultrasnd;
    u16 portGiven;
    u16 cardPort;
    u8 result;
    u16 port;
    u8 irq, dma;
    const char* message;
};

TEST_F(GusDriverFixture, InitReadsUltrasndAndChecksTheCard) {
    // 0xFFFF as the given port means none was given, so the variable decides. The expected port,
    // irq and dma are compared only for DEVICE_OK; the zeros in the failing rows are fillers. A
    // null message is not compared either.
    const InitCase cases[] = {
        {"240,1,1,11,5", 0xFFFF, 0x240, DEVICE_OK, 0x240, 11, 1, nullptr},
        {"260,3,3,5,5", 0xFFFF, 0x260, DEVICE_OK, 0x260, 5, 3, nullptr},
        {"240", 0xFFFF, 0x240, DEVICE_OK, 0x240, 11, 1, nullptr},         // defaults for the rest
        {"240,1,1,11,5", 0x260, 0x260, DEVICE_OK, 0x260, 11, 1, nullptr}, // the command line wins
        {"", 0xFFFF, 0x240, DEVICE_INIT_FAILED, 0, 0, 0, nullptr},        // no variable
        {"250,1,1,11,5", 0xFFFF, 0x240, DEVICE_INIT_FAILED, 0, 0, 0, nullptr}, // no card there
        {"240,1,1,1,5", 0xFFFF, 0x240, DEVICE_ERROR_4, 0, 0, 0, "Bad IRQ number"},
        {"FFFFF,1,1,11,5", 0xFFFF, 0x240, DEVICE_INIT_FAILED, 0, 0, 0,
         nullptr},                                                         // not a card's port
        {"nonsense", 0xFFFF, 0x240, DEVICE_INIT_FAILED, 0, 0, 0, nullptr}, // 220: no card there
    };
    for (const InitCase& c : cases) {
        SCOPED_TRACE(c.ultrasnd);
        reset();
        pc::GusConfig config;
        config.port = c.cardPort;
        install(config);
        pc::dos::setEnv("ULTRASND", c.ultrasnd);
        deviceSettings.port = c.portGiven;
        u8 result = initGravisUltrasound();
        EXPECT_EQ(result, c.result);
        if (c.message) {
            ASSERT_NE(deviceMessage, nullptr);
            EXPECT_STREQ(deviceMessage, c.message);
        }
        if (result == DEVICE_OK) {
            EXPECT_EQ(deviceSettings.port, c.port);
            EXPECT_EQ(deviceSettings.irq, c.irq);
            EXPECT_EQ(deviceSettings.dma, c.dma);
            EXPECT_EQ(card->pcIrq(), c.irq);
            EXPECT_EQ(deviceMemorySize, 1u << 20);
            EXPECT_EQ(deviceSampleLimit, 256u * 1024);
            // The driver was started directly and not through initSound(), so it is ended through
            // its own shutdown before the card is removed.
            soundDevice.shutdown();
        }
        card.reset();
    }
}

TEST_F(GusDriverFixture, ProbeSearchesThePortsAndFindsNothingWithoutACard) {
    DeviceInfo info;
    EXPECT_FALSE(probeGravisUltrasound(info));
    EXPECT_EQ(deviceSettings.port, 0xFFFF);
    pc::GusConfig config;
    config.port = 0x260;
    install(config);
    // ULTRASND still says 240 from SetUp while the card sits at 0x260, so only a search of the
    // ports can find it. The probe leaves the result in deviceSettings.port, and initSound() must
    // then use that port.
    ASSERT_TRUE(probeGravisUltrasound(info));
    EXPECT_EQ(deviceSettings.port, 0x260);
    EXPECT_STREQ(info.name, "Gravis Ultrasound");
    EXPECT_EQ(info.caps, 7);
    EXPECT_EQ(initSound(2), DEVICE_OK);
}

TEST_F(GusDriverFixture, MemorySizeIsFoundByKilobytes) {
    for (u32 size : {256u << 10, 512u << 10, 1u << 20}) {
        reset();
        pc::GusConfig config;
        config.memoryBytes = size;
        install(config);
        ASSERT_EQ(initSound(2), DEVICE_OK);
        EXPECT_EQ(deviceMemorySize, size);
        shutdownSound();
        card.reset();
    }
}

// ---- ticks ------------------------------------------------------------------------

struct TickCase {
    bool silentIrq;
    bool cardTimer;
    int tempo;
};

TEST_F(GusDriverFixture, TicksComeAtTempoTimesTwoFifthsFromCardOrPcTimer) {
    const TickCase cases[] = {
        {false, true, 125}, {false, true, 32}, {false, false, 125},
        {true, true, 125},  {true, true, 200},
    };
    for (const TickCase& c : cases) {
        SCOPED_TRACE(std::to_string(c.tempo) + (c.silentIrq ? " silent" : "") +
                     (c.cardTimer ? "" : " /T"));
        reset();
        pc::GusConfig config;
        config.silentIrq = c.silentIrq;
        install(config);
        deviceSettings.useCardTimer = c.cardTimer;
        testing::internal::CaptureStdout();
        ASSERT_EQ(initSound(2), DEVICE_OK);
        std::string printed = testing::internal::GetCapturedStdout();
        // The fallback happens only when the card's timer is wanted and its interrupt never
        // arrives. Init must then print the notice and clear useCardTimer; with the PC timer
        // chosen beforehand nothing is printed.
        bool fallback = c.silentIrq && c.cardTimer;
        EXPECT_EQ(printed.find("GUS IRQ not responding, using PC timer") != std::string::npos,
                  fallback);
        EXPECT_EQ(deviceSettings.useCardTimer, c.cardTimer && !c.silentIrq);
        g_ticks = 0;
        voiceOps.setTempo(c.tempo);
        voiceOps.setTickHandler(countTick);
        soundDevice.startOutput();
        EXPECT_TRUE(isOutputRunning());
        voiceOps.setVoiceCount(8); // resets the card: the tick must go on
        // Taken after init and the reset, so that only interrupts during the ten seconds count.
        // They must grow with the card's timer and stay still with the PC timer.
        pc::u64 irqsBefore = machine.irqCount(11);
        advance(10 * pc::kSecond);
        // Tempo 125 gives 50 ticks a second, 500 in all; tempo 32 gives 128.
        double expected = c.tempo * 2.0 / 5.0 * 10;
        EXPECT_NEAR(g_ticks, expected, 2.0);
        EXPECT_EQ(machine.irqCount(11) > irqsBefore, !c.silentIrq && c.cardTimer);
        soundDevice.stopOutput();
        int stopped = g_ticks;
        advance(pc::kSecond);
        EXPECT_EQ(g_ticks, stopped);
        shutdownSound();
        card.reset();
    }
}

// ---- card memory ------------------------------------------------------------------

TEST_F(GusDriverFixture, CardMemoryIsAFreeListByBanks) {
    install();
    ASSERT_EQ(initSound(2), DEVICE_OK);
    // A separate free list over the same card, started after initSound() so that gus::io() is
    // ready. Nothing is uploaded here, so the driver's own list does not get in the way.
    gus::CardMemory mem;
    mem.init(gus::io(), 1u << 20);
    auto blocks = [&] {
        std::vector<std::pair<u32, u32>> out;
        // The limit of 16 entries ends the walk even if a broken list runs in a circle.
        for (u32 b = mem.firstFree(); b && out.size() < 16; b = mem.next(b))
            out.push_back({b, mem.size(b)});
        return out;
    };
    const u32 bank = gus::CardMemory::BANK;
    using Blocks = std::vector<std::pair<u32, u32>>;
    // Blocks begin 32 bytes into their bank, so address 0 is never a block and can mean both the
    // end of the list and a failed take(). The gap also keeps the free blocks of two banks from
    // joining.
    const Blocks fresh = {{32, bank - 32},
                          {bank + 32, bank - 32},
                          {2 * bank + 32, bank - 32},
                          {3 * bank + 32, bank - 32}};
    EXPECT_EQ(blocks(), fresh);

    u32 a = mem.take(1000); // 1024 from the end of the first block
    EXPECT_EQ(a, bank - 1024);
    u32 b = mem.take(100); // 128 below it
    EXPECT_EQ(b, bank - 1024 - 128);
    // Sizes are rounded up to 32 bytes: bank - 40 becomes bank - 32, exactly the free block of
    // bank 1. Bank 0 cannot serve it, as 1152 bytes are already gone from its end.
    u32 big = mem.take(bank - 40); // rounds to all of bank 1: the block leaves the list
    EXPECT_EQ(big, bank + 32);
    EXPECT_EQ(mem.firstFree(), 32u);
    EXPECT_EQ(mem.next(32), 2 * bank + 32);
    EXPECT_EQ(mem.take(bank), 0u); // larger than any bank
    // give() gets the size that was asked for, not the rounded one. b lies directly below a, with
    // the rest of bank 0 below that, so returning it last has to merge on both sides to restore
    // the fresh list.
    mem.give(a, 1000);
    mem.give(big, bank - 40);
    mem.give(b, 100); // joins both neighbours
    EXPECT_EQ(blocks(), fresh);
}

// ---- uploads ----------------------------------------------------------------------

struct UploadCase {
    const char* name;
    u32 length;
    bool wide;
    int shift;
};

TEST_F(GusDriverFixture, UploadsReadBackAsTheReducedData) {
    const UploadCase cases[] = {
        {"8-bit", 1000, false, 0},
        {"16-bit", 2000, true, 0},
        {"300 KB 8-bit halves", 300 * 1024, false, 1},
        {"300 KB 16-bit keeps high bytes", 300 * 1024, true, 1},
        {"600 KB 16-bit: means of two high bytes", 600 * 1024, true, 2},
    };
    for (const UploadCase& uc : cases) {
        SCOPED_TRACE(uc.name);
        reset();
        install();
        ASSERT_EQ(initSound(2), DEVICE_OK);
        Sample* s =
            makeSample(uc.length, uc.wide, [](u32 i) { return int((i * 7919u) % 251u) - 125; });
        fitDeviceMemory();
        ASSERT_EQ(deviceError, DEVICE_OK);
        EXPECT_EQ(s->deviceShift, uc.shift);
        const gus::Upload* up = gus::findUpload(s);
        ASSERT_NE(up, nullptr);
        const u8* dram = card->memory() + up->dramStart;
        const pc::i8* data = reinterpret_cast<const pc::i8*>(s->data);
        // A shift of 1 halves the byte count, whether by averaging two 8-bit samples or by keeping
        // one byte of a 16-bit sample. 300 KB shrinks to 150 KB, which fits into a 256 KB bank.
        u32 count = uc.length >> uc.shift;
        u32 mismatches = 0;
        for (u32 j = 0; j < count; ++j) {
            int expected;
            if (uc.shift == 0) {
                expected = data[j];
            } else if (!uc.wide) {
                int sum = 0;
                for (int k = 0; k < (1 << uc.shift); ++k)
                    sum += data[(j << uc.shift) + u32(k)];
                expected = sum >> uc.shift;
            } else {
                // The first shift of 16-bit data only drops the low bytes; each further one
                // averages pairs. With shift 2 the high bytes at offsets 1 and 3 of a group of
                // four are added. Division rounds towards zero, so a negative rest takes one off:
                // a sum of -3 gives -1 - 1 = -2, as a right shift would.
                int n = 1 << (uc.shift - 1), sum = 0;
                for (int k = 0; k < n; ++k)
                    sum += data[(j << uc.shift) + 2 * u32(k) + 1];
                expected = sum / n - ((sum % n) < 0 ? 1 : 0);
            }
            if (pc::i8(dram[j]) != expected) ++mismatches;
        }
        // One count for the whole sample, so a wrong upload gives a single failure and not one for
        // each byte.
        EXPECT_EQ(mismatches, 0u);
        shutdownSound();
        card.reset();
    }
}

TEST_F(GusDriverFixture, ReleasingEverySampleGivesTheMemoryBack) {
    install();
    ASSERT_EQ(initSound(2), DEVICE_OK);
    Sample* a = makeSample(40000, false, [](u32 i) { return int(i); });
    Sample* b = makeSample(50000, true, [](u32 i) { return int(i); });
    fitDeviceMemory();
    ASSERT_NE(gus::findUpload(a), nullptr);
    ASSERT_NE(gus::findUpload(b), nullptr);
    voiceOps.releaseDeviceSample(a);
    voiceOps.releaseDeviceSample(b);
    EXPECT_EQ(gus::findUpload(a), nullptr);
    // Everything back: a sample of almost a whole bank fits again.
    Sample* c = makeSample(250 * 1024, false, [](u32 i) { return int(i); });
    EXPECT_EQ(voiceOps.uploadDeviceSample(c), 0);
    // Shift 0 shows that the sample went in whole, not halved to fit into what was left.
    EXPECT_EQ(c->deviceShift, 0);
}

TEST_F(GusDriverFixture, FullMemoryReducesOnceThenFails) {
    pc::GusConfig config;
    config.memoryBytes = 256 * 1024;
    install(config);
    ASSERT_EQ(initSound(2), DEVICE_OK);
    Sample* big = makeSample(200 * 1024, false, [](u32 i) { return int(i); });
    EXPECT_EQ(voiceOps.uploadDeviceSample(big), 0);
    // The first sample leaves about 56 KB of the 256. 100 KB does not fit, but its half, 50 KB,
    // does, and leaves about 6 KB. The third would still need 100 KB after one reduction, so the
    // upload has to report failure.
    Sample* second = makeSample(100 * 1024, false, [](u32 i) { return int(i); });
    EXPECT_EQ(voiceOps.uploadDeviceSample(second), 0); // fits at half size
    EXPECT_EQ(second->deviceShift, 1);
    Sample* third = makeSample(200 * 1024, false, [](u32 i) { return int(i); });
    EXPECT_EQ(voiceOps.uploadDeviceSample(third), -1);
}

// ---- playing ----------------------------------------------------------------------

struct Playback {
    GusDriverFixture& f;
    // Starts the output with a tick that does nothing, as the Player would.
    void start(int voices) {
        voiceOps.setVoiceCount(voices);
        voiceOps.setTempo(125);
        voiceOps.setTickHandler([] {});
        soundDevice.startOutput();
    }
};

struct PitchCase {
    const char* name;
    int voices;
    bool wide;
    i32 hz;
};

// Zero crossings of the captured output between two frames: the pitch.
double measuredPitch(const CaptureSink& sink, size_t from, size_t to) {
    // A wave crosses zero twice per period, so half the crossings over the elapsed seconds is the
    // pitch. In half a second one crossing is worth 1 Hz: 8363 / 64 = 130.7 Hz may be measured as
    // 130 or 131, inside the 1 % allowed. sink.rate must not change between the two frames.
    int crossings = 0;
    for (size_t i = from + 1; i < to; ++i)
        if ((sink.mono(i - 1) < 0) != (sink.mono(i) < 0)) ++crossings;
    return crossings / 2.0 / (double(to - from) / sink.rate);
}

TEST_F(GusDriverFixture, VoicesSoundAtTheirFrequencyForAnyVoiceCount) {
    const PitchCase cases[] = {
        {"14 voices", 4, false, 8363},
        {"16 voices", 16, false, 8363},
        {"32 voices", 32, false, 22050},
        {"16-bit", 8, true, 16000},
    };
    for (const PitchCase& pc_ : cases) {
        SCOPED_TRACE(pc_.name);
        reset();
        sink.samples.clear();
        install();
        ASSERT_EQ(initSound(2), DEVICE_OK);
        const u32 period = 64, periods = 100;
        // A whole number of periods, so the loop joins without a jump that could add crossings.
        // The length is in bytes, which doubles it for 16-bit data.
        u32 length = period * periods * (pc_.wide ? 2 : 1);
        auto wave = [&](u32 i) {
            double s = std::sin(2 * kPi * (i % period) / period);
            return pc_.wide ? int(s * 20000) : int(s * 100);
        };
        Sample* s = makeSample(length, pc_.wide, wave, LOOP_FORWARD, 0, length);
        Playback{*this}.start(pc_.voices);
        size_t from = sink.frames();
        voiceOps.startVoice(1, s);
        voiceOps.setVoiceFrequency(1, pc_.hz);
        voiceOps.setVoiceVolume(1, 16384);
        voiceOps.setVoicePanning(1, 0);
        EXPECT_TRUE(voiceOps.isVoiceActive(1)); // sounding already while the start waits
        advance(50 * pc::kMillisecond);
        EXPECT_TRUE(voiceOps.isVoiceActive(1));
        // Measuring starts after 50 ms, past the start of the note and its volume ramp.
        from = sink.frames();
        advance(500 * pc::kMillisecond);
        // The card never runs fewer than 14 voices, so 4 and 8 also give 44100.
        EXPECT_EQ(sink.rate, gus::outputRate(std::max(pc_.voices, 14)));
        EXPECT_NEAR(measuredPitch(sink, from, sink.frames()), double(pc_.hz) / period,
                    pc_.hz / period * 0.01);
        // The position the scopes read lies inside the sample.
        const u8* at = voiceOps.getVoicePosition(1);
        EXPECT_GE(at, s->data);
        EXPECT_LT(at, s->data + length);
        shutdownSound();
        card.reset();
    }
}

// A note of constant level: any jump in the output is a click.
TEST_F(GusDriverFixture, NotesStartAndStopWithoutClicks) {
    install();
    ASSERT_EQ(initSound(2), DEVICE_OK);
    Sample* s = makeSample(
        4000, false, [](u32) { return 100; }, LOOP_FORWARD, 0, 4000);
    Playback{*this}.start(4);
    size_t before = sink.frames();
    voiceOps.startVoice(0, s);
    voiceOps.setVoiceFrequency(0, 8363);
    voiceOps.setVoiceVolume(0, 16384);
    voiceOps.setVoicePanning(0, 0);
    advance(100 * pc::kMillisecond);
    voiceOps.setVoiceVolume(0, 4096); // a volume change ramps too
    advance(100 * pc::kMillisecond);
    voiceOps.setVoiceActive(0, 0);
    advance(100 * pc::kMillisecond);
    EXPECT_FALSE(voiceOps.isVoiceActive(0));
    double peak = 0, step = 0;
    for (size_t i = before + 1; i < sink.frames(); ++i) {
        peak = std::max(peak, std::fabs(sink.mono(i)));
        step = std::max(step, std::fabs(sink.mono(i) - sink.mono(i - 1)));
    }
    ASSERT_GT(peak, 1000.0);
    // Compared with the highest level, the largest step between two frames must stay small. An
    // abrupt start would step by the whole peak, and even a hard stop at volume 4096, a quarter of
    // full, by about 0.25 of it, so 0.12 catches both.
    EXPECT_LT(step, 0.12 * peak);
    EXPECT_LT(std::fabs(sink.mono(sink.frames() - 1)), 0.01 * peak); // it really stopped
}

// The card's output against an ideal rendering of the same notes: the
// loudness of every 50 ms follows the volumes set.
TEST_F(GusDriverFixture, LoudnessFollowsAnIdealRendering) {
    install();
    ASSERT_EQ(initSound(2), DEVICE_OK);
    const u32 period = 50;
    Sample* s = makeSample(
        period * 40, false, [&](u32 i) { return int(100 * std::sin(2 * kPi * i / period)); },
        LOOP_FORWARD, 0, period * 40);
    Playback{*this}.start(8);
    advance(20 * pc::kMillisecond);
    const int volumes[] = {16384, 8192, 2048, 12000, 0, 6000, 16384, 1000};
    const pc::Time window = 50 * pc::kMillisecond;
    size_t start = sink.frames();
    std::vector<double> ideal;
    for (int v : volumes) {
        // Volume 0 is played as a stop of the voice. At the next volume the voice is no longer
        // active, so it is started again from the beginning.
        if (v == 0) {
            voiceOps.setVoiceActive(2, 0);
        } else if (!voiceOps.isVoiceActive(2)) {
            voiceOps.startVoice(2, s);
            voiceOps.setVoiceFrequency(2, 11025);
        }
        if (v) voiceOps.setVoiceVolume(2, v);
        // A volume lasts four windows of 50 ms, so the ideal curve gets four equal entries and
        // ends with 32.
        for (int w = 0; w < 4; ++w)
            ideal.push_back(v / 16384.0);
        advance(4 * window);
    }
    // 2205 frames at 44100 a second. At 11025 Hz a period of 50 samples is 220.5 Hz, so a window
    // holds about 11 periods and its level barely depends on the phase.
    size_t perWindow = size_t(sink.rate * 0.05);
    std::vector<double> measured;
    for (size_t w = 0; w < ideal.size(); ++w) {
        double sum = 0;
        for (size_t i = start + w * perWindow; i < start + (w + 1) * perWindow; ++i)
            sum += sink.mono(i) * sink.mono(i);
        measured.push_back(std::sqrt(sum / perWindow));
    }
    double ma = 0, mb = 0;
    for (size_t i = 0; i < ideal.size(); ++i)
        ma += ideal[i], mb += measured[i];
    ma /= ideal.size();
    mb /= ideal.size();
    // The correlation of the two curves. It ignores a constant factor and offset, so the card's
    // absolute loudness does not matter, only that it rises and falls with the volumes.
    double num = 0, da = 0, db = 0;
    for (size_t i = 0; i < ideal.size(); ++i) {
        num += (ideal[i] - ma) * (measured[i] - mb);
        da += (ideal[i] - ma) * (ideal[i] - ma);
        db += (measured[i] - mb) * (measured[i] - mb);
    }
    EXPECT_GE(num / std::sqrt(da * db), 0.95);
}

// The library's amplification scales a sounding voice as it scales the
// mixer: half of it is half the level; above unity the level rises up to
// the top of the card's volume ramps (4032), and no further.
TEST_F(GusDriverFixture, AmplificationScalesTheVoices) {
    install();
    ASSERT_EQ(initSound(2), DEVICE_OK);
    const u32 period = 50;
    Sample* s = makeSample(
        period * 40, false, [&](u32 i) { return int(100 * std::sin(2 * kPi * i / period)); },
        LOOP_FORWARD, 0, period * 40);
    Playback{*this}.start(8);
    voiceOps.startVoice(2, s);
    voiceOps.setVoiceFrequency(2, 11025);
    voiceOps.setVoiceVolume(2, 16384);
    advance(100 * pc::kMillisecond);
    // The root mean square of the next 100 ms. A call lets virtual time pass and looks only at the
    // frames that arrive during it.
    auto rms = [&] {
        size_t from = sink.frames();
        advance(100 * pc::kMillisecond);
        double sum = 0;
        for (size_t i = from; i < sink.frames(); ++i)
            sum += sink.mono(i) * sink.mono(i);
        return std::sqrt(sum / double(sink.frames() - from));
    };
    const double unity = rms();
    ASSERT_GT(unity, 1000);
    // 128 is unity, where a voice at 16384 is expected to play at gus::volume(256). 200 asks for
    // 1.56 times that, still below the top. 256 asks for double, but 4032 is only about 1.75 times
    // as loud, so 256 and 1024 must give the same level.
    const double top = double(pc::gusVolumeGain(4032)) / pc::gusVolumeGain(gus::volume(256));
    const std::pair<u16, double> cases[] = {
        {64, 0.5}, {200, 200 / 128.0}, {256, top}, {1024, top}, {128, 1.0}};
    for (auto [amplification, ratio] : cases) {
        SCOPED_TRACE(amplification);
        soundDevice.setAmplification(amplification);
        advance(50 * pc::kMillisecond); // the ramp to the new level
        EXPECT_NEAR(rms() / unity, ratio, 0.05 * ratio);
    }
}

TEST_F(GusDriverFixture, ShutdownPutsTheCardAndInterruptBack) {
    install();
    pc::InterruptHandler before = machine.getVector(0x73);
    ASSERT_EQ(initSound(2), DEVICE_OK);
    EXPECT_NE(machine.getVector(0x73), before);
    EXPECT_EQ(machine.pic().mask(1) & 0x08, 0);
    shutdownSound();
    EXPECT_EQ(machine.getVector(0x73), before);
    EXPECT_EQ(machine.pic().mask(1) & 0x08, 0x08);
    EXPECT_EQ(machine.pic().mask(0) & 0x04, 0); // the cascade stays open for the others
}

TEST_F(GusDriverFixture, InitAgainUploadsTheSamplesAgain) {
    for (int device : {2, 3}) {
        SCOPED_TRACE(device);
        reset();
        if (device == 3) {
            installInterWave();
        } else {
            install();
        }
        // Registered before the first init and kept through the shutdown, so the second round has
        // to upload it from the library's list without help from the test.
        Sample* s = makeSample(5000, false, [](u32 i) { return int(i % 200) - 100; });
        ASSERT_EQ(initSound(device), DEVICE_OK);
        fitDeviceMemory();
        ASSERT_NE(gus::findUpload(s), nullptr);
        shutdownSound();
        ASSERT_EQ(initSound(device), DEVICE_OK);
        fitDeviceMemory();
        const gus::Upload* up = gus::findUpload(s);
        ASSERT_NE(up, nullptr);
        // 5000 bytes need no reduction, so the card must hold an exact copy at the place the new
        // upload names.
        EXPECT_EQ(std::memcmp(card->memory() + up->dramStart, s->data, s->length), 0);
        shutdownSound();
        // Freed here and not left to TearDown, because the next pass begins with reset() and must
        // not meet samples of this one. freeSample() comes before clear(), which destroys the
        // objects themselves.
        for (auto& owned : samples)
            freeSample(owned.get());
        samples.clear();
        card.reset();
    }
}

} // namespace
