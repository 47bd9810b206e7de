/*
 * Edits a linked integer as text: the value is formatted into a buffer for painting and for
 * editing, and parsed back when editing ends. Formatting again after the parse makes a refused
 * entry give way to the linked value.
 */
#include "gui/NumberField.h"

#include "gfx/DrawContext.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>

namespace gui {

NumberField::NumberField(Rect r, ValueLink* l, i32 lo, i32 hi, const char* f, const gfx::Font& font,
                         bool select)
    : TextField(r, nullptr, kDisplaySize - 1, font, gfx::kTextProportional, select), link(l),
      minimum(lo), maximum(hi), format(f ? f : "%d") {
    // The buffer is a member of this class, so the base constructor got null and the pointer is
    // set here.
    buffer = display;
    formatValue();
}

void NumberField::formatValue() {
    std::snprintf(display, sizeof display, format.c_str(), int(link ? link->get() : 0));
}

void NumberField::paint(Point origin, Rect clip) {
    // During editing the buffer holds the typed text, which formatting would overwrite.
    if (!editing()) formatValue();
    TextField::paint(origin, clip);
}

void NumberField::editingStarted() {
    formatValue();
}

void NumberField::editingEnded() {
    // Only a whole decimal number within the range is taken.
    errno = 0;
    char* end = nullptr;
    long v = std::strtol(display, &end, 10);
    while (end && *end == ' ')
        ++end;
    // "12 " passes; "12a", an empty text and a number too large for long do not.
    bool number = end && end != display && *end == 0 && errno == 0;
    if (number && v >= minimum && v <= maximum && link) {
        link->set(i32(v));
        link->entered();
    }
    formatValue();
}

} // namespace gui
