/*
 * Stores the value before closing, and does nothing if no Dialog is set or found around it.
 */
#include "gui/DialogButton.h"

#include "gui/Dialog.h"

namespace gui {

DialogButton::DialogButton(Rect r, const char* text, int v) : Button(r, text), value(v) {}

void DialogButton::action() {
    Dialog* d = dialog ? dialog : dynamic_cast<Dialog*>(window());
    if (!d) return;
    d->setResult(value);
    d->close();
}

} // namespace gui
