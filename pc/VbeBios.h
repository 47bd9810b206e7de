// The video BIOS of the virtual SVGA card, answering INT 10h: AH=00h set
// mode, AH=0Fh get mode, and the VBE functions 0x4F00 (controller
// information), 0x4F01 (mode information), 0x4F02 (set mode), 0x4F03 (current
// mode), 0x4F05 (window control) and 0x4F0A (protected-mode interface).
//
// Its tables live in the video BIOS area at segment 0xC000. The protected-mode
// interface's set-window routine and the real-mode window function have
// addresses there; callRoutine runs the code found at such an address.
#pragma once

#include "pc/Registers.h"
#include "pc/Types.h"

namespace pc {

class SvgaCard;

class VbeBios {
  public:
    static constexpr u16 kRomSegment = 0xC000;
    static constexpr u32 kRom = 0xC0000;
    static constexpr u16 kOemStringOffset = 0x0010;
    static constexpr u16 kVendorOffset = 0x0030;
    static constexpr u16 kProductOffset = 0x0040;
    static constexpr u16 kRevisionOffset = 0x0050;
    static constexpr u16 kModeListOffset = 0x0060;
    static constexpr u16 kPmTableOffset = 0x0100;
    static constexpr u16 kPmSetWindow = 0x0010; // offsets inside the table
    static constexpr u16 kPmDisplayStart = 0x0020;
    static constexpr u16 kPmSetPalette = 0x0030;
    static constexpr u16 kPmTableSize = 0x0040;
    static constexpr u16 kWindowFunctionOffset = 0x0200;

    explicit VbeBios(SvgaCard& card);
    ~VbeBios();
    VbeBios(const VbeBios&) = delete;
    VbeBios& operator=(const VbeBios&) = delete;

    void interrupt10(Registers& r);

    // Runs the BIOS routine at a linear address (the protected-mode set-window
    // entry or the real-mode window function: BX = window, DX = bank). False if
    // no routine lives there.
    static bool callRoutine(u32 address, Registers& r);

  private:
    void writeRom();
    void controllerInfo(Registers& r);
    void modeInfo(Registers& r);
    void windowControl(Registers& r);
    void protectedModeInterface(Registers& r);

    SvgaCard& card_;
};

} // namespace pc
