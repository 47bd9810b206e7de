// The arrow under a vertical scroll bar: each step moves the bar by one, as
// far as its range goes, and tells the bar's owner as a drag of the thumb
// would.
#pragma once

#include "gui/RepeatButton.h"
#include "gui/ScrollBar.h"

namespace zk {

class ScrollArrowButton final : public gui::RepeatButton {
  public:
    ScrollArrowButton(gui::Rect rect, Direction direction, gui::ScrollBar* bar)
        : RepeatButton(rect, direction, nullptr), bar(bar) {}

    void clicked(gui::Point, const gui::MouseEvent&, gui::Point) override {
        if (!bar || !bar->position) return;
        gui::i32 target = *bar->position + (direction == Direction::Up ? -1 : 1);
        if (target < bar->minimum || target > bar->maximum) return;
        bar->setScrollPosition(target);
        bar->scrolled();
    }

    gui::ScrollBar* bar = nullptr;
};

} // namespace zk
