/*
 * Keeps the card's video memory, palette and registers, and carries picture bytes between that
 * memory and the plain memory behind the program's windows. A bank switch or a sync compares the
 * windows with their shadow copies, stores the bytes that differ and then loads the windows again.
 * The flush must come before a reload or an invalidation, or program writes are lost. Port writes
 * change the palette and attribute state, and generation_ counts those changes and mode sets for
 * the host.
 */
#include "pc/SvgaCard.h"

#include "pc/Machine.h"
#include "pc/VbeBios.h"

#include <algorithm>
#include <cstring>

namespace pc {

namespace {

constexpr u32 kBiosVideoMode = 0x449;
constexpr u8 kRetraceBits = 0x09; // display disabled | vertical retrace
constexpr u16 kModeNumberMask = 0x01FF;
constexpr u16 kLinearFlag = 0x4000;
constexpr u16 kKeepMemoryFlag = 0x8000;

// A mode added here must also enter the list VbeBios::writeRom builds, which runs from 0x100 to
// 0x107.
constexpr SvgaCard::ModeTiming kModes[] = {
    {0x100, 640, 400, 8},  {0x101, 640, 480, 8},  {0x102, 800, 600, 4},   {0x103, 800, 600, 8},
    {0x104, 1024, 768, 4}, {0x105, 1024, 768, 8}, {0x106, 1280, 1024, 4}, {0x107, 1280, 1024, 8},
};

// The 16 colours of the text modes, as 6-bit DAC values.
constexpr u8 kTextColours[16][3] = {
    {0, 0, 0},    {0, 0, 42},   {0, 42, 0},   {0, 42, 42},  {42, 0, 0},   {42, 0, 42},
    {42, 21, 0},  {42, 42, 42}, {21, 21, 21}, {21, 21, 63}, {21, 63, 21}, {21, 63, 63},
    {63, 21, 21}, {63, 21, 63}, {63, 63, 21}, {63, 63, 63},
};

} // namespace

SvgaCard::SvgaCard(Machine& machine, const Config& config)
    : machine_(machine), config_(config), memory_(kMemorySize, 0) {
    if (config_.vbeVersion < 0x0200) {
        // VBE 1.2 knows neither the linear frame buffer nor the protected-mode interface.
        config_.linearFrameBuffer = false;
        config_.protectedModeInterface = false;
    }
    // A step above 64 KB would leave gaps no window could reach, and a step of 0 would put all
    // banks at offset 0.
    if (config_.winGranularityKb == 0 || config_.winGranularityKb > 64)
        config_.winGranularityKb = 64;
    windows_[0] = Window{config_.winASegment, config_.winAAttributes};
    windows_[1] = Window{config_.winBSegment, config_.winBAttributes};
    // Windows with the same segment share one aperture, so one piece of plain memory never has two
    // shadow copies that disagree.
    for (const Window& w : windows_) {
        if (!(w.attributes & 1)) continue;
        bool known = std::any_of(apertures_.begin(), apertures_.end(),
                                 [&](const Aperture& a) { return a.segment == w.segment; });
        if (!known)
            apertures_.push_back(Aperture{w.segment, 0, false, std::vector<u8>(kWindowSize, 0)});
    }
    machine_.claimPorts(kAttributePort, 2, this);
    machine_.claimPorts(kDacReadIndex, 3, this);
    machine_.claimPorts(kInputStatus, 1, this);
    if (config_.linearFrameBuffer)
        machine_.mapRegion(config_.linearAddress, kMemorySize, memory_.data());
    bios_ = std::make_unique<VbeBios>(*this);
    setBiosMode(3);
}

// The BIOS goes first because its destructor still uses machine(). The mapping ends here, before
// memory_, which it points into, is freed.
SvgaCard::~SvgaCard() {
    bios_.reset();
    machine_.releasePorts(this);
    if (config_.linearFrameBuffer) machine_.unmapRegion(config_.linearAddress);
}

const SvgaCard::ModeTiming* SvgaCard::findMode(u16 mode) {
    for (const ModeTiming& m : kModes)
        if (m.mode == mode) return &m;
    return nullptr;
}

u8* SvgaCard::aperture(u16 segment) {
    u8* p = machine_.linear(u32(segment) << 4, kWindowSize);
    return p;
}

// A byte that differs from the shadow was written since the last load. The shadow takes the new
// value too, so a second flush does not store it again.
void SvgaCard::flushAperture(u16 segment) {
    for (Aperture& a : apertures_) {
        if (a.segment != segment || !a.valid) continue;
        u8* window = aperture(segment);
        if (!window) return;
        // A bank near the end can hold less than a full window: with 4 KB steps, bank 1023 starts
        // at 4190208 and leaves 4096 bytes.
        u32 n = std::min<u32>(kWindowSize, kMemorySize - a.offset);
        // Most of a window is unchanged between syncs: skip equal blocks
        // quickly, and take only the changed bytes of the others (the other
        // window may have written the bytes between).
        constexpr u32 kBlock = 256;
        for (u32 start = 0; start < n; start += kBlock) {
            u32 len = std::min(kBlock, n - start);
            if (std::memcmp(window + start, a.shadow.data() + start, len) == 0) continue;
            for (u32 i = start; i < start + len; ++i) {
                if (window[i] != a.shadow[i]) {
                    memory_[a.offset + i] = window[i];
                    a.shadow[i] = window[i];
                }
            }
        }
    }
}

// Overwrites the window without looking at it, so program writes must be flushed first. Past the
// end of video memory the window is filled with zeros.
void SvgaCard::loadAperture(u16 segment, u32 bankOffset) {
    for (Aperture& a : apertures_) {
        if (a.segment != segment) continue;
        u8* window = aperture(segment);
        if (!window) return;
        u32 n = std::min<u32>(kWindowSize, kMemorySize - bankOffset);
        std::memcpy(window, memory_.data() + bankOffset, n);
        std::memset(window + n, 0, kWindowSize - n);
        std::memcpy(a.shadow.data(), window, kWindowSize);
        a.offset = bankOffset;
        a.valid = true;
    }
}

void SvgaCard::sync() {
    if (!graphics_) return;
    for (Aperture& a : apertures_) {
        if (!a.valid) continue;
        flushAperture(a.segment);
        loadAperture(a.segment, a.offset);
    }
}

bool SvgaCard::setBank(int window, u16 bank) {
    if (window < 0 || window > 1) return false;
    const Window& w = windows_[window];
    if (!(w.attributes & 1)) return false;
    // With 64 KB steps bank 63 starts at 4128768 and is accepted; bank 64 would start at 4194304,
    // the memory size, and is refused before anything changes.
    u32 offset = u32(bank) * config_.winGranularityKb * 1024u;
    if (offset >= kMemorySize) return false;
    // Every window is brought up to date, so that what one window wrote shows
    // through the other after the switch.
    if (graphics_)
        for (Aperture& a : apertures_)
            flushAperture(a.segment);
    bank_[window] = bank;
    // A shared aperture follows the window just moved; an aperture at another segment is reloaded
    // at its old offset.
    if (graphics_) {
        for (Aperture& a : apertures_) {
            if (a.segment == w.segment)
                loadAperture(a.segment, offset);
            else if (a.valid)
                loadAperture(a.segment, a.offset);
        }
    }
    ++bankSwitches_;
    return true;
}

// Refusals come before the first change. The flags are cut off the number: 0x4101 is mode 0x101
// with the linear frame buffer.
bool SvgaCard::setVbeMode(u16 modeWithFlags) {
    u16 number = modeWithFlags & kModeNumberMask;
    if (number < 0x100) return setBiosMode(u8(number));
    const ModeTiming* m = findMode(number);
    if (!m) return false;
    bool wantLinear = (modeWithFlags & kLinearFlag) != 0;
    if (wantLinear && !config_.linearFrameBuffer) return false;
    // With the keep-memory flag the old picture survives, so bytes still waiting in the windows
    // are stored before the apertures become invalid.
    sync();
    if (!(modeWithFlags & kKeepMemoryFlag)) std::fill(memory_.begin(), memory_.end(), u8(0));
    vbeMode_ = number;
    graphics_ = true;
    linear_ = wantLinear;
    width_ = m->width;
    height_ = m->height;
    // A 256-colour pixel takes one byte, so 640 pixels take 640. A 16-colour line has one bit per
    // pixel in each plane, so 800 pixels take 100.
    stride_ = m->bitsPerPixel == 8 ? m->width : u16(m->width / 8);
    bank_ = {0, 0};
    for (Aperture& a : apertures_)
        a.valid = false;
    for (const Window& w : windows_)
        if (w.attributes & 1) loadAperture(w.segment, 0);
    ++generation_;
    return true;
}

// Bit 7 is dropped, so 0x93 sets mode 0x13, and memory is cleared all the same.
bool SvgaCard::setBiosMode(u8 mode) {
    mode &= 0x7F;
    if (mode != 0x03 && mode != 0x12 && mode != 0x13) return false;
    sync();
    for (Aperture& a : apertures_)
        a.valid = false;
    biosMode_ = mode;
    vbeMode_ = mode;
    linear_ = false;
    bank_ = {0, 0};
    std::fill(memory_.begin(), memory_.end(), u8(0));
    std::fill(dac_.begin(), dac_.end(), u8(0));
    for (int i = 0; i < 16; ++i)
        for (int c = 0; c < 3; ++c)
            dac_[std::size_t(i * 3 + c)] = kTextColours[i][c];
    attribute_[kOverscanRegister] = 0;
    if (mode == 0x03) {
        graphics_ = false;
        width_ = 80;
        height_ = 25;
        stride_ = 160;
    } else {
        graphics_ = true;
        width_ = mode == 0x12 ? 640 : 320;
        height_ = mode == 0x12 ? 480 : 200;
        stride_ = mode == 0x12 ? 80 : 320;
        for (const Window& w : windows_)
            if (w.attributes & 1) loadAperture(w.segment, 0);
    }
    machine_.poke8(kBiosVideoMode, mode);
    ++generation_;
    return true;
}

u8 SvgaCard::readPort(u16 port) {
    switch (port) {
    case kAttributePort:
        return attributeIndex_;
    case kAttributeRead:
        return attribute_[attributeIndex_ & 0x1F];
    case kDacWriteIndex:
        return dacWriteIndex_;
    case kDacData: {
        // Reading has its own position, apart from writing. After blue it moves to the next entry,
        // and the 8-bit index wraps from 255 to 0, which stays inside the 768 bytes.
        u8 v = dac_[std::size_t(dacReadIndex_) * 3 + std::size_t(dacReadComponent_)];
        if (++dacReadComponent_ == 3) {
            dacReadComponent_ = 0;
            ++dacReadIndex_;
        }
        return v;
    }
    case kInputStatus:
        attributeFlip_ = false;
        // Both bits flip on each read, 0x00 to 0x09 and back, so a loop that polls for either
        // state ends within two reads.
        retrace_ ^= kRetraceBits;
        return retrace_;
    default:
        return 0xFF;
    }
}

void SvgaCard::writePort(u16 port, u8 value) {
    switch (port) {
    case kAttributePort:
        if (!attributeFlip_) {
            // The index is stored whole and masked on use: 0x31 selects register 0x11, the
            // overscan colour, and still reads back as 0x31.
            attributeIndex_ = value;
        } else {
            attribute_[attributeIndex_ & 0x1F] = value;
            ++generation_;
        }
        attributeFlip_ = !attributeFlip_;
        break;
    case kDacReadIndex:
        dacReadIndex_ = value;
        dacReadComponent_ = 0;
        break;
    case kDacWriteIndex:
        dacWriteIndex_ = value;
        dacComponent_ = 0;
        break;
    case kDacData:
        dac_[std::size_t(dacWriteIndex_) * 3 + std::size_t(dacComponent_)] = value & 0x3F;
        if (++dacComponent_ == 3) {
            dacComponent_ = 0;
            ++dacWriteIndex_;
        }
        ++generation_;
        break;
    default:
        break;
    }
}

} // namespace pc
