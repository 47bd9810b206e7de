/*
 * Keeps the register state of both DMA controllers and moves data between machine memory and the
 * cards. The program sets up address, count, page, mode and mask through the ports; a card then
 * calls transfer() or receive(), which check the channel and hand the work to run(). That loop
 * advances the same registers the program reads back, so both sides share one channel state. A
 * channel needs its mode and count set and its mask cleared before data flows.
 */
#include "pc/Dma.h"

#include "pc/Machine.h"

#include <algorithm>
#include <cstring>

namespace pc {

namespace {

constexpr u16 kFirstBase = 0x00;  // 8-bit controller, ports 0x00-0x0F
constexpr u16 kSecondBase = 0xC0; // 16-bit controller, registers at even ports 0xC0-0xDE
constexpr u16 kPageBase = 0x80;   // page registers 0x80-0x8F

// Controller registers by number (port offset on the 8-bit controller,
// half the offset on the 16-bit one). 0-7 are the address/count pairs.
constexpr int kStatusCommand = 8; // read: status; write: command
constexpr int kRequest = 9;
constexpr int kSingleMask = 10; // bits 0-1 channel, bit 2 set
constexpr int kMode = 11;
constexpr int kClearFlipFlop = 12;
constexpr int kMasterClear = 13; // read: temporary register
constexpr int kClearMasks = 14;
constexpr int kAllMasks = 15; // bits 0-3 mask each channel

constexpr u8 kSingleMaskSet = 0x04;

// Page register of each channel, from 0x80.
constexpr std::array<u8, 8> kPageOffset = {0x07, 0x03, 0x01, 0x02, 0x0F, 0x0B, 0x09, 0x0A};

constexpr int kCascadeChannel = 4;

} // namespace

Dma::Dma(Machine& machine) : machine_(machine) {
    // The machine is handed a pointer to this object, so it must outlive the Dma, whose destructor
    // gives the ports back.
    machine_.claimPorts(kFirstBase, 16, this);
    machine_.claimPorts(kPageBase, 16, this);
    machine_.claimPorts(kSecondBase, 32, this);
    // The BIOS leaves the cascade channel unmasked.
    channels_[kCascadeChannel].masked = false;
}

Dma::~Dma() {
    machine_.releasePorts(this);
}

// ---- program side ------------------------------------------------------------

u8 Dma::readPort(u16 port) {
    // Yielding comes before any register is looked at, so the value returned is the one that holds
    // after the yield.
    machine_.yield(Yield::Port);
    if (port >= kPageBase && port < kPageBase + 16) return pages_[port - kPageBase];
    if (port < kFirstBase + 16) return readController(0, port - kFirstBase);
    // Halving the offset gives both controllers the same register numbers: port 0xD6 is offset
    // 0x16, register 11, the mode register.
    if (port >= kSecondBase && port < kSecondBase + 32)
        return readController(4, (port - kSecondBase) >> 1);
    return 0xFF;
}

void Dma::writePort(u16 port, u8 value) {
    if (port >= kPageBase && port < kPageBase + 16) {
        pages_[port - kPageBase] = value;
        // The latch is kept for reading back, and the channel wired to it gets a copy for
        // address(): port 0x83 is offset 3, the page of channel 1.
        for (int c = 0; c < kChannels; ++c)
            if (kPageOffset[c] == port - kPageBase) channels_[c].page = value;
        return;
    }
    if (port < kFirstBase + 16) return writeController(0, port - kFirstBase, value);
    if (port >= kSecondBase && port < kSecondBase + 32)
        return writeController(4, (port - kSecondBase) >> 1, value);
}

u8 Dma::readController(int first, int reg) {
    Controller& k = controllers_[first / 4];
    if (reg < 8) {
        // Even registers are addresses and odd ones counts: register 5 on the second controller is
        // the count of channel 4 + 2 = 6.
        Channel& c = channels_[first + reg / 2];
        u16 v = (reg & 1) ? c.currentCount : c.currentAddress;
        u8 out = k.flipFlop ? u8(v >> 8) : u8(v);
        k.flipFlop = !k.flipFlop;
        return out;
    }
    switch (reg) {
    case kStatusCommand: {
        u8 status = 0;
        for (int i = 0; i < 4; ++i) {
            // Terminal count goes in the low four bits and requests in the high four, so channel 5
            // uses 0x02 and 0x20. Reading clears the terminal flags, so a second read no longer
            // shows them.
            Channel& c = channels_[first + i];
            if (c.terminal) status |= u8(1 << i);
            // A channel ready to move data has its request raised.
            if (!c.masked && !c.ended && i + first != kCascadeChannel) status |= u8(0x10 << i);
            c.terminal = false;
        }
        return status;
    }
    case kMasterClear:
        return k.temporary;
    default:
        return 0xFF;
    }
}

// Address, count, page and the ended flag survive this reset. The flip-flop goes back to the low
// byte and the four channels stay masked until a mask register opens them.
void Dma::masterClear(int first) {
    Controller& k = controllers_[first / 4];
    k = Controller{};
    for (int i = 0; i < 4; ++i) {
        Channel& c = channels_[first + i];
        c.masked = true;
        c.terminal = false;
        c.mode = 0;
    }
}

void Dma::writeController(int first, int reg, u8 value) {
    Controller& k = controllers_[first / 4];
    if (reg < 8) {
        Channel& c = channels_[first + reg / 2];
        u16& base = (reg & 1) ? c.baseCount : c.baseAddress;
        u16& current = (reg & 1) ? c.currentCount : c.currentAddress;
        // Bytes arrive low first: 0x34 then 0x12 makes 0x1234. The current register follows after
        // each byte, so a channel should be masked while it is being programmed, or a card could
        // run on a half-written value.
        base = k.flipFlop ? u16((base & 0x00FF) | (value << 8)) : u16((base & 0xFF00) | value);
        current = base;
        // One flip-flop serves the address and count registers of four channels, so an odd number
        // of accesses shifts the byte order for the next register too.
        k.flipFlop = !k.flipFlop;
        // Programming a new count starts a new transfer.
        if (reg & 1) c.ended = false;
        return;
    }
    switch (reg) {
    case kStatusCommand:
        k.command = value;
        break;
    case kRequest:
        break; // software requests start memory-to-memory moves, which no card uses
    case kSingleMask:
        // 0x05 masks the controller's second channel and 0x01 opens it again.
        channels_[first + (value & 3)].masked = (value & kSingleMaskSet) != 0;
        break;
    case kMode: {
        // The low two bits pick the channel and the whole byte is stored: 0x59 on the first
        // controller sets channel 1 to read memory with auto-initialise.
        Channel& c = channels_[first + (value & kModeChannel)];
        c.mode = value;
        c.ended = false;
        c.terminal = false;
        break;
    }
    case kClearFlipFlop:
        k.flipFlop = false;
        break;
    case kMasterClear:
        masterClear(first);
        break;
    case kClearMasks:
        for (int i = 0; i < 4; ++i)
            channels_[first + i].masked = false;
        break;
    case kAllMasks:
        for (int i = 0; i < 4; ++i)
            channels_[first + i].masked = (value >> i) & 1;
        break;
    default:
        break;
    }
}

// ---- device side -------------------------------------------------------------

u32 Dma::address(int channel) const {
    const Channel& c = channels_[channel & 7];
    // The word address is doubled and supplies bit 16 itself, so the page's lowest bit is dropped:
    // page 0x03 with address 0x1234 gives 0x22468.
    if (wordChannel(channel)) return (u32(c.page & 0xFE) << 16) | (u32(c.currentAddress) << 1);
    return (u32(c.page) << 16) | c.currentAddress;
}

u8 Dma::mode(int channel) const {
    return channels_[channel & 7].mode;
}
bool Dma::masked(int channel) const {
    return channels_[channel & 7].masked;
}
bool Dma::terminalCount(int channel) const {
    return channels_[channel & 7].terminal;
}

u32 Dma::remaining(int channel) const {
    const Channel& c = channels_[channel & 7];
    // Tested first because a finished channel's count reads 0xFFFF, which would otherwise look
    // like 65536 units left. The register holds one less than the units to move, so 0x0FFF means
    // 4096.
    if (c.ended) return 0;
    return (u32(c.currentCount) + 1) * (wordChannel(channel) ? 2 : 1);
}

// Splits the request into pieces that are contiguous in memory. With address 0xFFF0, count 0x1F
// and 32 units asked for, it copies 16 units to the end of the page, wraps to address 0 and copies
// the other 16.
template <typename Copy> u32 Dma::run(int channel, u32 units, Copy copy) {
    Channel& c = channels_[channel];
    const u32 unit = wordChannel(channel) ? 2 : 1;
    const bool down = (c.mode & kModeDecrement) != 0;
    u32 done = 0;
    while (done < units && !c.masked && !c.ended) {
        // A contiguous piece: up to terminal count, and (counting up) up to
        // the end of the 64K-unit page, where the address wraps inside it.
        u32 piece = std::min<u32>(units - done, u32(c.currentCount) + 1);
        // Going down, successive units lie at falling addresses, so a block copy would reverse
        // their order.
        if (down)
            piece = 1;
        else
            piece = std::min<u32>(piece, 0x10000u - c.currentAddress);
        // Must run before the registers advance, since address() reads the current address.
        copy(address(channel), piece * unit, done * unit);
        done += piece;
        c.currentAddress = u16(down ? c.currentAddress - piece : c.currentAddress + piece);
        u32 left = u32(c.currentCount) + 1 - piece;
        if (left == 0) {
            c.terminal = true;
            // The loop carries on after a reload, so one call can pass the end several times: with
            // count 3, a request for 10 units runs as 4, 4 and 2 and leaves the count at 1.
            if (c.mode & kModeAutoInit) {
                c.currentAddress = c.baseAddress;
                c.currentCount = c.baseCount;
            } else {
                // Single cycle: the count rolls over to 0xFFFF and the
                // channel masks itself.
                c.currentCount = 0xFFFF;
                // Writing a new count or mode clears this flag but not the mask, so the program
                // must also unmask the channel to start again.
                c.ended = true;
                c.masked = true;
            }
        } else {
            c.currentCount = u16(left - 1);
        }
    }
    return done;
}

u32 Dma::transfer(int channel, u8* dst, u32 bytes) {
    if (channel < 0 || channel >= kChannels || channel == kCascadeChannel) return 0;
    const Channel& c = channels_[channel];
    u8 type = c.mode & kModeTypeMask;
    if (c.masked || c.ended || (type != kModeFromMemory && type != kModeVerify)) return 0;
    // A word channel asked for 5 bytes moves 2 units and returns 4.
    u32 units = wordChannel(channel) ? bytes / 2 : bytes;
    u32 done = run(channel, units, [&](u32 physical, u32 n, u32 at) {
        // Verify mode also takes the 0xFF path: the registers run as usual but memory is not read.
        const u8* src = type == kModeFromMemory ? machine_.linear(physical, n) : nullptr;
        if (src)
            std::memcpy(dst + at, src, n);
        else
            std::memset(dst + at, 0xFF, n); // nothing answers: the bus floats high
    });
    return done * (wordChannel(channel) ? 2 : 1);
}

u32 Dma::receive(int channel, const u8* src, u32 bytes) {
    if (channel < 0 || channel >= kChannels || channel == kCascadeChannel) return 0;
    const Channel& c = channels_[channel];
    u8 type = c.mode & kModeTypeMask;
    if (c.masked || c.ended || (type != kModeToMemory && type != kModeVerify)) return 0;
    u32 units = wordChannel(channel) ? bytes / 2 : bytes;
    u32 done = run(channel, units, [&](u32 physical, u32 n, u32 at) {
        // In verify mode the address and count still advance, and the bytes count as taken
        // although nothing is stored. The same goes for a piece with no memory behind it.
        if (type != kModeToMemory) return;
        if (u8* dst = machine_.linear(physical, n)) std::memcpy(dst, src + at, n);
    });
    return done * (wordChannel(channel) ? 2 : 1);
}

} // namespace pc
