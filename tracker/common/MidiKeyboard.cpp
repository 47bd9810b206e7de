#include "tracker/common/MidiKeyboard.h"

#include "pc/Platform.h"
#include "sound/devices/SoundBlaster.h"
#include "tracker/common/AppState.h"
#include "tracker/common/NoteKeyboardHook.h"

namespace zk {

namespace {

// The MPU-401's ports and words.
constexpr pc::u16 kStatusOffset = 1;
constexpr pc::u8 kDataSetReady = 0x80;  // clear: a byte waits
constexpr pc::u8 kDataReadReady = 0x40; // clear: a command is taken
constexpr pc::u8 kReset = 0xFF, kEnterUart = 0x3F, kAcknowledge = 0xFE;
// The card's interrupt sources (SB16 mixer register 0x82).
constexpr pc::u16 kMixerAddress = 0x4, kMixerData = 0x5;
constexpr pc::u8 kIrqStatus = 0x82, kCardSources = 0x03;
constexpr pc::u16 kPicCommand1 = 0x20, kPicCommand2 = 0xA0, kPicMask1 = 0x21, kPicMask2 = 0xA1;
constexpr pc::u8 kEndOfInterrupt = 0x20;
// Waits for the port give up after this many status reads (each yields).
constexpr int kWaitReads = 2000;
// At most this many bytes are taken in one interrupt.
constexpr int kBytesPerInterrupt = 256;
constexpr int kMiddleC = 60, kMiddleCNote = 48; // C-4

using Driver = MidiKeyboardDriver;

Driver& driver() {
    return app().midi;
}

bool waitStatus(pc::u16 port, pc::u8 bit) {
    for (int i = 0; i < kWaitReads; ++i)
        if ((pc::inp(pc::u16(port + kStatusOffset)) & bit) == 0) return true;
    return false;
}

// A command, and its acknowledge when one is due.
bool command(pc::u16 port, pc::u8 value, bool acknowledged) {
    if (!waitStatus(port, kDataReadReady)) return false;
    pc::outp(pc::u16(port + kStatusOffset), value);
    if (!acknowledged) return true;
    for (int i = 0; i < 16; ++i) {
        if (!waitStatus(port, kDataSetReady)) return false;
        if (pc::inp(port) == kAcknowledge) return true;
    }
    return false;
}

void endInterrupt(int irq) {
    if (irq > 7) pc::outp(kPicCommand2, kEndOfInterrupt);
    pc::outp(kPicCommand1, kEndOfInterrupt);
}

// The card's own sources still waiting on the shared line; the mixer's
// index is put back, as the program may be amid a mixer access.
bool cardSourcesPending(pc::u16 cardPort) {
    if (!cardPort) return false;
    const pc::u16 address = pc::u16(cardPort + kMixerAddress);
    const pc::u8 index = pc::inp(address);
    pc::outp(address, kIrqStatus);
    const pc::u8 sources = pc::inp(pc::u16(cardPort + kMixerData));
    pc::outp(address, index);
    return (sources & kCardSources) != 0;
}

void midiInterrupt() {
    Driver& d = driver();
    for (int i = 0; i < kBytesPerInterrupt; ++i) {
        if (pc::inp(pc::u16(d.port + kStatusOffset)) & kDataSetReady) break;
        midiKeyboardByte(pc::inp(d.port));
    }
    // The card's sound output shares the line: its handler ends that one.
    if (d.previous && cardSourcesPending(d.cardPort))
        d.previous();
    else
        endInterrupt(d.irq);
}

} // namespace

bool MidiParser::feed(pc::u8 byte, Note& note) {
    if (byte >= 0xF8) return false; // real-time messages go between any bytes
    if (byte >= 0x80) {
        // System messages end the running status; their data is passed over.
        status_ = byte < 0xF0 ? byte : 0;
        have_ = 0;
        return false;
    }
    if (!status_) return false;
    const pc::u8 kind = pc::u8(status_ & 0xF0);
    const int length = (kind == 0xC0 || kind == 0xD0) ? 1 : 2;
    if (have_ == 0 && length == 2) {
        first_ = byte;
        have_ = 1;
        return false;
    }
    have_ = 0; // the next data byte starts a message of the running status
    if (kind != 0x80 && kind != 0x90) return false;
    note.key = first_;
    note.velocity = kind == 0x90 ? byte : 0;
    return true;
}

int noteOfMidiKey(int key) {
    const int note = key - kMiddleC + kMiddleCNote;
    return note >= 0 && note < kvb::NOTE_COUNT ? note : -1;
}

int volumeOfVelocity(int velocity) {
    if (velocity <= 0) return 0;
    if (velocity >= 127) return 64;
    return (velocity * 64 + 63) / 127;
}

void midiKeyboardByte(pc::u8 byte) {
    Driver& d = driver();
    MidiParser::Note n;
    if (!d.parser.feed(byte, n)) return;
    const int note = noteOfMidiKey(n.key);
    if (note < 0) return;
    if (n.velocity == 0) {
        noteOff(note);
        return;
    }
    // As the note keys: nothing is played while a box has the keyboard, or
    // while the program is away from its screen (the DOS shell).
    if (!app().globalKeysEnabled || !noteKeyboardHookInstalled()) return;
    noteOn(note, n.velocity);
}

int midiVelocity(int note) {
    return note >= 0 && note < kvb::NOTE_COUNT ? noteKeyboard().velocity[note] : 0;
}

void applyMidiVelocity(kvb::PatternEvent& cell, int velocity) {
    if (!app().config.midiVelocity || velocity == 0) return;
    cell.leftCommand = 0xC; // set volume
    cell.leftParameter = pc::u8(volumeOfVelocity(velocity));
}

bool installMidiKeyboard() {
    Driver& d = driver();
    if (d.installed) return true;
    kvb::BlasterSettings blaster = kvb::findBlaster();
    if (!blaster.found || !blaster.hasMidiPort || !blaster.hasIrq || blaster.irq > 15) return false;
    d.port = blaster.midiPort;
    d.cardPort = blaster.hasPort ? blaster.port : 0;
    d.irq = int(blaster.irq);
    // A port left in UART mode takes the first reset without an answer.
    if (!command(d.port, kReset, true) && !command(d.port, kReset, true)) return false;
    if (!command(d.port, kEnterUart, true)) return false;
    d.parser = MidiParser{};
    pc::InterruptGuard guard;
    d.vector = pc::u8(d.irq < 8 ? 0x08 + d.irq : 0x70 + d.irq - 8);
    d.previous = pc::getVector(d.vector);
    pc::setVector(d.vector, midiInterrupt);
    const pc::u16 maskPort = d.irq < 8 ? kPicMask1 : kPicMask2;
    const pc::u8 bit = pc::u8(1 << (d.irq & 7));
    const pc::u8 mask = pc::inp(maskPort);
    d.wasMasked = (mask & bit) != 0;
    pc::outp(maskPort, pc::u8(mask & ~bit));
    if (d.irq > 7) pc::outp(kPicMask1, pc::u8(pc::inp(kPicMask1) & ~0x04));
    d.installed = true;
    return true;
}

void removeMidiKeyboard() {
    Driver& d = driver();
    if (!d.installed) return;
    {
        pc::InterruptGuard guard;
        // Left where the card's driver can take the line back.
        if (pc::getVector(d.vector) == midiInterrupt) pc::setVector(d.vector, d.previous);
        if (d.wasMasked) {
            const pc::u16 maskPort = d.irq < 8 ? kPicMask1 : kPicMask2;
            pc::outp(maskPort, pc::u8(pc::inp(maskPort) | (1 << (d.irq & 7))));
        }
        d.installed = false;
    }
    command(d.port, kReset, false);
}

bool midiKeyboardInstalled() {
    return driver().installed;
}

} // namespace zk
