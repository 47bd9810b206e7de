// The virtual Sound Blaster answering raw port writes, as a driver would
// make them, in virtual time.
#include "pc/Dma.h"
#include "pc/Machine.h"
#include "pc/Platform.h"
#include "pc/SoundBlaster.h"

#include <gtest/gtest.h>

#include <vector>

using namespace pc;

namespace {

// Keeps what the card plays for comparison with the DMA buffer. count is in frames, so twice as
// many values are copied; rate is that of the latest write.
struct CaptureSink : AudioSink {
    std::vector<i16> samples; // interleaved stereo
    u32 rate = 0;
    void write(AudioSource, const i16* frames, u32 count, u32 r, Time) override {
        samples.insert(samples.end(), frames, frames + count * 2);
        rate = r;
    }
};

constexpr u16 kBase = 0x220;
// The interrupt handler is a plain function without arguments, so its counter and settings are
// globals. SetUp puts them back, as they would otherwise carry over from one test to the next.
int g_irqs = 0;
bool g_ack16 = false;
bool g_acknowledge = true;
u32 g_singleCycleLength = 0; // non-zero: the handler starts the next 0x14 block

// Bit 7 of the port is set while the DSP is busy. The loop has no time-out, so a card must have
// answered dspReset first.
void dspWrite(u8 v) {
    while (inp(kBase + 0xC) & 0x80) {
    }
    outp(kBase + 0xC, v);
}

// Gives up after 1000 polls and reads anyway, so a missing answer shows as a wrong value in the
// test instead of a hang.
u8 dspRead() {
    for (int i = 0; i < 1000 && !(inp(kBase + 0xE) & 0x80); ++i) {
    }
    return inp(kBase + 0xA);
}

bool dspReset() {
    outp(kBase + 6, 1);
    for (int i = 0; i < 8; ++i)
        inp(kBase + 6);
    outp(kBase + 6, 0);
    for (int i = 0; i < 1000; ++i)
        if (inp(kBase + 0xE) & 0x80) return inp(kBase + 0xA) == 0xAA;
    return false;
}

void sbIrq() {
    ++g_irqs;
    // Single-cycle output stops at the end of each block, so the next one is started from here.
    // The length goes out minus one, low byte first: 2048 is sent as 0xFF, 0x07.
    if (g_singleCycleLength) {
        dspWrite(0x14);
        dspWrite(u8(g_singleCycleLength - 1));
        dspWrite(u8((g_singleCycleLength - 1) >> 8));
    }
    // Reading the port acknowledges the interrupt at the card, 0xF for 16-bit transfers and 0xE
    // for 8-bit ones. The end of interrupt below is separate and goes to the interrupt controller,
    // so it is sent in either case.
    if (g_acknowledge) inp(kBase + (g_ack16 ? 0xF : 0xE));
    outp(0x20, 0x20);
}

// Programs a DMA channel to read `bytes` at a physical address, auto-init.
void programDma(int channel, u32 address, u32 bytes) {
    static const u8 pages[8] = {0x87, 0x83, 0x81, 0x82, 0x8F, 0x8B, 0x89, 0x8A};
    bool wide = channel >= 4;
    int sub = channel & 3;
    // Channels 4 to 7 sit on the second controller, whose registers are spaced two ports apart.
    u16 mask = wide ? 0xD4 : 0x0A, mode = wide ? 0xD6 : 0x0B, flip = wide ? 0xD8 : 0x0C;
    u16 addrPort = wide ? u16(0xC0 + 4 * sub) : u16(2 * sub);
    u16 countPort = wide ? u16(addrPort + 2) : u16(addrPort + 1);
    // The 16-bit channels count in words. For 0x20000 and 4096 bytes the word address is 0x10000,
    // of which the low 16 bits are sent, and the count is 2047. The controller moves one unit more
    // than its count, hence the minus one.
    u32 a = wide ? address / 2 : address;
    u32 c = (wide ? bytes / 2 : bytes) - 1;
    // The channel stays masked while its registers change and is opened by the last write, so the
    // card cannot fetch from a half-set address.
    outp(mask, u8(sub + 4));
    outp(mode, u8(0x18 + sub)); // auto-init, memory to card
    // Address and count go through 8-bit ports in two halves. Clearing the flip-flop makes the
    // next byte written the low one.
    outp(flip, 0);
    outp(addrPort, u8(a));
    outp(addrPort, u8(a >> 8));
    // The page comes from the byte address even on a 16-bit channel. It does not advance during a
    // transfer, so the buffer must not cross a page boundary.
    outp(pages[channel], u8(address >> 16));
    outp(flip, 0);
    outp(countPort, u8(c));
    outp(countPort, u8(c >> 8));
    outp(mask, u8(sub));
}

struct SbCardFixture : ::testing::Test {
    Machine m;
    CaptureSink sink;
    void SetUp() override {
        m.makeCurrent();
        m.setAudioSink(&sink);
        g_irqs = 0;
        g_ack16 = false;
        g_acknowledge = true;
        g_singleCycleLength = 0;
        setVector(0x0D, sbIrq);
        outp(0x21, inp(0x21) & ~0x20); // unmask IRQ 5
    }
    // A recognisable buffer at 0x20000.
    void fillBuffer(u32 bytes) {
        for (u32 i = 0; i < bytes; ++i)
            m.poke8(0x20000 + i, u8(i * 7 + 3));
    }
};

} // namespace

