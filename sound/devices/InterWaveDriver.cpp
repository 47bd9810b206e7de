/*
 * Lets the Gravis driver set up the card, then replaces the operations that differ in enhanced
 * mode. Samples get their card memory from takeBlock, which walks a chain of length headers kept
 * in the DRAM itself; the upload record lets the release find the header again. The measured size
 * in g bounds that walk, so measuring must come before the first upload.
 */
#include "sound/devices/InterWaveDriver.h"

#include "pc/Dos.h"
#include "pc/Platform.h"
#include "sound/devices/Drivers.h"
#include "sound/devices/GusDriver.h"
#include "sound/devices/GusTables.h"

#include <algorithm>

namespace kvb {

namespace interwave {

namespace {

using gus::Io;

constexpr u8 VOICE_MODE = 0x15;
constexpr u8 GLOBAL_MODE = 0x19; // 1 enhanced mode
constexpr u8 RIGHT_OFFSET = 0x1B;
constexpr u8 LEFT_OFFSET = 0x1C;
constexpr u8 DRAM_WORD = 0x51;
constexpr u8 MEMORY_CONTROL = 0x53;
constexpr u8 VOICE_MODE_OFFSETS = 0x20;
constexpr u8 ENHANCED = 1;
constexpr u8 AUTO_INCREMENT = 0x01;
constexpr u8 WORD_ACCESS = 0x04;
constexpr u32 OUTPUT_RATE = 44100;
constexpr u32 CHAIN_START = 4096;
constexpr u32 MAX_MEMORY = 64u << 20;
constexpr u32 PROBE_STEP = 256 * 1024;
constexpr u32 IN_USE = 0x80000000u;
constexpr u32 LENGTH_MASK = 0x7FFFFFFFu;
constexpr u32 HEADER = 4;
constexpr u32 GUARD_BYTES = 8;
constexpr u32 SPLIT_SLACK = 4;

// -128 x log2((p + 64) / 128) for p = -64..64; silence at the far end.
constexpr u16 PAN_TABLE[129] = {
    4095, 895, 768, 693, 640, 598, 565, 536, 512, 490, 470, 453, 437, 422, 408, 395, 384, 372, 362,
    352,  342, 333, 325, 316, 309, 301, 294, 287, 280, 274, 267, 261, 256, 250, 244, 239, 234, 229,
    224,  219, 214, 210, 205, 201, 197, 193, 188, 185, 181, 177, 173, 169, 166, 162, 159, 155, 152,
    149,  146, 143, 139, 136, 133, 130, 128, 125, 122, 119, 116, 114, 111, 108, 106, 103, 101, 98,
    96,   93,  91,  89,  86,  84,  82,  79,  77,  75,  73,  71,  69,  67,  65,  63,  60,  58,  57,
    55,   53,  51,  49,  47,  45,  43,  41,  40,  38,  36,  34,  33,  31,  29,  27,  26,  24,  23,
    21,   19,  18,  16,  15,  13,  11,  10,  8,   7,   5,   4,   2,   1,   0};

struct InterWaveState {
    u32 memorySize = 0; // bytes of DRAM measured at init
};

constinit InterWaveState g;

const Io& io() {
    return gus::io();
}

// The DRAM address as a whole word: enhanced mode reaches past 16 MB.
void dramAddress(u32 a) {
    io().write16(gus::DRAM_LOW, u16(a));
    io().write16(gus::DRAM_HIGH, u16(a >> 16));
}

// The guard keeps an interrupt from moving the shared DRAM address between setting it and the data
// access.
u8 peek(u32 a) {
    pc::InterruptGuard guard;
    dramAddress(a);
    return io().in(gus::DRAM_DATA);
}

void poke(u32 a, u8 v) {
    pc::InterruptGuard guard;
    dramAddress(a);
    io().out(gus::DRAM_DATA, v);
}

u32 read32(u32 a) {
    return u32(peek(a)) | (u32(peek(a + 1)) << 8) | (u32(peek(a + 2)) << 16) |
           (u32(peek(a + 3)) << 24);
}

void write32(u32 a, u32 v) {
    for (u32 i = 0; i < 4; ++i)
        poke(a + i, u8(v >> (8 * i)));
}

// Counts 256 KB steps until one does not hold both test bytes. It overwrites the first byte of
// each step it tests, so it belongs before any upload. Two different patterns keep a fixed value
// on the bus from passing as memory.
u32 measureMemory() {
    u32 a = 0;
    for (; a < MAX_MEMORY; a += PROBE_STEP) {
        poke(a, 0x88);
        if (peek(a) != 0x88) break;
        poke(a, 0x44);
        if (peek(a) != 0x44) break;
    }
    return a;
}

// A block of the chain for `bytes` bytes: the address after its header, or 0.
u32 takeBlock(u32 bytes) {
    // Header included, rounded up to 4: 1001 bytes need 1008.
    u32 need = (bytes + HEADER + 3) & ~3u;
    u32 at = CHAIN_START;
    while (at + HEADER <= g.memorySize) {
        u32 header = read32(at);
        u32 length = header & LENGTH_MASK;
        if (length < HEADER || at + length > g.memorySize)
            return 0; // a damaged chain ends the search
        if (header & IN_USE) {
            at += length;
            continue;
        }
        // Free blocks next to each other join into one run.
        u32 run = 0;
        u32 next = at;
        // Nothing is written while joining, so a run that stays too short leaves its headers as
        // they were.
        while (run < need && next + HEADER <= g.memorySize) {
            u32 h = read32(next);
            u32 l = h & LENGTH_MASK;
            if ((h & IN_USE) || l < HEADER || next + l > g.memorySize) break;
            run += l;
            next += l;
        }
        if (run >= need) {
            // A rest of 4 bytes could hold a header and no data, so the block keeps it. With need
            // 1008, a run of 1012 is taken whole, while 1016 leaves a free block of 8.
            if (run - need > SPLIT_SLACK) {
                write32(at, need | IN_USE);
                write32(at + need, run - need);
            } else {
                write32(at, run | IN_USE);
            }
            return at + HEADER;
        }
        if (next + HEADER > g.memorySize) return 0;
        at = next;
    }
    return 0;
}

// The reset covers all card voices whatever the count. The voice mode is written after it, so that
// the reset cannot undo it.
void setVoiceCount(int count) {
    gus::setVoiceCountOnly(count);
    for (int v = 0; v < gus::MAX_CARD_VOICES; ++v) {
        gus::Voice& vo = gus::voice(v);
        vo.active = false;
        vo.state = gus::STATE_IDLE;
        vo.toStart = nullptr;
    }
    io().reset(gus::MAX_CARD_VOICES);
    for (int v = 0; v < gus::MAX_CARD_VOICES; ++v)
        io().voice8(v, VOICE_MODE, VOICE_MODE_OFFSETS);
    gus::restoreAfterReset();
}

void setVoiceFrequency(int v, pc::i32 hz) {
    if (v < 0 || v >= MAX_VOICES) return;
    gus::Voice& vo = gus::voice(v);
    vo.frequency = hz;
    io().voice16(v, gus::FREQUENCY, frequencyControl(hz, vo.shift));
}

void setVoicePanning(int v, int panning) {
    if (v < 0 || v >= MAX_VOICES) return;
    int p = std::clamp(panning, -64, 64);
    gus::voice(v).panning = p;
    // The attenuation sits in the upper 12 bits: 4095 becomes 65520, which still fits. The centre
    // gives 128 on both sides, panning 64 gives 0 right and 4095 left.
    io().voice16(v, LEFT_OFFSET, u16(panAttenuation(-p) * 16));
    io().voice16(v, RIGHT_OFFSET, u16(panAttenuation(p) * 16));
}

int uploadDeviceSample(Sample* sample) {
    if (!sample || !sample->data) return -1;
    // The older copy goes first, so that its space can serve the new one.
    if (gus::findUpload(sample)) voiceOps.releaseDeviceSample(sample);
    int shift = std::clamp(sample->deviceShift, 0, 30);
    u32 bytes = (sample->length >> shift) + 2 * GUARD_BYTES;
    u32 block = takeBlock(bytes);
    if (!block) {
        // One more shift halves the sample data for a second and last try. The clamp to 30 keeps
        // this shift within the 31 a 32-bit value allows.
        ++shift;
        bytes = (sample->length >> shift) + 2 * GUARD_BYTES;
        block = takeBlock(bytes);
        if (!block) return -1;
    }
    sample->deviceShift = shift;
    {
        // The address is set once and then advances by itself, so the guard spans the whole copy:
        // a peek or poke from an interrupt would redirect the rest.
        pc::InterruptGuard guard;
        io().write8(GLOBAL_MODE, ENHANCED);
        u8 saved = io().read8(MEMORY_CONTROL);
        dramAddress(block);
        if (shift == 0) {
            io().write8(MEMORY_CONTROL, AUTO_INCREMENT | WORD_ACCESS);
            // An odd count writes one byte past bytes. The rounding in takeBlock leaves room for
            // it: 17 bytes get a block of 24, header included.
            for (u32 j = 0; j < bytes; j += 2) {
                u16 word = u16(gus::reducedByte(*sample, 0, j) |
                               (gus::reducedByte(*sample, 0, j + 1) << 8));
                io().write16(DRAM_WORD, word);
            }
        } else {
            io().write8(MEMORY_CONTROL, AUTO_INCREMENT);
            for (u32 j = 0; j < bytes; ++j)
                io().out(gus::DRAM_DATA, gus::reducedByte(*sample, shift, j));
        }
        io().write8(MEMORY_CONTROL, saved);
    }
    gus::rememberUpload(sample, gus::Upload{block, bytes, block + GUARD_BYTES, shift});
    return 0;
}

void releaseDeviceSample(Sample* sample) {
    const gus::Upload* up = gus::findUpload(sample);
    if (!up) return;
    // The header lies just below the front guard bytes. Clearing the in-use bit keeps the length,
    // so the chain can still be walked; joining free neighbours is left to takeBlock.
    u32 header = up->dramStart - GUARD_BYTES - HEADER;
    write32(header, read32(header) & LENGTH_MASK);
    gus::forgetUpload(sample);
}

void shutdown() {
    gus::shutdownCard();
    io().write8(GLOBAL_MODE, 0);
}

} // namespace

u16 panAttenuation(int panning) {
    return PAN_TABLE[std::clamp(panning, -64, 64) + 64];
}

u16 frequencyControl(pc::i32 hz, int shift) {
    if (hz <= 0) return 0;
    // 44100 Hz gives 1024 at shift 0 and 512 at shift 1.
    pc::u64 fc = (pc::u64(hz) * 1024 + OUTPUT_RATE / 2) / OUTPUT_RATE;
    return u16(std::min<pc::u64>(fc >> std::clamp(shift, 0, 31), 0xFFFF));
}

} // namespace interwave

void resetInterWave() {
    interwave::g = interwave::InterWaveState{};
}

u8 initInterWave() {
    using namespace interwave;
    // The replacements below must follow this call, which could otherwise overwrite them; if it
    // fails, nothing is replaced.
    u8 result = initGravisUltrasound();
    if (result != DEVICE_OK) return result;
    soundDevice.shutdown = interwave::shutdown;
    voiceOps.setVoiceCount = interwave::setVoiceCount;
    voiceOps.setVoicePanning = interwave::setVoicePanning;
    voiceOps.setVoiceFrequency = interwave::setVoiceFrequency;
    voiceOps.uploadDeviceSample = interwave::uploadDeviceSample;
    voiceOps.releaseDeviceSample = interwave::releaseDeviceSample;
    gus::setLinearAddressing(true);
    io().write8(GLOBAL_MODE, ENHANCED);

    g.memorySize = measureMemory();
    if (g.memorySize == 0) {
        deviceMessage = "No sound device RAM";
        interwave::shutdown();
        return DEVICE_ERROR_4;
    }
    deviceMemorySize = g.memorySize;
    deviceSampleLimit = g.memorySize;
    io().write8(GLOBAL_MODE, ENHANCED);
    // The chain starts as one free block reaching to the end of memory: 1 MB gives a length of
    // 1044480. As it begins above address 0, takeBlock can return 0 for no block.
    write32(CHAIN_START, g.memorySize - CHAIN_START);
    return DEVICE_OK;
}

// Goes by the environment alone; the card is first touched in initInterWave.
bool probeInterWave(DeviceInfo& info) {
    // An empty value is no variable, as DOS has it after "SET INTERWAVE=".
    const char* env = pc::dos::getEnv("INTERWAVE");
    if (!env || !*env) return false;
    info.name = "AMD InterWave";
    info.init = initInterWave;
    info.caps = CAP_STEREO | CAP_16BIT | CAP_DEVICE_MEMORY;
    return true;
}

} // namespace kvb
