/*
 * Pressing the button passes its value on before the dialog closes, because runModal returns that
 * value once its loop sees the dialog gone.
 */
#include "gui/DialogButton.h"

#include "gui/Dialog.h"

#include "gfx/DrawContext.h"

namespace gui {

DialogButton::DialogButton(Rect r, const char* text, int v) : Button(r, text), value(v) {}

void DialogButton::action() {
    Dialog* d = dialog ? dialog : dynamic_cast<Dialog*>(window());
    if (!d) return;
    d->setResult(value);
    d->close();
}

void DialogButton::paint(Point origin, Rect clip) {
    Button::paint(origin, clip);
    if (!current) return;
    // A frame inside the face, clear of the label.
    gfx::DrawContext dc = context(origin + shift(), face, textColour());
    // With a width of 64, the frame spans x 3 to 60.
    gfx::frameRect(dc, Point{3, 3}, Point{i16(width() - 4), i16(height() - 4)});
}

void DialogButton::setCurrent(bool on) {
    if (current == on) return;
    current = on;
    repaint();
}

} // namespace gui
