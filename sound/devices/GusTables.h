// The GF1 driver's tables and conversions: the logarithmic volume table,
// the latch values, frequency control, pan position and the timer setting
// for a tempo.
#pragma once

#include "pc/Types.h"

namespace kvb::gus {

using pc::i32;
using pc::u16;
using pc::u32;
using pc::u64;
using pc::u8;

constexpr int VOLUME_STEPS = 512;

// GF1 12-bit logarithmic volume for a linear volume 0..511.
u16 volume(int linear);

// Latch values of the IRQ and DMA control register; 0 for a line or
// channel the card cannot use.
u8 irqLatch(int irq);
u8 dmaLatch(int channel);

// Frequency control for `hz` at a voice shift and an output rate.
u16 frequencyControl(i32 hz, int shift, u32 rate);

// Pan position 0..15 for a panning -64..64 (clamped).
u8 panPosition(int panning);

// Timer 1 counts (80 us each) and handler calls per tick for a tempo, so
// that ticks come tempo x 2 / 5 times per second.
struct TimerSetting {
    int count = 0;
    int divider = 2;
};
TimerSetting timerSetting(int tempo);

// PC timer counts between two handler calls (two calls per tick).
u32 pcTimerPeriod(int tempo);

} // namespace kvb::gus
