// The note keys as the instrument editor reads them: the "Base note" prompt
// takes the next note key from the BIOS keyboard by its scan code (the note
// keyboard's table), and the mouse keyboard auditions on a free track.
#include "pc/Platform.h"
#include "sound/Player.h"
#include "sound/SoundDevice.h"
#include "tracker/common/AppState.h"
#include "tracker/common/NoteKeyboardHook.h"
#include "tracker/instruments/InstrumentEditorWindow.h"

namespace zk {

namespace {

constexpr pc::u8 kKeyboardInterrupt = 0x16;
constexpr pc::u8 kRead = 0x00, kStatus = 0x01;
constexpr pc::u16 kZeroFlag = 0x40;
constexpr pc::u8 kScanEscape = 0x01;
constexpr pc::u8 kNone = 255;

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
    const pc::u8 semitones = scanNote(scan);
    if (semitones == kNone) return -1;
    int note = semitones + 12 * (app().currentOctave - 1);
    return note >= 0 && note < kvb::NOTE_COUNT ? note : -1;
}

int auditionNoteOn(int note) {
    kvb::Instrument* instrument = currentInstrumentRecord();
    if (!instrument || note < 0 || note >= kvb::NOTE_COUNT) return -1;
    int tracks = song().trackCount > 0 ? song().trackCount : 4;
    for (int tries = 0; tries < tracks; ++tries) {
        if (app().editors.noteTrack >= tracks) app().editors.noteTrack = 0;
        if (!kvb::voiceOps.isVoiceActive || !kvb::voiceOps.isVoiceActive(app().editors.noteTrack))
            break;
        ++app().editors.noteTrack;
    }
    if (app().editors.noteTrack >= tracks) app().editors.noteTrack = 0;
    int track = app().editors.noteTrack;
    kvb::playNote(track, instrument, pc::u8(note));
    app().editors.noteTrack = (app().editors.noteTrack + 1) % tracks;
    return track;
}

void auditionNoteOff(int track) {
    if (track >= 0 && track < kvb::MAX_TRACKS) kvb::releaseNote(track);
}

} // namespace zk
