// The application's desktop: the windows, the main menu on the right mouse
// button, and the global command keys through the key map.
#pragma once

#include "gui/Desktop.h"
#include "gui/MenuList.h"

namespace zk {

class TrackerDesktop : public gui::Desktop {
  public:
    explicit TrackerDesktop(gui::Rect screen);
    ~TrackerDesktop() override;

    void redrawArea(gui::Point origin, gui::Rect area) override;
    bool mouseEvent(const gui::MouseEvent& event) override;
    bool keyEvent(gui::u16 key) override;
    void setEventMask(gui::u16 mask) override;
    gui::u16 eventMask() const override;
    int reserved() override { return 0; }

    // Pops the main menu up at a point.
    void showMainMenu(gui::Point at);

    gui::MenuList mainMenu;
};

// A main-menu item that opens a window of its kind.
class WindowItem : public gui::MenuItem {
  public:
    WindowItem(const char* label, int kind) : MenuItem(label), kind(kind) {}
    void choose() override;
    void prepare() override;
    // Opens the window at a rectangle, or raises it when it is open.
    virtual void openAt(gui::Rect rect);
    int kind = 0;
};

void showAbout();
// Sets the video mode of the configuration and draws the desktop; -1 when
// the mode cannot be set.
int startGraphics();
void runDosShell();
void runIdleMode();

} // namespace zk
