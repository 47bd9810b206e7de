// A linked integer shown white on black with a format string; no input.
#pragma once

#include "gui/ValueLink.h"
#include "gui/Widget.h"

#include "gfx/Font.h"

#include <string>

namespace gui {

class NumberDisplay : public Widget {
  public:
    NumberDisplay(Rect rect, ValueLink* link, const char* format = "%d",
                  const gfx::Font& font = gfx::font8x16());
    void paint(Point origin, Rect clip) override;

    ValueLink* link = nullptr;
    std::string format;
    const gfx::Font* font = nullptr;
};

} // namespace gui
