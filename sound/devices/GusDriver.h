// The Gravis Ultrasound driver: every Player voice is a GF1 voice playing
// from the card's DRAM; volume changes are hardware ramps so notes start and
// stop without clicks; the tick comes from the card's timer 1, or from the
// PC timer when the card's interrupt does not answer or "/T" asks for it.
//
// The InterWave driver reuses this one and replaces a few operations; the
// pieces it shares are in kvb::gus below.
#pragma once

#include "sound/SoundDevice.h"
#include "sound/devices/GusIo.h"

namespace kvb {

u8 initGravisUltrasound();

namespace gus {

using pc::i32;
using pc::i64;

// What the driver knows of one hardware voice.
struct Voice {
    bool active = false;
    int panning = 0;
    i32 frequency = 0;
    int volumeIndex = 0; // 0..511
    u32 dramStart = 0;   // card address of the sample's first byte
    const u8* mainStart = nullptr;
    u32 mainLength = 0;
    int shift = 0; // frequency shift: the sample's deviceShift, minus one for reduced 16-bit data
    int addressShift = 0;      // bytes of main memory per card byte, as a shift
    u32 startOffset = 0;       // bytes from the sample start
    u8 mode = 0;               // register 0x00 bits
    Sample* toStart = nullptr; // started at the next handler call
    u8 state = 0;              // 0 idle or playing, 1 resume pending, 2 start pending
};

constexpr u8 STATE_IDLE = 0;
constexpr u8 STATE_RESUME = 1;
constexpr u8 STATE_START = 2;

// A sample's copy in card memory.
struct Upload {
    u32 block = 0;     // what the allocator gave
    u32 bytes = 0;     // L: the copy with its guard bytes
    u32 dramStart = 0; // the sample's first byte
    int shift = 0;
};

const Io& io();
Voice& voice(int v);
// The Player's voice count (the handler's loop) and the card's.
int voiceCount();
void setVoiceCountOnly(int count);

// 16-bit voices: GF1 word addresses inside a 256 KB bank, or (InterWave)
// the byte address halved.
void setLinearAddressing(bool linear);
u32 cardAddress(const Voice& v, u32 byteAddress);
u32 byteAddress(const Voice& v, u32 cardAddress);

// Byte j of a sample's card copy at a shift: the copy starts 8 card bytes
// before the data; reduced bytes are means of 2^shift bytes (8-bit data) or
// of 2^(shift-1) high bytes (16-bit data). Reads outside the sample's guard
// area give 0.
u8 reducedByte(const Sample& sample, int shift, i64 j);

void rememberUpload(const Sample* sample, const Upload& upload);
const Upload* findUpload(const Sample* sample);
void forgetUpload(const Sample* sample);
void forgetAllUploads();

// After a card reset: the timer runs again if it ran, panning is re-applied.
void restoreAfterReset();
void shutdownCard();

} // namespace gus
} // namespace kvb
