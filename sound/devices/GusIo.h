// Port-level access to a GF1 at a base port: register selection and data,
// DRAM bytes, detection, reset and timer 1. Every selection-and-data pair
// runs with interrupts disabled (and the previous state restored), so the
// card's interrupt handler and the main program never interleave them.
#pragma once

#include "pc/Types.h"

namespace kvb::gus {

using pc::u16;
using pc::u32;
using pc::u8;

// Port offsets from the base.
constexpr u16 MIX_CONTROL = 0x000; // bit 1 output off, bit 3 latches on, bit 6 IRQ latch select
constexpr u16 IRQ_STATUS = 0x006;
constexpr u16 TIMER_CONTROL = 0x008;
constexpr u16 TIMER_DATA = 0x009;
constexpr u16 IRQ_DMA_LATCH = 0x00B;
constexpr u16 REGISTER_CONTROL = 0x00F;
constexpr u16 MIDI_CONTROL = 0x100;
constexpr u16 VOICE_SELECT = 0x102;
constexpr u16 REGISTER_SELECT = 0x103;
constexpr u16 DATA_LOW = 0x104;
constexpr u16 DATA_HIGH = 0x105;
constexpr u16 DRAM_DATA = 0x107;

// GF1 registers (a voice register is read at its number + 0x80).
constexpr u8 VOICE_CONTROL = 0x00; // bits 0-1 stop, 2 16-bit, 3 loop, 4 bidirectional, 6 backwards
constexpr u8 FREQUENCY = 0x01;
constexpr u8 LOOP_START = 0x02; // high part; the low part follows
constexpr u8 LOOP_END = 0x04;
constexpr u8 RAMP_RATE = 0x06;
constexpr u8 RAMP_START = 0x07;
constexpr u8 RAMP_END = 0x08;
constexpr u8 CURRENT_VOLUME = 0x09; // 12 bits in bits 4-15
constexpr u8 CURRENT_ADDRESS = 0x0A;
constexpr u8 PAN_POSITION = 0x0C;  // 0 left .. 15 right
constexpr u8 RAMP_CONTROL = 0x0D;  // bits 0-1 stop, bit 2 kept, bit 6 decreasing
constexpr u8 ACTIVE_VOICES = 0x0E; // (count - 1) | 0xC0
constexpr u8 IRQ_SOURCE = 0x8F;
constexpr u8 DMA_CONTROL = 0x41;
constexpr u8 DRAM_LOW = 0x43;
constexpr u8 DRAM_HIGH = 0x44;
constexpr u8 TIMER_MASK = 0x45;   // bit 2 timer 1 interrupt
constexpr u8 TIMER1_COUNT = 0x46; // written as 256 - count
constexpr u8 SAMPLING_CONTROL = 0x49;
constexpr u8 RESET = 0x4C; // 0 reset, 1 run, 7 run with output and interrupts
constexpr u8 READ = 0x80;
constexpr u8 UPPER_ADDRESS = 0x10;

constexpr u8 STOP_BITS = 0x03;
constexpr u8 MODE_16BIT = 0x04;
constexpr u8 MODE_LOOP = 0x08;
constexpr u8 MODE_BIDIRECTIONAL = 0x10;
constexpr u8 RAMP_DOWN = 0x40;
constexpr u8 RAMP_KEEP = 0x04;
constexpr u8 TIMER1_BIT = 0x04;   // in the timer mask
constexpr u8 TIMER1_START = 0x01; // in the timer start mask (B+9)
constexpr u8 TIMER_RESET_FLAGS = 0x80;
constexpr u8 OUTPUT_OFF = 0x02;
// Interrupt status (B+6) and voice interrupt source (0x8F) bits.
constexpr u8 STATUS_TIMER1 = 0x04;
constexpr u8 STATUS_VOICES = 0x60; // wavetable and ramp interrupts
constexpr u8 SOURCE_NONE = 0xC0;   // both active-low flags clear: nothing pending

constexpr int MIN_VOICES = 14;
constexpr int MAX_CARD_VOICES = 32;

class Io {
  public:
    u16 base = 0x220;
    // InterWave: addresses past 8 MB carry their bits 23-25 in register 0x10.
    bool upperAddress = false;

    void out(u16 offset, u8 value) const;
    u8 in(u16 offset) const;
    void write8(u8 reg, u8 value) const;
    void write16(u8 reg, u16 value) const;
    u8 read8(u8 reg) const;
    u16 read16(u8 reg) const;
    void voice8(int voice, u8 reg, u8 value) const;
    void voice16(int voice, u8 reg, u16 value) const;
    u8 voiceRead8(int voice, u8 reg) const;
    u16 voiceRead16(int voice, u8 reg) const;
    // A 20-bit (or wider) address into a voice register pair.
    void voiceAddress(int voice, u8 reg, u32 address) const;
    u32 voiceReadAddress(int voice, u8 reg) const;

    void dramAddress(u32 address) const;
    void poke(u32 address, u8 value) const;
    u8 peek(u32 address) const;
    void delay(int count) const;

    // Resets and checks that DRAM answers at the base.
    bool detect() const;
    // Reset for `voices` (14..32) voices; false when the count is refused.
    bool reset(int voices) const;
};

// Output rate for a number of active voices: 617400 / n.
u32 outputRate(int voices);

} // namespace kvb::gus
