// A MIDI keyboard on the Sound Blaster 16's MIDI port (the MPU-401 the
// BLASTER variable names with "P330"), read in UART mode by an interrupt
// handler on the card's own line. Its notes take the note keys' path:
// note-on is a note key going down (into the pattern in edit mode, else an
// audition on a free track), note-off its release. MIDI note 60 (middle C)
// is C-4 whatever the current octave.
#pragma once

#include "pc/Types.h"
#include "sound/Module.h"

namespace zk {

// The MIDI bytes to notes: running status, note-on with velocity 0 as a
// note-off, system messages (real-time ones even between a message's bytes)
// passed over, every channel taken.
class MidiParser {
  public:
    struct Note {
        int key = 0;      // the MIDI note number, 0..127
        int velocity = 0; // 0 for a note-off
    };
    // True with the note when `byte` completes a note-on or note-off.
    bool feed(pc::u8 byte, Note& note);

  private:
    pc::u8 status_ = 0; // the running status, 0 none
    pc::u8 first_ = 0;  // the first data byte of a two-byte message
    int have_ = 0;      // data bytes of the message so far
};

// The driver of the card's MIDI port, while it is installed.
struct MidiKeyboardDriver {
    bool installed = false;
    pc::u16 port = 0;
    pc::u16 cardPort = 0;
    int irq = 0;
    pc::u8 vector = 0;
    bool wasMasked = false;
    pc::InterruptHandler previous = nullptr;
    MidiParser parser;
};

// The program's note for a MIDI note number (C-4 for 60), -1 outside its range.
int noteOfMidiKey(int key);
// The volume of a velocity, 1..127 to 1..64.
int volumeOfVelocity(int velocity);

// Looks for the MIDI port, puts it in UART mode and hooks the card's
// interrupt: false when there is none (no BLASTER "P", no answer).
bool installMidiKeyboard();
void removeMidiKeyboard();
bool midiKeyboardInstalled();

// Bytes as the interrupt handler reads them (tests feed them directly).
void midiKeyboardByte(pc::u8 byte);

// The velocity of the note's last press (0 when it came from the note keys,
// or never was pressed).
int midiVelocity(int note);
// With the Sound page's setting on, a note entered from the MIDI keyboard
// gets its press's velocity as the volume in the left effect column.
void applyMidiVelocity(kvb::PatternEvent& cell, int velocity);

} // namespace zk
