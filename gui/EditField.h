// A text field for the application's windows: while it edits, the
// application's global keys are off, so typed letters reach the field.
#pragma once

#include "gui/TextField.h"

namespace gui {

class EditField : public TextField {
public:
    using TextField::TextField;
    ~EditField() override;

    void editingStarted() override;
    void editingEnded() override;

    // The application's switch for its global keys (null: none to switch).
    static u8* globalKeys;

private:
    u8 saved_ = 1;
    bool holding_ = false;
};

} // namespace gui
