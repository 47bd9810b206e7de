// Popup menus: a frameless popup window listing a MenuList, followed with the
// mouse while a button is held, or driven by Up, Down and Enter.
#pragma once

#include "gui/MenuList.h"
#include "gui/WindowBase.h"

namespace gui {

constexpr i16 kMenuItemHeight = 16;
constexpr i16 kMenuSeparatorHeight = 8;
constexpr i16 kMenuLabelX = 16;

// Width and height of the popup for the list.
Point menuSize(const MenuList& list);

// The window a popup shows; items are laid out from its top.
class PopupMenu : public WindowBase {
  public:
    PopupMenu(MenuList& list, Rect rect);
    bool mouseEvent(Point point, const MouseEvent& event, Point origin) override { return true; }
    void paint(Point origin, Rect clip) override;

    // The item at a point relative to the popup (null between items).
    MenuItem* itemAt(Point point) const;
    // Top of an item relative to the popup.
    i16 itemTop(const MenuItem* item) const;
    void setHighlight(MenuItem* item);

    MenuList& list;
    MenuItem* highlighted = nullptr;

  private:
    void paintItem(Point origin, MenuItem* item, bool highlight);
};

// Shows the list with its top-left at `position` (pulled onto the screen),
// returns after a choice or a cancel. The chosen item is performed with the
// drawing origin at `position`; it is returned (null on cancel). Opened by a
// press, the menu follows the pointer until the release; a release where the
// press was, or over `opener` (the control that opened it, in screen
// coordinates), leaves it open for the keyboard, where Esc cancels.
MenuItem* runPopup(MenuList& list, Point position, Rect opener = Rect{0, 0, -1, -1});

} // namespace gui
