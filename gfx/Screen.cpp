/*
 * Starts and stops the 256-colour graphics mode through the VESA BIOS and owns the resulting
 * surface and clip mask. Screen::start reads the controller information once, checks the wanted
 * mode, switches to it and builds a LinearSurface or a BankedSurface, then loads the palette and
 * attaches a full mask. Everything lives in one State that the accessors read. BIOS and DPMI
 * services are reached through pc::int86, and blocks the BIOS fills are borrowed from DOS memory
 * and given back. Failures leave a code for errorCode and return -1.
 */
#include "gfx/Screen.h"

#include "gfx/Font.h"
#include "gfx/Mouse.h"
#include "gfx/Palette.h"
#include "pc/Platform.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

namespace gfx {

namespace {

constexpr u8 kVideoInterrupt = 0x10;
constexpr u8 kDpmiInterrupt = 0x31;
constexpr u16 kDpmiAllocateDos = 0x0100;
constexpr u16 kDpmiFreeDos = 0x0101;
constexpr u16 kDpmiMapPhysical = 0x0800;
constexpr u32 kBiosVideoMode = 0x449;

constexpr u16 kVbeControllerInfo = 0x4F00;
constexpr u16 kVbeModeInfo = 0x4F01;
constexpr u16 kVbeSetMode = 0x4F02;
constexpr u16 kVbeWindow = 0x4F05;
constexpr u16 kVbeProtectedMode = 0x4F0A;
constexpr u16 kVbeOk = 0x004F;
constexpr u16 kVgaMode12 = 0x0012;
constexpr u16 kUseLinear = 0x4000;
constexpr u16 kModeLinearAvailable = 0x80;

constexpr u16 kInfoParagraphs = 16;     // 256 bytes
constexpr u16 kModeInfoParagraphs = 19; // 304 bytes
constexpr u32 kMinimumMapping = 1u << 20;

struct ModeRow {
    u16 value;
    i32 width;
    i32 height;
};
// The accepted modes with the size each must have; a mode not listed here is refused before the
// BIOS is asked about it.
constexpr ModeRow kModes[] = {
    {0x100, 640, 400},  {0x101, 640, 480},   {0x103, 800, 600},
    {0x105, 1024, 768}, {0x106, 1280, 1024},
};

// The position in this table is the error code, so the order must match the kScreen codes.
const char* const kErrorTexts[] = {
    "No error",           "No VESA extensions",    "Not Enough Memory",
    "Mode not supported", "Device not compatible",
};

// Outlives single start and stop calls: the controller information stays valid from one mode to
// the next until resetRun. The surface is given a plain pointer to the mask, so the two are
// replaced and dropped together.
struct State {
    std::string cardName;
    std::unique_ptr<Surface> surface;
    std::unique_ptr<ClipMask> mask;
    bool infoRead = false;
    u16 version = 0;
    bool protectedMode = false;
    u32 setWindowEntry = 0;
    u8 modeInfoBlock[Screen::kModeInfoCopy] = {};
    ModeInfo modeInfo{};
    bool linearForbidden = false;
    u8 biosMode = 3;
    u8 error = kScreenNoError;
    // Until the first successful start the bounds are those of a 640 x 400 screen; stop leaves the
    // last mode's bounds in place.
    i32 maxX = 639;
    i32 maxY = 399;
    std::function<void(const char*)> console;
};

State& state() {
    static State s;
    return s;
}

void print(const char* text) {
    if (state().console) {
        state().console(text);
    } else {
        std::fputs(text, stdout);
        std::fflush(stdout);
    }
}

// Builds the value byte by byte, so the BIOS blocks can be read at any offset whatever the
// alignment.
u16 le16(const u8* p) {
    return u16(p[0] | (p[1] << 8));
}
u32 le32(const u8* p) {
    return u32(le16(p)) | (u32(le16(p + 2)) << 16);
}

// Asks DPMI for memory that a real-mode BIOS can reach, counted in paragraphs of 16 bytes. The
// segment gives the address to hand to the BIOS; the selector is needed to free the block. On
// failure both outputs stay untouched.
bool allocateDos(u16 paragraphs, u16& segment, u16& selector) {
    pc::Registers r;
    r.setAx(kDpmiAllocateDos);
    r.setBx(paragraphs);
    pc::int86(kDpmiInterrupt, r);
    if (r.carry()) return false;
    segment = r.ax();
    selector = r.dx();
    return true;
}

void freeDos(u16 selector) {
    pc::Registers r;
    r.setAx(kDpmiFreeDos);
    r.setDx(selector);
    pc::int86(kDpmiInterrupt, r);
}

// The two ways of moving a window: the BIOS call and the protected-mode entry.
void bankSwitchBios(u16 window, u16 bank) {
    pc::Registers r;
    r.setAx(kVbeWindow);
    r.setBx(window);
    r.setDx(bank);
    pc::int86(kVideoInterrupt, r);
}

void bankSwitchProtected(u16 window, u16 bank) {
    pc::Registers r;
    r.setAx(kVbeWindow);
    r.setBx(window);
    r.setDx(bank);
    // If the routine cannot be called, the same window and bank go through the BIOS instead, so
    // the switch is still asked for.
    if (!pc::callRoutine(state().setWindowEntry, r)) bankSwitchBios(window, bank);
}

// Returns -1 so that a caller can record the error and leave in one statement.
int fail(u8 code) {
    state().error = code;
    return -1;
}

// Reads the controller information once per run: VBE version and the way banks switch.
int readControllerInfo() {
    State& s = state();
    u16 segment = 0, selector = 0;
    if (!allocateDos(kInfoParagraphs, segment, selector)) return fail(kScreenNoMemory);
    // A real-mode segment counts 16-byte steps: segment 0x2000 is linear address 0x20000.
    const u32 address = u32(segment) << 4;
    u8* block = pc::linearPointer(address, 256);
    // Cleared first, so a signature found afterwards was written by this call and is not left over
    // in the memory.
    std::memset(block, 0, 256);
    pc::Registers r;
    r.setAx(kVbeControllerInfo);
    r.es = segment;
    r.setDi(0);
    pc::int86(kVideoInterrupt, r);
    // An AX that comes back unchanged means the BIOS does not know the function; the signature is
    // checked as well.
    if (r.ax() == kVbeControllerInfo || std::memcmp(block, "VESA", 4) != 0) {
        freeDos(selector);
        return fail(kScreenNoVesa);
    }
    char line[64];
    std::snprintf(line, sizeof line, "VBE Version %d.%1d detected\n", block[5], block[4]);
    print(line);
    // Major version in the high byte, minor in the low: 2.0 becomes 0x0200, the value start
    // compares with.
    s.version = u16(block[5] * 256 + block[4]);
    {
        // The card's own name: the OEM string the far pointer at offset 6 names.
        u32 oem = (u32(le16(block + 8)) << 4) + le16(block + 6);
        s.cardName.clear();
        // Asks for one byte at a time and stops at the terminator, at an unreadable address or
        // after 64 characters, so a string without an end cannot run on.
        for (u32 i = 0; i < 64; ++i) {
            const u8* c = pc::linearPointer(oem + i, 1);
            if (!c || !*c) break;
            s.cardName += char(*c);
        }
    }
    // Freed only after the version and the name pointer have been read from the block; the name
    // itself is already copied.
    freeDos(selector);

    pc::Registers pm;
    pm.setAx(kVbeProtectedMode);
    pm.setBx(0);
    pc::int86(kVideoInterrupt, pm);
    if (pm.ax() == kVbeOk) {
        print("VBE protected mode interface present\n");
        // ES:DI is a real-mode far pointer to the table, whose first word is the offset of the
        // set-window routine from the table's start. With ES 0xC000, DI 0x0200 and a first word of
        // 0x0010, the table is at 0xC0200 and the entry at 0xC0210.
        u32 table = (u32(pm.es) << 4) + pm.di();
        const u8* t = pc::linearPointer(table, 2);
        s.protectedMode = true;
        s.setWindowEntry = table + (t ? le16(t) : 0);
    } else {
        s.protectedMode = false;
        s.setWindowEntry = 0;
    }
    // Set only on success, so after a failure the next start asks the controller again.
    s.infoRead = true;
    return 0;
}

// Picks the fields out by their fixed byte offsets in the VBE mode block, which does not depend on
// how the compiler lays out ModeInfo.
void parseModeInfo(State& s) {
    const u8* b = s.modeInfoBlock;
    ModeInfo& m = s.modeInfo;
    m.modeAttributes = le16(b + 0);
    m.winAAttributes = b[2];
    m.winBAttributes = b[3];
    m.winGranularity = le16(b + 4);
    m.winSize = le16(b + 6);
    m.winASegment = le16(b + 8);
    m.winBSegment = le16(b + 10);
    m.winFuncPtr = le32(b + 12);
    m.bytesPerScanLine = le16(b + 16);
    m.xResolution = le16(b + 18);
    m.yResolution = le16(b + 20);
    m.bitsPerPixel = b[25];
    m.physBasePtr = le32(b + 40);
}

void restoreTextMode() {
    pc::Registers r;
    // The mode number is one byte, so AH is 0, the BIOS function that sets a video mode.
    r.setAx(state().biosMode);
    pc::int86(kVideoInterrupt, r);
}

} // namespace

// Leaves width and height alone when the mode is not in the table.
bool Screen::resolution(u16 mode, i32& width, i32& height) {
    for (const ModeRow& row : kModes) {
        if (row.value == mode) {
            width = row.width;
            height = row.height;
            return true;
        }
    }
    return false;
}

// 0x106 is a 16-colour mode in the VBE list; its 256-colour twin is 0x107.
u16 Screen::vbeModeFor(u16 mode) {
    return mode == 0x106 ? 0x107 : mode;
}

int Screen::start(u16 mode) {
    State& s = state();
    // A running mode is ended first, which restores the saved BIOS mode; otherwise the mode byte
    // read below would describe the graphics screen and stop could not return to text.
    if (s.surface) stop();
    s.error = kScreenNoError;
    s.biosMode = *pc::linearPointer(kBiosVideoMode, 1);
    setupFonts();

    if (!s.infoRead && readControllerInfo() != 0) return -1;

    i32 width = 0, height = 0;
    if (!resolution(mode, width, height)) return fail(kScreenModeNotSupported);
    u16 vbeMode = vbeModeFor(mode);
    // Linear frame buffers came with VBE 2.0, so older cards go straight to banked windows.
    bool wantLinear = s.version >= 0x0200 && !s.linearForbidden;

    u16 segment = 0, selector = 0;
    if (!allocateDos(kModeInfoParagraphs, segment, selector)) return fail(kScreenNoMemory);
    u8* block = pc::linearPointer(u32(segment) << 4, kModeInfoParagraphs * 16u);
    std::memset(block, 0, kModeInfoParagraphs * 16u);
    pc::Registers r;
    r.setAx(kVbeModeInfo);
    // Asks about the linear form of the mode by adding the flag: 0x101 becomes 0x4101.
    r.setCx(u16(vbeMode | (wantLinear ? kUseLinear : 0)));
    r.es = segment;
    r.setDi(0);
    pc::int86(kVideoInterrupt, r);
    bool answered = r.ax() == kVbeOk;
    // Copied before the block is freed, since parseModeInfo and modeInfoBlock read the copy later.
    std::memcpy(s.modeInfoBlock, block, kModeInfoCopy);
    freeDos(selector);
    if (!answered) return fail(kScreenModeNotSupported);
    parseModeInfo(s);
    const ModeInfo& info = s.modeInfo;
    if (info.winFuncPtr == 0) return fail(kScreenNotCompatible);
    // The mode may be larger than asked for but not smaller, and a scan line must hold at least
    // width one-byte pixels.
    if (info.bitsPerPixel != 8 || info.xResolution < width || info.yResolution < height ||
        info.bytesPerScanLine < width)
        return fail(kScreenModeNotSupported);
    // Ask for the linear frame buffer only where the mode offers one: a VBE
    // 2.0 card without it for this mode would refuse the mode altogether.
    bool linear = wantLinear && (info.modeAttributes & kModeLinearAvailable);
    if (linear) vbeMode |= kUseLinear;

    print("Switching to graphic mode...\n");
    pc::Registers vga;
    vga.setAx(kVgaMode12);
    pc::int86(kVideoInterrupt, vga);
    pc::Registers set;
    set.setAx(kVbeSetMode);
    set.setBx(vbeMode);
    pc::int86(kVideoInterrupt, set);
    // By now the card has already left text mode, so from here on each failure must restore it
    // before returning.
    if (set.ax() != kVbeOk) {
        restoreTextMode();
        return fail(kScreenModeNotSupported);
    }

    const u32 stride = info.bytesPerScanLine;
    if (linear) {
        print("Using linear frame buffer\n");
        // Maps at least 1 MB: 640 x 480 with a stride of 640 needs 307200 bytes and is raised to
        // 1048576, while 1280 x 1024 needs 1310720 and keeps that size.
        u32 size = std::max(stride * u32(height), kMinimumMapping);
        pc::Registers map;
        map.setAx(kDpmiMapPhysical);
        // DPMI takes the physical address in BX:CX and the size in SI:DI, high halves first, and
        // returns the linear address in BX:CX.
        map.setBx(u16(info.physBasePtr >> 16));
        map.setCx(u16(info.physBasePtr));
        map.setSi(u16(size >> 16));
        map.setDi(u16(size));
        pc::int86(kDpmiInterrupt, map);
        u32 address = (u32(map.bx()) << 16) | map.cx();
        // A set carry means the mapping failed and the address is meaningless, so it is not looked
        // up.
        u8* base = map.carry() ? nullptr : pc::linearPointer(address, size);
        if (!base) {
            restoreTextMode();
            return fail(kScreenNoMemory);
        }
        s.surface = std::make_unique<LinearSurface>(width, height, stride, base, address, size);
    } else {
        BankedSurface::Windows w;
        w.segmentA = info.winASegment;
        w.segmentB = info.winBSegment;
        w.attributesA = info.winAAttributes;
        w.attributesB = info.winBAttributes;
        w.granularityKb = info.winGranularity;
        s.surface = std::make_unique<BankedSurface>(
            width, height, stride, w, s.protectedMode ? &bankSwitchProtected : &bankSwitchBios);
    }

    s.maxX = width - 1;
    s.maxY = height - 1;
    auto palette = interfacePalette();
    s.surface->setPalette(0, 191, palette.data());

    // Sized by the stride and not the width, because mask bits are found by byte offset in the
    // frame buffer. All bits start set, so nothing is clipped until a rectangle is cleared.
    s.mask = std::make_unique<ClipMask>(stride, s.maxY + 1);
    s.mask->setAll();
    s.surface->setMask(s.mask.get());
    return 0;
}

void Screen::stop() {
    State& s = state();
    if (!pc::machinePresent()) {
        // The machine is gone (end of a test): nothing to give back to it.
        s.surface.reset();
        s.mask.reset();
        return;
    }
    // The cursor is hidden while there is still a surface to restore its background on; the text
    // mode comes back only after the surface and its mask are gone.
    hideCursor();
    s.surface.reset();
    s.mask.reset();
    restoreTextMode();
}

u8 Screen::errorCode() {
    return state().error;
}
const char* Screen::errorText() {
    return errorText(state().error);
}
const char* Screen::errorText(u8 code) {
    // Codes past the end of the table get the first text instead of reading beyond it.
    return code < 5 ? kErrorTexts[code] : kErrorTexts[0];
}
Surface* Screen::surface() {
    return state().surface.get();
}
ClipMask* Screen::clipMask() {
    return state().mask.get();
}
i32 Screen::maxX() {
    return state().maxX;
}
i32 Screen::maxY() {
    return state().maxY;
}
void Screen::forbidLinearFrameBuffer(bool forbid) {
    // Takes effect at the next start; a surface already in use is not changed.
    state().linearForbidden = forbid;
}
u16 Screen::vbeVersion() {
    return state().version;
}
const char* Screen::cardName() {
    return state().cardName.c_str();
}
bool Screen::protectedModeInterface() {
    return state().protectedMode;
}
const ModeInfo& Screen::modeInfo() {
    return state().modeInfo;
}
const u8* Screen::modeInfoBlock() {
    return state().modeInfoBlock;
}
void Screen::setConsole(std::function<void(const char*)> print) {
    state().console = std::move(print);
}

// Makes the next start query the controller again, without calling the BIOS or restoring text mode
// here. The console and the ban on linear frame buffers are kept.
void Screen::resetRun() {
    State& s = state();
    s.surface.reset();
    s.mask.reset();
    s.infoRead = false;
    s.version = 0;
    s.protectedMode = false;
    s.setWindowEntry = 0;
    s.error = kScreenNoError;
    s.maxX = 639;
    s.maxY = 399;
}

} // namespace gfx
