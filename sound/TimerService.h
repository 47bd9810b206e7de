// The PC timer service: up to 16 clients share timer channel 0 and
// interrupt 8. The timer runs at the smallest client period; each client is
// called once per period of its own, never re-entered, and the handler that
// was on interrupt 8 before keeps being called 18.2 times per second.
//
// Periods are in counts of the 1193181 Hz timer clock.
#pragma once

#include "pc/Types.h"

namespace kvb {

using TimerHandler = void (*)();

constexpr int MAX_TIMER_CLIENTS = 16;
constexpr pc::u32 TIMER_NORMAL_DIVISOR = 65536; // 18.2 Hz

// Client index, or -1 when 16 clients exist.
int addTimerClient(TimerHandler handler, pc::u32 period);
void changeTimerPeriod(TimerHandler handler, pc::u32 period);
// The client keeps its period and countdown and calls the new handler.
void changeTimerHandler(TimerHandler oldHandler, TimerHandler newHandler);
void removeTimerClient(TimerHandler handler);
// Channel 0 back to 18.2 Hz and the previous handler back on interrupt 8.
void restoreTimer();
// Drops every client and restores the timer (a new machine, program exit).
void resetTimerService();

int timerClientCount();
pc::u32 timerDivisor();

} // namespace kvb
