/*
 * Answers the video interrupt for the virtual card: it decodes the registers, has the SvgaCard
 * change modes and banks, and writes information blocks into the program's memory. The constructor
 * lays out strings, the mode list and stub routines in ROM before it hooks the interrupt, so the
 * far pointers handed out later lead to filled memory. A program can also switch banks by calling
 * a ROM address, which callRoutine serves through g_bios.
 */
#include "pc/VbeBios.h"

#include "pc/Machine.h"
#include "pc/SvgaCard.h"

#include <cstring>

namespace pc {

namespace {

constexpr u8 kVideoInterrupt = 0x10;
// AL = 0x4F says the function is known, and AH holds the result: 0 for success, 1 for failure.
constexpr u16 kVbeOk = 0x004F;
constexpr u16 kVbeFailed = 0x014F;
constexpr u16 kVbeFunctions = 0x4F;

// Function numbers (AL with AH = 0x4F).
constexpr u8 kControllerInfo = 0x00;
constexpr u8 kModeInfo = 0x01;
constexpr u8 kSetMode = 0x02;
constexpr u8 kCurrentMode = 0x03;
constexpr u8 kWindowControl = 0x05;
constexpr u8 kProtectedMode = 0x0A;

// ModeAttributes bits.
constexpr u16 kModeSupported = 0x01;
constexpr u16 kModeExtraInfo = 0x02;
constexpr u16 kModeTty = 0x04;
constexpr u16 kModeColour = 0x08;
constexpr u16 kModeGraphics = 0x10;
constexpr u16 kModeLinear = 0x80;

constexpr u8 kMemoryModelPlanar = 3;
constexpr u8 kMemoryModelPacked = 4;

constexpr u32 kTotalMemoryBlocks = SvgaCard::kMemorySize / 0x10000;

// The instance callRoutine works on; the one built last takes the place, and its destructor sets
// this back to null.
VbeBios* g_bios = nullptr;

// A real-mode pointer, not a linear address: segment 0xC000 and offset 0x0100 give 0xC0000100,
// while the linear address would be 0xC0100.
u32 farPointer(u16 segment, u16 offset) {
    return (u32(segment) << 16) | offset;
}

class BlockWriter {
  public:
    BlockWriter(Machine& m, u32 address) : m_(m), address_(address) {}
    void u8At(u32 at, u8 v) { m_.poke8(address_ + at, v); }
    void u16At(u32 at, u16 v) { m_.poke16(address_ + at, v); }
    void u32At(u32 at, u32 v) { m_.poke32(address_ + at, v); }
    void clear(u32 size) {
        for (u32 i = 0; i < size; ++i)
            m_.poke8(address_ + i, 0);
    }

