// The "Channels" window: one row per track with what its voice plays (the
// instrument, note and volume), the names of the effects of the current row
// in their colours, and a panning slider with surround and a pop-up.
#pragma once

#include "gui/ScrollBar.h"
#include "tracker/common/TrackerWindow.h"

#include <string>

namespace kvb {
struct Instrument;
}

namespace zk {

// The name of an effect command as the channels window shows it, and its
// colour; an empty name for commands without one (or 0 without parameter).
struct EffectName {
    const char* name = "";
    gui::u8 colour = 0;
};
EffectName effectName(int command, int parameter);

// The first two characters of a note's name in the note set (0 letters,
// 1 do-re-mi), followed by the octave digit.
std::string noteText(int note, int noteSet);
// The colour of a note shown by its octave.
gui::u8 octaveColour(int octave);

constexpr gui::i16 kChannelRowHeight = 14;
constexpr int kChannelMaxRows = 32;

class ChannelsWindow : public TrackerWindow {
  public:
    explicit ChannelsWindow(gui::Rect rect);

    bool wantsUpdate() override { return true; }
    // Redraws the columns whose values changed since they were drawn.
    void update() override;
    void paint(gui::Point origin, gui::Rect clip) override;
    // Heights snap to whole rows.
    void adjustSize(gui::i16& width, gui::i16& height) override;
    void placed(gui::Rect rect) override;

    // Rows that fit the window's height.
    int visibleRows() const;
    // Tracks shown: the song's tracks in use, as far as the rows reach.
    int shownTracks() const;

    // A track's panning slider; a right press offers surround and the three
    // usual places.
    class PanSlider final : public gui::ValueScrollBar {
      public:
        PanSlider(gui::Rect rect, int track, gui::i32* position);
        void mouseEvent(gui::Point point, const gui::MouseEvent& event, gui::Point origin) override;
        void paint(gui::Point origin, gui::Rect clip) override;
        void scrolled() override;
        int track = 0;
        bool surround = false;
    };

    // What a row shows, to redraw only what changed.
    struct RowCache {
        bool valid = false;
        const kvb::Instrument* instrument = nullptr;
        int note = -1; // -1: blank
        int volume = -1;
        std::string effects[2]; // left, right
        int panning = 0;
        bool surround = false;
    };

  private:
    void layout();
    // The text columns of a row.
    void drawRow(int track, bool force, gui::Point client);
    // Brings the slider to the voice's panning or surround.
    void syncSlider(int track);
    void drawFrames(gui::Point origin, int track);

    RowCache rows_[kChannelMaxRows];
    gui::i32 panning_[kChannelMaxRows] = {};
    PanSlider* sliders_[kChannelMaxRows] = {};
    int sliderCount_ = 0;
    gui::u32 generation_ = 0;
    int trackCount_ = -1;
    int noteSet_ = -1;
};

gui::WindowBase* createChannelsWindow(gui::Rect rect);

} // namespace zk
