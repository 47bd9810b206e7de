// An etched frame with a caption set into its top line.
#pragma once

#include "gui/Widget.h"

#include <string>

namespace gui {

class GroupFrame : public Widget {
  public:
    GroupFrame(Rect rect, const char* caption);
    void paint(Point origin, Rect clip) override;

    std::string caption;
};

} // namespace gui