  private:
    Machine& m_;
    u32 address_;
};

// The <= includes the terminating zero, which marks the end of the string for the program.
void writeString(Machine& m, u32 address, const char* text) {
    for (std::size_t i = 0; i <= std::strlen(text); ++i)
        m.poke8(address + u32(i), u8(text[i]));
}

} // namespace

VbeBios::VbeBios(SvgaCard& card) : card_(card) {
    g_bios = this;
    writeRom();
    card_.machine().setService(kVideoInterrupt, [this](Registers& r) { interrupt10(r); });
}

// The installed handler captured this, so an empty one must replace it. g_bios is cleared only if
// it still points here, which leaves a newer instance in place.
VbeBios::~VbeBios() {
    if (g_bios == this) g_bios = nullptr;
    card_.machine().setService(kVideoInterrupt, [](Registers&) {});
}

void VbeBios::writeRom() {
    Machine& m = card_.machine();
    writeString(m, kRom + kOemStringOffset, "ZK Virtual SVGA");
    writeString(m, kRom + kVendorOffset, "ZK Tracker");
    writeString(m, kRom + kProductOffset, "Virtual SVGA 4MB");
    writeString(m, kRom + kRevisionOffset, "1.0");
    u32 at = kRom + kModeListOffset;
    for (u16 mode = 0x100; mode <= 0x107; ++mode, at += 2)
        m.poke16(at, mode);
    m.poke16(at, 0xFFFF);
    // Protected-mode table: offsets of set window, display start, palette, and
    // no list of ports or memory the code needs.
    u32 table = kRom + kPmTableOffset;
    m.poke16(table + 0, kPmSetWindow);
    m.poke16(table + 2, kPmDisplayStart);
    m.poke16(table + 4, kPmSetPalette);
    m.poke16(table + 6, 0);
    // The routines themselves are answered by callRoutine; a near return marks them.
    m.poke8(table + kPmSetWindow, 0xC3);
    m.poke8(table + kPmDisplayStart, 0xC3);
    m.poke8(table + kPmSetPalette, 0xC3);
    // A real-mode program reaches this one through a far pointer, so its mark is a far return.
    m.poke8(kRom + kWindowFunctionOffset, 0xCB);
}

// Compares a linear address with the protected-mode set-window routine and the real-mode window
// function. False means the address was not served; true means it was, even if the card refused
// the bank, which shows only in AX.
bool VbeBios::callRoutine(u32 address, Registers& r) {
    if (!g_bios) return false;
    bool setWindow =
        address == kRom + kPmTableOffset + kPmSetWindow || address == kRom + kWindowFunctionOffset;
    if (!setWindow) return false;
    g_bios->card_.machine().yield(Yield::Port);
    // BH = 0 moves window BL to bank DX; any other value reads the bank into DX. windowControl is
    // stricter and reads only for BH = 1.
    if (r.bh() == 0) {
        bool ok = g_bios->card_.setBank(r.bl(), r.dx());
        r.setAx(ok ? kVbeOk : kVbeFailed);
    } else {
        r.setDx(g_bios->card_.bank(r.bl()));
        r.setAx(kVbeOk);
    }
    return true;
}

// Setting a BIOS mode returns no status, so an unsupported mode leaves the registers and the
// picture as they were.
void VbeBios::interrupt10(Registers& r) {
    if (r.ah() == 0x00) {
        card_.setBiosMode(r.al());
        return;
    }
    if (r.ah() == 0x0F) {
        r.setAl(card_.machine().peek8(0x449));
        r.setAh(80);
        r.setBh(0);
        return;
    }
    if (r.ah() != kVbeFunctions) return;
    switch (r.al()) {
    case kControllerInfo:
        controllerInfo(r);
        break;
    case kModeInfo:
        modeInfo(r);
        break;
    case kSetMode:
        r.setAx(card_.setVbeMode(r.bx()) ? kVbeOk : kVbeFailed);
        break;
    case kCurrentMode:
        // The number comes back without the linear and keep-memory flags, which setVbeMode cut
        // off.
        r.setBx(card_.currentVbeMode());
        r.setAx(kVbeOk);
        break;
    case kWindowControl:
        windowControl(r);
        break;
    case kProtectedMode:
        protectedModeInterface(r);
        break;
    default:
        r.setAx(kVbeFailed);
        break;
    }
}

void VbeBios::controllerInfo(Registers& r) {
    Machine& m = card_.machine();
    u32 address = (u32(r.es) << 4) + r.di();
    // The request stands in the same buffer the answer goes to, so it must be read before the
    // clear below wipes it.
    bool vbe2Request = m.peek8(address) == 'V' && m.peek8(address + 1) == 'B' &&
                       m.peek8(address + 2) == 'E' && m.peek8(address + 3) == '2';
    u16 version = card_.config().vbeVersion;
    // A program that did not ask for VBE 2.0 may have set aside just 256 bytes, and clearing 512
    // would overwrite what follows.
    u32 size = vbe2Request && version >= 0x0200 ? 512 : 256;
    BlockWriter b(m, address);
    b.clear(size);
    b.u8At(0, 'V');
    b.u8At(1, 'E');
    b.u8At(2, 'S');
    b.u8At(3, 'A');
    b.u16At(4, version);
    b.u32At(6, farPointer(kRomSegment, kOemStringOffset));
    b.u32At(10, 0); // capabilities: fixed 6-bit DAC
    b.u32At(14, farPointer(kRomSegment, kModeListOffset));
    b.u16At(18, u16(kTotalMemoryBlocks));
    if (version >= 0x0200) {
        b.u16At(20, 0x0100);
        b.u32At(22, farPointer(kRomSegment, kVendorOffset));
        b.u32At(26, farPointer(kRomSegment, kProductOffset));
        b.u32At(30, farPointer(kRomSegment, kRevisionOffset));
    }
    r.setAx(kVbeOk);
}

void VbeBios::modeInfo(Registers& r) {
    const SvgaCard::ModeTiming* mode = SvgaCard::findMode(r.cx() & 0x1FF);
    if (!mode) {
        r.setAx(kVbeFailed);
        return;
    }
    const SvgaCard::Config& c = card_.config();
    bool packed = mode->bitsPerPixel == 8;
    u16 stride = packed ? mode->width : u16(mode->width / 8);
    u16 attributes = kModeSupported | kModeExtraInfo | kModeTty | kModeColour | kModeGraphics;
    if (c.linearFrameBuffer && packed) attributes |= kModeLinear;
    u32 pageSize = u32(stride) * mode->height * (packed ? 1u : 4u);

    BlockWriter b(card_.machine(), (u32(r.es) << 4) + r.di());
    b.clear(256);
    b.u16At(0, attributes);
    b.u8At(2, c.winAAttributes);
    b.u8At(3, c.winBAttributes);
    b.u16At(4, c.winGranularityKb);
    b.u16At(6, 64);
    b.u16At(8, (c.winAAttributes & 1) ? c.winASegment : 0);
    b.u16At(10, (c.winBAttributes & 1) ? c.winBSegment : 0);
    b.u32At(12, c.windowFunction ? farPointer(kRomSegment, kWindowFunctionOffset) : 0);
    b.u16At(16, stride);
    b.u16At(18, mode->width);
    b.u16At(20, mode->height);
    b.u8At(22, 8);
    b.u8At(23, 16);
    b.u8At(24, packed ? 1 : 4);
    b.u8At(25, mode->bitsPerPixel);
    b.u8At(26, 1);
    b.u8At(27, packed ? kMemoryModelPacked : kMemoryModelPlanar);
    b.u8At(28, 0);
    // Pages beyond the first, rounded down: mode 0x101 takes 640 x 480 = 307200 bytes, 13 such
    // pages fit in 4194304, and 12 is stored. Mode 0x102 has the smallest page, 100 x 600 x 4 =
    // 240000 bytes, and gives 16.
    b.u8At(29, u8(SvgaCard::kMemorySize / pageSize - 1));
    b.u8At(30, 1);
    if (c.vbeVersion >= 0x0200 && c.linearFrameBuffer) b.u32At(40, c.linearAddress);
    r.setAx(kVbeOk);
}

void VbeBios::windowControl(Registers& r) {
    if (r.bh() == 0) {
        r.setAx(card_.setBank(r.bl(), r.dx()) ? kVbeOk : kVbeFailed);
    } else if (r.bh() == 1) {
        r.setDx(card_.bank(r.bl()));
        r.setAx(kVbeOk);
    } else {
        r.setAx(kVbeFailed);
    }
}

void VbeBios::protectedModeInterface(Registers& r) {
    const SvgaCard::Config& c = card_.config();
    // AX keeps 0x4F0A, so AL is not 0x4F, which tells the program that the function is not
    // supported.
    if (c.vbeVersion < 0x0200) return; // a VBE 1.2 BIOS does not know the function
    if (!c.protectedModeInterface || r.bl() != 0) {
        r.setAx(kVbeFailed);
        return;
    }
    // ES:DI gives the table and CX its length; the entries in it count from the start of the
    // table, not of the segment.
    r.es = kRomSegment;
    r.setDi(kPmTableOffset);
    r.setCx(kPmTableSize);
    r.setAx(kVbeOk);
}

} // namespace pc
