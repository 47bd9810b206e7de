// The virtual SVGA card: 4 MB of video memory, 256-colour modes 0x100-0x107,
// two 64 KB windows (A and B) into it in conventional memory, a linear frame
// buffer, the VGA DAC (0x3C7-0x3C9), the attribute controller (0x3C0) and the
// input status register (0x3DA). Its BIOS (INT 10h with the VBE functions) is
// VbeBios.
//
// The windows: program writes go to plain memory at segment:0 (0xA0000 by
// default). The card keeps a copy of what it last put there; when a window
// moves to another bank, and whenever the host looks at the picture (sync),
// the bytes the program changed are written to video memory, and the window
// is reloaded from video memory; a switch of either window refreshes both.
// When both windows share one segment the aperture shows the bank of the
// window that was moved last, so a card whose windows split reading and
// writing is exact only with the windows at separate segments (B at 0xB000)
// or while both look at the same bank.
#pragma once

#include "pc/PortDevice.h"

#include <array>
#include <memory>
#include <vector>

namespace pc {

class VbeBios;

class SvgaCard : public PortDevice {
  public:
    struct Config {
        u16 vbeVersion = 0x0200;            // 0x0102 for a VBE 1.2 card (no linear frame buffer)
        bool linearFrameBuffer = true;      // modes offer a linear frame buffer (VBE 2.0 only)
        bool protectedModeInterface = true; // VBE 0x4F0A answers (VBE 2.0 only)
        u8 winAAttributes = 0x07;           // bit 0 present, bit 1 readable, bit 2 writeable
        u8 winBAttributes = 0x00;
        u16 winASegment = 0xA000;
        u16 winBSegment = 0xA000;
        u16 winGranularityKb = 64;
        u32 linearAddress = 0xE0000000u;
        bool windowFunction = true; // mode information names a real-mode window function
    };
    static constexpr u32 kMemorySize = 4u << 20;
    static constexpr u32 kWindowSize = 0x10000;

    // Ports.
    static constexpr u16 kAttributePort = 0x3C0; // index/data flip-flop
    static constexpr u16 kAttributeRead = 0x3C1;
    static constexpr u16 kDacReadIndex = 0x3C7;
    static constexpr u16 kDacWriteIndex = 0x3C8;
    static constexpr u16 kDacData = 0x3C9;
    static constexpr u16 kInputStatus = 0x3DA; // reading resets the flip-flop
    static constexpr u8 kOverscanRegister = 0x11;
    static constexpr u8 kPaletteAccess = 0x20; // attribute index bit: display enabled

    SvgaCard(Machine& machine, const Config& config);
    explicit SvgaCard(Machine& machine) : SvgaCard(machine, Config{}) {}
    ~SvgaCard() override;
    SvgaCard(const SvgaCard&) = delete;
    SvgaCard& operator=(const SvgaCard&) = delete;

    const Config& config() const { return config_; }
    Machine& machine() { return machine_; }

    // ---- what the BIOS does -----------------------------------------------
    struct ModeTiming {
        u16 mode = 0;
        u16 width = 0;
        u16 height = 0;
        u8 bitsPerPixel = 0;
    };
    // The VBE mode of a number, or null. 0x106 is 16 colours (planar); the
    // rest are 256 colours.
    static const ModeTiming* findMode(u16 mode);
    // Sets a VBE mode (flags bit 14: linear, bit 15: keep memory). False if
    // the mode does not exist or the linear frame buffer cannot be given.
    bool setVbeMode(u16 modeWithFlags);
    // A standard BIOS mode (3 text, 0x12 VGA 640x480x16, 0x13 320x200x256).
    bool setBiosMode(u8 mode);
    // Moves window 0 (A) or 1 (B) to a bank in granularity units.
    bool setBank(int window, u16 bank);
    u16 bank(int window) const { return bank_[window & 1]; }
    u16 currentVbeMode() const { return vbeMode_; }
    u32 bankSwitches() const { return bankSwitches_; }

    // ---- what the host sees -----------------------------------------------
    // Brings video memory up to date with what was written through the windows.
    void sync();
    bool graphicsMode() const { return graphics_; }
    bool linearActive() const { return linear_; }
    u16 width() const { return width_; }
    u16 height() const { return height_; }
    u16 bytesPerScanLine() const { return stride_; }
    u8 biosMode() const { return biosMode_; }
    const u8* memory() const { return memory_.data(); }
    u8* memory() { return memory_.data(); }
    // DAC entries as 6-bit red, green, blue.
    const std::array<u8, 768>& dac() const { return dac_; }
    u8 borderColour() const { return attribute_[kOverscanRegister]; }
    // Counts palette and mode changes, so a presenter knows when to rebuild.
    u32 generation() const { return generation_; }

    // PortDevice.
    u8 readPort(u16 port) override;
    void writePort(u16 port, u8 value) override;

  private:
    struct Window {
        u16 segment = 0xA000;
        u8 attributes = 0;
    };
    void flushAperture(u16 segment);
    void loadAperture(u16 segment, u32 bankOffset);
    u8* aperture(u16 segment);

    Machine& machine_;
    Config config_;
    std::vector<u8> memory_;
    std::unique_ptr<VbeBios> bios_;

    std::array<Window, 2> windows_{};
    std::array<u16, 2> bank_{};
    // Per distinct window segment: which video memory offset is loaded there
    // and the copy of the bytes the card put there.
    struct Aperture {
        u16 segment = 0;
        u32 offset = 0;
        bool valid = false;
        std::vector<u8> shadow;
    };
    std::vector<Aperture> apertures_;
    u32 bankSwitches_ = 0;

    bool graphics_ = false;
    bool linear_ = false;
    u16 vbeMode_ = 0;
    u8 biosMode_ = 3;
    u16 width_ = 80;
    u16 height_ = 25;
    u16 stride_ = 160;

    std::array<u8, 768> dac_{};
    u8 dacWriteIndex_ = 0;
    u8 dacReadIndex_ = 0;
    int dacComponent_ = 0;
    int dacReadComponent_ = 0;
    std::array<u8, 32> attribute_{};
    u8 attributeIndex_ = 0;
    bool attributeFlip_ = false; // false: next write to 0x3C0 is an index
    u8 retrace_ = 0;
    u32 generation_ = 0;
};

} // namespace pc
