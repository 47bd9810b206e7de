// The Sound Blaster driver against the virtual card, in virtual time.
#include "host/Headless.h"
#include "pc/AudioSink.h"
#include "pc/Dma.h"
#include "pc/Dpmi.h"
#include "pc/Pic.h"
#include "pc/Platform.h"
#include "pc/SoundBlaster.h"
#include "sound/Mixer.h"
#include "sound/SoundLibrary.h"
#include "sound/Tempo.h"
#include "sound/TimerService.h"
#include "sound/devices/SoundBlaster.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>

using namespace kvb;

namespace {

struct NullSink : pc::AudioSink {
    pc::u64 frames = 0;
    void write(pc::AudioSource, const pc::i16*, pc::u32 count, pc::u32, pc::Time) override {
        frames += count;
    }
};

struct SbDriverFixture : ::testing::Test {
    host::PlainPc m;
    NullSink sink;
    std::unique_ptr<pc::SoundBlaster> card;

    void SetUp() override {
        m.makeCurrent();
        m.setAudioSink(&sink);
        ::unsetenv("BLASTER");
        ::unsetenv("blaster");
        ::unsetenv("SBSTD");
        resetSoundLibrary();
    }
    void TearDown() override {
        if (soundInitialised) shutdownSound();
        ::unsetenv("BLASTER");
        ::unsetenv("SBSTD");
    }
    void install(const char* model, int irq = 5) {
        pc::SoundBlasterConfig cfg;
        ASSERT_TRUE(pc::soundBlasterModel(model, cfg));
        cfg.irq = irq;
        card = std::make_unique<pc::SoundBlaster>(m.machine(), cfg);
    }
    static void blaster(const char* value) { ::setenv("BLASTER", value, 1); }
};

} // namespace

