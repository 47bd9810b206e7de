// The dialogs page: a message box with three buttons over a window.
#include "PageDesktop.h"
#include "Pages.h"

#include "gui/Button.h"
#include "gui/Label.h"
#include "gui/MessageBox.h"
#include "gui/Window.h"

#include "gfx/Screen.h"

namespace gallery {

namespace {

using gui::i16;
using gui::Point;
using gui::Rect;

// Asks the question again when pressed (in the window).
class AskButton final : public gui::Button {
  public:
    using Button::Button;
    void action() override {
        gui::messageBox("Warning", "The song was changed.\nSave it before leaving?",
                        "Yes,No,Cancel");
    }
};

// Shows the box by building it and inserting it like any other window. It goes in after the editor
// window, so it lies on top.
void drawDialogs() {
    gui::Desktop& d = newDesktop();
    auto* w = new gui::Window(gui::Window::outerRect(Point{60, 50}, 480, 320), "Pattern editor",
                              gui::Window::kCloseBox);
    w->add(
        new gui::Label(Point{10, 10}, "A question that can lose data uses the title \"Warning\"."));
    w->add(new AskButton(Rect{10, 40, 89, 58}, "Ask"));
    d.insert(w);
    gui::MessageBoxLayout layout;
    gui::Dialog* box = gui::buildMessageBox(
        "Warning", "The song was changed.\nSave it before leaving?", "Yes,No,Cancel", layout);
    // The 12 and 30 turn the client size into the outer size. A client of 300x100 gives 312x130,
    // which on a 640x480 screen starts at (640 - 312) / 2 = 164 and (480 - 130) / 2 = 175. The
    // corners are inclusive, hence the - 1 below: the right edge is 475, the bottom 304.
    i16 width = i16(layout.clientWidth + 12), height = i16(layout.clientHeight + 30);
    i16 x = i16((gfx::Screen::maxX() + 1 - width) / 2),
        y = i16((gfx::Screen::maxY() + 1 - height) / 2);
    box->setRect(Rect{x, y, i16(x + width - 1), i16(y + height - 1)});
    d.insert(box);
}

void interactDialogs(host::Video& video) {
    runDesktop(video);
}

const PageRegistrar kPage{
    {"dialogs", "a message box over a window", &drawDialogs, &interactDialogs}};

} // namespace

} // namespace gallery
