// The names of the twelve notes of an octave in the two sets the program
// shows: letters (C-, C#, ...) and do-re-mi (do, d#, r\x82, ... with the
// code-page-437 e acute). Two characters each; the octave digit follows.
#pragma once

namespace zk {

// The names of `noteSet` (0 letters, 1 do-re-mi; anything else: letters).
inline const char* const* noteNames(int noteSet) {
    static const char* const kLetters[12] = {"C-", "C#", "D-", "D#", "E-", "F-",
                                             "F#", "G-", "G#", "A-", "A#", "B-"};
    static const char* const kSolfege[12] = {"do", "d#", "r\x82", "r#", "mi", "fa",
                                             "f#", "so", "s#",    "la", "l#", "si"};
    return noteSet == 1 ? kSolfege : kLetters;
}

} // namespace zk
