// The virtual GF1 and InterWave driven by raw port accesses.
#include "pc/GusCard.h"
#include "pc/Dos.h"
#include "pc/Machine.h"
#include "pc/Pic.h"
#include "pc/Platform.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <functional>
#include <memory>
#include <vector>

using namespace pc;

namespace {

// Base port of the card under test. B + 0x102 selects a voice and B + 0x103 a register; B + 0x104
// takes that register's 16-bit value, B + 0x105 an 8-bit one, and B + 0x107 is the window onto the
// current DRAM address.
constexpr u16 B = 0x240;

struct CaptureSink : AudioSink {
    std::vector<i16> samples; // interleaved left, right
    u32 rate = 0;
    void write(AudioSource, const i16* frames, u32 count, u32 r, Time) override {
        samples.insert(samples.end(), frames, frames + 2 * count);
        rate = r;
    }
    i16 left(size_t i) const { return samples[2 * i]; }
    i16 right(size_t i) const { return samples[2 * i + 1]; }
    size_t frames() const { return samples.size() / 2; }
};

// Sets up a machine with the sink attached but no card: a test calls make() with the configuration
// it needs. For a sounding voice the order is DRAM contents, setVoice(), run(), then the voice
// control in register 0x00, which starts it. The card is declared last and so destroyed before the
// sink and the machine.
struct GusCardFixture : ::testing::Test {
    Machine m;
    CaptureSink sink;
    std::unique_ptr<GusCard> card;

