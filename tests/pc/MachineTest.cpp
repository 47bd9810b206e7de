/*
 * Runs the emulated PC's timer, interrupt controllers, event queue and speaker through port writes
 * and interrupt vectors, as a DOS program would. Tests install plain handler functions, move the
 * clock with advance, and read what the handlers left in globals. Apart from the last test, time
 * is virtual and moves only when the test's own calls move it, so exact tick counts can be
 * expected.
 */
#include "pc/Machine.h"
#include "pc/Pic.h"
#include "pc/Pit.h"
#include "pc/Platform.h"

#include <gtest/gtest.h>

#include <vector>

using namespace pc;

namespace {

// Handlers take no arguments, so they report through globals. These outlive a test and must be
// reset before the next one.
int g_ticks = 0;
std::vector<Time> g_times;
InterruptHandler g_old8 = nullptr;

void countingTimer() {
    ++g_ticks;
    g_times.push_back(Machine::current()->now());
    outp(0x20, 0x20);
}

// Control word 0x36 selects channel 0, low byte then high byte, so the two writes must keep this
// order.
void programTimer(u16 divisor) {
    outp(0x43, 0x36);
    outp(0x40, u8(divisor));
    outp(0x40, u8(divisor >> 8));
}

struct MachineFixture : ::testing::Test {
    Machine m;
    void SetUp() override {
        // The port and vector functions name no machine; they act on the current one.
        m.makeCurrent();
        g_ticks = 0;
        g_times.clear();
    }
};

} // namespace

TEST_F(MachineFixture, BiosTickCountsAt18Hz) {
    // The argument is a point in time, not a length, hence the now() + ... elsewhere.
    m.advance(10 * kSecond);
    // 65536 / 1193181 s per tick: 182 ticks in ten seconds.
    EXPECT_EQ(m.biosTicks(), 182u);
    EXPECT_EQ(m.clockHundredths(), 1000u);
}

TEST_F(MachineFixture, TimerRateFollowsDivisorWithoutDrift) {
    setVector(0x08, countingTimer);
    programTimer(u16(kPitClockHz / 50)); // 23863: 50.0002 Hz
    Time start = m.now();
    // 500 periods of 23863 counts take about 9.9997 s, so the last tick only just falls inside.
    m.advance(start + 10 * kSecond);
    EXPECT_EQ(g_ticks, 500);
    // A new divisor takes effect at once.
    programTimer(u16(kPitClockHz / 100));
    Time t = m.now();
    m.advance(t + kSecond);
    EXPECT_EQ(g_ticks, 600);
}

TEST_F(MachineFixture, MaskedAndDisabledInterruptsStayPending) {
    setVector(0x08, countingTimer);
    programTimer(1193); // about 1 kHz
    outp(0x21, 0x01);   // mask IRQ 0
    m.advance(m.now() + 10 * kMillisecond);
    EXPECT_EQ(g_ticks, 0);
    // About ten periods passed while masked, yet one request is kept.
    outp(0x21, 0x00); // unmasking delivers the pending request once
    EXPECT_EQ(g_ticks, 1);
    {
        InterruptGuard guard;
        m.advance(m.now() + 10 * kMillisecond);
        EXPECT_EQ(g_ticks, 1);
    }
    EXPECT_EQ(g_ticks, 2); // an edge is remembered once, not counted
}

namespace {
int g_nestedOrder = 0;
int g_irq5At = -1, g_irq0At = -1;
void irq5NoEoi() {
    g_irq5At = g_nestedOrder++;
}
void irq0Handler() {
    g_irq0At = g_nestedOrder++;
    outp(0x20, 0x20);
}
} // namespace

TEST_F(MachineFixture, InServiceBlocksLowerPriorityUntilEoi) {
    g_nestedOrder = 0;
    setVector(0x0D, irq5NoEoi);
    m.raiseIrq(5);
    EXPECT_EQ(g_irq5At, 0);
    EXPECT_EQ(m.pic().inService(0), 0x20);
    m.raiseIrq(5);
    EXPECT_EQ(m.irqCount(5), 1u); // blocked: its own level is in service
    setVector(0x08, irq0Handler);
    m.raiseIrq(0);
    EXPECT_EQ(g_irq0At, 1); // higher priority goes through
    // 0x60 plus the line number. The second request, held until now, runs at once.
    outp(0x20, 0x65);       // specific EOI for line 5
    EXPECT_EQ(m.irqCount(5), 2u);
}

