// The process-wide state of the application, in one place: the desktop and
// main window, the current instrument and octave, the modified flag and the
// song generation, the current file, the configuration, the key map and the
// note keyboard hook. Every window reads and changes the song through here.
// Each family's own state (help, autosave, export, editors ...) is a record
// kept here too, so that reset() brings all of it back to program start.
#pragma once

#include "gui/FileSelector.h"
#include "gui/ValueLink.h"
#include "sound/Module.h"
#include "tracker/common/Config.h"
#include "tracker/common/HostLink.h"
#include "tracker/common/KeyMap.h"
#include "tracker/common/MidiKeyboard.h"
#include "tracker/common/NoteKeyboardHook.h"
#include "tracker/common/PatternOps.h"
#include "tracker/common/TrackerWindow.h"
#include "tracker/common/UndoJournal.h"
#include "tracker/help/HelpWindow.h"
#include "tracker/instruments/InstrumentLibrary.h"

#include <memory>
#include <set>
#include <string>
#include <vector>

namespace gui {
class Desktop;
class Input;
class RadioGroup;
class ValueLink;
} // namespace gui

namespace zk {

class MainPanel;
class PatternEditor;
class InstrumentEditorWindow;

// The arguments the program was started with.
struct CommandLineRecord {
    int count = 0;
    char** arguments = nullptr;
};

// Where start-up found its files.
struct StartupRecord {
    std::string configPath;
    std::string userConfigPath;
    std::string defaultModule;
};

// The program's own texts, restored from their scrambled form at entry.
struct ProgramTexts {
    std::string banner;
    std::string identification;
    std::string secondBanner;
};

// The help window: its language, the context it opens at, the window itself.
struct HelpRecord {
    int language = kHelpEnglish;
    int context = kKindMain;
    // Set while openHelp creates the window, so that it opens at that context
    // rather than at the window on top.
    bool contextGiven = false;
    gui::Window* window = nullptr;
};

// The host's requests and the input that folds them in.
struct HostRecord {
    HostLink link;
    bool ending = false;
    int pendingEscapes = 0;
    std::string shownTitle;
    gui::Input* input = nullptr;
};

struct AutosaveRecord {
    bool armed = false; // the next copy is due at `due`
    pc::u32 due = 0;
    // Start-up asks for the offer before it loads the module of the command
    // line; the question waits for the main loop, so that a copy the user
    // takes is not replaced by that module at once.
    bool offerPending = false;
};

// The WAV export's tick handler: the song ends after the ticks it lasts.
struct ExportRecord {
    pc::u32 limit = 0; // 0: no limit
    pc::u32 ticks = 0;
};

// The editors' windows, while they are open, and what they keep for the run.
struct EditorsRecord {
    PatternEditor* pattern = nullptr;
    bool journalStarted = false;
    InstrumentEditorWindow* instrument = nullptr;
    int noteTrack = 0; // where the search for a free track starts
    gui::ValueLink* tracksLink = nullptr;
};

// The pattern operations' clipboards, track locks and paste mask.
struct PatternOpsRecord {
    TrackLocks locks{};
    Clipboard boards[3];
    PasteMask mask;
};

// The settings dialogs.
struct SettingsRecord {
    bool videoModeChosen = false; // needs a restart
    // The key map page's "Class" choice, which outlives every page built.
    std::unique_ptr<gui::RadioGroup> keyClasses;
    // A zero byte for the sound page's boxes of settings the device cannot
    // have: they show off and change nothing.
    gui::u8 soundUnavailable = 0;
};

// `pendingEditorKey` with this character byte holds no key.
constexpr gui::u16 kNoPendingKey = 0x00FF;

struct AppState {
    AppState();
    ~AppState();
    AppState(const AppState&) = delete;
    AppState& operator=(const AppState&) = delete;
    // Back to the state of program start (tests start the program again).
    void reset();

    gui::Desktop* desktop = nullptr;
    MainPanel* mainWindow = nullptr;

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

    kvb::Module* song = nullptr; // the current song
    CommandLineRecord commandLine;
    StartupRecord startup;
    ProgramTexts texts;
    HelpRecord help;
    HostRecord host;
    AutosaveRecord autosave;
    ExportRecord wavExport;
    EditorsRecord editors;
    PatternOpsRecord patternOps;
    SettingsRecord settings;
    LibrarySettings library;
    NoteKeyboard noteKeyboard;
    MidiKeyboardDriver midi;
    UndoJournal undoJournal;
    // The safety copies this program left after a failed save: each may be
    // replaced by the next save into its folder.
    std::set<std::string> ownBackups;
    char copyBuffer[32768] = {}; // a file copied byte for byte goes through it
};

AppState& app();

// The process-wide current song. createSong makes a new empty module the
// current one (destroying the previous one); null until then.
kvb::Module* currentSong();
bool createSong();
// Makes `song` the current one, destroying the previous one.
void setCurrentSong(kvb::Module* song);
void destroySong();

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
