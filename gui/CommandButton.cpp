/*
 * Ends a completed press by calling the stored function; an empty one does nothing.
 */
#include "gui/CommandButton.h"

#include <utility>

namespace gui {

CommandButton::CommandButton(Rect rect, const char* label, std::function<void()> c)
    : Button(rect, label), command(std::move(c)) {}

void CommandButton::action() {
    if (command) command();
}

} // namespace gui
