/*
 * Turns a channel number into the set of controller ports that serve it, then starts, stops and
 * measures a transfer through them. The DmaChannel record carries all of this between calls, so no
 * state is kept here. Channels 4 and up count in words and the lower ones in bytes, but callers
 * deal in bytes throughout.
 */
#include "sound/devices/SoundBlasterDma.h"

#include "pc/Platform.h"

namespace kvb {

namespace {

constexpr u16 kPagePorts[8] = {0x87, 0x83, 0x81, 0x82, 0x8F, 0x8B, 0x89, 0x8A};

u16 readCount(const DmaChannel& c) {
    pc::outp(c.flipFlopPort, 0);
    u16 low = pc::inp(c.countPort);
    u16 high = pc::inp(c.countPort);
    return u16(low | (high << 8));
}

} // namespace

DmaChannel makeDmaChannel(u8 channel) {
    DmaChannel c;
    c.channel = u8(channel & 7);
    if (c.channel < 4) {
        c.subChannel = c.channel;
        c.addressPort = u16(2 * c.channel);
        c.countPort = u16(c.addressPort + 1);
        c.maskPort = 0x0A;
        c.modePort = 0x0B;
        c.flipFlopPort = 0x0C;
    } else {
        c.subChannel = u8(c.channel - 4);
        c.addressPort = u16(0xC0 + 4 * c.subChannel);
        c.countPort = u16(c.addressPort + 2);
        c.maskPort = 0xD4;
        c.modePort = 0xD6;
        c.flipFlopPort = 0xD8;
    }
    c.pagePort = kPagePorts[c.channel];
    return c;
}

void programDmaChannel(const DmaChannel& c, u32 address, u32 bytes) {
    pc::InterruptGuard guard;
    // A word channel takes its address halved, while the page still comes from the byte address:
    // 0x2A000 gives page 2 and offset 0x5000. The offset does not carry into the page, so a buffer
    // must lie within one 64 KB page (128 KB for words).
    u32 start = isWordChannel(c) ? address / 2 : address;
    u32 count = (isWordChannel(c) ? bytes / 2 : bytes) - 1;
    pc::outp(c.maskPort, u8(c.subChannel | DMA_MASK_SET));
    pc::outp(c.modePort, u8(DMA_MODE_AUTO_INIT_READ + c.subChannel));
    pc::outp(c.flipFlopPort, 0);
    pc::outp(c.addressPort, u8(start));
    pc::outp(c.addressPort, u8(start >> 8));
    pc::outp(c.pagePort, u8(address >> 16));
    pc::outp(c.flipFlopPort, 0);
    pc::outp(c.countPort, u8(count));
    pc::outp(c.countPort, u8(count >> 8));
    pc::outp(c.maskPort, c.subChannel);
}

void maskDmaChannel(const DmaChannel& c) {
    pc::outp(c.maskPort, u8(c.subChannel | DMA_MASK_SET));
}

u32 dmaRemainingBytes(const DmaChannel& c) {
    u16 a = readCount(c);
    for (int tries = 0; tries < 8; ++tries) {
        // A borrow between the two byte reads can turn 0x0100 into 0x0000; the next reading then
        // differs by far more than 16 and the loop goes on.
        u16 b = readCount(c);
        int diff = int(a) - int(b);
        a = b;
        if (diff >= -16 && diff <= 16) break;
    }
    // The register holds the transfers left minus one.
    u32 units = u32(u16(a + 1));
    if (units == 0) units = 0x10000;
    return isWordChannel(c) ? units * 2 : units;
}

} // namespace kvb
