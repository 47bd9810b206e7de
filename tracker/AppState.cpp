#include "tracker/AppState.h"

#include "tracker/ProgramEntry.h"

namespace zk {

AppState& app() {
    static AppState state;
    return state;
}

kvb::Module& song() {
    return *currentSong();
}

kvb::Instrument* currentInstrumentRecord() {
    kvb::Module* m = currentSong();
    int i = app().currentInstrument;
    if (!m || i <= 0 || i > m->instrumentCount || !m->instruments) return nullptr;
    return &m->instruments[i - 1];
}

} // namespace zk
