/*
 * Mixes one voice into a stereo buffer, frame by frame. renderGusVoice picks one of four
 * renderVoice instantiations by sample width and address mode. That loop interpolates between two
 * neighbouring samples, scales the result by a left and a right gain, adds it to the buffer, then
 * moves the position and the volume ramp. The step functions record stops and turns in the voice's
 * control bytes, which the next frame tests again. Apart from constant gain tables, all state
 * lives in the voice, so a stretch may be split over several calls.
 */
#include "pc/GusVoice.h"

#include <array>
#include <cmath>

namespace pc {

namespace {

constexpr u32 kGf1AddressMask = 0xFFFFF;
constexpr u32 kBankMask = 0xC0000;
constexpr u32 kInBankWordMask = 0x1FFFF;
constexpr u32 kFractionBits = 9;
constexpr u32 kFractionMask = (1u << kFractionBits) - 1;
constexpr u16 kMaxAttenuation = 4095;

// Frames between two ramp steps for each value of the rate's top two bits.
constexpr std::array<u32, 4> kRampDivider = {1, 8, 64, 512};

// Every 256 volume steps double the gain: 2048 gives 256, 2304 gives 512, and 4095 gives 65408,
// just below unity at 65536. Entry 0 stays zero for silence.
const std::array<u32, 4096>& volumeGains() {
    static const std::array<u32, 4096> table = [] {
        std::array<u32, 4096> t{};
        for (u32 v = 1; v < t.size(); ++v)
            t[v] = ((256 + (v & 255)) << (v >> 8)) >> 8;
        return t;
    }();
    return table;
}

// Equal-power pan law over the 16 positions, 16-bit fraction.
struct PanGains {
    std::array<u32, 16> left{};
    std::array<u32, 16> right{};
};
// No position is the exact centre: 7 lies at 42 degrees, so left gets slightly more than right.
const PanGains& panGains() {
    static const PanGains table = [] {
        PanGains t;
        for (int p = 0; p < 16; ++p) {
            double angle = p * (3.14159265358979323846 / 2) / 15;
            t.left[p] = u32(std::lround(std::cos(angle) * 65536));
            t.right[p] = u32(std::lround(std::sin(angle) * 65536));
        }
        return t;
    }();
    return table;
}

template <bool Wide, bool Banked> inline i32 fetch(const u8* memory, u32 size, i64 address) {
    u64 a = u64(address);
    if constexpr (Banked) a &= kGf1AddressMask;
    if constexpr (Wide) {
        // The top two address bits select the bank and stay put while the low 17 count words, so
        // 0x40001 becomes byte 0x40002. Bit 17 is dropped, so doubling cannot carry into the bank.
        u64 p = Banked ? ((a & kBankMask) | ((a & kInBankWordMask) << 1)) : a << 1;
        if (p + 1 >= size) return 0;
        return i16(u16(memory[p] | (memory[p + 1] << 8)));
    } else {
        if (a >= size) return 0;
        return i32(i8(memory[a])) * 256;
    }
}

// The volume is logarithmic, so subtracting 256 halves the gain. An offset at or above the volume
// gives silence and keeps the index from going negative.
u32 offsetGain(u16 volume, u16 offset) {
    if (offset >= kMaxAttenuation) return 0;
    return volume > offset ? volumeGains()[volume - offset] : 0;
}

// One ramp step; true when it raised its interrupt.
bool stepRamp(GusVoice& v) {
    // Countdowns of 0 and 1 both step now. A reload of 8 gives seven waiting frames, then a step
    // on the eighth.
    if (v.rampCountdown > 1) {
        --v.rampCountdown;
        return false;
    }
    v.rampCountdown = kRampDivider[v.rampRate >> 6];
    i32 step = v.rampRate & 0x3F;
    i32 low = i32(v.rampStart) << 4;
    i32 high = i32(v.rampEnd) << 4;
    i32 vol = v.volume;
    bool down = v.rampControl & kGusBackwards;
    // Signed arithmetic lets a step below zero compare as under the lower bound instead of
    // wrapping.
    vol += down ? -step : step;
    bool hit = down ? vol <= low : vol >= high;
    if (!hit) {
        v.volume = u16(vol);
        return false;
    }
    i32 bound = down ? low : high;
    if (v.rampControl & kGusLoop) {
        if (v.rampControl & kGusBidirectional) {
            v.rampControl ^= kGusBackwards;
            v.volume = u16(bound);
        } else {
            // A one-way loop restarts exactly at the opposite bound; unlike stepPosition, the
            // overshoot is dropped.
            v.volume = u16(down ? high : low);
        }
    } else {
        v.volume = u16(bound);
        v.rampControl |= kGusStopped;
    }
    if (v.rampControl & kGusIrqEnable) {
        v.rampControl |= kGusIrqPending;
        return true;
    }
    return false;
}

// Moves the voice one frame and handles its loop; true on an interrupt.
bool stepPosition(GusVoice& v) {
    // Converts 1/1024 to 1/512 sample units: 1024 becomes 512, one whole sample.
    i64 step = v.frequency >> 1;
    i64 start = v.loopStart;
    i64 end = v.loopEnd;
    i64 length = end - start;
    if (!(v.control & kGusBackwards)) {
        v.position += step;
        if (v.position < end) return false;
        if (!(v.control & kGusLoop)) {
            v.position = end;
            v.control |= kGusStopped;
        } else if (length <= 0) {
            // An empty or reversed loop pins the position here, which also keeps the remainders
            // below from dividing by zero.
            v.position = start;
        } else if (v.control & kGusBidirectional) {
            // Reflects the overshoot: in a loop from 1000 to 1400, 1430 becomes 1370. The
            // remainder keeps steps longer than the loop inside it.
            v.position = end - (v.position - end) % length;
            v.control |= kGusBackwards;
        } else {
            v.position = start + (v.position - end) % length;
        }
    } else {
        v.position -= step;
        if (v.position >= start) return false;
        if (!(v.control & kGusLoop)) {
            v.position = start;
            v.control |= kGusStopped;
        } else if (length <= 0) {
            v.position = end;
        } else if (v.control & kGusBidirectional) {
            v.position = start + (start - v.position) % length;
            v.control &= u8(~kGusBackwards);
        } else {
            v.position = end - (start - v.position) % length;
        }
    }
    if (v.control & kGusIrqEnable) {
        v.control |= kGusIrqPending;
        return true;
    }
    return false;
}

template <bool Wide, bool Banked>
bool renderVoice(GusVoice& v, const u8* memory, u32 size, bool useOffsets, i32* mix, u32 frames) {
    const auto& gains = volumeGains();
    const auto& pans = panGains();
    bool irq = false;
    for (u32 i = 0; i < frames; ++i) {
        if (v.running()) {
            i64 whole = v.position >> kFractionBits;
            i32 frac = i32(v.position & kFractionMask);
            i32 s0 = fetch<Wide, Banked>(memory, size, whole);
            i32 s1 = fetch<Wide, Banked>(memory, size, whole + 1);
            // The fraction counts upwards from the lower address, so this holds in both play
            // directions.
            i32 s = s0 + (((s1 - s0) * frac) >> kFractionBits);
            u32 gl, gr;
            if (useOffsets) {
                gl = offsetGain(v.volume, v.leftOffset);
                gr = offsetGain(v.volume, v.rightOffset);
            } else {
                u32 g = gains[v.volume & 0xFFF];
                // The largest product, 65408 * 65536, still fits in 32 unsigned bits.
                gl = (g * pans.left[v.pan & 15]) >> 16;
                gr = (g * pans.right[v.pan & 15]) >> 16;
            }
            mix[2 * i] += i32((i64(s) * gl) >> 16);
            mix[2 * i + 1] += i32((i64(s) * gr) >> 16);
            irq |= stepPosition(v);
        }
        // The ramp also moves while the voice is stopped, and its new volume is first heard in the
        // next frame.
        if (v.ramping()) irq |= stepRamp(v);
        if (!v.running() && !v.ramping()) break;
    }
    return irq;
}

} // namespace

u32 gusVolumeGain(u32 volume) {
    return volumeGains()[volume & 0xFFF];
}

bool renderGusVoice(GusVoice& voice, const u8* memory, u32 memorySize, GusAddressing addressing,
                    bool useOffsets, i32* mix, u32 frames) {
    // Stepping never changes the width bit, so one test per call is enough.
    bool wide = voice.control & kGusData16;
    bool banked = addressing == GusAddressing::Gf1;
    if (wide)
        return banked
                   ? renderVoice<true, true>(voice, memory, memorySize, useOffsets, mix, frames)
                   : renderVoice<true, false>(voice, memory, memorySize, useOffsets, mix, frames);
    return banked ? renderVoice<false, true>(voice, memory, memorySize, useOffsets, mix, frames)
                  : renderVoice<false, false>(voice, memory, memorySize, useOffsets, mix, frames);
}

} // namespace pc
