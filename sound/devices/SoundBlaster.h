// Device 1: the Sound Blaster family (DSP 1.x, 2.00, 2.01, Pro, 16). The
// card plays the software mixer's output from an auto-initialised DMA buffer
// in conventional memory; the buffer is refilled from the card's block-end
// interrupt and from a PC timer client.
//
// Port, IRQ and DMA channels come from the command line or the BLASTER
// variable; SBSTD makes any card a plain mono 8-bit Sound Blaster.
#pragma once

#include "sound/SoundDevice.h"
#include "sound/devices/SoundBlasterDma.h"

namespace kvb {

bool probeSoundBlaster(DeviceInfo& info);
u8 initSoundBlaster();

// The output filter of the Pro (on: the low-pass filter is in); nothing on
// other models.
void setOutputFilter(int on);

// ---- the BLASTER variable ------------------------------------------------------
struct BlasterSettings {
    bool found = false;
    bool hasPort = false, hasIrq = false, hasDma = false, hasDma16 = false;
    bool hasMidiPort = false; // "P330": the SB16's MIDI port
    u16 port = 0;
    u16 midiPort = 0;
    u32 irq = 0;
    u32 dma = 0;
    u32 dma16 = 0;
};
// Reads the letters of a value ("A220 I5 D1 H5 T6"), in any case.
BlasterSettings parseBlaster(const char* value);
// The variable of the DOS environment, if there is one.
BlasterSettings findBlaster();

// ---- state for displays and tests ----------------------------------------------
u16 sbDspVersion();
u8 sbTimeConstant();   // last time constant sent (DSP below 4.00)
u16 sbRateInForce();   // frames per second the card plays
int sbTimerClient();   // the fill routine's PC timer client, -1 when none
u32 sbTimerRate();     // its calls per second
u32 sbBufferAddress(); // physical address of the DMA buffer
u32 sbBufferSize();
DmaChannel sbDmaChannel(); // the channel of the running (or last) transfer
bool sbOutputFilter();

} // namespace kvb
