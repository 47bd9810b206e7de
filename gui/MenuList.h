// The items of a popup menu, in order; the list owns and deletes them.
#pragma once

#include "gui/MenuItem.h"

namespace gui {

class MenuList {
  public:
    MenuList() = default;
    MenuList(const MenuList&) = delete;
    MenuList& operator=(const MenuList&) = delete;

    // The virtual operations, in their fixed order.
    virtual ~MenuList();
    // After an item of the list was chosen and performed.
    virtual void itemChosen(MenuItem* item) {}

    MenuItem* append(MenuItem* item);
    int size() const;
    MenuItem* at(int index) const;

    MenuItem* first = nullptr;
    MenuItem* last = nullptr;
};

} // namespace gui
