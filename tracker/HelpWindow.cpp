/*
 * Reports no help file, ignores requests to open help and creates no window.
 */
#include "tracker/HelpWindow.h"

namespace zk {

bool helpFileAvailable() {
    return false;
}
void openHelp(int) {}
gui::WindowBase* createHelpWindow(gui::Rect) {
    return nullptr;
}

} // namespace zk