namespace {
int g_slave = 0;
// The request passed through both controllers, so both need an end of interrupt.
void slaveHandler() {
    ++g_slave;
    outp(0xA0, 0x20);
    outp(0x20, 0x20);
}
} // namespace

TEST_F(MachineFixture, SlaveLinesCascadeThroughLine2) {
    g_slave = 0;
    setVector(0x72, slaveHandler); // IRQ 10
    m.raiseIrq(10);
    EXPECT_EQ(g_slave, 1);
    // Bit 2 is IRQ 10, as the slave's lines start at 8.
    outp(0xA1, 0x04); // mask IRQ 10 at the slave
    m.raiseIrq(10);
    EXPECT_EQ(g_slave, 1);
    outp(0xA1, 0x00);
    EXPECT_EQ(g_slave, 2);
}

namespace {
int g_chained = 0;
void chainingTimer() {
    ++g_chained;
    g_old8(); // the BIOS counts its tick and acknowledges
}
} // namespace

TEST_F(MachineFixture, HandlersChainToTheBios) {
    g_chained = 0;
    // Must be read before the vector is replaced, or the handler would chain to itself.
    g_old8 = getVector(0x08);
    setVector(0x08, chainingTimer);
    m.advance(kSecond);
    EXPECT_EQ(g_chained, 18);
    EXPECT_EQ(m.biosTicks(), 18u);
    setVector(0x08, g_old8);
    m.advance(2 * kSecond);
    EXPECT_EQ(g_chained, 18);
    EXPECT_EQ(m.biosTicks(), 36u);
}

TEST_F(MachineFixture, BusyWaitOnTheClockEnds) {
    u32 start = clockHundredths();
    // Nothing in the loop advances time, so reading the clock has to; otherwise it would never
    // end.
    while (clockHundredths() - start < 5) {
    }
    EXPECT_GE(m.now(), 50 * kMillisecond);
    EXPECT_LT(m.now(), 51 * kMillisecond);
}

TEST_F(MachineFixture, EventsRunInTimeOrderAndCanBeCancelled) {
    std::vector<int> order;
    m.schedule(30, [&] { order.push_back(3); });
    auto id = m.schedule(20, [&] { order.push_back(2); });
    m.schedule(10, [&] { order.push_back(1); });
    // Same time as the event before it: ties run in the order they were scheduled.
    m.schedule(10, [&] { order.push_back(11); });
    m.cancel(id);
    m.advance(100);
    EXPECT_EQ(order, (std::vector<int>{1, 11, 3}));
    EXPECT_EQ(m.now(), 100);
}

TEST_F(MachineFixture, PitLatchReadsCountDown) {
    outp(0x43, 0x34); // channel 0, lo/hi, mode 2
    outp(0x40, 0x00);
    outp(0x40, 0x10);                      // 4096
    m.advance(m.now() + 1 * kMillisecond); // about 1193 counts
    // Latches the count, so both bytes read below belong to the same moment.
    outp(0x43, 0x00);
    u8 low = inp(0x40);
    u8 high = inp(0x40);
    u16 count = u16(low | (high << 8));
    EXPECT_NEAR(int(count), 4096 - 1193, 4);
}

TEST_F(MachineFixture, SpeakerGateAndChannel2) {
    outp(0x43, 0xB6);
    outp(0x42, u8(1193));
    outp(0x42, u8(1193 >> 8));
    EXPECT_FALSE(m.pit().speakerOn());
    // Bit 0 opens the channel 2 gate and bit 1 connects the speaker; the other bits are kept.
    outp(0x61, inp(0x61) | 3);
    EXPECT_TRUE(m.pit().speakerOn());
    EXPECT_NEAR(m.pit().speakerFrequency(), 1000.15, 0.1);
    outp(0x61, inp(0x61) & 0xFC);
    EXPECT_FALSE(m.pit().speakerOn());
}

TEST_F(MachineFixture, UnclaimedPortsReadFF) {
    EXPECT_EQ(inp(0x2F0), 0xFF);
    EXPECT_EQ(inpw(0x2F0), 0xFFFF);
}

TEST(MachineRealTime, AdvancesWithTheHostClock) {
    Machine m;
    m.makeCurrent();
    m.startRealTime();
    Time start = m.now();
    // How long a yield lasts is up to the host, so only progress is checked, not an amount.
    for (int i = 0; i < 30; ++i)
        m.yield(Yield::Poll);
    // At least the waits happened; ticks of the BIOS kept coming meanwhile.
    EXPECT_GT(m.now(), start);
    m.stopRealTime();
}
