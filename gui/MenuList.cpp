/*
 * Keeps menu items in a doubly linked chain that owns them, so an item may be in one list only.
 */
#include "gui/MenuList.h"

namespace gui {

MenuList::~MenuList() {
    for (MenuItem* i = first; i;) {
        // Read before the delete, which takes the link with it.
        MenuItem* next = i->next;
        delete i;
        i = next;
    }
}

MenuItem* MenuList::append(MenuItem* item) {
    item->next = nullptr;
    item->previous = last;
    if (last)
        last->next = item;
    else
        first = item;
    last = item;
    return item;
}

int MenuList::size() const {
    int n = 0;
    for (MenuItem* i = first; i; i = i->next)
        ++n;
    return n;
}

// An index past the end gives null; a negative one gives the first item.
MenuItem* MenuList::at(int index) const {
    MenuItem* i = first;
    while (i && index-- > 0)
        i = i->next;
    return i;
}

} // namespace gui