// The port is read as hexadecimal, A220 as 0x220, the other values as decimal, I10 as 10. Small
// letters count as well, unknown ones such as P are passed over, and a letter without a usable
// number does not keep the following ones from being read.
TEST(SbBlaster, VariableLetters) {
    struct Case {
        const char* text;
        bool port, irq, dma, dma16;
        u16 portValue;
        u32 irqValue, dmaValue, dma16Value;
    } cases[] = {
        {"A220 I5 D1 T3", true, true, true, false, 0x220, 5, 1, 0},
        {"A220 I10 D1 H5", true, true, true, true, 0x220, 10, 1, 5},
        {"a240 i7 d3 h7 p330 t6", true, true, true, true, 0x240, 7, 3, 7},
        {"  I5   D1  ", false, true, true, false, 0, 5, 1, 0},
        {"AXYZ I D1", false, false, true, false, 0, 0, 1, 0},
        {"", false, false, false, false, 0, 0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        BlasterSettings s = parseBlaster(c.text);
        EXPECT_TRUE(s.found);
        EXPECT_EQ(s.hasPort, c.port);
        EXPECT_EQ(s.hasIrq, c.irq);
        EXPECT_EQ(s.hasDma, c.dma);
        EXPECT_EQ(s.hasDma16, c.dma16);
        // Where a letter is absent the table's 0 is a filler, so values are compared only for
        // settings that were found.
        if (c.port) {
            EXPECT_EQ(s.port, c.portValue);
        }
        if (c.irq) {
            EXPECT_EQ(s.irq, c.irqValue);
        }
        if (c.dma) {
            EXPECT_EQ(s.dma, c.dmaValue);
        }
        if (c.dma16) {
            EXPECT_EQ(s.dma16, c.dma16Value);
        }
    }
    // A null pointer stands for a variable that is not set, which differs from one that is set but
    // lacks letters.
    EXPECT_FALSE(parseBlaster(nullptr).found);
}

TEST_F(SbDriverFixture, SettingsFromTheVariable) {
    struct Case {
        const char* model;
        const char* text;
        int irq;
        // IRQs 0 to 7 use the vectors from 8 on, and 8 to 15 those from 0x70 on, so IRQ 10 is at
        // 0x70 + 2 = 0x72. A dma16 of 0xFF means that there is no 16-bit channel.
        u8 vector;
        u8 dma, dma16;
    } cases[] = {
        {"sb16", "A220 I5 D1 T3", 5, 0x0D, 1, 0xFF},
        {"sb16", "A220 I10 D1 H5", 10, 0x72, 1, 5},
        {"sbpro", "A220 I7 D3 H5", 7, 0x0F, 3, 0xFF}, // H is for 16-bit cards only
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        SetUp();
        install(c.model, c.irq);
        blaster(c.text);
        ASSERT_EQ(initSound(1), DEVICE_OK) << soundErrorText();
        EXPECT_EQ(deviceSettings.port, 0x220);
        EXPECT_EQ(deviceSettings.irq, c.irq);
        EXPECT_EQ(deviceSettings.vector, c.vector);
        EXPECT_EQ(deviceSettings.dma, c.dma);
        EXPECT_EQ(deviceSettings.dma16, c.dma16);
        shutdownSound();
    }
}

// Settings filled in before initSound stand, and BLASTER supplies the rest, here the port and the
// 8-bit channel. The vector has to follow the IRQ that won: 7 + 8 = 0x0F.
TEST_F(SbDriverFixture, CommandLineWinsOverTheVariable) {
    install("sb16", 7);
    blaster("A220 I5 D1 H5");
    deviceSettings.irq = 7;
    deviceSettings.dma16 = 6;
    ASSERT_EQ(initSound(1), DEVICE_OK) << soundErrorText();
    EXPECT_EQ(deviceSettings.irq, 7);
    EXPECT_EQ(deviceSettings.vector, 0x0F);
    EXPECT_EQ(deviceSettings.dma16, 6);
}

TEST_F(SbDriverFixture, FailureTexts) {
    struct Case {
        const char* what;
        const char* variable; // null: none
        u16 port;
        u8 irq, dma;
        u8 error;
        const char* text;
    } cases[] = {
        {"variable without A", "I5 D1", 0xFFFF, 0xFF, 0xFF, DEVICE_NOT_FOUND,
         "Bad BLASTER variable"},
        {"no variable, IRQ not given", nullptr, 0x220, 0xFF, 1, 4, "No BLASTER variable"},
        {"no I", "A220 D1", 0xFFFF, 0xFF, 0xFF, 4, "Bad BLASTER variable"},
        {"no D", "A220 I5", 0xFFFF, 0xFF, 0xFF, 4, "Bad BLASTER variable"},
        {"IRQ 1 from the command line", "A220 I5 D1", 0xFFFF, 1, 0xFF, 4, "Bad IRQ number"},
        {"IRQ 16", "A220 I16 D1", 0xFFFF, 0xFF, 0xFF, 4, "Bad IRQ number"},
        {"8-bit DMA 5", "A220 I5 D5", 0xFFFF, 0xFF, 0xFF, 4, "Bad DMA channel"},
        {"no card at the port", "A240 I5 D1", 0xFFFF, 0xFF, 0xFF, DEVICE_NOT_FOUND,
         "No such sound device"},
    };
    install("sb16");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        resetDeviceTables();
        deviceSettings = DeviceSettings{};
        deviceSettings.port = c.port;
        deviceSettings.irq = c.irq;
        deviceSettings.dma = c.dma;
        if (c.variable)
            blaster(c.variable);
        else
            ::unsetenv("BLASTER");
        EXPECT_EQ(initSound(1), c.error);
        EXPECT_STREQ(soundErrorText(), c.text);
        EXPECT_FALSE(soundInitialised);
    }
}

TEST_F(SbDriverFixture, NoConventionalMemoryForTheBuffer) {
    install("sb16");
    blaster("A220 I5 D1 H5");
    u16 segment = 0, selector = 0;
    // The variable and the card are in order here. Taking the largest free block beforehand makes
    // the start fail at the DMA buffer and nowhere earlier.
    ASSERT_TRUE(pc::dpmi::allocateDosMemory(m.dpmi().largestDosBlock(), &segment, &selector));
    EXPECT_EQ(initSound(1), 4);
    EXPECT_STREQ(soundErrorText(), "Unable to alloc DMA buffer");
    pc::dpmi::freeDosMemory(selector);
}

