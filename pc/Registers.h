// Register image for software interrupts (BIOS, mouse driver, DPMI services).
#pragma once
#include "pc/Types.h"

namespace pc {

// The 32-bit fields are the storage; the 16-bit and 8-bit names are computed from them and hold no
// state of their own. A value wider than 16 bits, such as a handler address, must be read from the
// field itself.
struct Registers {
    u32 eax = 0, ebx = 0, ecx = 0, edx = 0, esi = 0, edi = 0, ebp = 0;
    u16 ds = 0, es = 0, fs = 0, gs = 0;
    u16 flags = 0; // bit 0: carry, set by a service that failed

    u16 ax() const { return u16(eax); }
    u16 bx() const { return u16(ebx); }
    u16 cx() const { return u16(ecx); }
    u16 dx() const { return u16(edx); }
    u16 si() const { return u16(esi); }
    u16 di() const { return u16(edi); }
    u8 al() const { return u8(eax); }
    u8 ah() const { return u8(eax >> 8); }
    u8 bl() const { return u8(ebx); }
    u8 bh() const { return u8(ebx >> 8); }
    u8 cl() const { return u8(ecx); }
    u8 ch() const { return u8(ecx >> 8); }
    u8 dl() const { return u8(edx); }
    u8 dh() const { return u8(edx >> 8); }

    // The 16-bit setters replace the low half and keep the upper one, so a service answering in AX
    // leaves the top of eax as the caller had it.
    void setAx(u16 v) { eax = (eax & 0xFFFF0000u) | v; }
    void setBx(u16 v) { ebx = (ebx & 0xFFFF0000u) | v; }
    void setCx(u16 v) { ecx = (ecx & 0xFFFF0000u) | v; }
    void setDx(u16 v) { edx = (edx & 0xFFFF0000u) | v; }
    void setSi(u16 v) { esi = (esi & 0xFFFF0000u) | v; }
    void setDi(u16 v) { edi = (edi & 0xFFFF0000u) | v; }
    void setAl(u8 v) { eax = (eax & 0xFFFFFF00u) | v; }
    // Replaces bits 8 to 15 only: with eax = 0x12345678, setAh(0xAB) gives 0x1234AB78.
    void setAh(u8 v) { eax = (eax & 0xFFFF00FFu) | (u32(v) << 8); }
    void setBl(u8 v) { ebx = (ebx & 0xFFFFFF00u) | v; }
    void setBh(u8 v) { ebx = (ebx & 0xFFFF00FFu) | (u32(v) << 8); }
    void setCl(u8 v) { ecx = (ecx & 0xFFFFFF00u) | v; }
    void setCh(u8 v) { ecx = (ecx & 0xFFFF00FFu) | (u32(v) << 8); }
    void setDl(u8 v) { edx = (edx & 0xFFFFFF00u) | v; }
    void setDh(u8 v) { edx = (edx & 0xFFFF00FFu) | (u32(v) << 8); }

    bool carry() const { return (flags & 1) != 0; }
    // Changes bit 0 alone; the other flag bits pass through.
    void setCarry(bool c) { flags = c ? u16(flags | 1) : u16(flags & ~1); }
};

} // namespace pc
