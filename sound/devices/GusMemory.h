// The GF1's card memory: a list of free blocks kept in the DRAM itself,
// ordered by address. Each free block begins with three 32-bit words: next
// free block, previous free block, size. Sizes are multiples of 32 bytes and
// no block crosses a 256 KB bank (16-bit voices address inside one bank).
#pragma once

#include "sound/devices/GusIo.h"

namespace kvb::gus {

class CardMemory {
  public:
    static constexpr u32 BANK = 256 * 1024;
    static constexpr u32 GRAIN = 32;

    // Cuts `size` bytes of DRAM into the banks; the first 32 bytes of every
    // bank stay out (those of bank 0 hold the detection bytes).
    void init(const Io& io, u32 size);
    // First fit; the address of `bytes` bytes (rounded up to 32), or 0.
    u32 take(u32 bytes);
    // Gives a block back, merging it with the free blocks it touches.
    void give(u32 address, u32 bytes);
    // For tests: the free blocks as (address, size) in list order.
    u32 firstFree() const { return head_; }
    u32 next(u32 block) const { return read32(block); }
    u32 size(u32 block) const { return read32(block + 8); }

  private:
    u32 read32(u32 address) const;
    void write32(u32 address, u32 value) const;
    void link(u32 prev, u32 block, u32 next);

    const Io* io_ = nullptr;
    u32 head_ = 0; // 0: no free block (address 0 is never one)
};

} // namespace kvb::gus
