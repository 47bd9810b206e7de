// The menu page: a window with a menu button whose popup is open, with a
// separator, a ticked item, a disabled one and the highlight.
#include "PageDesktop.h"
#include "Pages.h"

#include "gui/Label.h"
#include "gui/MenuButton.h"
#include "gui/PopupMenu.h"
#include "gui/Window.h"

namespace gallery {

namespace {

using gui::i16;
using gui::Point;
using gui::Rect;

gui::MenuList* songMenu() {
    auto* list = new gui::MenuList();
    list->append(new gui::MenuItem("New song"));
    list->append(new gui::MenuItem("Load song..."));
    list->append(new gui::MenuItem("Save song"));
    list->append(new gui::MenuItem("Save as...", gui::MenuItem::kDisabled));
    list->append(gui::MenuItem::separator());
    list->append(new gui::MenuItem("Follow song", gui::MenuItem::kTicked));
    list->append(new gui::MenuItem("Loop pattern"));
    list->append(gui::MenuItem::separator());
    list->append(new gui::MenuItem("Quit"));
    return list;
}

gui::MenuList* g_shown = nullptr;

void drawMenu() {
    gui::Desktop& d = newDesktop();
    auto* w = new gui::Window(gui::Window::outerRect(Point{40, 40}, 400, 260), "Menus",
                              gui::Window::kCloseBox);
    auto* button = new gui::MenuButton(Rect{10, 10, 89, 28}, "Song", songMenu());
    w->add(button);
    w->add(new gui::Label(Point{10, 220}, "Press the button to open the menu."));
    d.insert(w);
    // The same list opened under the button, as a press leaves it.
    g_shown = button->list.get();
    button->pressed = true; // drawn sunken while its menu is open
    button->repaint();
    Point at = button->screenOrigin() + Point{0, i16(button->height() - 1 + 3)};
    Point size = gui::menuSize(*g_shown);
    auto* popup = new gui::PopupMenu(
        *g_shown, Rect{at.x, at.y, i16(at.x + size.x - 1), i16(at.y + size.y - 1)});
    d.insert(popup);
    popup->setHighlight(g_shown->at(1));
}

void interactMenu(host::Video& video) {
    // The open popup is only a picture: take it away and let the button work.
    if (gui::Desktop* d = currentDesktop();
        d && d->top && (d->top->windowState & gui::WindowBase::kPopup))
        d->closeTop();
    for (gui::Widget* w = currentDesktop()->top
                              ? static_cast<gui::Window*>(currentDesktop()->top)->children.first
                              : nullptr;
         w; w = w->next)
        if (auto* b = dynamic_cast<gui::MenuButton*>(w)) {
            b->pressed = false;
            b->repaint();
        }
    runDesktop(video);
}

const PageRegistrar kPage{{"menu", "a popup menu open under its button", &drawMenu, &interactMenu}};

} // namespace

} // namespace gallery
