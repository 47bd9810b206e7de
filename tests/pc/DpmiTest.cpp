#include "pc/Dpmi.h"
#include "pc/Machine.h"
#include "pc/Platform.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

using namespace pc;

namespace {

struct DpmiFixture : ::testing::Test {
    Machine m;
    void SetUp() override { m.makeCurrent(); }

    // Serves functions that take their arguments in BX, CX and DX. Those that also need ESI or EDI
    // fill a Registers by hand.
    Registers call(u16 function, u32 bx = 0, u32 cx = 0, u32 dx = 0) {
        Registers r;
        r.eax = function;
        r.ebx = bx;
        r.ecx = cx;
        r.edx = dx;
        int86(0x31, r);
        return r;
    }
};

TEST_F(DpmiFixture, DosMemoryAllocatesFreesAndRefusesWhenFull) {
    struct Block {
        u16 segment, selector, paragraphs;
    };
    std::vector<Block> blocks;
    // Sizes as the drivers ask: a DMA buffer, a VBE info block, a big one.
    const u16 sizes[] = {(2 * 2048 + 15) / 16, 16, 0x2000, 0x3000, 0x1000};
    for (u16 size : sizes) {
        m.poke8(0x10000, 0xEE); // freshly allocated memory reads zero
        Registers r = call(0x0100, size);
        ASSERT_FALSE(r.carry()) << size;
        Block b{r.ax(), r.dx(), size};
        EXPECT_GE(b.segment, Dpmi::kFirstParagraph);
        EXPECT_LE(u32(b.segment) + size, Dpmi::kEndParagraph);
        EXPECT_NE(b.selector, 0);
        const u8* p = linearPointer(u32(b.segment) << 4, u32(size) << 4);
        ASSERT_NE(p, nullptr);
        EXPECT_TRUE(std::all_of(p, p + (u32(size) << 4), [](u8 v) { return v == 0; }));
        for (const Block& o : blocks) {
            EXPECT_NE(o.selector, b.selector);
            bool apart = u32(b.segment) + b.paragraphs <= o.segment ||
                         u32(o.segment) + o.paragraphs <= b.segment;
            EXPECT_TRUE(apart) << std::hex << b.segment << " " << o.segment;
        }
        blocks.push_back(b);
    }
    // What is left is reported when a request does not fit.
    Registers big = call(0x0100, 0xFFFF);
    EXPECT_TRUE(big.carry());
    EXPECT_EQ(big.ax(), kDpmiInsufficientMemory);
    u16 largest = big.bx();
    EXPECT_LT(largest, 0xFFFF);
    EXPECT_FALSE(call(0x0100, largest).carry());
    EXPECT_TRUE(call(0x0100, 1).carry() && m.dpmi().largestDosBlock() == 0);

    // Freeing the 0x2000 block makes room for exactly that much again.
    EXPECT_FALSE(call(0x0101, 0, 0, blocks[2].selector).carry());
    Registers again = call(0x0101, 0, 0, blocks[2].selector);
    EXPECT_TRUE(again.carry());
    EXPECT_EQ(again.ax(), kDpmiInvalidSelector);
    EXPECT_TRUE(call(0x0100, 0x2001).carry());
    Registers re = call(0x0100, 0x2000);
    ASSERT_FALSE(re.carry());
    EXPECT_EQ(re.ax(), blocks[2].segment);

    // The direct calls share the same pool.
    u16 segment = 0, selector = 0;
    EXPECT_FALSE(dpmi::allocateDosMemory(1, &segment, &selector));
    EXPECT_TRUE(dpmi::freeDosMemory(blocks[0].selector));
    EXPECT_TRUE(dpmi::allocateDosMemory(16, &segment, &selector));
    EXPECT_EQ(segment, blocks[0].segment);
}

TEST_F(DpmiFixture, VersionAndFreeMemory) {
    Registers v = call(0x0400);
    EXPECT_FALSE(v.carry());
    EXPECT_EQ(v.ah(), 0);
    EXPECT_NE(v.bx() & kDpmiFlagVirtualMemory, 0) << "the host pages memory";
    EXPECT_EQ(v.dh(), 0x08);
    EXPECT_EQ(v.dl(), 0x70);
    m.dpmi().setVirtualMemory(false);
    EXPECT_EQ(call(0x0400).bx() & kDpmiFlagVirtualMemory, 0);
    EXPECT_EQ(dpmi::getVersion().flags & kDpmiFlagVirtualMemory, 0);

    // 0x0500 fills a 48-byte block at ES:EDI.
    const u32 at = 0x20000;
    for (u32 i = 0; i < 0x30; ++i)
        m.poke8(at + i, 0);
    Registers r;
    r.eax = 0x0500;
    r.edi = at;
    int86(0x31, r);
    EXPECT_FALSE(r.carry());
    u32 largest = m.peek32(at);
    EXPECT_GT(largest, 0u);
    EXPECT_LE(largest, 0x7FFFFFFFu);
    EXPECT_EQ(m.peek32(at + 0x2C), 0xFFFFFFFFu);
    // The host's free memory changes from one call to the next while other
    // programs run: the fields of one answer agree with each other.
    EXPECT_EQ(m.peek32(at + 4), largest / kDpmiPageSize) << "pages of the largest block";
    EXPECT_GT(dpmi::freeMemoryInfo().maxUnlockedPages, 0u);
}

TEST_F(DpmiFixture, PhysicalMappingNeedsABackedRegion) {
    const u32 lfb = 0xE0000000;
    std::vector<u8> frame(0x40000, 0);
    // Function 0800h takes the physical address in BX:CX and the size in SI:DI, high halves first.
    auto map = [](u32 physical, u32 size) {
        Registers r;
        r.eax = 0x0800;
        r.ebx = physical >> 16;
        r.ecx = physical & 0xFFFF;
        r.esi = size >> 16;
        r.edi = size & 0xFFFF;
        int86(0x31, r);
        return r;
    };
    // The same request fails before mapRegion and succeeds after it, so the region alone makes the
    // difference.
    EXPECT_TRUE(map(lfb, 0x100000).carry());
    m.mapRegion(lfb, u32(frame.size()), frame.data());
    // 0x100000 bytes are requested from a region of 0x40000. The mapping succeeds, but only the
    // part behind frame is used.
    Registers r = map(lfb, 0x100000); // more than the card decodes, as programs ask
    ASSERT_FALSE(r.carry());
    u32 linear = (u32(r.bx()) << 16) | r.cx();
    u8* p = linearPointer(linear, u32(frame.size()));
    ASSERT_EQ(p, frame.data());
    Registers bad = map(0, 0x1000); // below 1 MB no mapping is needed
    EXPECT_TRUE(bad.carry());
    Registers fr;
    fr.eax = 0x0801;
    fr.ebx = linear >> 16;
    fr.ecx = linear & 0xFFFF;
    int86(0x31, fr);
    EXPECT_FALSE(fr.carry());
    // r still holds the freed address, so a second release must be refused.
    int86(0x31, fr);
    EXPECT_TRUE(fr.carry());
    u32 direct = 0;
    // An address inside the region can be mapped too, and comes back unchanged.
    EXPECT_TRUE(dpmi::mapPhysical(lfb + 0x100, 16, &direct));
    EXPECT_EQ(direct, lfb + 0x100);
    m.unmapRegion(lfb);
}

TEST_F(DpmiFixture, RealModeInterruptCarriesTheRegisterImage) {
    // A real-mode service that changes every register it is given.
    m.setService(0x60, [](Registers& r) {
        r.eax = r.eax * 2;
        r.ebx = ~r.ebx;
        r.ecx += 1;
        r.edx ^= 0xFFFF;
        r.esi += 2;
        r.edi += 3;
        r.ebp += 4;
        r.es = u16(r.ds + 1);
        r.setCarry(true);
    });
    const u32 at = 0x30000;
    const u32 in[] = {0x11 /*edi*/, 0x22 /*esi*/, 0x33 /*ebp*/, 0,
                      0x44 /*ebx*/, 0x55 /*edx*/, 0x66 /*ecx*/, 0x1234 /*eax*/};
    for (u32 i = 0; i < 8; ++i)
        m.poke32(at + 4 * i, in[i]);
    m.poke16(at + 0x20, 0);      // flags
    m.poke16(at + 0x24, 0x2000); // ds
    Registers r;
    r.eax = 0x0300;
    r.ebx = 0x60;
    r.edi = at;
    int86(0x31, r);
    EXPECT_FALSE(r.carry());
    EXPECT_EQ(m.peek32(at + 0x1C), 0x2468u);
    EXPECT_EQ(m.peek32(at + 0x10), ~0x44u);
    EXPECT_EQ(m.peek32(at + 0x18), 0x67u);
    EXPECT_EQ(m.peek32(at + 0x14), 0x55u ^ 0xFFFFu);
    EXPECT_EQ(m.peek32(at + 0x04), 0x24u);
    EXPECT_EQ(m.peek32(at + 0x00), 0x14u);
    EXPECT_EQ(m.peek32(at + 0x08), 0x37u);
    EXPECT_EQ(m.peek16(at + 0x22), 0x2001);
    EXPECT_EQ(m.peek16(at + 0x20) & 1, 1);

    // A structure outside memory is refused.
    Registers bad;
    bad.eax = 0x0300;
    bad.ebx = 0x60;
    bad.edi = 0xF0000000;
    int86(0x31, bad);
    EXPECT_TRUE(bad.carry());

    Registers unknown;
    unknown.eax = 0x0A00;
    int86(0x31, unknown);
    EXPECT_TRUE(unknown.carry());
}

} // namespace
