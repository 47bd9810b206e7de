// The display: puts the card into one of five 256-colour VESA modes, hands out
// the Surface that all drawing uses (banked windows or a linear frame buffer),
// loads the interface palette and gives the text mode back at exit.
//
// Stored mode values: 0x100 640x400, 0x101 640x480, 0x103 800x600,
// 0x105 1024x768, 0x106 1280x1024 (set as VBE mode 0x107, the 256-colour
// mode of that resolution).
#pragma once

#include "gfx/ClipMask.h"
#include "gfx/Geometry.h"
#include "gfx/Surface.h"

#include <functional>
#include <memory>
#include <string>

namespace gfx {

enum ScreenError : u8 {
    kScreenNoError = 0,
    kScreenNoVesa = 1,
    kScreenNoMemory = 2,
    kScreenModeNotSupported = 3,
    kScreenNotCompatible = 4,
};

// ModeInfoBlock fields the program reads (offsets in the VBE block).
struct ModeInfo {
    u16 modeAttributes = 0; // bit 7: linear frame buffer available
    u8 winAAttributes = 0;
    u8 winBAttributes = 0;
    u16 winGranularity = 0; // KB
    u16 winSize = 0;        // KB
    u16 winASegment = 0;
    u16 winBSegment = 0;
    u32 winFuncPtr = 0;
    u16 bytesPerScanLine = 0;
    u16 xResolution = 0;
    u16 yResolution = 0;
    u8 bitsPerPixel = 0;
    u32 physBasePtr = 0;
};

class Screen {
  public:
    static constexpr int kModeInfoCopy = 300;

    // 0 on success, -1 with the error code set. The first call of a run reads
    // the VBE information; later calls (after stop) skip that.
    static int start(u16 mode);
    static void stop();
    static u8 errorCode();
    static const char* errorText();
    static const char* errorText(u8 code);

    // The current surface (null before start and after stop).
    static Surface* surface();
    static ClipMask* clipMask();
    // Largest coordinates of the current mode (639, 399 until a mode is set).
    static i32 maxX();
    static i32 maxY();
    // Resolution of a stored mode value; false for a value not in the table.
    static bool resolution(u16 mode, i32& width, i32& height);
    // The VBE mode number set for a stored value (0x106 becomes 0x107).
    static u16 vbeModeFor(u16 mode);

    // The "/F" option: never use the linear frame buffer.
    static void forbidLinearFrameBuffer(bool forbid);
    static u16 vbeVersion();
    // The card's name as its VBE information gives it.
    static const char* cardName();
    static bool protectedModeInterface();
    static const ModeInfo& modeInfo();
    static const u8* modeInfoBlock(); // the 300 bytes copied at start

    // Console output of the start sequence (default: standard output).
    static void setConsole(std::function<void(const char*)> print);
    // Forgets the once-per-run VBE information (a new machine in tests).
    static void resetRun();
};

} // namespace gfx
