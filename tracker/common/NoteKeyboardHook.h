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

// A press for the editor: its note, and its velocity from a MIDI keyboard
// (0 from the note keys).
struct DueNote {
    int note = -1;
    int velocity = 0;
};

// Presses waiting for the editor, in order: a MIDI keyboard delivers a burst
// of messages in one interrupt, so a press and its release, or several
// presses, can come between two of the editor's passes. Written by note-on,
// taken by the poll; the oldest stay when it is full.
struct QueuedNotes {
    static constexpr int kSize = 32;
    pc::u8 notes[kSize] = {};
    pc::u8 velocities[kSize] = {};
    volatile int head = 0; // the next to take (the poll's)
    volatile int tail = 0; // the next free (note-on's)
};

struct NoteKeyboard {
    std::bitset<128> heldNotes; // the note keys down now
    // Per note: 0 no voice, 255 nothing to release, t + 1 sounding on track t.
    pc::u8 voiceRecord[kvb::NOTE_COUNT] = {};
    volatile int pendingNote = -1; // last note queued for the editor while held, -1 none
    QueuedNotes queued;
    pc::u8 velocity[kvb::NOTE_COUNT] = {};        // per note, of its last press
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
// A note key goes down or up (also a MIDI keyboard's notes, with their
// velocity).
void noteOn(int note, int velocity = 0);
void noteOff(int note);
// True with `due` when a note is due now: each queued press once, in order,
// then the held `pendingNote` again while it repeats.
bool pollNote(DueNote& due);
// Forgets the queued presses (notes the editor does not take one by one).
void dropQueuedNotes();

} // namespace zk
