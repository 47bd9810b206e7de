// How the instrument library reaches the note keys: the preview that the
// auditions play, the note keys taken back from the pattern editor, and
// the sample the instrument editor shows.
#pragma once

#include "gui/Types.h"
#include "sound/Module.h"

namespace zk {

// The instrument the note keys audition instead of the current one (null:
// the current instrument again).
void setAuditionInstrument(kvb::Instrument* instrument);
kvb::Instrument* auditionInstrument();

// The note keys are auditioned instead of going to the pattern editor.
void clearEditorNotes();

// A note key that reached the window as a key press (the note keyboard is
// not in the keyboard interrupt): plays its note on a free track with the
// preview or the current instrument, ending the previous audition. True
// when the key is a note key. The keyboard's own repeat of a held key does
// not start the note again.
bool auditionKey(gui::u16 key);
// Ends the note that auditionKey started, if it still sounds.
void endKeyAudition();

// The sample index the instrument editor shows, 0 while no editor is open.
int currentSampleIndex();
// The instrument editor keeps this up to date.
void setShownSampleIndex(int index);

} // namespace zk