// Models, time constants and the rates in force, checked on the card too.
TEST_F(SbDriverFixture, RatesInForce) {
    // The time constant holds whole microseconds per byte, so the rate in force differs from the
    // one asked for: 1000000 / 44100 is cut to 22, giving constant 234 and 1000000 / 22 = 45454
    // Hz. In stereo the byte rate is doubled first and the result halved again, so 22050 becomes
    // 22727.
    struct Case {
        const char* model;
        bool sbstd;
        u16 rate;
        bool stereo;
        const char* name;
        u8 timeConstant; // 0: the rate goes to the card in Hz
        u16 inForce;
    } cases[] = {
        {"sb201", false, 44100, false, "Sound Blaster", 234, 45454},
        {"sb2", false, 44100, false, "Sound Blaster", 210, 21739},
        {"sb1", false, 11025, false, "Sound Blaster", 166, 11111},
        {"sb1", false, 22050, false, "Sound Blaster", 210, 21739},
        {"sbpro", false, 22050, true, "Sound Blaster Pro", 234, 22727},
        {"sbpro", false, 11025, true, "Sound Blaster Pro", 211, 11111},
        {"sb16", false, 44100, true, "Sound Blaster 16", 0, 44100},
        {"sb16", true, 44100, false, "Sound Blaster", 210, 21739},
        {"sb201", false, 1000, false, "Sound Blaster", 0, 3906},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.model) + " " + std::to_string(c.rate));
        SetUp();
        install(c.model);
        blaster("A220 I5 D1 H5");
        // SBSTD makes the driver treat the SB16 as a plain Sound Blaster. SetUp removes it again
        // before the next row.
        if (c.sbstd) ::setenv("SBSTD", "1", 1);
        deviceSettings.mixFrequency = c.rate;
        ASSERT_EQ(initSound(1), DEVICE_OK) << soundErrorText();
        EXPECT_STREQ(deviceName(), c.name);
        EXPECT_EQ(deviceHasStereo(), c.stereo);
        // The mixer must work with the rate in force and not the requested one, or the music would
        // be off pitch. Further down the card has to report the same number.
        EXPECT_EQ(sbRateInForce(), c.inForce);
        EXPECT_EQ(soundDevice.getMixFrequency(), c.inForce);
        if (c.timeConstant) {
            EXPECT_EQ(sbTimeConstant(), c.timeConstant);
        }
        // The card reports rate and format once output runs, so its side is compared after this
        // call.
        soundDevice.startOutput();
        EXPECT_TRUE(card->playing());
        EXPECT_EQ(card->frameRate(), c.inForce);
        EXPECT_EQ(card->stereo(), c.stereo);
        if (c.sbstd) {
            // A plain Sound Blaster: mono 8-bit auto-init (0x1C), not high speed.
            EXPECT_TRUE(card->autoInit());
            EXPECT_FALSE(card->highSpeed());
            EXPECT_FALSE(card->sixteenBit());
        }
        m.advanceBy(200 * pc::kMillisecond);
        EXPECT_GT(sink.frames, 0u);
        shutdownSound();
        EXPECT_FALSE(card->playing());
    }
}

TEST_F(SbDriverFixture, FillClientRate) {
    struct Case {
        const char* model;
        u16 rate;
        u16 buffer;
        u16 mode; // output mode bits
        u32 calls;
    } cases[] = {
        {"sb16", 22050, 2048, 0, 50},                       // the computed 21 is raised to 50
        {"sb16", 44100, 2048, CAP_STEREO | CAP_16BIT, 172}, // 176400 bytes/s, twice per pass
        {"sb16", 44100, 512, CAP_STEREO | CAP_16BIT, 689},
        {"sbpro", 22050, 1024, CAP_STEREO, 88}, // 22727 Hz in force
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.calls);
        SetUp();
        install(c.model);
        blaster("A220 I5 D1 H5");
        deviceSettings.mixFrequency = c.rate;
        deviceSettings.dmaBufferSize = c.buffer;
        ASSERT_EQ(initSound(1), DEVICE_OK) << soundErrorText();
        setOutputMode(c.mode);
        soundDevice.startOutput();
        u32 bytesPerSecond =
            u32(sbRateInForce()) * ((c.mode & CAP_16BIT) ? 2 : 1) * ((c.mode & CAP_STEREO) ? 2 : 1);
        EXPECT_EQ(sbTimerRate(), std::max<u32>(bytesPerSecond * 2 / c.buffer, 50));
        EXPECT_EQ(sbTimerRate(), c.calls);
        EXPECT_EQ(timerDivisor(), TIMER_CLOCK_HZ / c.calls);
        EXPECT_EQ(card->sixteenBit(), (c.mode & CAP_16BIT) != 0);
        EXPECT_EQ(card->channel(), (c.mode & CAP_16BIT) ? 5 : 1);
        soundDevice.stopOutput();
        EXPECT_EQ(sbTimerClient(), -1);
        EXPECT_EQ(timerDivisor(), TIMER_NORMAL_DIVISOR);
        shutdownSound();
    }
}

