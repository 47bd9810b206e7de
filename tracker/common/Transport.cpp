/*
 * Carries out transport commands by pressing the main window's toggle buttons: a press asks the
 * button's toggled() first and changes the shown state only if that agrees, so starting the player
 * is left to the button's answer. stopEverything() goes the other way, stopping the player itself
 * and then releasing the buttons without asking them. The button presses are skipped while there
 * is no main window.
 */
#include "tracker/common/Transport.h"

#include "sound/Player.h"
#include "sound/SoundLibrary.h"
#include "tracker/common/AppState.h"
#include "tracker/common/MainPanel.h"

namespace zk {

namespace {

using gui::u8;

MainPanel* mainWindow() {
    return app().mainWindow;
}

// A click on a toggle button, with its answer.
void click(gui::ToggleButton* button) {
    u8 next = button->state ? 0 : 1;
    if (button->toggled(next)) button->setState(next);
}

void setRepeat(u8 on) {
    MainPanel* w = mainWindow();
    if (!w) return;
    if (w->repeatButton->toggled(on)) w->repeatButton->setState(on);
}

} // namespace

void silenceTracks() {
    for (int v = 0; v < kvb::MAX_VOICES; ++v)
        kvb::stopVoice(v);
}

void stopEverything() {
    kvb::Module& m = song();
    if (m.isPlaying) kvb::stop(m);
    if (MainPanel* w = mainWindow()) {
        if (w->pauseButton->state) w->pauseButton->setState(0);
        if (w->playButton->state) w->playButton->setState(0);
    }
    silenceTracks();
}

void commandPlay() {
    setRepeat(0);
    if (MainPanel* w = mainWindow()) click(w->playButton);
}

void commandPlayPattern() {
    setRepeat(1);
    if (MainPanel* w = mainWindow()) click(w->playButton);
}

void commandPlayFromCursor() {
    MainPanel* w = mainWindow();
    if (!w) return;
    // Pause has to be down before play is pressed, because the play button's answer then keeps the
    // current row instead of going to row 0.
    if (!w->pauseButton->state) click(w->pauseButton);
    click(w->playButton);
}

void pressPlay() {
    MainPanel* w = mainWindow();
    if (!w) return;
    w->playButton->setState(1);
    if (!w->playButton->toggled(1)) w->playButton->setState(0);
}

void previousPosition() {
    gui::u16 p = kvb::currentPosition();
    if (p > 0) kvb::setPosition(gui::u16(p - 1));
}

void nextPosition() {
    gui::u16 p = kvb::currentPosition();
    if (p + 1 < song().positionCount) kvb::setPosition(gui::u16(p + 1));
}

void songReplaced() {
    ++app().songGeneration;
}

} // namespace zk
