/*
 * Runs two independent periodic timers on the machine's event schedule and calls expired_ with the
 * timer's number at the end of each period. The count is read when an event is scheduled, so a
 * change applies from the next reload.
 */
#include "pc/GusTimers.h"

#include "pc/Machine.h"

namespace pc {

namespace {
constexpr Time kTimer1Step = 80 * kMicrosecond;
constexpr Time kTimer2Step = 320 * kMicrosecond;
} // namespace

GusTimers::GusTimers(Machine& machine, std::function<void(int)> expired)
    : machine_(machine), expired_(std::move(expired)) {}

GusTimers::~GusTimers() {
    stopAll();
}

Time GusTimers::period(int timer) const {
    // Count 255 gives one step, 80 us on timer 1; count 0 gives 256 steps, 20.48 ms.
    Time steps = 256 - timers_[timer].count;
    return steps * (timer == 0 ? kTimer1Step : kTimer2Step);
}

void GusTimers::setCount(int timer, u8 value) {
    timers_[timer].count = value;
}

void GusTimers::schedule(int timer) {
    timers_[timer].event = machine_.schedule(machine_.now() + period(timer), [this, timer] {
        timers_[timer].event = 0;
        schedule(timer); // the count reloads at once, before the signal
        // The callback may stop this timer; run then cancels the event just scheduled.
        expired_(timer);
    });
}

void GusTimers::run(int timer, bool on) {
    Timer& t = timers_[timer];
    if (on == t.running) return;
    t.running = on;
    if (on) {
        schedule(timer);
    } else if (t.event) {
        machine_.cancel(t.event);
        t.event = 0;
    }
}

void GusTimers::stopAll() {
    run(0, false);
    run(1, false);
}

} // namespace pc
