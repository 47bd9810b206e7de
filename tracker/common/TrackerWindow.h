// The application's windows as every family sees them: the kinds, where each
// kind's window opens and keeps its place, the base class, and finding,
// placing and opening a window. The kind is the window's type, its help
// context and the number recorded in the configuration's window list. What
// makes each kind's window is the frame's table of kinds (frame/WindowRegistry).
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

struct WindowPlace {
    gui::u8 kind;
    gui::Rect defaultRect;          // of the main menu's table
    ConfigRect Config::*remembered; // where the window keeps its place
};

// The place of a kind, or null for a kind no window has.
const WindowPlace* windowPlace(int kind);

// The open window of a kind (the topmost one), or null.
gui::WindowBase* findWindow(int kind);

// Raises the kind's window when it is open, otherwise makes one with
// `create` and places it at `wanted` (null: the rectangle the configuration
// remembers, or the default). Null when the kind has no place or no factory.
gui::WindowBase* openKindWindow(int kind, WindowFactory create, const gui::Rect* wanted = nullptr);
// Makes a further window of the kind even when one is open (the instrument
// library), at the remembered place.
gui::WindowBase* openAnotherWindow(int kind, WindowFactory create);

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
