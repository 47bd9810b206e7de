#include "sound/devices/GusIo.h"

#include "pc/Platform.h"

#include <algorithm>

namespace kvb::gus {

namespace {
constexpr u32 GF1_CLOCK = 617400;
constexpr u8 MIDI_RESET = 3;
constexpr u8 RESET_RUN_ALL = 7;
constexpr u8 ACTIVE_VOICES_BITS = 0xC0;
} // namespace

u32 outputRate(int voices) {
    return GF1_CLOCK / u32(std::clamp(voices, MIN_VOICES, MAX_CARD_VOICES));
}

void Io::out(u16 offset, u8 value) const {
    pc::outp(u16(base + offset), value);
}
u8 Io::in(u16 offset) const {
    return pc::inp(u16(base + offset));
}

void Io::write8(u8 reg, u8 value) const {
    pc::InterruptGuard guard;
    out(REGISTER_SELECT, reg);
    out(DATA_HIGH, value);
}

void Io::write16(u8 reg, u16 value) const {
    pc::InterruptGuard guard;
    out(REGISTER_SELECT, reg);
    pc::outpw(u16(base + DATA_LOW), value);
}

u8 Io::read8(u8 reg) const {
    pc::InterruptGuard guard;
    out(REGISTER_SELECT, reg);
    return in(DATA_HIGH);
}

u16 Io::read16(u8 reg) const {
    pc::InterruptGuard guard;
    out(REGISTER_SELECT, reg);
    return pc::inpw(u16(base + DATA_LOW));
}

void Io::voice8(int voice, u8 reg, u8 value) const {
    pc::InterruptGuard guard;
    out(VOICE_SELECT, u8(voice));
    write8(reg, value);
}

void Io::voice16(int voice, u8 reg, u16 value) const {
    pc::InterruptGuard guard;
    out(VOICE_SELECT, u8(voice));
    write16(reg, value);
}

u8 Io::voiceRead8(int voice, u8 reg) const {
    pc::InterruptGuard guard;
    out(VOICE_SELECT, u8(voice));
    return read8(u8(reg | READ));
}

u16 Io::voiceRead16(int voice, u8 reg) const {
    pc::InterruptGuard guard;
    out(VOICE_SELECT, u8(voice));
    return read16(u8(reg | READ));
}

// The high register takes bits 7-22 and the low one bits 0-6, moved up to bits 9-15. Address
// 0x12345 is written as 0x0246 and 0x8A00.
void Io::voiceAddress(int voice, u8 reg, u32 address) const {
    pc::InterruptGuard guard;
    out(VOICE_SELECT, u8(voice));
    if (upperAddress) write8(UPPER_ADDRESS, u8(address >> 23));
    write16(reg, u16(address >> 7));
    write16(u8(reg + 1), u16(address << 9));
}

u32 Io::voiceReadAddress(int voice, u8 reg) const {
    pc::InterruptGuard guard;
    out(VOICE_SELECT, u8(voice));
    u32 high = read16(u8(reg | READ));
    u32 low = read16(u8((reg + 1) | READ));
    // The upper bits are added for the current address alone; other registers read back as bits
    // 0-22.
    u32 upper = upperAddress && reg == CURRENT_ADDRESS ? read8(u8(UPPER_ADDRESS | READ)) & 7u : 0;
    return (upper << 23) | ((high << 7) & 0x7FFFFF) | (low >> 9);
}

// Takes no guard of its own; poke and peek hold one until the data access, or an interrupt could
// change the address in between.
void Io::dramAddress(u32 address) const {
    write16(DRAM_LOW, u16(address));
    write8(DRAM_HIGH, u8(address >> 16));
}

void Io::poke(u32 address, u8 value) const {
    pc::InterruptGuard guard;
    dramAddress(address);
    out(DRAM_DATA, value);
}

u8 Io::peek(u32 address) const {
    pc::InterruptGuard guard;
    dramAddress(address);
    return in(DRAM_DATA);
}

// The GF1 needs a few microseconds after some writes; a port read takes one.
void Io::delay(int count) const {
    for (int i = 0; i < count; ++i)
        in(VOICE_SELECT);
}

bool Io::detect() const {
    write8(RESET, 0);
    delay(2);
    write8(RESET, 1);
    delay(2);
    u8 old0 = peek(0);
    u8 old1 = peek(1);
    // Two different values at neighbouring addresses show that the address counts, not just that
    // the last value written reads back.
    poke(0, 0xAA);
    poke(1, 0x55);
    bool found = peek(0) == 0xAA && peek(1) == 0x55;
    poke(0, old0);
    poke(1, old1);
    return found;
}

bool Io::reset(int voices) const {
    if (voices < MIN_VOICES || voices > MAX_CARD_VOICES) return false;
    // The loop below parks the voices at address 0, so the bytes there are silenced first.
    poke(0, 0);
    poke(1, 0);
    write8(RESET, 0);
    delay(10);
    write8(RESET, 1);
    delay(10);
    out(MIDI_CONTROL, MIDI_RESET);
    delay(10);
    out(MIDI_CONTROL, 0);
    write8(DMA_CONTROL, 0);
    write8(TIMER_MASK, 0);
    write8(SAMPLING_CONTROL, 0);
    // 14 voices are written as 0xCD, 32 as 0xDF.
    write8(ACTIVE_VOICES, u8((voices - 1) | ACTIVE_VOICES_BITS));
    in(IRQ_STATUS);
    // Runs over all 32 voices, whatever count was asked for, so none keeps an old state.
    for (int v = 0; v < MAX_CARD_VOICES; ++v) {
        voice8(v, VOICE_CONTROL, STOP_BITS);
        voice8(v, RAMP_CONTROL, STOP_BITS);
        voice16(v, FREQUENCY, 1024);
        voiceAddress(v, LOOP_START, 0);
        voiceAddress(v, LOOP_END, 0);
        voiceAddress(v, CURRENT_ADDRESS, 0);
        voice8(v, RAMP_RATE, 1);
        voice8(v, RAMP_START, 16);
        voice8(v, RAMP_END, 224);
        voice16(v, CURRENT_VOLUME, 0);
        voice8(v, PAN_POSITION, 7);
    }
    in(IRQ_STATUS);
    // Output and interrupts come on last, once every voice is stopped at volume 0. The timer
    // interrupt stays masked until the caller enables it again.
    write8(RESET, RESET_RUN_ALL);
    return true;
}

} // namespace kvb::gus
