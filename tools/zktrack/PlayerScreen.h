// The tracker's screen while its editors are being built: one window that
// shows the song, the device and where the play is, with buttons to play,
// stop, load another module and quit. Space plays or stops, Esc quits.
#pragma once

#include "gui/Desktop.h"
#include "gui/FileSelector.h"
#include "gui/Label.h"
#include "gui/Window.h"
#include "sound/Module.h"

#include <string>

namespace zk {

class PlayerScreen : public gui::Window {
public:
    PlayerScreen();

    bool wantsUpdate() override { return true; }
    void update() override;
    bool keyEvent(gui::u16 key, gui::Point origin) override;
    bool canClose() override;

    void playOrStop();
    void play();
    void stop();
    void loadModule();
    void quit();
    // Shows the current song's texts (after a load).
    void songChanged();

    bool quitAsked = false;

private:
    gui::Label* song_ = nullptr;
    gui::Label* format_ = nullptr;
    gui::Label* device_ = nullptr;
    gui::Label* status_ = nullptr;
    gui::Label* speed_ = nullptr;
    std::string shownStatus_;
    std::string shownSpeed_;
    gui::FileSelectorState files_;
};

// Plays `file` (a DOS path) as the current song; on failure the old song
// stays and the error is shown in a message box. Empty: nothing is loaded.
bool loadSong(const std::string& file);
const char* currentFormatName();

} // namespace zk
