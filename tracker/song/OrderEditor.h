// The order list window "Order": the song's positions with their pattern
// numbers, following the position the player plays; a click jumps there.
// It inserts, deletes and copies positions and steps the current position's
// pattern number, making the patterns that number needs and trimming the
// unused empty ones at the end. The edits themselves are plain operations on
// a Module, so they are tested without a screen.
#pragma once

#include "gui/ScrollBar.h"
#include "gui/ValueLink.h"
#include "sound/Module.h"
#include "tracker/common/TrackerWindow.h"

namespace zk {

constexpr int kMaxPatternNumber = 999;

// "Ins": a position after `current` holding the same pattern. An empty order
// list gets its first position, on pattern 0 (made when missing).
bool insertPosition(kvb::Module& song, kvb::u16 current, int newPatternRows);
// "Copy": a position after `current` holding a new pattern, appended as a
// copy of the current one (rows, name and events).
bool copyPosition(kvb::Module& song, kvb::u16 current);
// "Del": removes `current` (never the only position), then trims.
bool deletePosition(kvb::Module& song, kvb::u16 current);
// The arrows: the position's pattern becomes p (0..999, else ignored); a
// higher number makes the patterns up to p, a lower one trims.
bool setPatternNumber(kvb::Module& song, kvb::u16 position, int pattern, int newPatternRows);
// Frees the patterns at the end that no position uses and hold no event,
// from the last down to the first one that is used or not empty.
void trimUnusedPatterns(kvb::Module& song);

class OrderEditor : public TrackerWindow {
  public:
    static constexpr gui::i16 kRowHeight = 14;
    static constexpr gui::i16 kListTop = 36;
    static constexpr gui::i16 kMinimumRows = 3;
    // The client height beyond the rows: buttons, heading and frame.
    static constexpr gui::i16 kClientExtra = 37;

    explicit OrderEditor(gui::Rect rect);

    bool wantsUpdate() override { return true; }
    void update() override;
    void adjustSize(gui::i16& width, gui::i16& height) override;
    void placed(gui::Rect rect) override;

    // The buttons.
    void insertPressed();
    void deletePressed();
    void copyPressed();
    // A press on row `row` of the list (0 = first visible).
    void rowPressed(int row);

    int visibleRows() const;
    int firstVisible() const { return first_; }
    // The row drawn highlighted, relative to the first; -1 when none.
    int highlightedRow() const { return highlight_ >= 0 ? highlight_ - first_ : -1; }

    // The pattern number of the current position, for the arrows.
    class PatternLink : public gui::ValueLink {
      public:
        explicit PatternLink(OrderEditor* owner)
            : ValueLink(nullptr, 0, kMaxPatternNumber, 1), owner_(owner) {}
        gui::i32 get() override;
        void set(gui::i32 v) override;

      private:
        OrderEditor* owner_;
    };
    // The list's first row, stepped by the arrows beside the bar (negated,
    // so that the upper arrow's step up shows earlier rows).
    class ScrollLink : public gui::ValueLink {
      public:
        explicit ScrollLink(OrderEditor* owner) : ValueLink(nullptr, 0, 0, 1), owner_(owner) {}
        gui::i32 get() override { return -owner_->first_; }
        void set(gui::i32 v) override { owner_->scrollTo(-v); }

      private:
        OrderEditor* owner_;
    };

    void scrollTo(int first);
    void paintList(gui::Point origin);

  private:
    int maxFirst() const;
    void rebind();
    void layout();

    int first_ = 0;
    int highlight_ = -1; // the position drawn highlighted
    gui::u32 generation_ = 0;
    bool listChanged_ = false;
    int shownCount_ = -1; // the positions the list was laid out for
    PatternLink patternLink_{this};
    ScrollLink scrollLink_{this};
    gui::ScrollBar* bar_ = nullptr;
    gui::Widget* list_ = nullptr;
    gui::Widget* scrollUp_ = nullptr;
    gui::Widget* scrollDown_ = nullptr;
};

gui::WindowBase* createOrderEditor(gui::Rect rect);

} // namespace zk
