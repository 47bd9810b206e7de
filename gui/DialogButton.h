// A button that stores its result value in its dialog and closes it.
#pragma once

#include "gui/Button.h"

namespace gui {

class Dialog;

class DialogButton : public Button {
public:
    DialogButton(Rect rect, const char* label, int value);
    void action() override;

    int value = 0;
    // The dialog it closes; the window it sits in when not set.
    Dialog* dialog = nullptr;
};

} // namespace gui
