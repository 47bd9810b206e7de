// The tracker's permanent panel at the top of the screen: the song title, the
// file buttons, the transport, the song's status, the current octave and
// instrument, and the number of tracks. Its update redraws only the values
// that changed since they were last shown.
#pragma once

#include "gui/WidgetList.h"
#include "tracker/common/MainPanel.h"

#include <string>

namespace gui {
class TextField;
class NumberDisplay;
} // namespace gui

namespace zk {

class InstrumentNameField;

class MainWindow : public MainPanel {
  public:
    static constexpr gui::u16 kEventMask = 0x2A; // left, right and middle presses

    MainWindow();
    ~MainWindow() override;

    bool wantsUpdate() override { return true; }
    void update() override;
    bool mouseEvent(gui::Point point, const gui::MouseEvent& event, gui::Point origin) override;
    // Only the name field, while it edits, takes keys.
    bool keyEvent(gui::u16 key, gui::Point origin) override;
    void paint(gui::Point origin, gui::Rect clip) override;
    void setEventMask(gui::u16 mask) override { mask_ = mask; }
    gui::u16 eventMask() const override { return mask_; }

    // The tracks-in-use value the tracks controls show.
    gui::i32 tracksShown = 4;

    void invalidate() override;

  private:
    void drawTitle(const char* name, gui::u8 colour);

    struct Cache {
        int position = -1, positions = -1, pattern = -1, patterns = -1, row = -1, rows = -1;
        int speed = -1, tempo = -1, octave = -1, instrument = -1;
        long long freeMemory = -1;
        long long playSeconds = -1;
        gui::u32 generation = 0xFFFFFFFF;
        std::string songName;
        bool songNameShown = false;
    } cache_;

    gui::WidgetList children_;
    InstrumentNameField* instrumentName_ = nullptr;
    gui::NumberDisplay* tracks_ = nullptr;
};

// The free memory the panel shows: the largest block the DPMI host reports
// plus what the program's own heap holds free.
long long freeMemoryBytes();

// The quit request of the cross button, the menu item and the Quit key.
void requestQuit();

} // namespace zk