    void SetUp() override {
        m.makeCurrent();
        m.setAudioSink(&sink);
    }
    // The assignment builds the new card before it destroys the old one. Tests that make several
    // cards therefore call card.reset() first, or two would exist on the same ports for a moment.
    void make(GusConfig config = {}) { card = std::make_unique<GusCard>(m, config); }
    void selectVoice(u8 v) { outp(B + 0x102, v); }
    void w8(u8 reg, u8 v) {
        outp(B + 0x103, reg);
        outp(B + 0x105, v);
    }
    void w16(u8 reg, u16 v) {
        outp(B + 0x103, reg);
        outpw(B + 0x104, v);
    }
    u8 r8(u8 reg) {
        outp(B + 0x103, reg);
        return inp(B + 0x105);
    }
    u16 r16(u8 reg) {
        outp(B + 0x103, reg);
        return inpw(B + 0x104);
    }
    // Register 0x43 takes bits 0 to 15 of the address and 0x44 the bits above: 0x9ABCD is written
    // as 0xABCD and 0x09. The byte write to 0x44 limits this helper to 24 bits, or 16 MB.
    void dramAddress(u32 a) {
        w16(0x43, u16(a));
        w8(0x44, u8(a >> 16));
    }
    void poke(u32 a, u8 v) {
        dramAddress(a);
        outp(B + 0x107, v);
    }
    u8 peek(u32 a) {
        dramAddress(a);
        return inp(B + 0x107);
    }
    // Splits a sample address over a register pair. The first gets bits 7 to 22, the second bits 0
    // to 6 in its top seven bits: 0x1005 becomes 0x0020 and 0x0A00. Bits from 23 up are lost in
    // the cast; the InterWave test past 8 MB supplies them through register 0x10.
    void address(u8 reg, u32 a) {
        w16(reg, u16(a >> 7));
        w16(u8(reg + 1), u16(a << 9));
    }
    // Out of reset with output and interrupts, latches on.
    void run() {
        w8(0x4C, 7);
        outp(B, 0x09);
    }
    // A voice at full volume with its ramp stopped.
    void setVoice(u8 v, u32 loopStart, u32 loopEnd, u32 position, u16 frequency, u8 pan) {
        selectVoice(v);
        // Stops the volume ramp before the volume is set below, so that no running ramp can move
        // it away from 4095.
        w8(0x0D, 3);
        w16(0x01, frequency);
        address(0x02, loopStart);
        address(0x04, loopEnd);
        address(0x0A, position);
        w16(0x09, u16(4095 << 4));
        w8(0x0C, pan);
    }
};

// The scale that best maps the reference onto the output; then the largest
// difference left. A right waveform leaves only rounding.
double worstError(const std::vector<double>& out, const std::vector<double>& ref,
                  double* scaleOut = nullptr) {
    // The scale is the least-squares fit, sum of out x ref over sum of ref x ref. For ref {1, 2}
    // and out {10, 21} it is 52 / 5 = 10.4, which leaves errors of 0.4 and 0.2, so 0.4 is
    // returned. out must be at least as long as ref.
    double num = 0, den = 0;
    for (size_t i = 0; i < ref.size(); ++i) {
        num += out[i] * ref[i];
        den += ref[i] * ref[i];
    }
    double k = den > 0 ? num / den : 0;
    if (scaleOut) *scaleOut = k;
    double worst = 0;
    for (size_t i = 0; i < ref.size(); ++i)
        worst = std::max(worst, std::fabs(out[i] - k * ref[i]));
    return worst;
}

// Values from -99 to 99, beginning -99, -62, -25. As 37 and 199 share no factor, they repeat only
// after 199 samples. None of the loop lengths used here is a multiple of that, so a voice that
// wraps to the wrong place gives different data.
i8 pattern(u32 i) {
    return i8(int((i * 37) % 199) - 99);
}

// ---- DRAM --------------------------------------------------------------------

TEST_F(GusCardFixture, DramKeepsBytesAcrossTheWholeMegabyte) {
    make();
    const u32 addresses[] = {0, 1, 0x3FFFF, 0x40000, 0x9ABCD, 0xFFFFF};
    for (u32 a : addresses)
        poke(a, u8(a * 7 + 3));
    for (u32 a : addresses)
        EXPECT_EQ(peek(a), u8(a * 7 + 3)) << a;
    EXPECT_EQ(card->memory()[0x9ABCD], u8(0x9ABCD * 7 + 3));
}

TEST_F(GusCardFixture, MissingMemoryDoesNotKeepWrites) {
    GusConfig c;
    c.memoryBytes = 256 * 1024;
    make(c);
    poke(0x3FFFF, 0x55);
    poke(0x40000, 0xAA);
    EXPECT_EQ(peek(0x3FFFF), 0x55);
    EXPECT_NE(peek(0x40000), 0xAA);
    EXPECT_EQ(peek(0), 0); // no alias of the missing bank
}

TEST_F(GusCardFixture, InterWaveWordAccessAutoIncrementsAndReachesHighMemory) {
    GusConfig c;
    c.interWave = true;
    c.memoryBytes = 16 << 20;
    make(c);
    w8(0x19, 1);
    w8(0x53, 5);
    // The last four bytes of the 16 MB, from 0xFFFFFC. The first word must move the address on by
    // two for the second, and both are stored low byte first.
    u32 base = (16u << 20) - 4;
    w16(0x43, u16(base));
    w16(0x44, u16(base >> 16));
    w16(0x51, 0x1234);
    w16(0x51, 0xABCD);
    EXPECT_EQ(card->memory()[base], 0x34);
    EXPECT_EQ(card->memory()[base + 1], 0x12);
    EXPECT_EQ(card->memory()[base + 3], 0xAB);
    // Byte access with auto-increment.
    w8(0x53, 1);
    w16(0x43, 0x0100);
    w16(0x44, 0);
    for (u8 i = 0; i < 4; ++i)
        outp(B + 0x107, u8(0xC0 + i));
    for (u8 i = 0; i < 4; ++i)
        EXPECT_EQ(card->memory()[0x100 + i], 0xC0 + i);
    // An address past the memory neither aliases nor stores.
    u32 beyond = 16u << 20;
    // Auto-increment goes off because the write and the read after it must meet at the same
    // address. 0x1000000 needs a ninth bit in register 0x44, hence the word write below; the byte
    // write of dramAddress() would turn it into address 0.
    w8(0x53, 0);
    w16(0x43, u16(beyond));
    w16(0x44, u16(beyond >> 16));
    outp(B + 0x107, 0x88);
    EXPECT_NE(inp(B + 0x107), 0x88);
    EXPECT_NE(card->memory()[0], 0x88);
}

// ---- timers ----------------------------------------------------------------------

int g_timerIrqs = 0;
// Runs on IRQ 11. Register 0x45 stays selected through the read and both writes that take the
// enable bits away and restore them. Without this acknowledgement the line would stay high and
// bring no new edge, as UnacknowledgedTimerInterruptsOnce shows.
void timerHandler() {
    ++g_timerIrqs;
    // Acknowledge: the status is cleared by taking the enable bits away.
    outp(B + 0x103, 0x45);
    u8 enabled = inp(B + 0x105);
    outp(B + 0x105, 0);
    outp(B + 0x105, enabled);
    // IRQ 11 arrives through the second interrupt controller, so both need an end of interrupt:
    // 0xA0 is the second, 0x20 the first.
    outp(0xA0, 0x20);
    outp(0x20, 0x20);
}

struct TimerCase {
    int timer;
    u8 count;
    Time period;
};

TEST_F(GusCardFixture, TimersInterruptAtTheirPeriod) {
    const TimerCase cases[] = {
        {1, 125, 10 * kMillisecond}, // 125 x 80 us
        {1, 250, 20 * kMillisecond},
        {2, 50, 16 * kMillisecond}, // 50 x 320 us
    };
    for (const TimerCase& tc : cases) {
        make();
        g_timerIrqs = 0;
        setVector(0x73, timerHandler); // IRQ 11
        outp(B, 0x48);
        outp(B + 0xB, 5); // IRQ latch: line 11
        run();
        u8 enable = tc.timer == 1 ? 0x04 : 0x08;
        // The counter runs upwards to its overflow, so the register takes 256 less the count: 125
        // steps are loaded as 131.
        w8(tc.timer == 1 ? 0x46 : 0x47, u8(256 - tc.count));
        w8(0x45, enable);
        outp(B + 8, 4);
        outp(B + 9, tc.timer == 1 ? 1 : 2);
        Time start = m.now();
        // The extra millisecond lets an interrupt due exactly on the full second be counted. The
        // cases expect 100, 50 and 62: at 16 ms the 62nd comes after 992 ms and the 63rd only
        // after 1008 ms.
        m.advance(start + kSecond + kMillisecond);
        EXPECT_EQ(g_timerIrqs, int(kSecond / tc.period)) << tc.timer << " " << int(tc.count);
        // Stopping the timer stops the interrupts.
        outp(B + 9, 0x80);
        int before = g_timerIrqs;
        m.advance(m.now() + kSecond);
        EXPECT_EQ(g_timerIrqs, before);
        card.reset();
    }
}

TEST_F(GusCardFixture, SilentIrqSetsStatusButNeverInterrupts) {
    GusConfig c;
    c.silentIrq = true;
    make(c);
    g_timerIrqs = 0;
    setVector(0x73, timerHandler);
    outp(B, 0x48);
    outp(B + 0xB, 5);
    run();
    w8(0x46, 256 - 10);
    w8(0x45, 0x04);
    outp(B + 8, 4);
    outp(B + 9, 1);
    m.advance(m.now() + 50 * kMillisecond);
    EXPECT_EQ(g_timerIrqs, 0);
    EXPECT_EQ(m.irqCount(11), 0u);
    EXPECT_TRUE(inp(B + 6) & 0x04);
}

TEST_F(GusCardFixture, UnacknowledgedTimerInterruptsOnce) {
    make();
    outp(B, 0x48);
    outp(B + 0xB, 5);
    run();
    w8(0x46, 256 - 10);
    w8(0x45, 0x04);
    outp(B + 8, 4);
    outp(B + 9, 1);
    outp(0xA1, 0x08); // line 11 masked: the request waits
    m.advance(m.now() + 100 * kMillisecond);
    EXPECT_EQ(m.pic().requests(1) & 0x08, 0x08);
    EXPECT_EQ(m.irqCount(11), 0u);
    // Unmasked, the request is taken; the status is never acknowledged (the
    // BIOS stub only ends the interrupt), so the line stays high: no new edge.
    outp(0xA1, 0x00);
    // Another 125 timer periods of 800 us pass here, yet the count must stay at one, because the
    // controller reacts to a rising edge.
    m.advance(m.now() + 100 * kMillisecond);
    EXPECT_EQ(m.irqCount(11), 1u);
}

// ---- voices ----------------------------------------------------------------------

// Where the reference voice is after n frames of `step` samples per frame.
using Path = std::function<double(int n)>;

struct VoiceCase {
    const char* name;
    u8 control;
    u32 loopStart, loopEnd, position; // in samples from the data start
    u16 frequency;
    Path path; // sample index played at frame n, or -1 when silent
};

// p must not lie before s, since fmod would then return a negative rest. With s = 100 and e = 250
// the period is 300; p = 300 gives t = 200, 50 past the turn, so the result is 200.
double fold(double p, double s, double e) { // triangle wave between s and e
    double period = 2 * (e - s);
    double t = std::fmod(p - s, period);
    return t <= e - s ? s + t : e - (t - (e - s));
}

TEST_F(GusCardFixture, VoicesPlayTheirDataWithLoopsAndDirections) {
    // A frequency of 1024 moves one sample per frame. The paths also pin down the ends: a forward
    // voice is silent from its end on (frame 300), a backward one still plays its start (frame 180
    // is sample 20), and at half speed the end comes after (400 - 10) x 2 = 780 frames.
    const VoiceCase cases[] = {
        {"one shot stops at its end", 0x00, 0, 300, 0, 1024,
         [](int n) { return n < 300 ? n : -1.0; }},
        {"forward loop", 0x08, 100, 250, 0, 1024,
         [](int n) { return n < 250 ? double(n) : 100 + std::fmod(n - 250, 150.0); }},
        {"bidirectional loop", 0x18, 100, 250, 0, 1024,
         [](int n) { return n < 100 ? double(n) : fold(n, 100, 250); }},
        {"backwards from the middle", 0x40, 20, 400, 200, 1024,
         [](int n) { return n <= 180 ? 200.0 - n : -1.0; }},
        {"double speed", 0x08, 0, 512, 0, 2048, [](int n) { return std::fmod(2.0 * n, 512); }},
        {"half speed interpolates", 0x00, 0, 400, 10, 512,
         [](int n) { return n < 780 ? 10 + n / 2.0 : -1.0; }},
    };
    const u32 dataStart = 0x1000;
    for (const VoiceCase& vc : cases) {
        SCOPED_TRACE(vc.name);
        sink.samples.clear();
        make();
        for (u32 i = 0; i < 1200; ++i)
            poke(dataStart + i, u8(pattern(i)));
        setVoice(0, dataStart + vc.loopStart, dataStart + vc.loopEnd, dataStart + vc.position,
                 vc.frequency, 0);
        run();
        w8(0x00, vc.control);
        m.advance(m.now() + 40 * kMillisecond);
        ASSERT_GE(sink.frames(), 1000u);
        std::vector<double> out, ref;
        for (int n = 0; n < 1000; ++n) {
            double p = vc.path(n);
            double r = 0;
            if (p >= 0) {
                int i = int(p);
                double f = p - i;
                // Linear interpolation, which matters only in the half speed case. There frame 1
                // lies at 10.5, between the values 72 and -90, so the reference is -9.
                r = pattern(u32(i)) + f * (pattern(u32(i + 1)) - pattern(u32(i)));
            }
            out.push_back(sink.left(size_t(n)));
            ref.push_back(r);
            EXPECT_EQ(sink.right(size_t(n)), 0) << n; // pan 0: all left
        }
        double k = 0;
        EXPECT_LT(worstError(out, ref, &k), 2.0);
        // A silent output would pass the error check with a scale of 0, so the scale has to show
        // that the voice sounded.
        EXPECT_GT(k, 10.0);
        card.reset();
    }
}

// 16-bit data is addressed in words. The GF1 halves only the offset inside a 256 KB bank: 0x40200
// is bank 1 plus 0x200 and becomes 0x40100. The InterWave with register 0x19 set halves the whole
// address, 0x90200 to 0x48100.
struct WideCase {
    const char* name;
    bool interWave;
    u32 byteAddress;  // where the words lie in DRAM
    u32 voiceAddress; // what the voice registers get
};

TEST_F(GusCardFixture, SixteenBitVoicesUseWordAddresses) {
    const WideCase cases[] = {
        {"GF1 bank 0", false, 0x00200, 0x00100},
        {"GF1 bank 1 keeps the bank bits", false, 0x40200, 0x40100},
        {"GF1 bank 3", false, 0xC0000, 0xC0000},
        {"InterWave halves the byte address", true, 0x90200, 0x48100},
    };
    for (const WideCase& wc : cases) {
        SCOPED_TRACE(wc.name);
        sink.samples.clear();
        GusConfig c;
        c.interWave = wc.interWave;
        make(c);
        if (wc.interWave) w8(0x19, 1);
        for (u32 i = 0; i < 600; ++i) {
            i16 s = i16(pattern(i) * 300);
            poke(wc.byteAddress + 2 * i, u8(s));
            poke(wc.byteAddress + 2 * i + 1, u8(u16(s) >> 8));
        }
        setVoice(0, wc.voiceAddress, wc.voiceAddress + 500, wc.voiceAddress, 1024, 15);
        run();
        // 0x04 selects 16-bit data without a loop. The voice ends after 500 words, so the last 100
        // frames compared must be silent.
        w8(0x00, 0x04);
        m.advance(m.now() + 30 * kMillisecond);
        ASSERT_GE(sink.frames(), 600u);
        std::vector<double> out, ref;
        for (int n = 0; n < 600; ++n) {
            out.push_back(sink.right(size_t(n)));
            ref.push_back(n < 500 ? pattern(u32(n)) * 300.0 : 0.0);
            EXPECT_EQ(sink.left(size_t(n)), 0) << n;
        }
        double k = 0;
        EXPECT_LT(worstError(out, ref, &k), 2.0);
        EXPECT_GT(k, 0.1);
        card.reset();
    }
}

TEST_F(GusCardFixture, InterWaveAddressesPast8MegabytesTakeTheUpperBits) {
    GusConfig c;
    c.interWave = true;
    make(c);
    w8(0x19, 1);
    const u32 at = 0xC00100; // 12 MB: beyond what the high parts hold
    for (u32 i = 0; i < 300; ++i)
        poke(at + i, u8(pattern(i)));
    // A decoy where the address would land without its upper bits.
    for (u32 i = 0; i < 300; ++i)
        poke((at & 0x7FFFFF) + i, 0x40);
    // The steps of setVoice() with register 0x10 added. The register pairs hold 23 bits of an
    // address, and 0xC00100 >> 23 = 1 supplies the rest. One value serves start, end and position
    // because they lie in the same 8 MB.
    selectVoice(2);
    w8(0x0D, 3);
    w16(0x01, 1024);
    w16(0x09, u16(4095 << 4));
    w8(0x0C, 0);
    w8(0x10, u8(at >> 23));
    address(0x02, at);
    address(0x04, at + 256);
    address(0x0A, at);
    run();
    w8(0x00, 0x08);
    m.advance(m.now() + 20 * kMillisecond);
    ASSERT_GE(sink.frames(), 512u);
    std::vector<double> out, ref;
    for (u32 n = 0; n < 512; ++n) {
        out.push_back(sink.left(n));
        ref.push_back(pattern(n % 256));
    }
    EXPECT_LT(worstError(out, ref), 2.0);
    selectVoice(2);
    EXPECT_EQ(r8(0x90), at >> 23);
}

TEST_F(GusCardFixture, VoiceAndRampInterruptsAreReportedPerVoice) {
    make();
    outp(B, 0x48);
    outp(B + 0xB, 5);
    run();
    outp(0xA1, 0x08); // keep the line masked: the test reads the sources itself
    for (u32 i = 0; i < 64; ++i)
        poke(0x300 + i, 0x10);
    setVoice(6, 0x300, 0x340, 0x300, 1024, 7);
    w8(0x00, 0x20); // one shot with its interrupt
    selectVoice(9);
    // The ramp goes from volume 0x100 to the bound 0x20, which means 0x200: 256 in steps of 63
    // takes five frames. Voice 6 has 64 samples to play, so the 5 ms below, some 220 frames, cover
    // both interrupts.
    w8(0x06, 0x3F);
    w8(0x07, 0x10);
    w8(0x08, 0x20);
    w16(0x09, u16(0x100 << 4));
    w8(0x0D, 0x20); // ramp up with its interrupt
    m.advance(m.now() + 5 * kMillisecond);
    EXPECT_EQ(inp(B + 6) & 0x60, 0x60);
    EXPECT_EQ(m.pic().requests(1) & 0x08, 0x08);
    // A read of 0x8F reports one waiting voice and takes it off the queue. The cause bits are
    // active when clear: 0x80 clear means a wavetable interrupt, 0x40 clear a ramp interrupt, and
    // both set means none.
    u8 first = r8(0x8F);
    EXPECT_EQ(first & 0x1F, 6);
    EXPECT_EQ(first & 0xC0, 0x40); // a wavetable interrupt, no ramp one
    u8 second = r8(0x8F);
    EXPECT_EQ(second & 0x1F, 9);
    EXPECT_EQ(second & 0xC0, 0x80);   // a ramp interrupt
    EXPECT_EQ(r8(0x8F) & 0xC0, 0xC0); // nothing left
    EXPECT_EQ(inp(B + 6) & 0x60, 0);
}

// Whatever a program writes, the card keeps to its memory and its output
// stays sound; afterwards it still works normally.
TEST_F(GusCardFixture, ArbitraryRegisterWritesStayInsideTheCard) {
    for (bool interWave : {false, true}) {
        GusConfig c;
        c.interWave = interWave;
        c.memoryBytes = 256 * 1024;
        make(c);
        run();
        // The fixed seed repeats the same sequence in each run. The shift drops the low eight
        // bits, which have short periods in a generator of this kind.
        u32 seed = 12345;
        auto next = [&] {
            seed = seed * 1103515245u + 12345u;
            return seed >> 8;
        };
        for (int i = 0; i < 20000; ++i) {
            selectVoice(u8(next() % 32));
            u8 reg = u8(next() % 0x60);
            if (reg == 0x4C) continue; // keep the card running
            if (next() % 2) {
                w16(reg, u16(next()));
            } else {
                w8(reg, u8(next()));
            }
            if (i % 16 == 0) outp(B + 0x107, u8(next()));
            if (i % 64 == 0) m.advance(m.now() + 100 * kMicrosecond);
        }
        m.advance(m.now() + 50 * kMillisecond);
        EXPECT_FALSE(sink.samples.empty());
        // The random writes may have left any value in 0x53; 0 gives back the plain byte access
        // that poke() and peek() need.
        w8(0x53, 0);
        poke(0x1234, 0x5A);
        EXPECT_EQ(peek(0x1234), 0x5A);
        card.reset();
    }
}

// The low six bits of rate are the step size; the top two choose whether it is taken every 1, 8,
// 64 or 512 frames. start and end are the upper eight bits of a 12-bit volume, so 0x04 means 64.
struct RampCase {
    u8 rate;
    u8 start, end;
    bool down;
};

TEST_F(GusCardFixture, VolumeRampsStepAtTheirRateAndStopAtTheBound) {
    const RampCase cases[] = {
        {0x10, 0x04, 0xFC, false}, // 16 per frame
        {0x3F, 0x04, 0xFC, true},
        {0x50, 0x10, 0x90, false}, // 16 every 8 frames
        {0x81, 0x40, 0x48, true},  // 1 every 64 frames
    };
    const u32 divider[] = {1, 8, 64, 512};
    for (const RampCase& rc : cases) {
        SCOPED_TRACE(int(rc.rate));
        make();
        run();
        selectVoice(3);
        w8(0x06, rc.rate);
        w8(0x07, rc.start);
        w8(0x08, rc.end);
        u16 from = u16((rc.down ? rc.end : rc.start) << 4);
        u16 to = u16((rc.down ? rc.start : rc.end) << 4);
        w16(0x09, u16(from << 4));
        w8(0x0D, rc.down ? 0x40 : 0x00);
        // The step count is rounded up, and the first step falls on the first frame. Rate 0x50
        // from 0x10 to 0x90 takes 2048 / 16 = 128 steps, or 127 x 8 + 1 = 1017 frames. At rate
        // 0x3F, 63 steps of 63 would cover 3969 where 3968 are needed, so the last step must be
        // cut off at the bound.
        u32 steps = (u32(rc.end - rc.start) * 16 + (rc.rate & 63) - 1) / (rc.rate & 63);
        u32 frames = (steps - 1) * divider[rc.rate >> 6] + 1;
        Time framesTime = Time(frames) * kSecond / 44100;
        Time t0 = m.now();
        m.advance(t0 + framesTime - 2 * kSecond / 44100);
        selectVoice(3);
        EXPECT_FALSE(r8(0x8D) & 0x01);
        u16 mid = u16(r16(0x89) >> 4);
        EXPECT_TRUE(rc.down ? (mid < from && mid > to) : (mid > from && mid < to)) << mid;
        m.advance(t0 + framesTime + 2 * kSecond / 44100);
        EXPECT_TRUE(r8(0x8D) & 0x01);
        EXPECT_EQ(r16(0x89) >> 4, to);
        card.reset();
    }
}

TEST_F(GusCardFixture, OutputRateFollowsTheActiveVoices) {
    const struct {
        int voices;
        bool enhanced;
    } cases[] = {{14, false}, {16, false}, {32, false}, {24, true}};
    for (const auto& rc : cases) {
        sink.samples.clear();
        GusConfig c;
        c.interWave = rc.enhanced;
        make(c);
        // The register holds the voice count less one. 617400 divided by the count gives 44100 for
        // 14 voices and 19293 for 32; with register 0x19 set, 24 voices still run at 44100.
        w8(0x0E, u8(0xC0 | (rc.voices - 1)));
        if (rc.enhanced) w8(0x19, 1);
        run();
        Time start = m.now();
        m.advance(start + kSecond);
        u32 expected = rc.enhanced ? 44100u : 617400u / u32(rc.voices);
        EXPECT_EQ(sink.rate, expected);
        // One second of output, within the last flush interval.
        EXPECT_NEAR(double(sink.frames()), double(expected), expected / 100.0);
        card.reset();
    }
}

TEST_F(GusCardFixture, PanAndInterWaveOffsetsPlaceTheVoice) {
    struct PanCase {
        bool offsets;
        u8 pan;
        u16 leftOffset, rightOffset;
        int expectLeft, expectRight; // -1 silent, 0 either, 1 sounding
    };
    // Without offsets the pan alone places the voice. With them the pan must lose its effect: pan
    // 0 would be all left, but an offset of 4095 on the left silences that side and leaves only
    // the right.
    const PanCase cases[] = {
        {false, 0, 0, 0, 1, -1},   {false, 15, 0, 0, -1, 1},  {false, 7, 0, 0, 1, 1},
        {true, 0, 4095, 0, -1, 1}, {true, 0, 0, 4095, 1, -1}, {true, 15, 128, 128, 1, 1},
    };
    for (const PanCase& pc : cases) {
        sink.samples.clear();
        GusConfig c;
        c.interWave = pc.offsets;
        make(c);
        if (pc.offsets) w8(0x19, 1);
        for (u32 i = 0; i < 256; ++i)
            poke(0x2000 + i, u8(pattern(i)));
        setVoice(1, 0x2000, 0x2100, 0x2000, 1024, pc.pan);
        if (pc.offsets) {
            w8(0x15, 0x20);
            w16(0x1C, u16(pc.leftOffset << 4));
            w16(0x1B, u16(pc.rightOffset << 4));
        }
        run();
        w8(0x00, 0x08);
        m.advance(m.now() + 20 * kMillisecond);
        double l = 0, r = 0;
        for (size_t n = 0; n < 500; ++n) {
            l += std::abs(sink.left(n));
            r += std::abs(sink.right(n));
        }
        EXPECT_EQ(l > 0, pc.expectLeft > 0) << int(pc.pan);
        EXPECT_EQ(r > 0, pc.expectRight > 0) << int(pc.pan);
        if (pc.expectLeft > 0 && pc.expectRight > 0) {
            EXPECT_NEAR(l / r, 1.0, 0.15);
        }
        card.reset();
    }
}

TEST_F(GusCardFixture, OutputOffAndResetAreSilentButVoicesRun) {
    make();
    for (u32 i = 0; i < 256; ++i)
        poke(0x100 + i, u8(pattern(i)));
    setVoice(0, 0x100, 0x200, 0x100, 1024, 0);
    run();
    outp(B, 0x0B); // output off
    w8(0x00, 0x08);
    // 10 ms are 441 frames at 44100 a second. In a loop of 256 samples the voice then stands 185
    // into its second pass, at 0x1B9, whose high part is 3 where the start had 2. A time that
    // ended in the first half of the loop would read 2 again.
    m.advance(10 * kMillisecond);
    for (i16 s : sink.samples)
        ASSERT_EQ(s, 0);
    selectVoice(0);
    EXPECT_NE(r16(0x8A), u16(0x100 >> 7)); // the position moved on
}

} // namespace

