// Pages behind tab headers: the panel shows the current page's widgets and
// passes mouse events and keys on to them.
#pragma once

#include "gui/WidgetList.h"

#include <memory>
#include <vector>

namespace gui {

class TabHeader;

class TabPanel : public Widget {
  public:
    explicit TabPanel(Rect rect);

    void mouseEvent(Point point, const MouseEvent& event, Point origin) override;
    bool keyEvent(u16 key, Point origin) override;
    void paint(Point origin, Rect clip) override;
    // Added by TabPanel: paints the current page's contents.
    virtual void paintPage(Point origin);

    // A new, empty page; the panel owns it. Children use the panel's coordinates.
    WidgetList* addPage();
    WidgetList* page(int index) const;
    int pageCount() const { return int(pages_.size()); }
    // Makes a page current and paints it (the header makes itself current).
    void showPage(int index);

    TabHeader* currentHeader = nullptr;
    int currentPage = 0;

  private:
    std::vector<std::unique_ptr<WidgetList>> pages_;
};

} // namespace gui
