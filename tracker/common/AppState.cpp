/*
 * Holds the program's single shared state and manages the lifetime of the current song. Other code
 * reaches both through app() and song(), and the functions here that replace the song destroy the
 * old one first. None of them raises songGeneration, so whoever swaps the song must announce it.
 */
#include "tracker/common/AppState.h"

#include "gui/RadioGroup.h"
#include "tracker/common/ProgramTexts.h"

namespace zk {

AppState::AppState() = default;
AppState::~AppState() = default;

// Built on the first call, so it does not depend on the order in which other globals are
// constructed.
AppState& app() {
    static AppState state;
    return state;
}

void AppState::reset() {
    desktop = nullptr;
    mainWindow = nullptr;
    currentInstrument = 1;
    currentOctave = 4;
    songModified = false;
    songGeneration = 0;
    globalKeysEnabled = 0;
    currentFileName.clear();
    currentFormat = 0;
    pendingEditorKey = kNoPendingKey;
    graphicsLost = false;
    config = Config::defaults();
    keyMap = KeyMap{};
    firstStart = false;
    repairedSettings.clear();
    moduleDialog = gui::FileSelectorState{};
    exportDialog = gui::FileSelectorState{};
    instrumentLink.target = nullptr;
    octaveLink.target = nullptr;

    // From here until createSong or setCurrentSong runs there is no song, and song() must not be
    // called.
    destroySong();
    commandLine = CommandLineRecord{};
    startup = StartupRecord{};
    // The texts as program entry leaves them.
    restoreTexts();
    help = HelpRecord{};
    host.link = HostLink{};
    host.ending = false;
    host.pendingEscapes = 0;
    host.shownTitle.clear();
    removeHostInput(); // the system's input again
    autosave = AutosaveRecord{};
    wavExport = ExportRecord{};
    editors = EditorsRecord{};
    patternOps = PatternOpsRecord{};
    settings.videoModeChosen = false;
    settings.keyClasses.reset();
    settings.soundUnavailable = 0;
    library = LibrarySettings{};
    // The hook stays as installed in the machine's vector.
    resetNoteKeyboard();
    midi = MidiKeyboardDriver{};
    undoJournal = UndoJournal{};
    ownBackups.clear();
}

kvb::Module* currentSong() {
    return app().song;
}

bool createSong() {
    // The new module is made before the old one goes, so a failure leaves the current song
    // untouched.
    kvb::Module* song = kvb::createModule();
    if (!song) return false;
    destroySong();
    app().song = song;
    return true;
}

void setCurrentSong(kvb::Module* song) {
    // Without this test, setting the same song again would destroy it and keep a dangling pointer.
    if (song == app().song) return;
    destroySong();
    app().song = song;
}

void destroySong() {
    kvb::destroyModule(app().song);
    app().song = nullptr;
}

// Requires a current song; where there may be none, test currentSong() instead.
kvb::Module& song() {
    return *currentSong();
}

// Instrument numbers start at 1: number 3 is instruments[2], and 0 or a number above
// instrumentCount gives null.
kvb::Instrument* currentInstrumentRecord() {
    kvb::Module* m = currentSong();
    int i = app().currentInstrument;
    if (!m || i <= 0 || i > m->instrumentCount || !m->instruments) return nullptr;
    return &m->instruments[i - 1];
}

} // namespace zk
