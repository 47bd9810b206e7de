#include "tracker/common/NoteKeyboardHook.h"

#include "gui/Desktop.h"
#include "pc/Platform.h"
#include "sound/Player.h"
#include "sound/SoundDevice.h"
#include "tracker/common/AppState.h"

namespace zk {

namespace {

constexpr pc::u8 kKeyboardVector = 0x09;
constexpr pc::u16 kDataPort = 0x60;
constexpr pc::u16 kPicCommand = 0x20;
constexpr pc::u8 kEndOfInterrupt = 0x20;

constexpr pc::u8 kPrefix = 0xE0;
constexpr pc::u8 kAltPress = 0x38, kAltRelease = 0xB8;
constexpr pc::u8 kCtrlPress = 0x1D, kCtrlRelease = 0x9D;
// The keyboard's answer to a command; it marks the flags until a Shift key
// comes up, so after the BIOS sets the lock lights the note keys rest.
constexpr pc::u8 kAcknowledge = 0xFA;
constexpr pc::u8 kLeftShiftRelease = 0xAA, kRightShiftRelease = 0xB6;
constexpr pc::u8 kAlt = 1, kCtrl = 2, kAcknowledged = 4;
// Ctrl+C and Ctrl+N never reach the BIOS; Ctrl+S does, it saves.
constexpr pc::u8 kScanC = 0x2E, kScanN = 0x31;
constexpr pc::u8 kNoNote = 255;
constexpr pc::u32 kFirstRepeat = 18; // hundredths

// clang-format off
constexpr pc::u8 kScanNoteTable[kScanNoteCount] = {
    //  0    1    2    3    4    5    6    7    8    9    A    B    C    D    E    F
    // (the number row's keys 2, 3, 5, 6, 7, 9, 0 and = are the black keys above Q to ])
    255, 255, 255,  13,  15, 255,  18,  20,  22, 255,  25,  27, 255,  30, 255, 255, // 0x00
     12,  14,  16,  17,  19,  21,  23,  24,  26,  28,  29,  31, 255, 255, 255,   1, // 0x10
      3, 255,   6,   8,  10, 255,  13,  15, 255,  10, 255, 255,   0,   2,   4,   5, // 0x20
      7,   9,  11,  12,  14,  16, 255,                                              // 0x30
};
// clang-format on

// Follows the prefix and the modifier keys; false when the code was one of
// them (or an extended key), true for a key that may be a note.
bool followModifiers(pc::u8 code) {
    NoteKeyboard& k = noteKeyboard();
    if (code == kPrefix) {
        k.prefix = true;
        return false;
    }
    if (k.prefix) {
        k.prefix = false;
        if (code != kCtrlPress && code != kCtrlRelease) return false;
    }
    switch (code) {
    case kAltPress:
        k.modifiers |= kAlt;
        return false;
    case kCtrlPress:
        k.modifiers |= kCtrl;
        return false;
    case kAcknowledge:
        k.modifiers |= kAcknowledged;
        return false;
    case kAltRelease:
        k.modifiers &= pc::u8(~kAlt);
        return false;
    case kCtrlRelease:
        k.modifiers &= pc::u8(~kCtrl);
        return false;
    case kLeftShiftRelease:
    case kRightShiftRelease:
        k.modifiers &= pc::u8(~kAcknowledged);
        return false;
    default:
        return true;
    }
}

// While the keys belong to a text field or a modal box, no key is a note; the
// modifiers are followed all the same, and a note key held from before still
// ends when it comes up, so nothing hangs.
void releaseOnly(pc::u8 code) {
    if (!followModifiers(code)) return;
    if (!(code & 0x80)) return;
    const pc::u8 value = scanNote(code & 0x7F);
    if (value == kNoNote) return;
    const int note = value + 12 * (app().currentOctave - 1);
    if (note >= 0 && note < kvb::NOTE_COUNT && noteKeyboard().heldNotes.test(std::size_t(note)))
        noteOff(note);
}

void routine() {
    NoteKeyboard& k = noteKeyboard();
    if (!app().globalKeysEnabled || gui::modalActive()) {
        releaseOnly(pc::inp(kDataPort));
        if (k.previous) k.previous();
        return;
    }
    if (noteKeyboardScanCode(pc::inp(kDataPort))) {
        pc::outp(kPicCommand, kEndOfInterrupt);
    } else if (k.previous) {
        k.previous();
    }
}

bool sounding(int track) {
    return kvb::voiceOps.isVoiceActive && kvb::voiceOps.isVoiceActive(track) != 0;
}

void audition(int note) {
    NoteKeyboard& k = noteKeyboard();
    kvb::Module& m = song();
    kvb::Instrument* instrument = k.previewInstrument;
    if (!instrument) {
        const int number = app().currentInstrument;
        if (number <= 0 || number > m.instrumentCount) return;
        instrument = &m.instruments[number - 1];
    }
    const int tracks = m.trackCount < 1 ? 1 : m.trackCount;
    if (k.noteChannel >= tracks) k.noteChannel = 0;
    for (int tries = 0; tries < tracks && sounding(k.noteChannel); ++tries)
        k.noteChannel = (k.noteChannel + 1) % tracks;
    kvb::playNote(k.noteChannel, instrument, pc::u8(note));
    const kvb::Sample* sample = kvb::voiceSample(k.noteChannel);
    const kvb::Instrument* started = kvb::voiceInstrument(k.noteChannel);
    const bool looped = sample && sample->loopMode != kvb::LOOP_OFF;
    const bool enveloped = started && (started->volumeEnvelope.flags &
                                       (kvb::ENV_ON | kvb::ENV_SUSTAIN | kvb::ENV_LOOP)) != 0;
    k.voiceRecord[note] = (looped || enveloped) ? pc::u8(k.noteChannel + 1) : 255;
    k.noteChannel = (k.noteChannel + 1) % tracks;
}

} // namespace

pc::u8 scanNote(int scanCode) {
    return scanCode >= 0 && scanCode < kScanNoteCount ? kScanNoteTable[scanCode] : kNoNote;
}

NoteKeyboard& noteKeyboard() {
    return app().noteKeyboard;
}

void resetNoteKeyboard() {
    NoteKeyboard& k = noteKeyboard();
    const bool installed = k.installed;
    const pc::InterruptHandler previous = k.previous;
    k.heldNotes.reset();
    for (pc::u8& v : k.voiceRecord)
        v = 0;
    k.pendingNote = -1;
    k.queued = QueuedNotes{};
    for (pc::u8& v : k.velocity)
        v = 0;
    k.repeatTime = 0;
    k.notesToEditor = false;
    k.autoRepeat = false;
    k.noteChannel = 0;
    k.previewInstrument = nullptr;
    k.modifiers = 0;
    k.prefix = false;
    k.installed = installed;
    k.previous = previous;
}

void installNoteKeyboardHook() {
    NoteKeyboard& k = noteKeyboard();
    if (k.installed) return;
    pc::InterruptGuard guard;
    k.previous = pc::getVector(kKeyboardVector);
    pc::setVector(kKeyboardVector, &routine);
    for (pc::u8& v : k.voiceRecord)
        v = 0;
    k.installed = true;
}

void removeNoteKeyboardHook() {
    NoteKeyboard& k = noteKeyboard();
    if (!k.installed) return;
    pc::InterruptGuard guard;
    pc::setVector(kKeyboardVector, k.previous);
    k.installed = false;
}

bool noteKeyboardHookInstalled() {
    return noteKeyboard().installed;
}

bool noteKeyboardScanCode(pc::u8 code) {
    NoteKeyboard& k = noteKeyboard();
    if (!followModifiers(code)) return false;
    if (k.modifiers) return (k.modifiers & kCtrl) && (code == kScanC || code == kScanN);
    const pc::u8 value = scanNote(code & 0x7F);
    if (value == kNoNote) return false;
    const int note = value + 12 * (app().currentOctave - 1);
    const bool inRange = note >= 0 && note < kvb::NOTE_COUNT;
    if (code & 0x80) {
        if (inRange) noteOff(note);
        return true;
    }
    if (!inRange) return false;
    noteOn(note);
    return true;
}

void noteOn(int note, int velocity) {
    if (note < 0 || note >= kvb::NOTE_COUNT) return;
    // Under a modal box no note starts, whatever brings it (the MIDI
    // keyboard too): none is left for the editor to enter when it closes.
    if (gui::modalActive()) return;
    NoteKeyboard& k = noteKeyboard();
    k.heldNotes.set(std::size_t(note));
    if (k.voiceRecord[note] != 0) return;
    k.velocity[note] = pc::u8(velocity);
    if (k.notesToEditor) {
        QueuedNotes& q = k.queued;
        const int next = (q.tail + 1) % QueuedNotes::kSize;
        if (next != q.head) {
            q.notes[q.tail] = pc::u8(note);
            q.velocities[q.tail] = pc::u8(velocity);
            q.tail = next;
        }
        k.pendingNote = note;
        k.voiceRecord[note] = 255;
        return;
    }
    audition(note);
}

void noteOff(int note) {
    if (note < 0 || note >= kvb::NOTE_COUNT) return;
    NoteKeyboard& k = noteKeyboard();
    k.heldNotes.reset(std::size_t(note));
    k.pendingNote = -1;
    const pc::u8 voice = k.voiceRecord[note];
    if (voice != 0 && voice != 255) kvb::releaseNote(voice - 1);
    k.voiceRecord[note] = 0;
}

bool pollNote(DueNote& due) {
    NoteKeyboard& k = noteKeyboard();
    QueuedNotes& q = k.queued;
    if (q.head == q.tail && k.pendingNote < 0) return false;
    const pc::u32 now = pc::clockHundredths();
    if (q.head != q.tail) {
        due.note = q.notes[q.head];
        due.velocity = q.velocities[q.head];
        q.head = (q.head + 1) % QueuedNotes::kSize;
        k.repeatTime = now + kFirstRepeat;
        return true;
    }
    const int held = k.pendingNote;
    if (held >= 0 && k.autoRepeat && now >= k.repeatTime) {
        k.repeatTime = now + 1;
        due.note = held;
        due.velocity = k.velocity[held];
        return true;
    }
    return false;
}

void dropQueuedNotes() {
    QueuedNotes& q = noteKeyboard().queued;
    q.head = q.tail;
}

} // namespace zk
