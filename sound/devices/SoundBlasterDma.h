// One transfer on the 8237 DMA controllers: the ports of a channel, the
// programming of an auto-initialised memory-to-card transfer, and the
// channel's remaining count read back while it runs.
#pragma once

#include "pc/Types.h"

namespace kvb {

using pc::u16;
using pc::u32;
using pc::u8;

struct DmaChannel {
    u8 channel = 0;
    u8 subChannel = 0;
    u16 addressPort = 0;
    u16 countPort = 0;
    u16 maskPort = 0;
    u16 modePort = 0;
    u16 flipFlopPort = 0;
    u16 pagePort = 0;
};

constexpr u8 DMA_MODE_AUTO_INIT_READ = 0x18; // auto-initialised, memory to card
constexpr u8 DMA_MASK_SET = 0x04;

DmaChannel makeDmaChannel(u8 channel);
inline bool isWordChannel(const DmaChannel& c) {
    return c.channel >= 4;
}

// Programs `bytes` from a physical address, auto-initialised; with
// interrupts disabled.
void programDmaChannel(const DmaChannel& c, u32 address, u32 bytes);
void maskDmaChannel(const DmaChannel& c);
// Bytes the channel still has to move in this pass (words doubled). The
// count is read until two readings agree within 16, since it can move
// between the low and the high byte.
u32 dmaRemainingBytes(const DmaChannel& c);

} // namespace kvb
