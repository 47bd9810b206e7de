// One choice of a RadioGroup: a round indicator and a label.
#pragma once

#include "gui/Control.h"

#include <string>

namespace gui {

class RadioGroup;

class RadioButton : public Control {
  public:
    // Starts selected when the group's integer already holds `value`.
    RadioButton(RadioGroup* group, i32 value, Point position, const char* label);
    ~RadioButton() override;

    void paint(Point origin, Rect clip) override;
    void clicked(Point point, const MouseEvent& event, Point origin) override;
    bool isSelected() const;

    RadioGroup* group = nullptr;
    i32 value = 0;
    Point centre{8, 7};
    std::string label;
};

} // namespace gui
