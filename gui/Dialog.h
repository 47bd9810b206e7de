// A modal window: title bar with close box, not resizable, and a result
// that its controls store before closing it. `runModal` places it centred
// on the pointer, runs its event loop and returns the result.
#pragma once

#include "gui/Window.h"

namespace gui {

class Dialog : public Window {
  public:
    explicit Dialog(const char* title);

    void setResult(int value) {
        if (result) *result = value;
    }
    // Closes the dialog when it is the top window.
    void close();

    int* result = nullptr;
};

// Takes ownership of the dialog (the desktop deletes it when it closes).
// Returns the result its controls stored, 0 if none did.
int runModal(Dialog* dialog, i16 clientWidth, i16 clientHeight);

} // namespace gui
