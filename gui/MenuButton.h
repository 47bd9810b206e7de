// A button that opens its menu just below itself.
#pragma once

#include "gui/Control.h"
#include "gui/MenuList.h"

#include <memory>
#include <string>

namespace gui {

class MenuButton : public Control {
  public:
    // Takes ownership of the list.
    MenuButton(Rect rect, const char* label, MenuList* list);

    void mouseEvent(Point point, const MouseEvent& event, Point origin) override;
    void paint(Point origin, Rect clip) override;

    std::string label;
    std::unique_ptr<MenuList> list;
};

} // namespace gui
