// The note keyboard: a handler in the keyboard interrupt chain that plays
// notes while keys are held and leaves them for the pattern editor.
//
// Two rows of keys make a piano of two and a half octaves from C of the
// octave below the current one. Note keys are taken by their scan codes, so
// they sit where a PC keyboard has them whatever the host's layout.
#pragma once

#include "pc/Types.h"
#include "sound/Module.h"

#include <bitset>

namespace zk {

void installNoteKeyboardHook();
void removeNoteKeyboardHook();
bool noteKeyboardHookInstalled();

// Semitones above the base for scan codes 0..54 (255: no note).
constexpr int kScanNoteCount = 55;
pc::u8 scanNote(int scanCode);

struct NoteKeyboard {
    std::bitset<128> heldNotes; // the note keys down now
    // Per note: 0 no voice, 255 nothing to release, t + 1 sounding on track t.
    pc::u8 voiceRecord[kvb::NOTE_COUNT] = {};
    volatile int pendingNote = -1; // last note queued for the editor, -1 none
    volatile bool newPress = false;
    pc::u32 repeatTime = 0;                       // hundredths
    bool notesToEditor = false;                   // notes are queued instead of auditioned
    bool autoRepeat = false;                      // a held note is reported again and again
    int noteChannel = 0;                          // where the search for a free track starts
    kvb::Instrument* previewInstrument = nullptr; // auditions play it when set
    pc::u8 modifiers = 0;                         // 1 Alt, 2 Ctrl, 4 after a keyboard acknowledge
    bool prefix = false;                          // the last code was 0xE0
    bool installed = false;
    pc::InterruptHandler previous = nullptr;
};

NoteKeyboard& noteKeyboard();
// Back to the state of program start (tests; the hook stays as it is).
void resetNoteKeyboard();

// A scan code as the interrupt routine sees it; true when it is swallowed.
bool noteKeyboardScanCode(pc::u8 code);
// A note key goes down or up (also the instrument editor's mouse keyboard).
void noteOn(int note);
void noteOff(int note);
// True when a queued note is due now; `pendingNote` holds it.
bool pollNote();

} // namespace zk
