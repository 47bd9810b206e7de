/*
 * Turns the player's volumes, rates, pannings and tempos into the numbers the GF1 registers and
 * timers take. The volume table is built on the first call and only read afterwards; the other
 * functions keep no state, so calls may come in any order. Input out of range is clamped or gives
 * a zero.
 */
#include "sound/devices/GusTables.h"

#include <algorithm>
#include <array>

namespace kvb::gus {

namespace {

const std::array<u16, VOLUME_STEPS>& volumeTable() {
    static const std::array<u16, VOLUME_STEPS> table = [] {
        std::array<u16, VOLUME_STEPS> t{};
        for (int k = 0; (1 << k) < VOLUME_STEPS; ++k) {
            int first = 1 << k;
            // Octave k covers 256 values in equal steps: linear 3 (k = 1) gives 8 * 256 + 128 =
            // 2176, and 511 gives 4095.
            for (int i = first; i < 2 * first; ++i)
                t[i] = u16((k + 7) * 256 + (i - first) * 256 / first);
            // The first entry of each octave from 2 on sits one below.
            if (k >= 1) --t[first];
        }
        return t;
    }();
    return table;
}

// 1562500 / tempo / 100 is the number of 80 us steps in half a tick.
constexpr u32 TIMER_CLOCK = 1562500;
constexpr u32 PC_TIMER_TICK_COUNTS = 149147625;

} // namespace

u16 volume(int linear) {
    return volumeTable()[std::clamp(linear, 0, VOLUME_STEPS - 1)];
}

u8 irqLatch(int irq) {
    switch (irq) {
    case 2:
        return 1;
    case 3:
        return 3;
    case 5:
        return 2;
    case 7:
        return 4;
    case 11:
        return 5;
    case 12:
        return 6;
    case 15:
        return 7;
    default:
        return 0;
    }
}

u8 dmaLatch(int channel) {
    switch (channel) {
    case 1:
        return 1;
    case 3:
        return 2;
    case 5:
        return 3;
    case 6:
        return 4;
    case 7:
        return 5;
    default:
        return 0;
    }
}

u16 frequencyControl(i32 hz, int shift, u32 rate) {
    if (hz <= 0 || rate == 0) return 0;
    u64 scaled = u64(u32(hz) >> std::clamp(shift, 0, 31));
    // Doubling after the division keeps bit 0 clear; 44100 Hz at rate 44100 gives 1024.
    u64 fc = (scaled * 512 + rate / 2) / rate * 2;
    return u16(std::min<u64>(fc, 0xFFFE));
}

u8 panPosition(int panning) {
    int p = std::clamp(panning, -64, 64);
    return u8((p * 15 + 960) / 128);
}

TimerSetting timerSetting(int tempo) {
    TimerSetting s;
    if (tempo <= 0) return s;
    s.count = int(TIMER_CLOCK / u32(tempo) / 100);
    // Tempo 32 starts at 488 and ends as count 244 with divider 4, so the tick keeps its length.
    while (s.count >= 256) {
        s.count /= 2;
        s.divider *= 2;
    }
    return s;
}

u32 pcTimerPeriod(int tempo) {
    return tempo > 0 ? PC_TIMER_TICK_COUNTS / u32(tempo) / 100 : 0;
}

} // namespace kvb::gus
