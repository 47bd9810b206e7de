// The pages of the Configuration window that other parts of the program
// provide. Each builds its controls into the page in the page's coordinates
// (a client area of 396 x 178 below the tabs).
#pragma once

#include "gui/WidgetList.h"

namespace zk {

void buildSoundPage(gui::WidgetList& page);
void buildKeyMapPage(gui::WidgetList& page);
// The key map page waits for the key of a command.
bool keyMapCaptureUnderWay();

} // namespace zk
