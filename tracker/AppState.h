// The process-wide state of the application, in one place: the desktop and
// main window, the current instrument and octave, the modified flag and the
// song generation, the current file, the configuration, the key map and the
// note keyboard hook. Every window reads and changes the song through here.
#pragma once

#include "gui/FileSelector.h"
#include "gui/ValueLink.h"
#include "sound/Module.h"
#include "tracker/Config.h"
#include "tracker/KeyMap.h"

#include <string>
#include <vector>

namespace zk {

class TrackerDesktop;
class MainWindow;

// `pendingEditorKey` with this character byte holds no key.
constexpr gui::u16 kNoPendingKey = 0x00FF;

struct AppState {
    AppState() = default;
    AppState(const AppState&) = delete;
    AppState& operator=(const AppState&) = delete;
    // Back to the state of program start (tests start the program again).
    void reset();

    TrackerDesktop* desktop = nullptr;
    MainWindow* mainWindow = nullptr;

    gui::i32 currentInstrument = 1; // used for entering notes (0 = none)
    gui::i32 currentOctave = 4;     // of the note keys, 0..9
    bool songModified = false;      // the song has unsaved changes
    gui::u32 songGeneration = 0;    // a new, emptied or loaded song replaced the one in memory
    gui::u8 globalKeysEnabled = 0;  // global command keys and note keys act
    // The file last loaded or saved, as a full DOS path; empty after New.
    std::string currentFileName;
    gui::u8 currentFormat = 0; // formatIndex of that file (0: none)
    // A key left by the desktop for the pattern editor (character byte
    // 0xFF: none).
    gui::u16 pendingEditorKey = kNoPendingKey;

    // The screen could not be set again after the DOS shell or idle mode:
    // nothing may be drawn, the program ends.
    bool graphicsLost = false;

    Config config{};
    KeyMap keyMap{}; // the binding in force
    // No configuration file was there at start-up.
    bool firstStart = false;
    // The configuration's settings that this machine could not use, put back
    // to their defaults at start-up (their names, for the message).
    std::vector<std::string> repairedSettings;

    // The module dialogs (Load, Save) open where the last one was left; the
    // WAV export's dialog where it was left.
    gui::FileSelectorState moduleDialog{};
    gui::FileSelectorState exportDialog{};

    // Expose the instrument (0..255) and octave (0..9) to controls.
    gui::RepaintingLink instrumentLink{&currentInstrument, 0, 255, 1};
    gui::RepaintingLink octaveLink{&currentOctave, 0, 9, 1};
};

AppState& app();

// The current song (never null once start-up has created it).
kvb::Module& song();

// Every edit of the song calls this.
inline void markModified() {
    app().songModified = true;
}

// The current instrument's record, or null when it is 0 or beyond the song's
// instruments.
kvb::Instrument* currentInstrumentRecord();

} // namespace zk
