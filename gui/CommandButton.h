// A push button that runs a function when pressed.
#pragma once

#include "gui/Button.h"

#include <functional>

namespace gui {

class CommandButton : public Button {
  public:
    CommandButton(Rect rect, const char* label, std::function<void()> command);
    void action() override;

    std::function<void()> command;
};

} // namespace gui
