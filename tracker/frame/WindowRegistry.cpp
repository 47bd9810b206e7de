#include "tracker/frame/WindowRegistry.h"

#include "gfx/Screen.h"
#include "gui/Desktop.h"
#include "tracker/common/AppState.h"
#include "tracker/frame/TrackerDesktop.h"
#include "tracker/help/HelpWindow.h"
#include "tracker/instruments/InstrumentEditor.h"
#include "tracker/instruments/InstrumentLibrary.h"
#include "tracker/instruments/InstrumentList.h"
#include "tracker/monitors/ChannelsWindow.h"
#include "tracker/monitors/ScopesWindow.h"
#include "tracker/patterns/PatternEditor.h"
#include "tracker/song/ModuleVars.h"
#include "tracker/song/OrderEditor.h"

#include <array>

namespace zk {

namespace {

using gui::Rect;

// kind, main-menu label, default rectangle, factory, remembered place
const std::array<WindowKindInfo, 9> kWindowKinds = {{
    {kKindHelp, "Help", Rect{0, 174, 629, 475}, createHelpWindow, &Config::helpRect},
    {kKindPatternEditor, "Pattern editor", Rect{118, 174, 637, 475}, createPatternEditor,
     &Config::patternEditorRect},
    {kKindInstrumentList, "Instrument list", Rect{60, 16, 380, 479}, createInstrumentList,
     &Config::instrumentListRect},
    {kKindInstrumentEditor, "Instrument editor", Rect{0, 213, 465, 602}, createInstrumentEditor,
     &Config::instrumentEditorRect},
    {kKindOrder, "Order", Rect{29, 74, 134, 182}, createOrderEditor, &Config::orderRect},
    {kKindModuleVars, "Module vars", Rect{202, 110, 566, 268}, createModuleVarsWindow,
     &Config::moduleVarsRect},
    {kKindChannels, "Channels", Rect{29, 97, 604, 182}, createChannelsWindow,
     &Config::channelsRect},
    {kKindScopes, "Scopes", Rect{20, 100, 619, 273}, createScopesWindow, &Config::scopesRect},
    {kKindInstrumentLibrary, nullptr, Rect{221, 78, 538, 297}, createInstrumentLibrary,
     &Config::instrumentLibraryRect},
}};

gui::WindowBase* create(const WindowKindInfo& info, Rect wanted) {
    if (!info.create || !app().desktop) return nullptr;
    gui::WindowBase* window = info.create(info.defaultRect);
    if (!window) return nullptr;
    window->kind = info.kind;
    placeWindow(window, info.defaultRect, wanted);
    return window;
}

gui::WindowBase* openOrRaise(int kind, const Rect* wanted) {
    const WindowKindInfo* info = windowKindInfo(kind);
    if (!info) return nullptr;
    if (gui::WindowBase* open = findWindow(kind)) {
        if (app().desktop && app().desktop->top != open) app().desktop->raise(open);
        return open;
    }
    return create(*info, wanted ? *wanted : (app().config.*(info->remembered)).rect());
}

} // namespace

const WindowKindInfo* windowKindInfo(int kind) {
    for (const WindowKindInfo& info : kWindowKinds)
        if (info.kind == kind) return &info;
    return nullptr;
}

gui::WindowBase* findWindow(int kind) {
    if (!app().desktop) return nullptr;
    for (gui::WindowBase* w = app().desktop->top; w; w = w->below)
        if (w->kind == kind) return w;
    return nullptr;
}

gui::WindowBase* openWindow(int kind) {
    return openOrRaise(kind, nullptr);
}

gui::WindowBase* openWindowAt(int kind, Rect wanted) {
    return openOrRaise(kind, &wanted);
}

gui::WindowBase* openNewWindow(int kind) {
    const WindowKindInfo* info = windowKindInfo(kind);
    if (!info) return nullptr;
    return create(*info, (app().config.*(info->remembered)).rect());
}

void placeWindow(gui::WindowBase* window, Rect defaultRect, Rect wanted) {
    const gui::i16 maxX = gui::i16(gfx::Screen::maxX()), maxY = gui::i16(gfx::Screen::maxY());
    Rect r = defaultRect;
    if (wanted.x1 != -1 && wanted.x1 >= 0 && wanted.y1 >= 0 && wanted.x2 <= maxX &&
        wanted.y2 <= maxY) {
        gui::u8 style = 0;
        if (auto* framed = dynamic_cast<gui::Window*>(window)) style = framed->style;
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
    if (r.y2 > maxY) {
        gui::i16 dy = gui::i16(r.y2 - maxY);
        r.y1 = gui::i16(r.y1 - dy);
        r.y2 = maxY;
    }
    window->setRect(r);
    if (app().desktop) app().desktop->insert(window);
}

void windowClosed(gui::WindowBase* window) {
    const WindowKindInfo* info = windowKindInfo(window->kind);
    if (!info) return;
    app().config.*(info->remembered) = ConfigRect::from(window->rect);
}

void repaintAllWindows() {
    if (!app().desktop) return;
    for (gui::WindowBase* w = app().desktop->bottom; w; w = w->above)
        w->repaint();
}

TrackerWindow::TrackerWindow(Rect rect, const char* title, gui::u8 style, gui::u8 kind)
    : gui::Window(rect, title, style) {
    this->kind = kind;
}

TrackerWindow::~TrackerWindow() {
    windowClosed(this);
}

} // namespace zk
