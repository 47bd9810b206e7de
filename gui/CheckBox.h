// A labelled box that flips a byte between 0 and 1; `changing` may refuse.
#pragma once

#include "gui/Control.h"

#include <string>

namespace gui {

class CheckBox : public Control {
  public:
    CheckBox(u8* flag, Point position, const char* label);

    void paint(Point origin, Rect clip) override;
    void clicked(Point point, const MouseEvent& event, Point origin) override;
    // Asked before the flag changes; false keeps it.
    virtual bool changing(u8 newValue) { return true; }

    u8* flag = nullptr;
    Point centre{8, 7};
    std::string label;
};

// The check mark centred at `c` in colour `colour` (shared with ticked menu items).
void drawCheckMark(const gfx::DrawContext& dc, Point c);

} // namespace gui
