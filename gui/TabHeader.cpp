/*
 * Draws a tab and switches its panel's page on a press. Which tab is current is kept in the panel,
 * not in the headers, so changing that one pointer both deselects the old tab and selects the new
 * one.
 */
#include "gui/TabHeader.h"

#include "gui/TabPanel.h"

#include "gfx/DrawContext.h"
#include "gfx/Font.h"

namespace gui {

TabHeader::TabHeader(Rect r, const char* text, TabPanel* p, int pageIndex)
    : Control(r), caption(text ? text : ""), panel(p), page(pageIndex) {
    // Later headers leave the choice alone, so creation order decides the first page. Nothing is
    // painted here.
    if (panel && !panel->currentHeader) {
        panel->currentHeader = this;
        panel->currentPage = page;
    }
}

bool TabHeader::current() const {
    return panel && panel->currentHeader == this;
}

void TabHeader::paint(Point origin, Rect clip) {
    bool cur = current();
    i16 x2 = i16(width() - 1), y2 = i16(height() - 1);
    gfx::DrawContext dc = context(origin, 61, 48, gfx::kTextProportional);
    // A tab that is not current stops one pixel short of the page below.
    gfx::fillRect(dc, Point{0, 0}, Point{x2, i16(cur ? y2 : y2 - 1)});
    const gfx::Font& font = gfx::font8x16();
    dc.pen = textColour();
    i32 x = (width() - gfx::textWidth(font, dc.style, caption)) / 2;
    gfx::drawText(dc, Point{i16(x), i16(cur ? 1 : 2)}, font, caption);
    dc.pen = gfx::lighter(61);
    gfx::vlineAt(dc, 0, 0, cur ? y2 : y2 - 1);
    gfx::hlineAt(dc, 0, x2, 0);
    // The right edge starts at row 1, leaving the corner pixel to the light top edge.
    dc.pen = gfx::darker(61);
    gfx::vlineAt(dc, x2, 1, cur ? y2 : y2 - 1);
    if (cur) {
        dc.pen = 61;
        gfx::hlineAt(dc, 1, x2 - 1, y2);
    }
}

void TabHeader::mouseEvent(Point point, const MouseEvent& event, Point origin) {
    if (controlDisabled() || !(event.flags & kLeftPress) || !panel || current()) return;
    TabHeader* old = panel->currentHeader;
    // Set before any painting, because `paint` asks `current`: the old tab then draws itself one
    // row shorter and this one at full height.
    panel->currentHeader = this;
    panel->showPage(page);
    // After the page: the current tab's bottom row merges with the page's edge.
    if (old) old->repaint();
    repaint();
}

} // namespace gui
