// The help viewer: the manual beside the program, opened at the section of a
// window kind.
#pragma once

#include "gui/WindowBase.h"

namespace zk {

// True when the manual file can be found beside the program.
bool helpFileAvailable();
// Opens (or raises) the help window at the section of `context`.
void openHelp(int context);
gui::WindowBase* createHelpWindow(gui::Rect rect);

} // namespace zk
