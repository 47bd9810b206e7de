// A push button: a raised face with its label centred; the owner overrides
// `action`.
#pragma once

#include "gui/Control.h"

#include <string>

namespace gui {

class Button : public Control {
  public:
    Button(Rect rect, const char* label);
    void paint(Point origin, Rect clip) override;

    std::string label;
};

} // namespace gui
