/*
 * Opens the tracker's windows by kind and remembers where each was left. A table ties a kind to
 * its default rectangle and to a member of the configuration; opening reads that member, fits the
 * rectangle to the screen and inserts the window into the desktop. Destroying a TrackerWindow
 * writes its rectangle back to the same member, so the next opening finds it there.
 */
#include "tracker/common/TrackerWindow.h"

#include "gfx/Screen.h"
#include "gui/Desktop.h"
#include "tracker/common/AppState.h"

#include <array>

namespace zk {

namespace {

using gui::Rect;

// kind, default rectangle, remembered place
const std::array<WindowPlace, 9> kWindowPlaces = {{
    {kKindHelp, Rect{0, 174, 629, 475}, &Config::helpRect},
    {kKindPatternEditor, Rect{118, 174, 637, 475}, &Config::patternEditorRect},
    {kKindInstrumentList, Rect{60, 16, 380, 479}, &Config::instrumentListRect},
    {kKindInstrumentEditor, Rect{0, 213, 465, 602}, &Config::instrumentEditorRect},
    {kKindOrder, Rect{29, 74, 134, 182}, &Config::orderRect},
    {kKindModuleVars, Rect{202, 110, 566, 268}, &Config::moduleVarsRect},
    {kKindChannels, Rect{29, 97, 604, 182}, &Config::channelsRect},
    {kKindScopes, Rect{20, 100, 619, 273}, &Config::scopesRect},
    {kKindInstrumentLibrary, Rect{221, 78, 538, 297}, &Config::instrumentLibraryRect},
}};

gui::WindowBase* create(const WindowPlace& place, WindowFactory factory, Rect wanted) {
    if (!factory || !app().desktop) return nullptr;
    gui::WindowBase* window = factory(place.defaultRect);
    if (!window) return nullptr;
    // The kind is set before the window joins the desktop, because findWindow recognises windows
    // by it alone.
    window->kind = place.kind;
    placeWindow(window, place.defaultRect, wanted);
    return window;
}

} // namespace

const WindowPlace* windowPlace(int kind) {
    for (const WindowPlace& place : kWindowPlaces)
        if (place.kind == kind) return &place;
    return nullptr;
}

gui::WindowBase* findWindow(int kind) {
    if (!app().desktop) return nullptr;
    // The search runs from the top down, so of several windows of one kind the uppermost is found.
    for (gui::WindowBase* w = app().desktop->top; w; w = w->below)
        if (w->kind == kind) return w;
    return nullptr;
}

gui::WindowBase* openKindWindow(int kind, WindowFactory factory, const Rect* wanted) {
    const WindowPlace* place = windowPlace(kind);
    if (!place) return nullptr;
    // An open window is only raised; the factory and the wanted rectangle are then not used.
    if (gui::WindowBase* open = findWindow(kind)) {
        if (app().desktop && app().desktop->top != open) app().desktop->raise(open);
        return open;
    }
    return create(*place, factory, wanted ? *wanted : (app().config.*(place->remembered)).rect());
}

gui::WindowBase* openAnotherWindow(int kind, WindowFactory factory) {
    const WindowPlace* place = windowPlace(kind);
    if (!place) return nullptr;
    // No search for an open window comes first, so several of a kind can exist. They share one
    // remembered place, and the last one closed sets it.
    return create(*place, factory, (app().config.*(place->remembered)).rect());
}

void placeWindow(gui::WindowBase* window, Rect defaultRect, Rect wanted) {
    const gui::i16 maxX = gui::i16(gfx::Screen::maxX()), maxY = gui::i16(gfx::Screen::maxY());
    Rect r = defaultRect;
    // A wanted rectangle that does not lie wholly on the screen is ignored, and the default is
    // used instead.
    if (wanted.x1 != -1 && wanted.x1 >= 0 && wanted.y1 >= 0 && wanted.x2 <= maxX &&
        wanted.y2 <= maxY) {
        gui::u8 style = 0;
        if (auto* framed = dynamic_cast<gui::Window*>(window)) style = framed->style;
        // Only a resizable side takes the wanted size. A default of 29 to 134 wanted at 200 to 400
        // becomes 200 to 305 if its width is fixed. A window that is no gui::Window has style 0
        // and takes just the position.
        gui::i16 w = (style & gui::Window::kWidthResizable)
                         ? gui::i16(wanted.x2 - wanted.x1)
                         : gui::i16(defaultRect.x2 - defaultRect.x1);
        gui::i16 h = (style & gui::Window::kHeightResizable)
                         ? gui::i16(wanted.y2 - wanted.y1)
                         : gui::i16(defaultRect.y2 - defaultRect.y1);
        r = Rect{wanted.x1, wanted.y1, gui::i16(wanted.x1 + w), gui::i16(wanted.y1 + h)};
    }
    if (r.x2 > maxX) {
        gui::i16 dx = gui::i16(r.x2 - maxX);
        r.x1 = gui::i16(r.x1 - dx);
        r.x2 = maxX;
    }
    // The window is moved up rather than cut: with maxY 479, rows 213 to 602 become 90 to 479.
    if (r.y2 > maxY) {
        gui::i16 dy = gui::i16(r.y2 - maxY);
        r.y1 = gui::i16(r.y1 - dy);
        r.y2 = maxY;
    }
    window->setRect(r);
    if (app().desktop) app().desktop->insert(window);
}

void windowClosed(gui::WindowBase* window) {
    const WindowPlace* place = windowPlace(window->kind);
    // A kind without a table entry has no place to remember.
    if (!place) return;
    app().config.*(place->remembered) = ConfigRect::from(window->rect);
}

void repaintAllWindows() {
    if (!app().desktop) return;
    // Painting goes from the bottom up, so that upper windows end up over lower ones.
    for (gui::WindowBase* w = app().desktop->bottom; w; w = w->above)
        w->repaint();
}

TrackerWindow::TrackerWindow(Rect rect, const char* title, gui::u8 style, gui::u8 kind)
    : gui::Window(rect, title, style) {
    this->kind = kind;
}

TrackerWindow::~TrackerWindow() {
    // The base class is still alive here, so the kind and rectangle can be read.
    windowClosed(this);
}

} // namespace zk
