// A text field that shows and edits a linked integer. A typed number outside
// the range is refused and the old value shown again.
#pragma once

#include "gui/TextField.h"
#include "gui/ValueLink.h"

#include <string>

namespace gui {

class NumberField : public TextField {
  public:
    static constexpr int kDisplaySize = 12;

    NumberField(Rect rect, ValueLink* link, i32 minimum, i32 maximum, const char* format = "%d",
                const gfx::Font& font = gfx::font8x16(), bool selectOnFocus = true);

    void paint(Point origin, Rect clip) override;
    void editingStarted() override;
    void editingEnded() override;

    ValueLink* link = nullptr;
    i32 minimum = 0;
    i32 maximum = 0;
    std::string format;
    char display[kDisplaySize] = {};

  protected:
    char* editText() override { return display; }
    void formatValue();
};

} // namespace gui