TEST_F(SbCardFixture, ResetAndVersionOfEveryModel) {
    for (const char* name : {"sb1", "sb2", "sb201", "sbpro", "sb16"}) {
        SoundBlasterConfig cfg;
        ASSERT_TRUE(soundBlasterModel(name, cfg));
        SoundBlaster card(m, cfg);
        ASSERT_TRUE(dspReset()) << name;
        dspWrite(0xE1);
        // The major version comes first, so the two reads must stay in separate statements to keep
        // their order.
        u16 version = u16(dspRead() << 8);
        version |= dspRead();
        EXPECT_EQ(version, cfg.dspVersion) << name;
        // Command 0xE0 answers with the inverted byte: 0x5A becomes 0xA5.
        dspWrite(0xE0);
        dspWrite(0x5A);
        EXPECT_EQ(dspRead(), 0xA5) << name;
        // The mixer chip exists from the Pro on.
        outp(kBase + 4, 0x22);
        // The comparison works both ways: models below 0x300 must read 0xFF here, and the later
        // ones must not.
        EXPECT_EQ(inp(kBase + 5) == 0xFF, cfg.dspVersion < 0x300) << name;
    }
}

TEST_F(SbCardFixture, NoCardAtAnotherPort) {
    SoundBlasterConfig cfg;
    cfg.port = 0x240;
    SoundBlaster card(m, cfg);
    EXPECT_FALSE(dspReset());
}

TEST_F(SbCardFixture, BlasterVariableOfModels) {
    struct Case {
        const char* model;
        const char* text;
    } cases[] = {
        {"sb16", "A220 I5 D1 H5 P330 T6"}, {"sbpro", "A220 I5 D1 T4"}, {"sb1", "A220 I5 D1 T1"}};
    for (const Case& c : cases) {
        SoundBlasterConfig cfg;
        ASSERT_TRUE(soundBlasterModel(c.model, cfg));
        EXPECT_EQ(blasterVariable(cfg), c.text);
    }
    SoundBlasterConfig cfg;
    EXPECT_FALSE(soundBlasterModel("sb3", cfg));
}

// Each model's own way of playing a DMA buffer: what reaches the sink is the
// buffer's data at the programmed rate, with an interrupt per block.
TEST_F(SbCardFixture, DmaOutputOfEveryModel) {
    struct Case {
        const char* model;
        int channel;
        bool wide;
        bool stereo;
        u32 rate; // frames per second the card must report
    } cases[] = {
        {"sb1", 1, false, false, 1000000 / (256 - 210)},
        {"sb2", 1, false, false, 1000000 / (256 - 210)},
        {"sb201", 1, false, false, 1000000 / (256 - 234)},
        {"sbpro", 1, false, true, 1000000 / (256 - 234) / 2},
        {"sb16", 5, true, true, 44100},
        {"sb16", 1, false, false, 22050},
    };
    const u32 bufferBytes = 4096, block = bufferBytes / 2;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.model) + (c.wide ? " 16-bit" : " 8-bit"));
        SoundBlasterConfig cfg;
        ASSERT_TRUE(soundBlasterModel(c.model, cfg));
        SoundBlaster card(m, cfg);
        sink.samples.clear();
        g_irqs = 0;
        g_singleCycleLength = 0;
        fillBuffer(bufferBytes);
        ASSERT_TRUE(dspReset());
        dspWrite(0xD1);
        programDma(c.channel, 0x20000, bufferBytes);
        u32 samplesPerBlock = c.wide ? block / 2 : block;
        u16 len = u16(samplesPerBlock - 1);
        g_ack16 = c.wide;
        if (cfg.dspVersion >= 0x400) {
            dspWrite(0x41);
            dspWrite(u8(c.rate >> 8));
            dspWrite(u8(c.rate));
            dspWrite(c.wide ? 0xB6 : 0xC6);
            dspWrite(c.stereo ? 0x20 : 0x00);
            dspWrite(u8(len));
            dspWrite(u8(len >> 8));
        } else {
            if (c.stereo) {
                outp(kBase + 4, 0x0E);
                outp(kBase + 5, 0x02);
            }
            dspWrite(0x40);
            dspWrite(cfg.dspVersion >= 0x201 ? 234 : 210);
            if (cfg.dspVersion < 0x200) {
                g_singleCycleLength = block;
                dspWrite(0x14);
                dspWrite(u8(len));
                dspWrite(u8(len >> 8));
            } else {
                dspWrite(0x48);
                dspWrite(u8(len));
                dspWrite(u8(len >> 8));
                dspWrite(cfg.dspVersion == 0x200 ? 0x1C : 0x90);
            }
        }
        const u32 seconds = 1;
        m.advanceBy(seconds * kSecond);
        EXPECT_TRUE(card.playing());
        EXPECT_EQ(card.frameRate(), c.rate);
        EXPECT_EQ(sink.rate, c.rate);
        u32 frames = u32(sink.samples.size() / 2);
        // About one second of frames (a block of slack for the single-cycle chain).
        u32 framesPerBlock = samplesPerBlock / (c.stereo ? 2 : 1);
        EXPECT_NEAR(double(frames), double(c.rate) * seconds, framesPerBlock);
        EXPECT_NEAR(g_irqs, double(frames) / framesPerBlock, 1.0);
        // The data is the buffer's, repeated.
        u32 check = std::min<u32>(frames, 3000);
        for (u32 f = 0; f < check; ++f) {
            for (int side = 0; side < 2; ++side) {
                i16 expected;
                if (c.wide) {
                    u32 word = (f * (c.stereo ? 2 : 1) + (c.stereo ? side : 0)) % (bufferBytes / 2);
                    u16 w = u16(m.peek8(0x20000 + 2 * word) | (m.peek8(0x20001 + 2 * word) << 8));
                    expected = i16(w ^ 0x8000);
                } else {
                    u32 byte = (f * (c.stereo ? 2 : 1) + (c.stereo ? side : 0)) % bufferBytes;
                    expected = i16((int(m.peek8(0x20000 + byte)) - 128) * 256);
                }
                ASSERT_EQ(sink.samples[2 * f + side], expected)
                    << "frame " << f << " side " << side;
            }
        }
        dspReset();
        EXPECT_FALSE(card.playing());
    }
}

