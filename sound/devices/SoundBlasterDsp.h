// The Sound Blaster's DSP and mixer chip as the driver talks to them: every
// wait gives up after two hundredths of a second, so a card that stops
// answering never hangs the program.
#pragma once

#include "pc/Types.h"

namespace kvb {

using pc::u16;
using pc::u8;

// Port offsets from the card's base port.
constexpr u16 SB_MIXER_ADDRESS = 0x4;
constexpr u16 SB_MIXER_DATA = 0x5;
constexpr u16 SB_DSP_RESET = 0x6;
constexpr u16 SB_DSP_READ = 0xA;
constexpr u16 SB_DSP_WRITE = 0xC;  // bit 7 set while busy
constexpr u16 SB_DSP_STATUS = 0xE; // bit 7 set when data is ready; reading acknowledges 8-bit IRQ
constexpr u16 SB_ACK_16 = 0xF;     // reading acknowledges the 16-bit IRQ

// DSP commands the driver sends.
constexpr u8 DSP_SINGLE_CYCLE_8 = 0x14;
constexpr u8 DSP_AUTO_INIT_8 = 0x1C;
constexpr u8 DSP_TIME_CONSTANT = 0x40;
constexpr u8 DSP_OUTPUT_RATE = 0x41;
constexpr u8 DSP_BLOCK_SIZE = 0x48;
constexpr u8 DSP_HIGH_SPEED_8 = 0x90;
constexpr u8 DSP_OUTPUT_16 = 0xB6; // 16-bit, auto-init, FIFO on
constexpr u8 DSP_OUTPUT_8 = 0xC6;  // 8-bit, auto-init, FIFO on
constexpr u8 DSP_MODE_STEREO = 0x20;
constexpr u8 DSP_HALT_8 = 0xD0;
constexpr u8 DSP_SPEAKER_ON = 0xD1;
constexpr u8 DSP_SPEAKER_OFF = 0xD3;
constexpr u8 DSP_HALT_16 = 0xD5;
constexpr u8 DSP_VERSION = 0xE1;
constexpr u8 DSP_RESET_ANSWER = 0xAA;

// SB16 mixer register 0x82: the sources of the card's interrupt.
constexpr u8 MIXER_IRQ_STATUS = 0x82;
constexpr u8 SB_SOURCE_8BIT = 0x01;
constexpr u8 SB_SOURCE_16BIT = 0x02;
constexpr u8 SB_SOURCE_MIDI = 0x04;

// Mixer register 0x0E of the Pro: bit 1 stereo, bit 5 output filter off.
constexpr u8 MIXER_OUTPUT = 0x0E;
constexpr u8 MIXER_STEREO_BIT = 0x02;
constexpr u8 MIXER_FILTER_OFF_BIT = 0x20;

// The card the primitives talk to.
void setDspPort(u16 port);
u16 dspPort();
// The port back to its state at program start.
void resetDspState();

// Waits while the DSP is busy, then writes; false when the wait timed out
// (the byte is written anyway).
bool dspWrite(u8 value);
// Waits for data, then reads it.
u8 dspRead();
// The reset pulse: 1 to the reset port, eight reads, 0.
void dspReset();
// Reset pulse and wait for the 0xAA answer (up to 65535 polls).
bool dspDetect();

u8 readMixer(u8 reg);
void writeMixer(u8 reg, u8 value);

} // namespace kvb
