#include "sound/TimerService.h"

#include "pc/Platform.h"

namespace kvb {

using pc::i64;
using pc::u32;
using pc::u8;

namespace {

constexpr u8 kTimerVector = 0x08;
constexpr pc::u16 kPitChannel0 = 0x40;
constexpr pc::u16 kPitCommand = 0x43;
constexpr u8 kChannel0LowHighRateGenerator = 0x34; // channel 0, low then high byte, mode 2
constexpr pc::u16 kPicCommand = 0x20;
constexpr u8 kEndOfInterrupt = 0x20;

struct Client {
    u32 id = 0; // which registration this slot holds (slots move on removal)
    TimerHandler handler = nullptr;
    i64 period = 0;
    i64 countdown = 0;
    bool enabled = false;
};

struct TimerServiceState {
    Client clients[MAX_TIMER_CLIENTS];
    int count = 0;
    u32 nextId = 1;
    u32 divisor = TIMER_NORMAL_DIVISOR;
    i64 accumulator = 0;
    pc::InterruptHandler previous = nullptr; // what was on interrupt 8
    bool saved = false;
    bool hooked = false;
};

constinit TimerServiceState g;

// Periods longer than the timer's slowest rate are fine: the countdown spans
// several interrupts. A zero period would call its client for ever.
u32 clampPeriod(u32 period) {
    return period == 0 ? 1 : period;
}

void programTimer(u32 divisor) {
    g.divisor = divisor;
    // A divisor of 65536 is written as 0.
    u32 written = divisor >= TIMER_NORMAL_DIVISOR ? 0 : divisor;
    pc::outp(kPitCommand, kChannel0LowHighRateGenerator);
    pc::outp(kPitChannel0, u8(written));
    pc::outp(kPitChannel0, u8(written >> 8));
}

int find(TimerHandler handler) {
    for (int i = 0; i < g.count; ++i)
        if (g.clients[i].handler == handler) return i;
    return -1;
}

Client* slotOf(u32 id) {
    for (int i = 0; i < g.count; ++i)
        if (g.clients[i].id == id) return &g.clients[i];
    return nullptr;
}

void timerInterrupt() {
    if (g.accumulator <= 0) {
        // Keep the previous handler (the BIOS clock) at 18.2 Hz; it
        // acknowledges the interrupt controller itself.
        g.accumulator += TIMER_NORMAL_DIVISOR;
        if (g.previous)
            g.previous();
        else
            pc::outp(kPicCommand, kEndOfInterrupt);
    } else {
        pc::outp(kPicCommand, kEndOfInterrupt);
    }
    for (int i = 0; i < g.count; ++i) {
        if (!g.clients[i].enabled) continue; // still running further up the stack
        Client* c = &g.clients[i];
        const u32 id = c->id;
        c->enabled = false;
        c->countdown -= g.divisor;
        while (c->countdown <= 0) {
            TimerHandler handler = c->handler; // may change between calls
            pc::enableInterrupts();
            if (handler) handler();
            pc::disableInterrupts();
            // Removals meanwhile may have moved this client to another slot,
            // or removed it.
            c = slotOf(id);
            if (!c) break;
            c->countdown += c->period;
        }
        if (c) c->enabled = true;
    }
    g.accumulator -= g.divisor;
}

void hook() {
    if (!g.saved) {
        g.previous = pc::getVector(kTimerVector);
        g.saved = true;
    }
    if (!g.hooked) {
        pc::setVector(kTimerVector, timerInterrupt);
        g.hooked = true;
    }
}

} // namespace

int addTimerClient(TimerHandler handler, u32 period) {
    if (g.count >= MAX_TIMER_CLIENTS) return -1;
    pc::InterruptGuard guard;
    period = clampPeriod(period);
    int index = g.count++;
    g.clients[index] = Client{g.nextId++, handler, period, period, true};
    if (period < g.divisor) programTimer(period);
    hook();
    return index;
}

void changeTimerPeriod(TimerHandler handler, u32 period) {
    pc::InterruptGuard guard;
    int i = find(handler);
    if (i < 0) return;
    period = clampPeriod(period);
    g.clients[i].period = period;
    if (period < g.divisor) programTimer(period);
}

void changeTimerHandler(TimerHandler oldHandler, TimerHandler newHandler) {
    pc::InterruptGuard guard;
    int i = find(oldHandler);
    if (i >= 0) g.clients[i].handler = newHandler;
}

void removeTimerClient(TimerHandler handler) {
    pc::InterruptGuard guard;
    int i = find(handler);
    if (i < 0) return;
    g.clients[i] = g.clients[--g.count];
    g.clients[g.count] = Client{};
    u32 smallest = TIMER_NORMAL_DIVISOR;
    for (int k = 0; k < g.count; ++k)
        if (g.clients[k].period < smallest) smallest = u32(g.clients[k].period);
    programTimer(smallest);
    if (g.count == 0 && g.hooked) {
        pc::setVector(kTimerVector, g.previous);
        g.hooked = false;
    }
}

void restoreTimer() {
    pc::InterruptGuard guard;
    programTimer(TIMER_NORMAL_DIVISOR);
    if (g.hooked) {
        pc::setVector(kTimerVector, g.previous);
        g.hooked = false;
    }
}

void resetTimerService() {
    // Without a machine there is no timer to put back, only the record.
    if (pc::machinePresent()) restoreTimer();
    for (Client& c : g.clients)
        c = Client{};
    g.count = 0;
    g.divisor = TIMER_NORMAL_DIVISOR;
    g.accumulator = 0;
    g.saved = false;
    g.previous = nullptr;
}

int timerClientCount() {
    return g.count;
}
u32 timerDivisor() {
    return g.divisor;
}

} // namespace kvb
