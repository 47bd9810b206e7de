/*
 * Keeps the single AppState, built on the first call of app(), and finds the current song and
 * instrument. reset() sets the fields one by one because the struct cannot be assigned.
 */
#include "tracker/AppState.h"

#include "tracker/ProgramEntry.h"

namespace zk {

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
}

kvb::Module& song() {
    return *currentSong();
}

// Instrument numbers count from 1: in a song of four, 4 gives instruments[3], while 0 and 5 give
// null.
kvb::Instrument* currentInstrumentRecord() {
    kvb::Module* m = currentSong();
    int i = app().currentInstrument;
    if (!m || i <= 0 || i > m->instrumentCount || !m->instruments) return nullptr;
    return &m->instruments[i - 1];
}

} // namespace zk
