#include "sound/TimerService.h"

#include "host/Headless.h"
#include "pc/Pit.h"
#include "pc/Platform.h"

#include <gtest/gtest.h>

using namespace kvb;
using pc::kSecond;
using pc::u32;

namespace {

int g_calls[MAX_TIMER_CLIENTS + 1] = {};
int g_depth = 0;
int g_maxDepth = 0;
host::PlainPc* g_pc = nullptr; // the running test's machine, for the clients

template <int N> void client() {
    ++g_calls[N];
}

// A client that lets machine time run inside itself, long enough for further
// timer interrupts to arrive while it is still running.
void slowClient() {
    ++g_calls[0];
    ++g_depth;
    if (g_depth > g_maxDepth) g_maxDepth = g_depth;
    g_pc->advanceBy(30 * pc::kMillisecond);
    --g_depth;
}

struct TimerFixture : ::testing::Test {
    host::PlainPc m;
    void SetUp() override {
        m.makeCurrent();
        g_pc = &m;
        for (int& c : g_calls)
            c = 0;
        g_depth = g_maxDepth = 0;
    }
    // Clients of a failed test must not leak into the next one.
    void TearDown() override {
        resetTimerService();
        g_pc = nullptr;
    }
    void removeAll(std::initializer_list<TimerHandler> handlers) {
        for (TimerHandler h : handlers)
            removeTimerClient(h);
    }
};

} // namespace

TEST_F(TimerFixture, TimerRunsAtTheSmallestPeriodAndReturnsToNormal) {
    EXPECT_EQ(addTimerClient(client<1>, 23863), 0);
    EXPECT_EQ(addTimerClient(client<2>, 65536), 1);
    EXPECT_EQ(m.pit().divisor(0), 23863u);
    EXPECT_EQ(timerDivisor(), 23863u);
    EXPECT_NE(m.getVector(0x08), m.biosVector(0x08));

    removeTimerClient(client<1>);
    EXPECT_EQ(m.pit().divisor(0), 65536u);
    EXPECT_EQ(timerClientCount(), 1);
    removeTimerClient(client<2>);
    EXPECT_EQ(timerClientCount(), 0);
    EXPECT_EQ(m.getVector(0x08), m.biosVector(0x08));
}

TEST_F(TimerFixture, EachClientRunsAtItsOwnPeriodWhileTheClockKeeps18Hz) {
    // 50 Hz, 25 Hz and a period longer than the timer's slowest rate.
    addTimerClient(client<1>, 23863);
    addTimerClient(client<2>, 2 * 23863);
    addTimerClient(client<3>, 4 * 23863);
    m.advance(m.now() + 10 * kSecond);
    EXPECT_EQ(g_calls[1], 500);
    EXPECT_EQ(g_calls[2], 250);
    EXPECT_EQ(g_calls[3], 125);
    // The BIOS clock keeps its 18.2 Hz: 182 ticks in ten seconds.
    EXPECT_EQ(m.biosTicks(), 182u);
    removeAll({client<1>, client<2>, client<3>});
}

TEST_F(TimerFixture, SeventeenthClientIsRefused) {
    TimerHandler handlers[MAX_TIMER_CLIENTS + 1] = {
        client<0>,  client<1>,  client<2>,  client<3>,  client<4>,  client<5>,
        client<6>,  client<7>,  client<8>,  client<9>,  client<10>, client<11>,
        client<12>, client<13>, client<14>, client<15>, client<16>};
    for (int i = 0; i < MAX_TIMER_CLIENTS; ++i)
        EXPECT_EQ(addTimerClient(handlers[i], 30000 + i), i);
    EXPECT_EQ(addTimerClient(handlers[MAX_TIMER_CLIENTS], 20000), -1);
    EXPECT_EQ(m.pit().divisor(0), 30000u); // the refused period changed nothing
    for (TimerHandler h : handlers)
        removeTimerClient(h);
    EXPECT_EQ(timerClientCount(), 0);
    EXPECT_EQ(m.pit().divisor(0), 65536u);
}

