// One synthesizer voice of the virtual GF1 and the code that plays it from
// DRAM: 8- or 16-bit data, forward and bidirectional loops, backwards play,
// linear interpolation, volume ramps on the logarithmic volume, pan position
// (or the InterWave's separate left and right attenuations).
#pragma once

#include "pc/Types.h"

namespace pc {

// Voice control (register 0x00) and volume ramp control (0x0D) bits.
constexpr u8 kGusStopped = 0x01; // read: the voice (or ramp) has stopped
constexpr u8 kGusStop = 0x02;    // write: stop it
constexpr u8 kGusData16 = 0x04;  // voice: 16-bit samples
constexpr u8 kGusLoop = 0x08;    // loop at the end instead of stopping
constexpr u8 kGusBidirectional = 0x10;
constexpr u8 kGusIrqEnable = 0x20; // raise the wavetable or ramp interrupt at a boundary
constexpr u8 kGusBackwards = 0x40; // moving towards lower addresses (or volumes)
constexpr u8 kGusIrqPending = 0x80;

// InterWave voice mode (register 0x15): use the left and right offsets.
constexpr u8 kIwOffsetEnable = 0x20;

struct GusVoice {
    u8 control = kGusStopped | kGusStop;
    u16 frequency = 1024; // 6.10 fixed point: samples per output frame x 1024
    // Addresses in 1/512 sample steps: high register << 16 | low register.
    i64 loopStart = 0;
    i64 loopEnd = 0;
    i64 position = 0;
    u8 rampRate = 0;  // bits 6-7 update rate divider, bits 0-5 step
    u8 rampStart = 0; // high 8 bits of the lower ramp bound
    u8 rampEnd = 0;   // high 8 bits of the upper ramp bound
    u8 rampControl = kGusStopped | kGusStop;
    u16 volume = 0;     // 12-bit logarithmic volume
    u8 pan = 7;         // 0 left .. 15 right
    u8 mode = 0;        // InterWave voice mode
    u8 upper = 0;       // InterWave: address bits 23-25 of the high parts written next
    u16 leftOffset = 0; // InterWave 12-bit attenuations
    u16 rightOffset = 0;
    u32 rampCountdown = 0; // frames left before the next ramp step

    bool running() const { return !(control & (kGusStopped | kGusStop)); }
    bool ramping() const { return !(rampControl & (kGusStopped | kGusStop)); }
    void stopRamp() { rampControl |= kGusStopped; }
};

// How a voice's addresses reach DRAM.
enum class GusAddressing {
    Gf1,       // 20-bit; 16-bit data in word addresses inside a 256 KB bank
    InterWave, // 16-bit data: the byte address halved, no banks
};

// The linear gain of a 12-bit logarithmic volume, 16-bit fraction.
u32 gusVolumeGain(u32 volume);

// Adds `frames` stereo frames of the voice to `mix` (interleaved), stepping
// its position and ramp. Returns true when the voice raised an interrupt.
// `memory` holds `memorySize` bytes; reads outside it give silence.
bool renderGusVoice(GusVoice& voice, const u8* memory, u32 memorySize, GusAddressing addressing,
                    bool useOffsets, i32* mix, u32 frames);

} // namespace pc
