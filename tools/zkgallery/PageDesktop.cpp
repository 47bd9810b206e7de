/*
 * Holds the one desktop that a gallery page draws on and runs its input loop. A page calls
 * newDesktop, inserts its windows into the result and later calls runDesktop, which feeds that
 * same desktop with events. The desktop is deleted when the loop ends or when the next one is
 * made, so no reference to it may be kept past either point.
 */
#include "PageDesktop.h"

#include "gui/Input.h"

#include "gfx/DrawContext.h"
#include "gfx/Mouse.h"
#include "gfx/Screen.h"
#include "host/Video.h"
#include "pc/Platform.h"

#include <memory>

namespace gallery {

namespace {
std::unique_ptr<gui::Desktop>& holder() {
    static std::unique_ptr<gui::Desktop> desktop;
    return desktop;
}
} // namespace

gui::Desktop& newDesktop() {
    holder().reset();
    // Rect corners are inclusive: maxX and maxY are the last pixel, not the size.
    gui::Rect screen{0, 0, gui::i16(gfx::Screen::maxX()), gui::i16(gfx::Screen::maxY())};
    holder() = std::make_unique<gui::Desktop>(screen);
    holder()->background = 10;
    gfx::DrawContext dc;
    dc.fill = 10;
    gfx::fillRect(dc, gui::Point{0, 0}, gui::Point{screen.x2, screen.y2});
    return *holder();
}

gui::Desktop* currentDesktop() {
    return holder().get();
}

void runDesktop(host::Video& video) {
    gui::Desktop* desktop = currentDesktop();
    if (!desktop) return;
    gfx::showCursor();
    bool done = false;
    while (!done && !video.quitRequested()) {
        gui::MouseEvent e;
        // Waiting mouse events are drained before the keys.
        while (gui::input().takeMouseEvent(e))
            desktop->mouseEvent(e);
        while (!done && gui::input().keyAvailable()) {
            gui::u16 key = gui::input().readKey();
            if (!desktop->keyEvent(key) && key == gui::kKeyEscape) done = true;
        }
        desktop->updatePass();
        desktop->updatePass();
        pc::idle();
    }
    gfx::hideCursor();
    holder().reset();
}

} // namespace gallery