TEST_F(SbDriverFixture, StopAndShutdownPutBackWhatTheyChanged) {
    struct Case {
        const char* model;
        int irq;
    } cases[] = {{"sb16", 5}, {"sb16", 10}, {"sbpro", 7}, {"sb1", 5}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.model) + " IRQ " + std::to_string(c.irq));
        SetUp();
        install(c.model, c.irq);
        blaster(("A220 I" + std::to_string(c.irq) + " D1 H5").c_str());
        // Both interrupt controllers start fully masked, so a line that the driver opens and does
        // not close again shows up at the end.
        pc::outp(0x21, 0xFF);
        pc::outp(0xA1, 0xFF);
        u8 vector = u8(c.irq < 8 ? c.irq + 8 : c.irq + 0x68);
        pc::InterruptHandler before = pc::getVector(vector);
        ASSERT_EQ(initSound(1), DEVICE_OK) << soundErrorText();
        // The line is open while the driver runs.
        EXPECT_EQ(m.pic().mask(c.irq < 8 ? 0 : 1) & (1 << (c.irq & 7)), 0);
        if (c.irq >= 8) {
            EXPECT_EQ(m.pic().mask(0) & 0x04, 0);
        }
        // The second round shows that stopping leaves the driver able to start again without a new
        // initSound.
        for (int round = 0; round < 2; ++round) {
            soundDevice.startOutput();
            m.advanceBy(100 * pc::kMillisecond);
            EXPECT_GT(m.irqCount(c.irq), 0u);
            EXPECT_NE(pc::getVector(vector), before);
            soundDevice.stopOutput();
            EXPECT_FALSE(card->playing());
            // The channel is masked after a stop, so the card can no longer read a buffer that
            // shutdown is about to give up.
            EXPECT_TRUE(m.dma().masked(sbDmaChannel().channel));
        }
        // The count must stand still after the stop, before shutdown has had a chance to silence
        // the card.
        u64 irqs = m.irqCount(c.irq);
        m.advanceBy(100 * pc::kMillisecond);
        EXPECT_EQ(m.irqCount(c.irq), irqs);
        shutdownSound();
        EXPECT_EQ(pc::getVector(vector), before);
        EXPECT_EQ(m.pic().mask(0), 0xFF);
        EXPECT_EQ(m.pic().mask(1), 0xFF);
        EXPECT_EQ(timerDivisor(), TIMER_NORMAL_DIVISOR);
        if (card->hasMixer()) {
            // The stereo bit set for the Pro must not outlast the driver, or a later program's
            // mono sound would play as stereo.
            EXPECT_EQ(card->mixerRegister(0x0E), 0);
        }
    }
}

TEST_F(SbDriverFixture, OutputFilterOnThePro) {
    for (const char* model : {"sbpro", "sb16"}) {
        SCOPED_TRACE(model);
        SetUp();
        install(model);
        blaster("A220 I5 D1");
        ASSERT_EQ(initSound(1), DEVICE_OK);
        soundDevice.startOutput();
        u8 before = card->mixerRegister(0x0E);
        setOutputFilter(0);
        bool pro = std::string(model) == "sbpro";
        // Bit 0x20 bypasses the Pro's output filter. It is added to the register's value, because
        // bit 0x02 beside it holds the stereo switch. On the SB16 the register stays untouched.
        EXPECT_EQ(card->mixerRegister(0x0E), pro ? (before | 0x20) : before);
        if (pro) {
            EXPECT_NE(card->mixerRegister(0x0E) & 0x02, 0);
        } // still stereo
        setOutputFilter(1);
        EXPECT_EQ(card->mixerRegister(0x0E), before);
        // The filter changes while music plays, so output must not be stopped for it.
        EXPECT_TRUE(outputRunning);
        EXPECT_TRUE(card->playing());
        shutdownSound();
    }
}

// A card that stops answering (here: taken off the bus) never hangs the
// driver: every DSP wait gives up after its time-out.
TEST_F(SbDriverFixture, DspWaitsGiveUp) {
    install("sb16");
    blaster("A220 I5 D1 H5");
    ASSERT_EQ(initSound(1), DEVICE_OK) << soundErrorText();
    // The card leaves after a successful start, so the driver still takes it for present and waits
    // on ports that no longer answer.
    card.reset();
    pc::Time before = m.now();
    soundDevice.startOutput();
    soundDevice.stopOutput();
    // Nothing here advances the clock directly, so the time measured below was spent in the
    // driver's own waits.
    shutdownSound();
    // Each wait lasted its two hundredths of a second of machine time.
    EXPECT_GE(m.now() - before, 20 * pc::kMillisecond);
    EXPECT_FALSE(outputRunning);
}
