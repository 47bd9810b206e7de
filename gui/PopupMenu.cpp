/*
 * Shows a menu as a popup window and follows mouse and keyboard until an item is chosen or the
 * menu is dismissed. Measuring, painting and hit testing walk the list with the same two row
 * heights, so they must change together. The running loop has two modes, tracking a held mouse
 * button or reading the keyboard, and a press switches from the second to the first. The chosen
 * item is performed only after the window has been dealt with.
 */
#include "gui/PopupMenu.h"

#include <cstdlib>

#include "gui/CheckBox.h"
#include "gui/Desktop.h"
#include "gui/Input.h"
#include "gui/Widget.h"

#include "gfx/DrawContext.h"
#include "gfx/Font.h"

#include <algorithm>

namespace gui {

// Separators add to the height but not to the width.
Point menuSize(const MenuList& list) {
    i32 height = 1, widest = 0;
    for (MenuItem* i = list.first; i; i = i->next) {
        if (i->flags & MenuItem::kSeparator) {
            height += kMenuSeparatorHeight;
        } else {
            height += kMenuItemHeight;
            widest =
                std::max(widest, gfx::textWidth(gfx::font8x16(), gfx::kTextProportional, i->label));
        }
    }
    return Point{i16(widest + 31), i16(height)};
}

PopupMenu::PopupMenu(MenuList& l, Rect r) : WindowBase(r), list(l) {
    windowState |= kPopup;
}

// Sums the rows above the item; an item that is not in the list gives the height of all rows.
i16 PopupMenu::itemTop(const MenuItem* item) const {
    i32 y = 0;
    for (MenuItem* i = list.first; i && i != item; i = i->next)
        y += (i->flags & MenuItem::kSeparator) ? kMenuSeparatorHeight : kMenuItemHeight;
    return i16(y);
}

// Separators give null but disabled items are returned, so the caller must still check that the
// item is selectable.
MenuItem* PopupMenu::itemAt(Point p) const {
    if (p.x < 0 || p.x >= width()) return nullptr;
    i32 y = 0;
    for (MenuItem* i = list.first; i; i = i->next) {
        i32 h = (i->flags & MenuItem::kSeparator) ? kMenuSeparatorHeight : kMenuItemHeight;
        if (p.y >= y && p.y < y + h) return (i->flags & MenuItem::kSeparator) ? nullptr : i;
        y += h;
    }
    return nullptr;
}

void PopupMenu::paintItem(Point origin, MenuItem* item, bool highlight) {
    i16 y = itemTop(item);
    i16 w = width();
    gfx::DrawContext dc = context(origin, 61, 48, gfx::kTextProportional);
    if (item->flags & MenuItem::kSeparator) {
        i16 line = i16(y + kMenuItemHeight / 4);
        dc.pen = gfx::darker(61);
        gfx::hlineAt(dc, 2, w - 3, line);
        dc.pen = gfx::lighter(61);
        gfx::hlineAt(dc, 2, w - 3, line + 1);
        return;
    }
    // Inside the popup's two-pixel edge.
    i16 top = std::max<i16>(y, 2),
        bottom = std::min<i16>(i16(y + kMenuItemHeight - 1), i16(height() - 3));
    dc.fill = highlight ? 28 : 61;
    gfx::fillRect(dc, Point{2, top}, Point{i16(w - 3), bottom});
    const gfx::Font& font = gfx::font8x16();
    if (item->flags & MenuItem::kDisabled) {
        // Engraved: the light copy one pixel right and down, the dark one over it.
        dc.pen = gfx::lighter(61);
        gfx::drawText(dc, Point{kMenuLabelX + 1, i16(y + 1)}, font, item->label);
        dc.pen = gfx::darker(61);
        gfx::drawText(dc, Point{kMenuLabelX, y}, font, item->label);
    } else {
        dc.pen = highlight ? 63 : 48;
        gfx::drawText(dc, Point{kMenuLabelX, y}, font, item->label);
    }
    if (item->flags & MenuItem::kTicked) drawCheckMark(dc, Point{kMenuLabelX - 7, i16(y + 7)});
}

void PopupMenu::paint(Point origin, Rect clip) {
    gfx::panel(context(origin, 61), Point{0, 0}, Point{i16(width() - 1), i16(height() - 1)}, false);
    for (MenuItem* i = list.first; i; i = i->next) {
        // This may change label and flags, so it must come before the item is drawn. The popup's
        // size was already taken from the earlier labels.
        if (!(i->flags & MenuItem::kSeparator)) i->prepare();
        paintItem(origin, i, i == highlighted);
    }
}

void PopupMenu::setHighlight(MenuItem* item) {
    if (item == highlighted) return;
    MenuItem* old = highlighted;
    // Stored before the early return, so a later paint shows the new highlight even if nothing can
    // be drawn now.
    highlighted = item;
    if (!desktop || !gfx::drawSurface()) return;
    desktop->beginDraw(this);
    // Only the two rows that change are redrawn.
    if (old) paintItem(position, old, false);
    if (item) paintItem(position, item, true);
    desktop->endDraw();
}

namespace {

// The starting item itself may be returned, so callers pass a neighbour to move on. The search
// does not wrap: at either end it gives null and the highlight stays.
MenuItem* nextSelectable(MenuItem* from, bool forward) {
    for (MenuItem* i = from; i; i = forward ? i->next : i->previous)
        if (i->selectable()) return i;
    return nullptr;
}

} // namespace

MenuItem* runPopup(MenuList& list, Point position, Rect opener) {
    Desktop* d = Desktop::current();
    if (!d || !list.first) return nullptr;
    Point saved = drawingOrigin();
    Point size = menuSize(list);
    i32 x = position.x, y = position.y;
    // Shifts the menu back onto the screen: with a right edge of 639, a menu 100 wide asked for at
    // 600 starts at 540.
    if (x + size.x - 1 > d->screen.x2) x = d->screen.x2 - size.x + 1;
    if (y + size.y - 1 > d->screen.y2) y = d->screen.y2 - size.y + 1;
    // Applied last, so a menu larger than the screen keeps its top left corner in view.
    x = std::max<i32>(x, d->screen.x1);
    y = std::max<i32>(y, d->screen.y1);
    auto* popup =
        new PopupMenu(list, Rect{i16(x), i16(y), i16(x + size.x - 1), i16(y + size.y - 1)});
    // Both scopes last until the function returns, so they still hold while the chosen item runs.
    DispatchScope scope(d);
    ModalScope modal(d);
    d->insert(popup);

    MenuItem* chosen = nullptr;
    MouseStatus first = input().mouseState();
    // A button already down means that a press is under way, so the loop starts by tracking it;
    // otherwise the first selectable item is highlighted for the keyboard.
    bool tracking = first.buttons != 0;
    // The press that opened the menu: let go without dragging to an item (at
    // the same place, or over the opener), it leaves the menu open for the
    // keyboard instead of cancelling it.
    bool openingPress = tracking;
    Point pressPoint = first.position;
    if (!tracking) popup->setHighlight(nextSelectable(list.first, true));
    for (bool done = false; !done;) {
        if (tracking) {
            MouseStatus s = input().mouseState();
            MenuItem* under = popup->itemAt(s.position - popup->position);
            // A disabled item counts as no item: it gets no highlight, and a release on it chooses
            // nothing.
            if (under && !under->selectable()) under = nullptr;
            popup->setHighlight(under);
            // Events queued meanwhile are spent by the tracking.
            MouseEvent e;
            while (input().takeMouseEvent(e)) {
            }
            if (s.buttons == 0) {
                // Up to two pixels each way count as staying: pressed at x 100, a release at 102
                // stayed and one at 103 did not.
                bool stayed = std::abs(s.position.x - pressPoint.x) <= 2 &&
                              std::abs(s.position.y - pressPoint.y) <= 2;
                // Only the opening press gets this exception. The release of a later press ends
                // the menu, with the item under the pointer or with none.
                if (openingPress && (stayed || (!under && opener.contains(s.position)))) {
                    tracking = false;
                    openingPress = false;
                    popup->setHighlight(nextSelectable(list.first, true));
                } else {
                    chosen = under;
                    done = true;
                }
            }
        } else {
            MouseEvent e;
            // Events other than presses are dropped here. A press stops both this loop and the key
            // loop, and the next pass tracks it.
            while (!tracking && input().takeMouseEvent(e))
                if (e.flags & (kLeftPress | kRightPress | kMiddlePress)) tracking = true;
            while (!tracking && !done && input().keyAvailable()) {
                u16 key = input().readKey();
                MenuItem* h = popup->highlighted;
                if (key == kKeyUp && h) {
                    if (MenuItem* p = nextSelectable(h->previous, false)) popup->setHighlight(p);
                } else if (key == kKeyDown && h) {
                    if (MenuItem* n = nextSelectable(h->next, true)) popup->setHighlight(n);
                } else if (key == kKeyEnter && h) {
                    chosen = h;
                    done = true;
                } else if (key == kKeyEscape) {
                    // The choice stays null, which the caller receives as no item.
                    done = true;
                }
            }
        }
        if (done) break;
        d->updatePass();
        input().idle();
    }
    // The popup pointer is not used after this.
    if (d->top == popup) d->closeTop();
    if (chosen) {
        // The item runs with the position the caller asked for as its drawing origin, not the
        // shifted one. The list must outlive the call, because it is told of the choice
        // afterwards.
        setDrawingOrigin(position);
        chosen->choose();
        list.itemChosen(chosen);
    }
    setDrawingOrigin(saved);
    return chosen;
}

} // namespace gui
