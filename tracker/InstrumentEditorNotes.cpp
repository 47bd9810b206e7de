// The note keys as the instrument editor reads them itself: the "Base note"
// prompt takes the next note key from the BIOS keyboard by its scan code,
// and the mouse keyboard auditions on a free track.
#include "pc/Platform.h"
#include "sound/Player.h"
#include "sound/SoundDevice.h"
#include "tracker/AppState.h"
#include "tracker/InstrumentEditorWindow.h"

namespace zk {

namespace {

constexpr pc::u8 kKeyboardInterrupt = 0x16;
constexpr pc::u8 kRead = 0x00, kStatus = 0x01;
constexpr pc::u16 kZeroFlag = 0x40;
constexpr pc::u8 kScanEscape = 0x01;
constexpr pc::u8 kNone = 255;

// Semitones above C of the octave below the current one, by scan code.
constexpr pc::u8 kScanNotes[55] = {
    kNone, kNone, kNone, 13,    15,    kNone, 18,    20,
    22,    kNone, 25,    27,    kNone, 30,    kNone, kNone, // 0x00
    12,    14,    16,    17,    19,    21,    23,    24,
    26,    28,    29,    31,    kNone, kNone, kNone, 1, // 0x10
    3,     kNone, 6,     8,     10,    kNone, 13,    15,
    kNone, 10,    kNone, kNone, 0,     2,     4,     5, // 0x20
    7,     9,     11,    12,    14,    16,    kNone,    // 0x30
};

int g_track = 0; // where the search for a free track starts

} // namespace

int readNoteKey() {
    pc::Registers r;
    r.setAh(kStatus);
    pc::int86(kKeyboardInterrupt, r);
    if (r.carry() || (r.flags & kZeroFlag)) return -1;
    r = pc::Registers{};
    r.setAh(kRead);
    pc::int86(kKeyboardInterrupt, r);
    const pc::u8 scan = r.ah();
    if (scan == kScanEscape) return kNoteKeyCancel;
    if (scan >= sizeof kScanNotes || kScanNotes[scan] == kNone) return -1;
    int note = kScanNotes[scan] + 12 * (app().currentOctave - 1);
    return note >= 0 && note < kvb::NOTE_COUNT ? note : -1;
}

int auditionNoteOn(int note) {
    kvb::Instrument* instrument = currentInstrumentRecord();
    if (!instrument || note < 0 || note >= kvb::NOTE_COUNT) return -1;
    int tracks = song().trackCount > 0 ? song().trackCount : 4;
    for (int tries = 0; tries < tracks; ++tries) {
        if (g_track >= tracks) g_track = 0;
        if (!kvb::voiceOps.isVoiceActive || !kvb::voiceOps.isVoiceActive(g_track)) break;
        ++g_track;
    }
    if (g_track >= tracks) g_track = 0;
    int track = g_track;
    kvb::playNote(track, instrument, pc::u8(note));
    g_track = (g_track + 1) % tracks;
    return track;
}

void auditionNoteOff(int track) {
    if (track >= 0 && track < kvb::MAX_TRACKS) kvb::releaseNote(track);
}

} // namespace zk
