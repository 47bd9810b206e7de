/*
 * Edits a zero-terminated string in place in a buffer the caller supplies. `cursor` doubles as the
 * mode: `placeCursor` makes it zero or more, which means editing, and `endEditing` sets it to -1.
 * Presses and `takeKeyboard` start an edit, keys then change the text, and Enter, Esc or loss of
 * focus finish it. A pending selection covers the whole text and lasts until the next key or the
 * end of the edit.
 */
#include "gui/TextField.h"

#include "gfx/DrawContext.h"

#include <cstring>

namespace gui {

TextField::TextField(Rect r, char* b, int cap, const gfx::Font& f, u8 s, bool select)
    : Widget(r, kLeftPress), buffer(b), capacity(cap), font(&f), style(s), selectOnFocus(select) {}

// Clamps the index to the text and measures up to it. Text is drawn from x 2 but the sum starts at
// 1, so the line stands just left of its character: at index 3 with 8-pixel characters it is at
// 25, the character at 26.
void TextField::placeCursor(int index) {
    const char* t = editText();
    int length = t ? int(std::strlen(t)) : 0;
    cursor = index < 0 ? 0 : index > length ? length : index;
    cursorX = 1;
    for (int i = 0; i < cursor; ++i)
        cursorX += gfx::charWidth(*font, style, u8(t[i]));
}

void TextField::paint(Point origin, Rect clip) {
    gfx::DrawContext dc = context(origin, 48, 63, u8(style & ~gfx::kTextOpaque));
    gfx::fillRect(dc, Point{0, 0}, Point{i16(width() - 1), i16(height() - 1)});
    const char* t = editText();
    if (!t) return;
    i32 top = textTop();
    if (selectPending) {
        i32 w = gfx::textWidth(*font, style, t);
        // Empty text would give a rectangle whose right edge, 1, lies left of its start, 2.
        if (w > 0) {
            dc.fill = 10;
            gfx::fillRect(dc, Point{2, i16(top)},
                          Point{i16(2 + w - 1), i16(top + font->height - 1)});
        }
    }
    gfx::drawText(dc, Point{2, i16(top)}, *font, t);
    if (editing()) gfx::vlineAt(dc, cursorX, top, top + font->height - 1);
}

void TextField::mouseEvent(Point point, const MouseEvent& event, Point origin) {
    if (!(event.flags & kLeftPress) || !editText()) return;
    bool starting = !editing();
    // Runs while `editing` is still false. The text is fetched again afterwards, since the hook
    // may have changed the buffer.
    if (starting) editingStarted();
    const char* t = editText();
    int length = int(std::strlen(t));
    // The character under the pointer; past the end, the end.
    int index = 0;
    i32 x = 1;
    while (index < length) {
        i32 w = gfx::charWidth(*font, style, u8(t[index]));
        // With 8-pixel characters a press at x 20 passes 9 and 17 and stops at 25, giving index 2:
        // the cursor goes before the character pressed.
        if (x + w > point.x) break;
        x += w;
        ++index;
    }
    placeCursor(index);
    if (starting && selectOnFocus) selectPending = true;
    repaint();
}

bool TextField::keyEvent(u16 key, Point origin) {
    if (!editing()) return handleKey(key);
    char* t = editText();
    int length = int(std::strlen(t));
    u8 ch = u8(key & 0xFF);
    // Enter ends the edit; so does Esc, so that the next Esc reaches the
    // window (a dialog closes) instead of being typed into the field forever.
    if (key == kKeyEnter || key == kKeyEscape) {
        endEditing();
        return true;
    }
    if (ch == 0) {
        if (key == kKeyLeft && cursor > 0)
            placeCursor(cursor - 1);
        else if (key == kKeyRight && cursor < length)
            placeCursor(cursor + 1);
        else if (key == kKeyDelete && cursor < length) {
            // The count includes the terminator: deleting at 1 in "abc" moves "c" and the zero,
            // leaving "ac".
            std::memmove(t + cursor, t + cursor + 1, std::size_t(length - cursor));
            placeCursor(cursor);
        }
    } else if (key == kKeyBackspace) {
        if (cursor > 0) {
            std::memmove(t + cursor - 1, t + cursor, std::size_t(length - cursor + 1));
            placeCursor(cursor - 1);
        }
    } else if (ch >= 32) {
        if (selectPending) {
            // Typing replaces the selected text.
            t[0] = 0;
            length = 0;
            placeCursor(0);
        }
        // Capacity excludes the terminator, so after the last accepted character the zero lands at
        // index `capacity`, the buffer's final byte.
        if (length < capacity) {
            std::memmove(t + cursor + 1, t + cursor, std::size_t(length - cursor + 1));
            t[cursor] = char(ch);
            placeCursor(cursor + 1);
        }
    }
    // Keys that type nothing also drop the selection, but do not delete the selected text. While
    // editing, unknown keys are consumed too.
    selectPending = false;
    repaint();
    return true;
}

void TextField::focusChanged(bool gained, Point origin) {
    if (!gained && editing()) endEditing();
}

void TextField::takeKeyboard() {
    const char* t = editText();
    if (!t) return;
    if (!editing()) {
        editingStarted();
        t = editText();
        if (selectOnFocus) selectPending = true;
    }
    placeCursor(int(std::strlen(t)));
    repaint();
}

void TextField::endEditing() {
    if (!editing()) return;
    // Cleared before the hook, so `editingEnded` sees the field as no longer editing and a nested
    // call returns at once.
    cursor = -1;
    selectPending = false;
    editingEnded();
    repaint();
}

// Cuts the text to `capacity` bytes and treats null as empty. The source must not overlap the
// buffer, as `memcpy` requires. During an edit the cursor is clamped to the new length and
// measured again.
void TextField::setText(const char* t) {
    if (!buffer) return;
    std::size_t n = t ? std::strlen(t) : 0;
    if (n > std::size_t(capacity)) n = std::size_t(capacity);
    std::memcpy(buffer, t ? t : "", n);
    buffer[n] = 0;
    if (editing()) placeCursor(cursor);
    repaint();
}

// The old buffer is neither freed nor copied, and the field is not repainted here.
void TextField::setBuffer(char* b) {
    buffer = b;
    if (editing()) placeCursor(cursor);
}

} // namespace gui
