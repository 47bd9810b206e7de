// A two-state button: a press (not the release) asks `toggled`, which may
// refuse; pressed, it is drawn sunken. The face comes from `paintIcon`.
#pragma once

#include "gui/Control.h"

namespace gui {

class ToggleButton : public Control {
  public:
    explicit ToggleButton(Rect rect, u8 state = 0);

    void mouseEvent(Point point, const MouseEvent& event, Point origin) override;
    void paint(Point origin, Rect clip) override;
    // Added by ToggleButton, in this order.
    virtual bool toggled(u8 newState) { return true; }
    virtual void paintIcon(Point origin) {}

    // Sets the state from code: no question asked.
    void setState(u8 newState);

    u8 state = 0;
};

} // namespace gui
