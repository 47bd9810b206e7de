// A button that steps while held: once at the press, again after 6 BIOS
// ticks, then once per tick, until the buttons change or the pointer leaves.
// Bound to a ValueLink it steps the value by one within the link's range.
#pragma once

#include "gui/Control.h"
#include "gui/ValueLink.h"

#include <string>

namespace gui {

class RepeatButton : public Control {
  public:
    enum class Direction { Up, Down, Left, Right, Label };
    static constexpr u32 kFirstDelayTicks = 6;

    RepeatButton(Rect rect, Direction direction, ValueLink* link = nullptr);
    RepeatButton(Rect rect, const char* label, ValueLink* link = nullptr);

    void mouseEvent(Point point, const MouseEvent& event, Point origin) override;
    void paint(Point origin, Rect clip) override;
    void clicked(Point point, const MouseEvent& event, Point origin) override;
    // Added by RepeatButton, after `action`: the steps of one press ended.
    virtual void stepsEnded();

    Direction direction = Direction::Up;
    std::string label;
    ValueLink* link = nullptr;
};

} // namespace gui