namespace {

// ---- installing through ZK_CARDS ---------------------------------------------------

struct CardsCase {
    const char* cards;
    bool ok;
    u16 port;
    u32 memory;
    bool interWave, silent;
};

TEST(GusCards, CardNamesAndOptionsInstallTheCards) {
    const CardsCase cases[] = {
        {"gus", true, 0x240, 1u << 20, false, false},
        {"interwave", true, 0x240, 16u << 20, true, false},
        {"interwave:4m:noirq", true, 0x240, 4u << 20, true, true},
        {"gus:512k:port=260", true, 0x260, 512u << 10, false, false},
        {"gus:2m", false, 0, 0, false, false},
        {"gus:loud", false, 0, 0, false, false},
        {"gus:port=245", false, 0, 0, false, false},
        {"gus,interwave", false, 0, 0, false, false}, // the same ports twice
    };
    for (const CardsCase& c : cases) {
        SCOPED_TRACE(c.cards);
        Machine m;
        m.makeCurrent();
        // Declared after the machine, so the cards are destroyed while the machine they were
        // installed in still exists.
        CardSet set = installCards(m, c.cards);
        EXPECT_EQ(set.error.empty(), c.ok) << set.error;
        if (!c.ok) continue;
        ASSERT_EQ(set.cards.size(), 1u);
        auto* card = dynamic_cast<GusCard*>(set.cards[0].get());
        ASSERT_NE(card, nullptr);
        EXPECT_EQ(card->config().port, c.port);
        EXPECT_EQ(card->memorySize(), c.memory);
        EXPECT_EQ(card->config().interWave, c.interWave);
        EXPECT_EQ(card->config().silentIrq, c.silent);
        const char* ultrasnd = dos::getEnv("ULTRASND");
        ASSERT_NE(ultrasnd, nullptr);
        // Compared only when the host's own environment has no ULTRASND. The conversion in base 16
        // stops at the first comma, which leaves the port.
        if (!std::getenv("ULTRASND")) {
            EXPECT_EQ(std::strtoul(ultrasnd, nullptr, 16), c.port);
        }
        if (c.interWave) {
            EXPECT_NE(dos::getEnv("INTERWAVE"), nullptr);
        }
    }
    // Other suites in this program probe for cards: leave no variables behind.
    dos::setEnv("ULTRASND", "");
    dos::setEnv("INTERWAVE", "");
}

} // namespace
