// A tab above a TabPanel; a press on a tab that is not current shows its page.
#pragma once

#include "gui/Control.h"

#include <string>

namespace gui {

class TabPanel;

class TabHeader : public Control {
  public:
    // The first header made for a panel becomes its current one.
    TabHeader(Rect rect, const char* caption, TabPanel* panel, int page);

    void mouseEvent(Point point, const MouseEvent& event, Point origin) override;
    void paint(Point origin, Rect clip) override;
    bool current() const;

    std::string caption;
    TabPanel* panel = nullptr;
    int page = 0;
};

} // namespace gui
