// A one-line text entry on black: a press starts editing with the cursor
// under the pointer; Enter or the loss of focus ends it.
#pragma once

#include "gui/Widget.h"

#include "gfx/Font.h"

namespace gui {

class TextField : public Widget {
  public:
    // `buffer` holds at least capacity + 1 bytes.
    TextField(Rect rect, char* buffer, int capacity, const gfx::Font& font = gfx::font8x16(),
              u8 style = gfx::kTextProportional, bool selectOnFocus = false);

    void mouseEvent(Point point, const MouseEvent& event, Point origin) override;
    bool keyEvent(u16 key, Point origin) override;
    void focusChanged(bool gained, Point origin) override;
    void paint(Point origin, Rect clip) override;

    // Added by TextField, in this order: editing begins and ends.
    virtual void editingStarted() {}
    virtual void editingEnded() {}

    // Starts editing as a press at the text's end would, the text selected
    // when the field selects on focus (a dialog's first field as it opens).
    virtual void takeKeyboard();

    void setText(const char* text);
    void setBuffer(char* buffer);
    bool editing() const { return cursor >= 0; }
    void endEditing();
    const char* text() const { return buffer ? buffer : ""; }

    char* buffer = nullptr;
    int capacity = 0;
    const gfx::Font* font = nullptr;
    u8 style = 0;
    int cursor = -1; // index, -1 when not editing
    i32 cursorX = 0; // pixels from the field's left
    bool selectOnFocus = false;
    bool selectPending = false;

  protected:
    // What the field shows and edits.
    virtual char* editText() { return buffer; }
    void placeCursor(int index);
    i32 textTop() const { return (height() - font->height) / 2; }
};

} // namespace gui
