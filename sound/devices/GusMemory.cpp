#include "sound/devices/GusMemory.h"

#include "pc/Platform.h"

namespace kvb::gus {

namespace {
constexpr u32 NEXT = 0;
constexpr u32 PREV = 4;
constexpr u32 SIZE = 8;
// A block this much larger than the request is split rather than given whole.
constexpr u32 SPLIT_SLACK = 11;

u32 roundUp(u32 bytes) {
    return (bytes + CardMemory::GRAIN - 1) / CardMemory::GRAIN * CardMemory::GRAIN;
}
} // namespace

u32 CardMemory::read32(u32 a) const {
    pc::InterruptGuard guard;
    return u32(io_->peek(a)) | (u32(io_->peek(a + 1)) << 8) | (u32(io_->peek(a + 2)) << 16) |
           (u32(io_->peek(a + 3)) << 24);
}

void CardMemory::write32(u32 a, u32 v) const {
    pc::InterruptGuard guard;
    for (u32 i = 0; i < 4; ++i)
        io_->poke(a + i, u8(v >> (8 * i)));
}

// Writes the links of `block` and of its neighbours.
void CardMemory::link(u32 prev, u32 block, u32 next) {
    write32(block + NEXT, next);
    write32(block + PREV, prev);
    if (prev) {
        write32(prev + NEXT, block);
    } else {
        head_ = block;
    }
    if (next) write32(next + PREV, block);
}

void CardMemory::init(const Io& io, u32 size) {
    io_ = &io;
    head_ = 0;
    u32 prev = 0;
    for (u32 bank = 0; bank < size; bank += BANK) {
        // The 32 bytes left out of each bank also keep blocks of neighbouring banks from touching,
        // so give never merges across a bank border.
        u32 start = bank + GRAIN;
        u32 end = bank + BANK < size ? bank + BANK : size;
        if (end <= start) break;
        write32(start + SIZE, (end - start) / GRAIN * GRAIN);
        link(prev, start, 0);
        prev = start;
    }
}

u32 CardMemory::take(u32 bytes) {
    if (!io_ || bytes == 0) return 0;
    u32 need = roundUp(bytes);
    for (u32 block = head_; block; block = read32(block + NEXT)) {
        u32 have = read32(block + SIZE);
        if (have < need) continue;
        // The tail is handed out, so the free block keeps its address and links and only its size
        // changes: 96 bytes from a block of 1024 leave 928 and return block + 928.
        if (have - need > SPLIT_SLACK) {
            write32(block + SIZE, have - need);
            return block + have - need;
        }
        u32 prev = read32(block + PREV);
        u32 next = read32(block + NEXT);
        if (prev) {
            write32(prev + NEXT, next);
        } else {
            head_ = next;
        }
        if (next) write32(next + PREV, prev);
        return block;
    }
    return 0;
}

void CardMemory::give(u32 address, u32 bytes) {
    if (!io_ || bytes == 0 || address == 0) return;
    u32 size = roundUp(bytes);
    u32 prev = 0;
    u32 next = head_;
    while (next && next < address) {
        prev = next;
        next = read32(next + NEXT);
    }
    u32 block = address;
    // A block that touches its predecessor just enlarges it, and the links stay as they are.
    if (prev && prev + read32(prev + SIZE) == address) {
        block = prev;
        size += read32(prev + SIZE);
        write32(block + SIZE, size);
    } else {
        write32(block + SIZE, size);
        link(prev, block, next);
    }
    // Holds for a merged block as well, so a block filling a gap joins both neighbours into one.
    if (next && block + size == next) {
        u32 after = read32(next + NEXT);
        write32(block + SIZE, size + read32(next + SIZE));
        write32(block + NEXT, after);
        if (after) write32(after + PREV, block);
    }
}

} // namespace kvb::gus
