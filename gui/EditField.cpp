#include "gui/EditField.h"

#include "gui/Dialog.h"
#include "gui/Input.h"

#include "gfx/DrawContext.h"

#include <algorithm>
#include <cstring>

namespace gui {

u8* EditField::globalKeys = nullptr;

namespace {
constexpr u16 kKeySelectAll = 0x0001; // Ctrl+A
constexpr u8 kShiftKeys = 0x03;
constexpr u8 kSelectionColour = 10;
// The text starts 2 pixels into the box and keeps 1 pixel clear at each side.
constexpr i32 kTextLeft = 2;
constexpr i32 kMargin = 1;
} // namespace

EditField::~EditField() {
    if (holding_ && globalKeys) *globalKeys = saved_;
}

void EditField::editingStarted() {
    // A repeated start must not save the zeroed switch.
    if (!globalKeys || holding_) return;
    saved_ = *globalKeys;
    *globalKeys = 0;
    holding_ = true;
}

void EditField::editingEnded() {
    anchor = -1;
    scroll = 0;
    if (holding_ && globalKeys) *globalKeys = saved_;
    holding_ = false;
}

void EditField::editSelected() {
    if (!editText()) return;
    if (!editing()) {
        editingStarted();
        placeCursor(0);
    }
    selectPending = false;
    anchor = 0;
    placeCursor(int(std::strlen(editText())));
    repaint();
}

i32 EditField::textX(int index) const {
    const char* t = const_cast<EditField*>(this)->editText();
    i32 x = 0;
    for (int i = 0; t && i < index && t[i]; ++i)
        x += gfx::charWidth(*font, style, u8(t[i]));
    return x;
}

void EditField::deleteSelection() {
    char* t = editText();
    int from = selectionStart(), to = selectionEnd();
    int length = int(std::strlen(t));
    std::memmove(t + from, t + to, std::size_t(length - to + 1));
    anchor = -1;
    placeCursor(from);
}

void EditField::followCursor() {
    if (!editing()) {
        scroll = 0;
        return;
    }
    // cursorX counts from the box's left edge, one pixel left of the text.
    i32 visible = width() - kTextLeft - 2 * kMargin;
    i32 at = cursorX - 1;
    if (at - scroll > visible) scroll = at - visible;
    if (at - scroll < 0) scroll = at;
    // No empty room at the right while text lies hidden at the left.
    i32 whole = textX(int(std::strlen(editText())));
    if (scroll > 0 && whole - scroll < visible) scroll = std::max<i32>(0, whole - visible);
}

bool EditField::keyEvent(u16 key, Point origin) {
    if (!editing()) return TextField::keyEvent(key, origin);
    bool inDialog = dynamic_cast<Dialog*>(window()) != nullptr;
    if (key == kKeyEscape && inDialog) {
        // In a dialog, Esc is the answer that changes nothing: the edit ends
        // and the dialog closes with the same key.
        endEditing();
        return false;
    }
    // A line has no rows to move between: in a dialog the keys go on to its
    // lists.
    if (inDialog && (key == kKeyUp || key == kKeyDown || key == kKeyPageUp || key == kKeyPageDown))
        return false;
    char* t = editText();
    int length = int(std::strlen(t));
    if (selectPending) {
        // The selection made as the edit began covers the whole text.
        selectPending = false;
        anchor = 0;
        placeCursor(length);
    }
    bool shift = (input().keyShiftFlags() & kShiftKeys) != 0;
    u8 ch = u8(key & 0xFF);
    if (key == kKeySelectAll) {
        anchor = 0;
        placeCursor(length);
        repaint();
        return true;
    }
    if (key == kKeyHome || key == kKeyEnd || key == kKeyLeft || key == kKeyRight) {
        int to = key == kKeyHome ? 0 : key == kKeyEnd ? length : cursor;
        if (key == kKeyLeft)
            to = hasSelection() && !shift ? selectionStart() : std::max(0, cursor - 1);
        if (key == kKeyRight)
            to = hasSelection() && !shift ? selectionEnd() : std::min(length, cursor + 1);
        if (shift) {
            if (anchor < 0) anchor = cursor;
        } else {
            anchor = -1;
        }
        placeCursor(to);
        if (anchor == cursor) anchor = -1;
        repaint();
        return true;
    }
    if (hasSelection()) {
        if (key == kKeyBackspace || key == kKeyDelete) {
            deleteSelection();
            repaint();
            return true;
        }
        // A typed character takes the selection's place.
        if (ch >= 32) deleteSelection();
    }
    anchor = -1;
    return TextField::keyEvent(key, origin);
}

void EditField::mouseEvent(Point point, const MouseEvent& event, Point origin) {
    if (editing()) {
        followCursor();
        point.x = i16(point.x + scroll);
    }
    if (event.flags & kLeftPress) anchor = -1;
    TextField::mouseEvent(point, event, origin);
}

void EditField::paint(Point origin, Rect clip) {
    gfx::DrawContext dc = context(origin, 48, 63, u8(style & ~gfx::kTextOpaque));
    gfx::fillRect(dc, Point{0, 0}, Point{i16(width() - 1), i16(height() - 1)});
    const char* t = editText();
    if (!t) return;
    followCursor();
    i32 top = textTop();
    i32 left = kMargin, right = width() - 1 - kMargin; // the columns text may use
    int length = int(std::strlen(t));
    int from = -1, to = -1;
    if (selectPending)
        from = 0, to = length;
    else if (hasSelection())
        from = selectionStart(), to = selectionEnd();
    if (from >= 0 && to > from) {
        i32 x1 = std::max(left, kTextLeft - scroll + textX(from));
        i32 x2 = std::min(right, kTextLeft - scroll + textX(to) - 1);
        if (x2 >= x1) {
            dc.fill = kSelectionColour;
            gfx::fillRect(dc, Point{i16(x1), i16(top)},
                          Point{i16(x2), i16(top + font->height - 1)});
        }
    }
    // Only the characters wholly inside the box are drawn.
    int first = 0;
    i32 x = kTextLeft - scroll;
    while (first < length && x < left) {
        x += gfx::charWidth(*font, style, u8(t[first]));
        ++first;
    }
    int last = first;
    i32 end = x;
    while (last < length) {
        i32 w = gfx::charWidth(*font, style, u8(t[last]));
        if (end + w - 1 > right) break;
        end += w;
        ++last;
    }
    if (last > first)
        gfx::drawText(dc, Point{i16(x), i16(top)}, *font,
                      std::string_view(t + first, std::size_t(last - first)));
    i32 caret = cursorX - scroll;
    if (editing() && caret >= 0 && caret <= right)
        gfx::vlineAt(dc, caret, top, top + font->height - 1);
}

} // namespace gui
