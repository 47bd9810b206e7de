// The GF1's two timers: timer 1 counts 80 us steps, timer 2 320 us steps,
// each from its loaded value up to 256, then reloads and signals.
#pragma once

#include "pc/PortDevice.h"

#include <array>
#include <functional>

namespace pc {

class GusTimers {
  public:
    // `expired(t)` runs (as device code) each time timer t (0 or 1) overflows.
    GusTimers(Machine& machine, std::function<void(int)> expired);
    ~GusTimers();
    GusTimers(const GusTimers&) = delete;
    GusTimers& operator=(const GusTimers&) = delete;

    // The value written to the count register (the timer runs 256 - value steps).
    void setCount(int timer, u8 value);
    u8 count(int timer) const { return timers_[timer].count; }
    // Starts or stops a timer; a timer that keeps running keeps its phase.
    void run(int timer, bool on);
    bool running(int timer) const { return timers_[timer].running; }
    void stopAll();

  private:
    struct Timer {
        u8 count = 0;
        bool running = false;
        EventId event = 0;
    };
    Time period(int timer) const;
    void schedule(int timer);

    Machine& machine_;
    std::function<void(int)> expired_;
    std::array<Timer, 2> timers_{};
};

} // namespace pc
