/*
 * Programs DMA channels through port writes, as a sound driver does, and checks what the
 * controller then moves and reports. program() takes its port numbers from portsOf() and ends by
 * unmasking the channel, so a transfer may follow it directly. The fixture makes its machine
 * current first, because the port functions take no machine argument. Memory is filled by
 * pattern(), and expected() recomputes any byte from its offset.
 */
#include "pc/Dma.h"
#include "pc/Machine.h"
#include "pc/Platform.h"

#include <gtest/gtest.h>

#include <vector>

using namespace pc;

namespace {

struct Ports {
    u16 address, count, mask, mode, flipFlop, page, status;
};

// Channels 0-3 have their ports one apart from 0, channels 4-7 two apart from 0xC0. Channel 5
// gives sub 1, so address 0xC4, count 0xC6 and page 0x8B; the page table is indexed by the full
// channel number.
Ports portsOf(int channel) {
    static const u8 kPages[8] = {0x87, 0x83, 0x81, 0x82, 0x8F, 0x8B, 0x89, 0x8A};
    if (channel < 4)
        return {u16(2 * channel), u16(2 * channel + 1), 0x0A, 0x0B, 0x0C, kPages[channel], 0x08};
    int sub = channel - 4;
    return {u16(0xC0 + 4 * sub), u16(0xC2 + 4 * sub), 0xD4, 0xD6, 0xD8, kPages[channel], 0xD0};
}

// Programs a channel the way a sound driver does: address and count in
// bytes for channels 0-3 and in words for 5-7.
void program(int channel, u32 physical, u32 bytes, u8 modeBits) {
    Ports p = portsOf(channel);
    int sub = channel & 3;
    bool words = channel >= 4;
    // A word channel takes its address in words but its page from the byte address: 0x22000
    // becomes 0x11000, of which 0x1000 goes to the address register and 2 to the page.
    u32 address = words ? physical >> 1 : physical;
    // The controller counts to one below zero, so 1000 bytes are written as 999, and 2048 bytes on
    // channel 5 as 1023. A length of zero would wrap to the largest count.
    u32 count = (words ? bytes / 2 : bytes) - 1;
    // Held for the whole sequence: the flip-flop is shared by the channels of a controller, and
    // another access between two bytes would swap their halves.
    InterruptGuard guard;
    // Bit 2 masks the channel, so nothing moves while its registers are half written.
    outp(p.mask, u8(sub + 4));
    outp(p.mode, u8(modeBits + sub));
    // A write of any value makes the next byte the low one.
    outp(p.flipFlop, 0);
    outp(p.address, u8(address));
    outp(p.address, u8(address >> 8));
    outp(p.page, u8(physical >> 16));
    outp(p.flipFlop, 0);
    outp(p.count, u8(count));
    outp(p.count, u8(count >> 8));
    outp(p.mask, u8(sub));
}

// The remaining count as a driver reads it back, in bytes.
u32 readRemaining(int channel) {
    Ports p = portsOf(channel);
    outp(p.flipFlop, 0);
    u32 lo = inp(p.count);
    u32 hi = inp(p.count);
    // The register holds one less than what is left. After a finished single cycle it reads
    // 0xFFFF, which the addition and the 16-bit mask turn into 0.
    u32 count = ((hi << 8) | lo) + 1;
    return (channel >= 4 ? 2 : 1) * (count & 0xFFFF);
}

struct DmaFixture : ::testing::Test {
    Machine m;
    void SetUp() override { m.makeCurrent(); }
    void pattern(u32 physical, u32 bytes) {
        for (u32 i = 0; i < bytes; ++i)
            m.poke8(physical + i, u8(i * 7 + 3));
    }
    u8 expected(u32 offset) const { return u8(offset * 7 + 3); }
};

constexpr u8 kAutoInitRead = 0x18; // auto-init, memory to card
constexpr u8 kSingleRead = 0x08;

TEST_F(DmaFixture, AutoInitChannelsWrapWithRemainingCount) {
    struct Case {
        int channel;
        u32 physical;
        u32 size;
        u32 step; // bytes per transfer call
    } cases[] = {
        {0, 0x12340, 1000, 300},  {1, 0x2F000, 2048, 512}, {2, 0x40010, 64, 48},
        {3, 0x9FF00, 256, 100},   {5, 0x22000, 2048, 600}, {6, 0x50000, 512, 130},
        {7, 0x7F000, 4096, 1000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.channel);
        pattern(c.physical, c.size);
        program(c.channel, c.physical, c.size, kAutoInitRead);
        Dma& dma = m.dma();
        EXPECT_FALSE(dma.masked(c.channel));
        EXPECT_EQ(dma.remaining(c.channel), c.size);
        EXPECT_EQ(readRemaining(c.channel), c.size);
        u32 position = 0; // bytes taken, over several turns of the buffer
        bool sawEnd = false;
        while (position < 3 * c.size) {
            std::vector<u8> got(c.step);
            u32 n = dma.transfer(c.channel, got.data(), c.step);
            // Word channels move whole words, so the expected amount is rounded down to even.
            u32 want = c.channel >= 4 ? c.step & ~1u : c.step;
            ASSERT_EQ(n, want);
            for (u32 i = 0; i < n; ++i)
                ASSERT_EQ(got[i], expected((position + i) % c.size)) << position + i;
            // The turn number changes when a step crosses the buffer end or lands exactly on it.
            if (position / c.size != (position + n) / c.size) sawEnd = true;
            position += n;
            // On an exact landing the full size is left again: channel 1 after four steps of 512
            // is at 2048, and 2048 remain.
            u32 left = c.size - position % c.size;
            EXPECT_EQ(dma.remaining(c.channel), left);
            EXPECT_EQ(readRemaining(c.channel), left);
            EXPECT_EQ(dma.address(c.channel), c.physical + position % c.size);
        }
        EXPECT_TRUE(sawEnd);
        EXPECT_TRUE(dma.terminalCount(c.channel));
        EXPECT_FALSE(dma.masked(c.channel));
    }
}

TEST_F(DmaFixture, SingleCycleStopsAtTerminalCountAndMasks) {
    for (int channel : {1, 5}) {
        SCOPED_TRACE(channel);
        const u32 physical = 0x30000, size = 100;
        pattern(physical, size);
        program(channel, physical, size, kSingleRead);
        Dma& dma = m.dma();
        std::vector<u8> got(256);
        EXPECT_EQ(dma.transfer(channel, got.data(), 60), 60u);
        EXPECT_EQ(inp(portsOf(channel).status) & (1 << (channel & 3)), 0);
        // Asks for more than is left: 100 less the 60 already taken gives 40, which start at
        // offset 60.
        EXPECT_EQ(dma.transfer(channel, got.data(), 256), 40u);
        for (u32 i = 0; i < 40; ++i)
            EXPECT_EQ(got[i], expected(60 + i));
        EXPECT_TRUE(dma.masked(channel));
        EXPECT_EQ(dma.remaining(channel), 0u);
        EXPECT_EQ(dma.transfer(channel, got.data(), 10), 0u);
        // The status register reports terminal count once.
        u16 status = portsOf(channel).status;
        EXPECT_NE(inp(status) & (1 << (channel & 3)), 0);
        // The first read cleared the bit.
        EXPECT_EQ(inp(status) & (1 << (channel & 3)), 0);
        // Reprogramming starts again.
        program(channel, physical, size, kSingleRead);
        EXPECT_EQ(dma.transfer(channel, got.data(), 10), 10u);
        EXPECT_EQ(got[0], expected(0));
    }
}

TEST_F(DmaFixture, AddressWrapsInsideItsPage) {
    // An 8-bit channel wraps at 64 KB, a 16-bit one at 128 KB, without
    // carrying into the page register (a DMA buffer must not cross one).
    struct Case {
        int channel;
        u32 physical;
        // The byte after the last one of the page: 0x2FFF0 + 16 would be 0x30000, and the wrap
        // leads to 0x20000 instead.
        u32 wrapTo;
    } cases[] = {{1, 0x2FFF0, 0x20000}, {5, 0x3FFF0, 0x20000}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.channel);
        for (u32 i = 0; i < 16; ++i)
            m.poke8(c.physical + i, u8(0xA0 + i));
        for (u32 i = 0; i < 16; ++i)
            m.poke8(c.wrapTo + i, u8(0x50 + i));
        program(c.channel, c.physical, 32, kAutoInitRead);
        u8 got[32] = {};
        ASSERT_EQ(m.dma().transfer(c.channel, got, 32), 32u);
        EXPECT_EQ(got[15], 0xAF);
        EXPECT_EQ(got[16], 0x50);
        EXPECT_EQ(got[31], 0x5F);
    }
}

TEST_F(DmaFixture, MaskedOrWrongDirectionMovesNothing) {
    m.poke8(0x20000, 0x42);
    u8 got[4] = {};
    struct Case {
        u8 mode;
        bool maskAfter;
        bool allMask;
    } cases[] = {{kAutoInitRead, true, false},
                 {kAutoInitRead, false, true},
                 {0x14 /* to memory */, false, false}};
    for (const Case& c : cases) {
        program(1, 0x20000, 4, c.mode);
        // Bit 2 plus channel 1 masks that channel alone; port 0x0F below takes one mask bit for
        // each of the four channels.
        if (c.maskAfter) outp(0x0A, 0x05);
        if (c.allMask) outp(0x0F, 0x0F);
        EXPECT_EQ(m.dma().transfer(1, got, 4), 0u);
        EXPECT_EQ(m.dma().remaining(1), 4u);
    }
    // Recording writes memory through a channel programmed the other way.
    program(1, 0x20000, 4, 0x14);
    const u8 in[4] = {9, 8, 7, 6};
    EXPECT_EQ(m.dma().receive(1, in, 4), 4u);
    EXPECT_EQ(m.peek8(0x20000), 9);
    EXPECT_EQ(m.peek8(0x20003), 6);
}

} // namespace
