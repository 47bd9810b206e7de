// The two frame-buffer surfaces and the VGA ports they share.
#include "gfx/Surface.h"

#include "pc/Platform.h"

#include <algorithm>

namespace gfx {

namespace {
constexpr u16 kDacWriteIndex = 0x3C8;
constexpr u16 kDacData = 0x3C9;
constexpr u16 kAttributeController = 0x3C0;
constexpr u16 kInputStatus = 0x3DA;             // a read resets the attribute flip-flop
constexpr u8 kOverscanWithPaletteAccess = 0x31; // register 0x11, display kept on
constexpr u32 kWindowSize = 0x10000;
constexpr u16 kDpmi = 0x31;
constexpr u16 kDpmiFreePhysicalMapping = 0x0801;
} // namespace

void writeDacPalette(int first, int last, const u8* rgb) {
    // A range outside 0 to 255, or one that runs backwards, writes nothing at all.
    if (first < 0 || last > 255 || first > last) return;
    // The index is set once because the DAC advances by itself after each three data writes.
    pc::outp(kDacWriteIndex, u8(first));
    for (int i = first; i <= last; ++i, rgb += 3) {
        // The DAC takes six bits per component, so 255 goes out as 63.
        pc::outp(kDacData, u8(rgb[0] >> 2));
        pc::outp(kDacData, u8(rgb[1] >> 2));
        pc::outp(kDacData, u8(rgb[2] >> 2));
    }
}

void writeBorderColour(u8 colour) {
    // Index and data share one port, and this read makes the next write count as the index.
    // Without it the two writes below could land swapped.
    pc::inp(kInputStatus);
    pc::outp(kAttributeController, kOverscanWithPaletteAccess);
    pc::outp(kAttributeController, colour);
}

// ---- BankedSurface -------------------------------------------------------------

BankedSurface::BankedSurface(i32 width, i32 height, u32 stride, const Windows& w,
                             BankSwitch bankSwitch)
    : Surface(width, height, stride), bankSwitch_(bankSwitch) {
    segment_[0] = w.segmentA;
    segment_[1] = w.segmentB;
    constexpr u8 kReadable = 0x02, kWriteable = 0x04;
    // Window A writes only when it is writeable and B is not. Attributes 0x07 and 0x00 give window
    // 0 for both writing and reading.
    writeWindow_ = (!(w.attributesA & kWriteable) || (w.attributesB & kWriteable)) ? 1 : 0;
    readWindow_ = (w.attributesB & kReadable) ? 1 : 0;
    int s = 0;
    // Finds the power of two for the granularity: 64 KB gives 6 and a shift of 16, 4 KB a shift of
    // 12. Zero counts as 1 KB.
    while ((1u << s) < std::max<u16>(w.granularityKb, 1))
        ++s;
    shift_ = s + 10;
}

u8* BankedSurface::select(int window, u32 offset) {
    u32& base = base_[window];
    // The bank moves only when the offset leaves the current 64 KB. If reading and writing share a
    // window, either one can move it, so an address obtained earlier may then show other pixels.
    if (offset < base || offset - base >= kWindowSize) {
        pc::InterruptGuard guard;
        u32 bank = offset >> shift_;
        if (bankSwitch_) bankSwitch_(u16(window), u16(bank));
        // With a shift of 12, offset 0x12345 selects bank 0x12 and base 0x12000, leaving 0x345
        // inside the window.
        base = bank << shift_;
    }
    return pc::linearPointer((u32(segment_[window]) << 4) + (offset - base), 1);
}

u8* BankedSurface::writeAddress(u32 offset) {
    return select(writeWindow_, offset);
}
const u8* BankedSurface::readAddress(u32 offset) {
    return select(readWindow_, offset);
}

u32 BankedSurface::writeSpan(u32 offset, u8*& address) {
    address = select(writeWindow_, offset);
    return kWindowSize - (offset - base_[writeWindow_]);
}

u32 BankedSurface::readSpan(u32 offset, const u8*& address) {
    address = select(readWindow_, offset);
    return kWindowSize - (offset - base_[readWindow_]);
}

// ---- LinearSurface -------------------------------------------------------------

LinearSurface::LinearSurface(i32 width, i32 height, u32 stride, u8* base, u32 linear, u32 size)
    : Surface(width, height, stride), base_(base), linear_(linear), size_(size) {}

LinearSurface::~LinearSurface() {
    if (!pc::machinePresent()) return; // the machine went first: nothing left to unmap
    pc::Registers r;
    r.setAx(kDpmiFreePhysicalMapping);
    r.setBx(u16(linear_ >> 16));
    r.setCx(u16(linear_));
    pc::int86(u8(kDpmi), r);
}

u32 LinearSurface::spanAt(u32 offset) const {
    // At most 2048 bytes, fewer near the end, and 0 past it, where the address must not be used.
    return offset < size_ ? std::min(kSpan, size_ - offset) : 0;
}

u32 LinearSurface::writeSpan(u32 offset, u8*& address) {
    address = base_ + offset;
    return spanAt(offset);
}

u32 LinearSurface::readSpan(u32 offset, const u8*& address) {
    address = base_ + offset;
    return spanAt(offset);
}

} // namespace gfx
