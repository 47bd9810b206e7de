// The one function for questions and error reports: a modal box with a line
// of text per line of the message and a button per comma-separated label.
#pragma once

#include "gui/Dialog.h"

namespace gui {

// Returns 1 for the first button, 2 for the second, ...; 0 when the box was
// closed another way (Esc, the close box, Alt+F3). Enter and Space press the
// default button: the first, except in questions whose first answer deletes
// data, which name the button that keeps it.
int messageBox(const char* title, const char* text, const char* buttons, int defaultButton = 1);

// Replaces the boxes by a function that answers them (scripted runs and
// tests); null restores the boxes.
using MessageBoxAnswer = int (*)(const char* title, const char* text, const char* buttons);
void setMessageBoxAnswer(MessageBoxAnswer answer);

// The box's geometry, in client coordinates (exposed for layout checks).
struct MessageBoxLayout {
    static constexpr i16 kTextX = 16;
    static constexpr i16 kFirstLineY = 16;
    static constexpr i16 kLineSpacing = 16;
    static constexpr i16 kButtonWidth = 80;
    static constexpr i16 kButtonHeight = 19;
    static constexpr i16 kButtonPitch = 96;

    i16 clientWidth = 0;
    i16 clientHeight = 0;
    i16 buttonY = 0;
    i16 firstButtonX = 0;
    int lines = 0;
    int buttons = 0;
};
MessageBoxLayout messageBoxLayout(const char* text, const char* buttons);

// The box itself, not yet placed or shown; `layout` receives its geometry.
Dialog* buildMessageBox(const char* title, const char* text, const char* buttons,
                        MessageBoxLayout& layout, int defaultButton = 1);

} // namespace gui
