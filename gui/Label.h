// Static text; its rectangle is the text's extent.
#pragma once

#include "gui/Widget.h"

#include "gfx/Font.h"

#include <string>

namespace gui {

class Label : public Widget {
  public:
    Label(Point position, const char* text, const gfx::Font& font = gfx::font8x16(),
          u8 style = gfx::kTextProportional);
    void paint(Point origin, Rect clip) override;
    // Replaces the text, erasing the old one in the fill colour.
    void setText(const char* text);

    std::string text;
    const gfx::Font* font = nullptr;
    u8 style = 0;
    u8 colour = 48;
    u8 fill = 61;

  private:
    void fit();
};

} // namespace gui
