// The table of window kinds: what makes each kind's window. The main menu
// opens a kind's window at its remembered or default place, or raises it when
// it is open; the configuration reopens windows through here.
#pragma once

#include "tracker/common/TrackerWindow.h"

namespace zk {

struct WindowKindInfo {
    gui::u8 kind;
    const char* menuLabel; // null: not a main-menu item
    WindowFactory create;  // null: not available in this build
};

// The entry of a kind, or null for a kind no window has.
const WindowKindInfo* windowKindInfo(int kind);

// The main menu's `choose`: raises the kind's window when it is open,
// otherwise opens it at the rectangle the configuration remembers (or the
// default). Returns the window, or null when the kind has no window.
gui::WindowBase* openWindow(int kind);
// The main menu's `openAt`: the same at a given rectangle.
gui::WindowBase* openWindowAt(int kind, gui::Rect wanted);
// Opens a further window of the kind even when one is open (the instrument
// library), at the remembered place.
gui::WindowBase* openNewWindow(int kind);

} // namespace zk
