#include "tracker/InstrumentLibraryAudition.h"

#include "tracker/AppState.h"
#include "tracker/NoteKeyboardHook.h"
#include "tracker/WindowRegistry.h"

#include "pc/Platform.h"
#include "sound/Player.h"
#include "sound/SoundDevice.h"

#include <cctype>
#include <cstring>

namespace zk {

namespace {

struct Audition {
    kvb::Instrument* preview = nullptr;
    int shownSample = 0;
    int track = -1; // the track of the note auditionKey started
    int note = -1;
    gui::u32 lastPress = 0; // hundredths
};

Audition& audition() {
    static Audition a;
    return a;
}

// Keys closer together than this are the keyboard repeating a held key.
constexpr gui::u32 kRepeatGap = 60;

// The note keys as the characters of a PC keyboard give them, with their
// semitones above C of the octave below the current one.
struct NoteKey {
    char key;
    int semitones;
};
constexpr NoteKey kNoteKeys[] = {
    {'z', 0},  {'s', 1},  {'x', 2},  {'d', 3},  {'c', 4},  {'v', 5},  {'g', 6},  {'b', 7},
    {'h', 8},  {'n', 9},  {'j', 10}, {'`', 10}, {'m', 11}, {',', 12}, {'l', 13}, {'.', 14},
    {';', 15}, {'/', 16}, {'q', 12}, {'2', 13}, {'w', 14}, {'3', 15}, {'e', 16}, {'r', 17},
    {'5', 18}, {'t', 19}, {'6', 20}, {'y', 21}, {'7', 22}, {'u', 23}, {'i', 24}, {'9', 25},
    {'o', 26}, {'0', 27}, {'p', 28}, {'[', 29}, {'=', 30}, {']', 31},
};

int semitonesOf(gui::u16 key) {
    char c = char(std::tolower(key & 0xFF));
    if ((key & 0xFF) == 0) return -1;
    for (const NoteKey& k : kNoteKeys)
        if (k.key == c) return k.semitones;
    return -1;
}

bool voiceActive(int track) {
    return kvb::voiceOps.isVoiceActive && kvb::voiceOps.isVoiceActive(track) != 0;
}

} // namespace

void setAuditionInstrument(kvb::Instrument* instrument) {
    if (!instrument) endKeyAudition();
    audition().preview = instrument;
}

kvb::Instrument* auditionInstrument() {
    return audition().preview;
}

void clearEditorNotes() {}

bool auditionKey(gui::u16 key) {
    // The note keyboard in the interrupt chain takes the note keys itself.
    if (noteKeyboardHookInstalled()) return false;
    int semitones = semitonesOf(key);
    if (semitones < 0) return false;
    int note = semitones + 12 * (app().currentOctave - 1);
    if (note < 0 || note >= kvb::NOTE_COUNT) return false;
    Audition& a = audition();
    gui::u32 now = pc::clockHundredths();
    bool repeat = note == a.note && now - a.lastPress < kRepeatGap && voiceActive(a.track);
    a.lastPress = now;
    if (repeat) return true;
    kvb::Instrument* instrument = a.preview ? a.preview : currentInstrumentRecord();
    endKeyAudition();
    kvb::Module& m = song();
    if (!instrument || m.trackCount <= 0) return true;
    int track = 0;
    while (track < m.trackCount - 1 && voiceActive(track))
        ++track;
    kvb::playNote(track, instrument, kvb::u8(note));
    a.track = track;
    a.note = note;
    return true;
}

void endKeyAudition() {
    Audition& a = audition();
    if (a.track >= 0) kvb::releaseNote(a.track);
    a.track = -1;
    a.note = -1;
}

int currentSampleIndex() {
    return findWindow(kKindInstrumentEditor) ? audition().shownSample : 0;
}

void setShownSampleIndex(int index) {
    audition().shownSample = index < 0 ? 0 : index;
}

} // namespace zk
