// The main window as the windows below it see it: the transport's buttons,
// which the transport presses so that they always show what plays, and a way
// to have every value shown again. The frame's MainWindow is the one there is.
#pragma once

#include "gui/ToggleButton.h"
#include "gui/WindowBase.h"

namespace zk {

class MainPanel : public gui::WindowBase {
  public:
    using gui::WindowBase::WindowBase;

    gui::ToggleButton* playButton = nullptr;
    gui::ToggleButton* pauseButton = nullptr;
    gui::ToggleButton* repeatButton = nullptr;

    // Forgets what is shown so the next update draws every value.
    virtual void invalidate() = 0;
};

} // namespace zk