TEST_F(TimerFixture, RemovalMovesTheLastClientAndKeepsItRunning) {
    addTimerClient(client<1>, 11931);
    addTimerClient(client<2>, 23863);
    addTimerClient(client<3>, 2 * 23863);
    removeTimerClient(client<1>);
    EXPECT_EQ(m.pit().divisor(0), 23863u);
    m.advance(m.now() + 10 * kSecond);
    EXPECT_EQ(g_calls[1], 0);
    EXPECT_EQ(g_calls[2], 500);
    EXPECT_EQ(g_calls[3], 250);
    removeAll({client<2>, client<3>});
}

TEST_F(TimerFixture, PeriodAndHandlerChangesApplyToTheRunningClient) {
    addTimerClient(client<1>, 23863);
    m.advance(m.now() + kSecond);
    EXPECT_EQ(g_calls[1], 50);
    changeTimerPeriod(client<1>, 11931);
    EXPECT_EQ(m.pit().divisor(0), 11931u);
    // The countdown under way finishes first; from then on 100 calls per second.
    m.advance(m.now() + kSecond);
    g_calls[1] = 0;
    m.advance(m.now() + kSecond);
    EXPECT_NEAR(g_calls[1], 100, 1);
    changeTimerHandler(client<1>, client<2>);
    m.advance(m.now() + kSecond);
    EXPECT_NEAR(g_calls[1], 100, 1);
    EXPECT_NEAR(g_calls[2], 100, 1);
    removeTimerClient(client<2>);
    EXPECT_EQ(timerClientCount(), 0);
}

TEST_F(TimerFixture, ClientIsNeverReEntered) {
    // The client takes 30 ms while interrupts come every 10 ms.
    addTimerClient(slowClient, 11931);
    m.advance(m.now() + kSecond);
    EXPECT_GT(g_calls[0], 0);
    EXPECT_EQ(g_maxDepth, 1);
    removeTimerClient(slowClient);
}

namespace {
// Removes itself on its second call, which comes while slowClient runs.
void leavingClient() {
    if (++g_calls[1] == 2) removeTimerClient(leavingClient);
}
} // namespace

TEST_F(TimerFixture, ClientMovedWhileRunningIsStillNotReEntered) {
    // The slow client is the last one: the leaving client's removal moves it
    // into the freed slot while it is still running further up the stack.
    addTimerClient(leavingClient, 11931);
    addTimerClient(slowClient, 11931);
    m.advance(m.now() + kSecond);
    EXPECT_EQ(g_calls[1], 2);
    EXPECT_EQ(timerClientCount(), 1);
    EXPECT_GT(g_calls[0], 10); // and it keeps being called afterwards
    EXPECT_EQ(g_maxDepth, 1);
    removeTimerClient(slowClient);
}

namespace {
pc::Time g_changedAt = 0;
pc::u64 g_irqsAtChange = 0;
// Doubles its own rate from inside its fifth call, as a tick that raises the
// tempo does.
void speedingClient() {
    if (++g_calls[2] == 5) {
        changeTimerPeriod(speedingClient, 11931);
        g_changedAt = g_pc->now();
        g_irqsAtChange = g_pc->irqCount(0);
    }
}
} // namespace

TEST_F(TimerFixture, PeriodShortenedInsideTheInterruptGivesOneInterruptPerPeriod) {
    addTimerClient(speedingClient, 23863);
    m.advance(m.now() + 200 * pc::kMillisecond);
    ASSERT_EQ(m.pit().divisor(0), 11931u);
    // 100 periods of 11931 counts after the change (rounded up to the ns):
    // exactly 100 interrupts, each one call, and no extra one at the change.
    pc::Time periods = (pc::Time(100) * 11931 * kSecond + pc::kPitClockHz - 1) / pc::kPitClockHz;
    m.advance(g_changedAt + periods);
    EXPECT_EQ(m.irqCount(0) - g_irqsAtChange, 100u);
    EXPECT_EQ(g_calls[2], 5 + 100);
    removeTimerClient(speedingClient);
}

TEST_F(TimerFixture, RestorePutsBackTheNormalRateAndHandler) {
    addTimerClient(client<1>, 23863);
    restoreTimer();
    EXPECT_EQ(m.pit().divisor(0), 65536u);
    EXPECT_EQ(m.getVector(0x08), m.biosVector(0x08));
    u32 before = m.biosTicks();
    m.advance(m.now() + 10 * kSecond);
    EXPECT_EQ(g_calls[1], 0);
    EXPECT_EQ(m.biosTicks() - before, 182u);
    removeTimerClient(client<1>);
}
