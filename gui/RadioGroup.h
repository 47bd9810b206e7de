// The integer a set of radio buttons chooses, and the button now selected.
#pragma once

#include "gui/Types.h"

namespace gui {

class RadioButton;

class RadioGroup {
  public:
    explicit RadioGroup(i32* value = nullptr) : value(value) {}
    virtual ~RadioGroup() = default;
    // Told after a button of the group was chosen by the user.
    virtual void chosen(i32 newValue) {}

    i32* value = nullptr;
    RadioButton* selected = nullptr;
};

} // namespace gui
