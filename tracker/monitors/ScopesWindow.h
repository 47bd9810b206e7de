// The "Scopes" window: an oscilloscope per track, side by side, tracing
// 1/256 second of what each voice plays from the same phase every time, so
// that a steady note stands still. Drawn as dots, lines or surfaces.
#pragma once

#include "tracker/common/TrackerWindow.h"

#include <vector>

namespace zk {

enum ScopesMode : gui::u8 { kScopesDots = 0, kScopesLines = 1, kScopesSurfaces = 2 };

// Where a scope lies, in window coordinates.
struct ScopePlace {
    gui::i16 x = 0;
    gui::i16 width = 0;
};
// The scopes of `tracks` tracks across a window `width` pixels wide: as many
// as leave each one at least 15 pixels.
std::vector<ScopePlace> scopeLayout(int width, int tracks);

constexpr gui::i16 kScopeTop = 40;
constexpr gui::i16 kScopeBottom = 167;
constexpr gui::i16 kScopeCentre = 103;
constexpr gui::i16 kScopeNumberY = 25;
constexpr gui::i16 kScopesHeight = 174;

// The trace of one scope column: the centre line moved by the sample value
// (a signed byte) scaled by the voice volume (0..64).
gui::i16 scopeY(int volume, int value);

class ScopesWindow : public TrackerWindow {
  public:
    explicit ScopesWindow(gui::Rect rect);

    bool wantsUpdate() override { return true; }
    // Traces every scope anew.
    void update() override;
    void paint(gui::Point origin, gui::Rect clip) override;
    bool mouseEvent(gui::Point point, const gui::MouseEvent& event, gui::Point origin) override;
    void adjustSize(gui::i16& width, gui::i16& height) override;
    void placed(gui::Rect rect) override;

    // Switches the drawing mode, stores it and clears every scope.
    void setMode(int mode);

    struct Scope {
        ScopePlace place;
        std::vector<gui::i16> lastY; // per column, what was drawn last
        bool drawn = false;          // lastY is on the screen
    };
    const std::vector<Scope>& scopes() const { return scopes_; }

    // Fills `y` (one entry per column) with the trace of a voice; false when
    // the voice has nothing to show (idle, silent, no sample).
    static bool traceVoice(int voice, std::vector<gui::i16>& y);

  private:
    void layout();
    void drawScope(gui::Point origin, Scope& scope, const std::vector<gui::i16>* next);
    void clearScope(gui::Point origin, const Scope& scope);

    std::vector<Scope> scopes_;
    std::vector<gui::i16> trace_;
    gui::u32 generation_ = 0;
    int trackCount_ = -1;
    gui::u32 lastTrace_ = ~0u;
};

gui::WindowBase* createScopesWindow(gui::Rect rect);

} // namespace zk