TEST_F(SbCardFixture, UnacknowledgedInterruptIsNotRepeated) {
    SoundBlasterConfig cfg;
    SoundBlaster card(m, cfg);
    ASSERT_TRUE(dspReset());
    // The handler still sends its end of interrupt, so the interrupt controller is ready for more
    // and the card itself holds further ones back.
    g_acknowledge = false;
    programDma(1, 0x20000, 1024);
    dspWrite(0x40);
    dspWrite(256 - 100); // 10 kHz
    dspWrite(0x48);
    dspWrite(0xFF);
    // 0x01FF + 1 = 512 bytes at 10 kHz make about 19 blocks a second. Playback goes on although
    // the interrupt stays pending.
    dspWrite(0x01); // 512-byte blocks
    dspWrite(0x1C);
    m.advanceBy(kSecond);
    EXPECT_EQ(g_irqs, 1);
    EXPECT_GT(card.blocksPlayed(), 10u);
    inp(kBase + 0xE); // the acknowledge lets the next block end interrupt again
    m.advanceBy(kSecond);
    // One more and no further, because the handler still leaves the new interrupt unacknowledged.
    EXPECT_EQ(g_irqs, 2);
}

TEST_F(SbCardFixture, HighSpeedModeIgnoresCommandsUntilReset) {
    SoundBlasterConfig cfg;
    ASSERT_TRUE(soundBlasterModel("sbpro", cfg));
    SoundBlaster card(m, cfg);
    ASSERT_TRUE(dspReset());
    programDma(1, 0x20000, 1024);
    dspWrite(0x40);
    dspWrite(234);
    dspWrite(0x48);
    dspWrite(0xFF);
    dspWrite(0x01);
    dspWrite(0x90);
    EXPECT_TRUE(card.highSpeed());
    dspWrite(0xD0); // a pause is not heard in high-speed mode
    m.advanceBy(100 * kMillisecond);
    EXPECT_TRUE(card.playing());
    ASSERT_TRUE(dspReset());
    EXPECT_FALSE(card.playing());
    EXPECT_FALSE(card.highSpeed());
}

TEST_F(SbCardFixture, MaskedChannelStallsTheCard) {
    SoundBlasterConfig cfg;
    SoundBlaster card(m, cfg);
    ASSERT_TRUE(dspReset());
    programDma(1, 0x20000, 1024);
    // programDma leaves the channel open, so it is closed here before the card starts: bit 2 sets
    // the mask, the low bits choose the channel.
    outp(0x0A, 0x05); // mask channel 1 again
    dspWrite(0x40);
    dspWrite(256 - 100);
    dspWrite(0x48);
    dspWrite(0xFF);
    dspWrite(0x01);
    dspWrite(0x1C);
    m.advanceBy(kSecond);
    EXPECT_EQ(g_irqs, 0);
    EXPECT_TRUE(sink.samples.empty());
    // Opening the channel is enough. The card was waiting for data and goes on without a new
    // command, at about 19 interrupts a second.
    outp(0x0A, 0x01);
    m.advanceBy(kSecond);
    EXPECT_GT(g_irqs, 10);
}
