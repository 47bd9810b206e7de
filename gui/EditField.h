// A text field for the application's windows: while it edits, the
// application's global keys are off, so typed letters reach the field. It
// takes Home and End, selects with Shift and Ctrl+A (a typed key replaces the
// selection), and scrolls a long text inside its box, never drawing outside.
#pragma once

#include "gui/TextField.h"

namespace gui {

class EditField : public TextField {
  public:
    using TextField::TextField;
    ~EditField() override;

    void editingStarted() override;
    void editingEnded() override;
    bool keyEvent(u16 key, Point origin) override;
    void mouseEvent(Point point, const MouseEvent& event, Point origin) override;
    void paint(Point origin, Rect clip) override;

    // Starts editing (if it was not) with the whole text selected, so that
    // the next typed key replaces it.
    void editSelected();
    void takeKeyboard() override { editSelected(); }

    bool hasSelection() const { return editing() && anchor >= 0 && anchor != cursor; }
    int selectionStart() const { return anchor < cursor ? anchor : cursor; }
    int selectionEnd() const { return anchor < cursor ? cursor : anchor; }

    // The other end of the selection (the cursor is one end); -1 for none.
    int anchor = -1;
    // Pixels of the text scrolled out at the left while editing.
    i32 scroll = 0;

    // The application's switch for its global keys (null: none to switch).
    static u8* globalKeys;

  private:
    // Removes the selected text; the cursor takes its place.
    void deleteSelection();
    // Brings the cursor into the box.
    void followCursor();
    i32 textX(int index) const;

    u8 saved_ = 1;
    bool holding_ = false;
};

} // namespace gui
