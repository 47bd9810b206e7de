// The two 8237 DMA controllers of a PC/AT: channels 0-3 move bytes (ports
// 0x00-0x0F), channels 4-7 move 16-bit words (ports 0xC0-0xDF, registers on
// even ports), with the page registers at 0x80-0x8F. Channel 4 cascades the
// first controller and never transfers.
//
// Cards pull their data with transfer() as the channel's address advances;
// the count register the program reads back shows what the card has taken.
#pragma once

#include "pc/PortDevice.h"

#include <array>

namespace pc {

class Dma : public PortDevice {
  public:
    static constexpr int kChannels = 8;

    // Mode register (0x0B / 0xD6) fields.
    static constexpr u8 kModeChannel = 0x03;
    static constexpr u8 kModeTypeMask = 0x0C; // 0x00 verify, 0x04 to memory, 0x08 from memory
    static constexpr u8 kModeVerify = 0x00;
    static constexpr u8 kModeToMemory = 0x04;
    static constexpr u8 kModeFromMemory = 0x08;
    static constexpr u8 kModeAutoInit = 0x10;
    static constexpr u8 kModeDecrement = 0x20;

    explicit Dma(Machine& machine);
    ~Dma() override;
    Dma(const Dma&) = delete;
    Dma& operator=(const Dma&) = delete;

    u8 readPort(u16 port) override;
    void writePort(u16 port, u8 value) override;

    // ---- the device side ---------------------------------------------------
    // Copies up to `bytes` from memory to the card as the channel runs: the
    // address advances (16-bit channels move whole words, so an odd byte is
    // left for the next call), the count runs down, and at terminal count an
    // auto-initialised channel reloads and goes on while a single-cycle one
    // stops and masks itself. Returns the bytes delivered; 0 while the
    // channel is masked or not programmed to read memory.
    u32 transfer(int channel, u8* dst, u32 bytes);
    // The other direction, for cards that record: writes `bytes` into memory.
    u32 receive(int channel, const u8* src, u32 bytes);

    bool masked(int channel) const;
    // The channel reached terminal count since it was programmed (or since
    // the program last read the status register).
    bool terminalCount(int channel) const;
    // Bytes left before terminal count (0 once a single-cycle transfer ended).
    u32 remaining(int channel) const;
    // Physical address of the next byte the channel moves.
    u32 address(int channel) const;
    u8 mode(int channel) const;
    bool autoInit(int channel) const { return (mode(channel) & kModeAutoInit) != 0; }
    static bool wordChannel(int channel) { return channel >= 4; }

  private:
    struct Channel {
        u16 baseAddress = 0;
        u16 currentAddress = 0;
        u16 baseCount = 0;
        u16 currentCount = 0;
        u8 page = 0;
        u8 mode = 0;
        bool masked = true;
        bool terminal = false; // status bit, cleared when the status is read
        bool ended = false;    // a single-cycle transfer reached its end
    };
    struct Controller {
        bool flipFlop = false; // false: the next byte is the low byte
        u8 command = 0;
        u8 temporary = 0;
    };

    // Runs `units` transfer units on a channel; `copy(physical, bytes)` moves
    // each contiguous piece. Returns the units done.
    template <typename Copy> u32 run(int channel, u32 units, Copy copy);
    void writeController(int first, int reg, u8 value);
    u8 readController(int first, int reg);
    void masterClear(int first);

    Machine& machine_;
    std::array<Channel, kChannels> channels_{};
    std::array<Controller, 2> controllers_{};
    std::array<u8, 16> pages_{}; // 0x80-0x8F, including the unused latches
};

} // namespace pc
