// The application's windows by kind: the kind is the window's type, its help
// context and the number recorded in the configuration's window list. The
// main menu opens a kind's window at its remembered or default place, or
// raises it when it is open; the configuration reopens windows through here.
#pragma once

#include "gui/Window.h"
#include "tracker/common/Config.h"

namespace zk {

enum WindowKind : gui::u8 {
    kKindMain = 1,
    kKindScopes = 2,
    kKindInstrumentList = 4,
    kKindChannels = 5,
    kKindModuleVars = 7,
    kKindPatternEditor = 8,
    kKindOrder = 9,
    kKindInstrumentLibrary = 10,
    kKindInstrumentEditor = 12,
    kKindHelp = 13,
};

// Makes a window of its kind with the given outer rectangle (not inserted).
using WindowFactory = gui::WindowBase* (*)(gui::Rect rect);

struct WindowKindInfo {
    gui::u8 kind;
    const char* menuLabel;          // null: not a main-menu item
    gui::Rect defaultRect;          // of the main menu's table
    WindowFactory create;           // null: not available in this build
    ConfigRect Config::*remembered; // where the window keeps its place
};

// The entry of a kind, or null for a kind no window has.
const WindowKindInfo* windowKindInfo(int kind);

// The open window of a kind (the topmost one), or null.
gui::WindowBase* findWindow(int kind);

// The main menu's `choose`: raises the kind's window when it is open,
// otherwise opens it at the rectangle the configuration remembers (or the
// default). Returns the window, or null when the kind has no window.
gui::WindowBase* openWindow(int kind);
// The main menu's `openAt`: the same at a given rectangle.
gui::WindowBase* openWindowAt(int kind, gui::Rect wanted);
// Opens a further window of the kind even when one is open (the instrument
// library), at the remembered place.
gui::WindowBase* openNewWindow(int kind);

// Places a window: the wanted rectangle's corner (and its size where the
// window can be resized) when it lies on the screen, else the default; pulled
// back onto the screen; then inserted into the desktop.
void placeWindow(gui::WindowBase* window, gui::Rect defaultRect, gui::Rect wanted);

// Windows of the application derive from this: the kind is set, and when the
// window goes its place is remembered (the main menu ticks the kinds whose
// window is open).
class TrackerWindow : public gui::Window {
  public:
    TrackerWindow(gui::Rect rect, const char* title, gui::u8 style, gui::u8 kind);
    ~TrackerWindow() override;
};

// Remembers the place of a window that goes; TrackerWindow calls it.
void windowClosed(gui::WindowBase* window);

// Repaints every open window (after a setting that changes how they look).
void repaintAllWindows();

} // namespace zk
