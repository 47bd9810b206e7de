// A button that stores its result value in its dialog and closes it.
#pragma once

#include "gui/Button.h"

namespace gui {

class Dialog;

class DialogButton : public Button {
  public:
    DialogButton(Rect rect, const char* label, int value);
    void action() override;
    void paint(Point origin, Rect clip) override;
    // Shows the mark of the button that Enter and Space press.
    void setCurrent(bool on);

    int value = 0;
    // The dialog it closes; the window it sits in when not set.
    Dialog* dialog = nullptr;
    bool current = false;
};

} // namespace gui
