// Scripted input: a text file of timed keyboard and mouse events, fed to the
// virtual keyboard controller and mouse exactly as a person's keys and mouse
// would arrive, plus screenshots, signals and quit requests. One event a line:
//
//     TIME VERB ARGS      # comment
//
// TIME is in seconds of machine time since the start, a decimal number (2,
// 0.25), never decreasing. Verbs: key NAME, down NAME, up NAME, type "TEXT",
// move X Y, press X Y [left|right|middle], release X Y [...], click X Y [...],
// dclick X Y, shot FILE.png, drop FILE (a file dropped on the window),
// signal NAME, midi HEX... (bytes from a MIDI keyboard: midi 90 3C 64), quit.
// NAME is a key as the key map
// names keys (Esc, Enter, F5, Shift+F3, Alt+'L', Ctrl+'Q', Insert, Up, PgDn,
// Space ...) or a character in quotes ('q', '*'), typed on a US keyboard.
// `signal` sends the process a signal (TERM, INT, HUP, ...) at a known machine
// time, as a user's kill or Ctrl-C would arrive.
//
// A new verb is a value of ScriptEvent::Verb, a row of the verb table in
// Script.cpp (its name and the reader of its arguments) and its case in
// scheduleScript.
#pragma once

#include "pc/Keyboard.h"
#include "pc/Machine.h"
#include "pc/MouseDriver.h"

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

namespace host {

// A script stays small in memory whatever its file holds: the file, a line,
// the text of one `type` and all that a script types have these lengths at most.
constexpr std::size_t kLargestScriptFile = 4 * 1024 * 1024;
constexpr std::size_t kLongestLine = 4096;
constexpr std::size_t kLongestTypedText = 1024;
constexpr std::size_t kMostTypedInAll = 64 * 1024;

struct ScriptKey {
    pc::u8 scan = 0;
    bool extended = false;
    // Modifiers held around the key: set-1 make codes of Shift, Ctrl, Alt.
    bool shift = false, ctrl = false, alt = false;
};

struct ScriptEvent {
    enum class Verb {
        Key,
        Down,
        Up,
        Type,
        Move,
        Press,
        Release,
        Click,
        DoubleClick,
        Shot,
        Drop,
        Signal,
        Midi,
        Quit
    };
    pc::Time time = 0;
    Verb verb = Verb::Key;
    std::vector<ScriptKey> keys; // one for key/down/up, one per character for type
    int x = 0, y = 0;
    pc::u16 button = 1;
    int signal = 0;
    std::string file;
    std::vector<pc::u8> bytes; // midi
    int line = 0;
};

// Parses a script; false with `error` naming the line ("line 3: ...").
bool parseScript(const std::string& text, std::vector<ScriptEvent>& events, std::string& error);
// Reads and parses a file.
bool loadScript(const std::string& path, std::vector<ScriptEvent>& events, std::string& error);

// A key name of the script to its key; false when the name is unknown.
bool scriptKey(const std::string& name, ScriptKey& key);

struct ScriptTargets {
    pc::Machine* machine = nullptr;
    pc::KeyboardController* keyboard = nullptr;
    pc::MouseDriver* mouse = nullptr;
    // Writes a screenshot; false when the file cannot be written.
    std::function<bool(const std::string& file)> shot;
    std::function<void(const std::string& file)> drop;
    std::function<void()> quit;
    // Sends the signal; without it the process signals itself.
    std::function<void(int signal)> signal;
    // Bytes fed to the MIDI input as the host's sequencer would.
    std::function<void(const std::vector<pc::u8>& bytes)> midi;
    // A step that could not be done: its line and what went wrong.
    std::function<void(int line, const std::string& what)> failed;
};

// Schedules every event on the machine; returns the time of the last one.
pc::Time scheduleScript(const std::vector<ScriptEvent>& events, const ScriptTargets& targets);

} // namespace host
