// The file selector page: the dialog on the current directory (--dir).
#include "PageDesktop.h"
#include "Pages.h"

#include "gui/FileSelector.h"

#include "gfx/Screen.h"

namespace gallery {

namespace {

using gui::i16;
using gui::Point;

// A local static outlasts every selector built on it, so each drawing of the page hands the dialog
// the same state object.
gui::FileSelectorState& selectorState() {
    static gui::FileSelectorState state;
    return state;
}

void drawFileSelector() {
    gui::Desktop& d = newDesktop();
    auto* selector =
        new gui::FileSelector("Load Module", selectorState(), "*.ZKM *.MOD *.NST *.S3M *.XM");
    // This size serves only to centre the dialog; outerRect works out the real rectangle from the
    // client size. If the window frame changes, the 12 and 30 must follow, or the dialog sits off
    // centre.
    i16 w = i16(gui::FileSelector::kClientWidth + 12),
        h = i16(gui::FileSelector::kClientHeight + 30);
    i16 x = i16((gfx::Screen::maxX() + 1 - w) / 2), y = i16((gfx::Screen::maxY() + 1 - h) / 2);
    selector->setRect(gui::Window::outerRect(Point{x, y}, gui::FileSelector::kClientWidth,
                                             gui::FileSelector::kClientHeight));
    d.insert(selector);
}

void interactFileSelector(host::Video& video) {
    runDesktop(video);
}

const PageRegistrar kPage{{"fileselector", "the file selector on the directory given with --dir",
                           &drawFileSelector, &interactFileSelector}};

} // namespace

} // namespace gallery
