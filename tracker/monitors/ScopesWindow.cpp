/*
 * Shows each track's scope from the voice of the same number, repainting only the pixel columns
 * that changed. layout() splits the width into scopes and forgets what was drawn; it runs again on
 * a new size, song generation or track count. On update(), traceVoice() turns the voice's sample
 * data into one y per column, and drawScope() compares these with lastY, which has to match the
 * screen or erasing leaves stray pixels. That is why paint() clears a scope before redrawing
 * lastY, and why setMode() clears them all and starts afresh.
 */
#include "tracker/monitors/ScopesWindow.h"

#include "gfx/DrawContext.h"
#include "gfx/Font.h"
#include "gui/Desktop.h"
#include "gui/MenuList.h"
#include "gui/PopupMenu.h"
#include "pc/Platform.h"
#include "sound/Player.h"
#include "tracker/common/AppState.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>

namespace zk {

namespace {

using gui::i16;
using gui::i32;
using gui::Point;
using gui::Rect;
using gui::u32;
using gui::u8;
using u64 = std::uint64_t;

constexpr u8 kBlack = 48, kWhite = 63, kFace = 61, kNumberColour = 48;
constexpr int kGap = 4;
constexpr int kMinimumScope = 15;
constexpr int kMaxPhaseSearch = 1000;
constexpr i16 kMinimumWidth = 64;

// (volume x value) / 128 for every volume 0..64 and signed byte value.
const std::array<std::array<i16, 256>, 65>& deflections() {
    // Built on the first call and kept. The second index is the value plus 128, so -128 is found
    // at 0 and 127 at 255.
    static const auto table = [] {
        std::array<std::array<i16, 256>, 65> t{};
        for (int v = 0; v <= 64; ++v)
            for (int s = -128; s < 128; ++s)
                t[std::size_t(v)][std::size_t(s + 128)] = i16(v * s / 128);
        return t;
    }();
    return table;
}

// One column of a trace in a mode: what it covers given the previous
// column's y (lines join them, surfaces hang from the centre line).
void drawColumn(const gfx::DrawContext& dc, i16 x, i16 previous, i16 y, int mode) {
    switch (mode) {
    case kScopesDots:
        gfx::pixelAt(dc, Point{x, y});
        break;
    case kScopesSurfaces:
        gfx::vlineAt(dc, x, std::min(kScopeCentre, y), std::max(kScopeCentre, y));
        break;
    default:
        gfx::vlineAt(dc, x, std::min(previous, y), std::max(previous, y));
        break;
    }
}

// One entry of the mode pop-up. It keeps a plain pointer to the window that opened the menu, so
// that window has to outlive the choice.
class ModeItem final : public gui::MenuItem {
  public:
    ModeItem(const char* label, int mode, ScopesWindow* window, bool ticked)
        : MenuItem(label, ticked ? kTicked : 0), mode(mode), window(window) {}
    void choose() override { window->setMode(mode); }
    int mode = 0;
    ScopesWindow* window = nullptr;
};

} // namespace

// Drops tracks from the end until the rest are wide enough; one scope is tried however narrow the
// window is. The result can thus be shorter than the track count, so callers go by its size.
std::vector<ScopePlace> scopeLayout(int width, int tracks) {
    int n = std::max(tracks, 1);
    while ((width - (n - 1) * kGap - 11) / n < kMinimumScope && n > 1)
        --n;
    // What the scopes share after the gaps and 11 pixels of margin, 6 of them on the left. Both
    // edges are rounded from the same products, so no pixel is lost: width 320 with 4 tracks
    // leaves 297, giving widths 74, 74, 74, 75 at x 6, 84, 162, 240.
    int e = width - (n - 1) * kGap - 11;
    std::vector<ScopePlace> places;
    if (e < n) return places;
    for (int i = 0; i < n; ++i)
        places.push_back(
            ScopePlace{i16(i * e / n + kGap * i + 6), i16((i + 1) * e / n - i * e / n)});
    return places;
}

// Positive values go up, towards smaller y. The extremes fill the scope exactly: volume 64 with
// 127 gives 103 - 63 = 40, with -128 it gives 103 + 64 = 167. The clamps keep the table indices in
// range.
i16 scopeY(int volume, int value) {
    volume = std::clamp(volume, 0, 64);
    value = std::clamp(value, -128, 127);
    return i16(kScopeCentre - deflections()[std::size_t(volume)][std::size_t(value + 128)]);
}

// Reads the sample data around the voice's position, not the mixed sound. On false, y is left as
// it was and the caller fills in a flat line.
bool ScopesWindow::traceVoice(int voice, std::vector<i16>& y) {
    const kvb::VoiceOperations& ops = kvb::voiceOps;
    const kvb::Sample* s = kvb::voiceSample(voice);
    if (!s || !s->data || s->length == 0 || !ops.isVoiceActive || !ops.getVoiceVolume ||
        !ops.getVoicePosition || !ops.getVoiceFrequency || !ops.isVoiceActive(voice))
        return false;
    int volume = ops.getVoiceVolume(voice);
    if (volume <= 0 || y.empty()) return false;

    // The device's answer about the voice wins over the sample's flag, which only serves when the
    // device offers no such query.
    bool wide = kvb::soundDevice.isVoice16Bit ? kvb::soundDevice.isVoice16Bit(voice) != 0
                                              : (s->flags & kvb::SAMPLE_16BIT) != 0;
    // From here on positions count sample values, not bytes; lengths and loop points in bytes are
    // divided by the stride.
    const int stride = wide ? 2 : 1;
    const i32 values = i32(s->length / u32(stride));
    if (values <= 0) return false;
    // The high byte of a 16-bit value is its second.
    auto at = [&](i32 index) {
        return int(static_cast<signed char>(s->data[index * stride + stride - 1]));
    };
    // Past the end a looping sample goes on from its loop, others are silent.
    i32 loopBegin = i32(s->loopBegin / u32(stride)), loopEnd = i32(s->loopEnd / u32(stride));
    // A loop that is empty or reaches past the data is ignored, which also keeps the modulo below
    // from dividing by zero.
    bool loops = s->loopMode != kvb::LOOP_OFF && loopEnd > loopBegin && loopEnd <= values;
    // With 1000 values and a loop from 200 to 1000, index 1100 reads value 200 + (1100 - 1000) %
    // 800 = 300.
    auto valueAt = [&](i32 index) {
        if (index < values) return at(index);
        if (!loops) return 0;
        return at(loopBegin + (index - loopEnd) % (loopEnd - loopBegin));
    };

    const int columns = int(y.size());
    // Values per column in 16.16 fixed point, so that all columns together cover 1/256 second. At
    // 44100 Hz and 100 columns the step is 112896, about 1.72 values a column and 172 in all.
    const u64 step = u64(std::max<i32>(ops.getVoiceFrequency(voice), 0)) * 256 / u64(columns);
    const i32 span = i32(std::min<u64>((u64(columns) * step >> 16) + 1, u64(values) + 1));

    // The device may report a place outside this sample's data (another
    // sample started meanwhile): the trace then starts at the beginning.
    const std::uintptr_t position = std::uintptr_t(ops.getVoicePosition(voice));
    const std::uintptr_t data = std::uintptr_t(s->data);
    i32 start = 0;
    // The lower bound is tested first because the difference is unsigned and would wrap for a
    // position before the data.
    if (position >= data && position - data < s->length)
        start = i32((position - data) / u32(stride));
    // A rising zero crossing: the same phase every time, so the trace stands still.
    for (int moved = 0; moved < kMaxPhaseSearch && start + 1 < values; ++moved) {
        if (start > 0 && at(start - 1) < 0 && at(start) >= 0) break;
        ++start;
    }
    // Too little data left from the crossing to fill the columns: begin at the first value
    // instead. Samples shorter than the trace end up here too and rely on valueAt() past their
    // end.
    if (values - start < std::max(columns, span)) start = 0;

    u64 offset = 0;
    for (int c = 0; c < columns; ++c) {
        y[std::size_t(c)] = scopeY(volume, valueAt(start + i32(offset >> 16)));
        offset += step;
    }
    return true;
}

ScopesWindow::ScopesWindow(Rect rect)
    : TrackerWindow(rect, "Scopes", gui::Window::kCloseBox | gui::Window::kWidthResizable,
                    kKindScopes) {
    minWidth = kMinimumWidth;
    minHeight = kScopesHeight;
    generation_ = app().songGeneration;
    layout();
}

void ScopesWindow::adjustSize(i16& width, i16& height) {
    height = kScopesHeight;
}

void ScopesWindow::placed(Rect rect) {
    TrackerWindow::placed(rect);
    layout();
}

void ScopesWindow::layout() {
    trackCount_ = song().trackCount;
    scopes_.clear();
    for (const ScopePlace& p : scopeLayout(width(), trackCount_)) {
        Scope s;
        s.place = p;
        // The centre line stands for silence, so a paint() before the first trace shows a flat
        // line.
        s.lastY.assign(std::size_t(p.width), kScopeCentre);
        scopes_.push_back(std::move(s));
    }
}

void ScopesWindow::clearScope(Point origin, const Scope& scope) {
    gfx::DrawContext dc = gui::context(origin, kBlack);
    gfx::fillRect(dc, Point{scope.place.x, kScopeTop},
                  Point{i16(scope.place.x + scope.place.width - 1), kScopeBottom});
}

// With `next` null, lastY is drawn again in full, which needs a cleared scope. Otherwise lastY
// becomes `next`, column by column; `next` must have at least as many entries as lastY.
void ScopesWindow::drawScope(Point origin, Scope& scope, const std::vector<i16>* next) {
    int mode = app().config.scopesMode;
    gfx::DrawContext erase = gui::context(origin, kBlack, kBlack);
    gfx::DrawContext ink = gui::context(origin, kBlack, kWhite);
    std::vector<i16>& last = scope.lastY;
    // The first column has no left neighbour and takes its own y as the previous one, so its line
    // is a single pixel.
    i16 previousOld = last.empty() ? kScopeCentre : last[0];
    i16 previousNew = next && !next->empty() ? (*next)[0] : previousOld;
    for (std::size_t c = 0; c < last.size(); ++c) {
        i16 x = i16(scope.place.x + i16(c));
        i16 old = last[c];
        i16 now = next ? (*next)[c] : old;
        // Without an old trace on the screen there is nothing to erase. Otherwise a column is
        // erased by drawing its old shape in black; in line mode it also changes when only its
        // left neighbour moved, since the line starts at that y.
        if (!next || !scope.drawn) {
            drawColumn(ink, x, previousNew, now, mode);
        } else if (now != old || (mode == kScopesLines && previousNew != previousOld)) {
            drawColumn(erase, x, previousOld, old, mode);
            drawColumn(ink, x, previousNew, now, mode);
        }
        previousOld = old;
        previousNew = now;
        last[c] = now;
    }
    scope.drawn = true;
}

void ScopesWindow::paint(Point origin, Rect clip) {
    TrackerWindow::paint(origin, clip);
    gfx::DrawContext number = gui::context(origin, kFace, kNumberColour, gfx::kTextProportional);
    const gfx::Font& font = gfx::font8x14();
    for (std::size_t i = 0; i < scopes_.size(); ++i) {
        Scope& s = scopes_[i];
        char text[8];
        std::snprintf(text, sizeof text, "%i", int(i + 1));
        i32 x = s.place.x + (s.place.width - gfx::textWidth(font, number.style, text)) / 2;
        gfx::drawText(number, Point{i16(x), kScopeNumberY}, font, text);
        clearScope(origin, s);
        drawScope(origin, s, nullptr);
    }
}

void ScopesWindow::update() {
    // The old places and traces no longer fit the song, so the whole window is painted and tracing
    // waits for a later pass.
    if (generation_ != app().songGeneration || trackCount_ != song().trackCount) {
        generation_ = app().songGeneration;
        layout();
        repaint();
        return;
    }
    // The screen shows no more than this anyway; tracing on every pass of
    // the loop would only cost time.
    u32 now = pc::clockHundredths();
    if (now == lastTrace_) return;
    lastTrace_ = now;
    for (std::size_t i = 0; i < scopes_.size(); ++i) {
        Scope& s = scopes_[i];
        trace_.resize(s.lastY.size());
        // An idle voice gets the centre line, which also wipes its last trace through the usual
        // comparison.
        if (!traceVoice(int(i), trace_)) std::fill(trace_.begin(), trace_.end(), kScopeCentre);
        drawScope(position, s, &trace_);
    }
}

// Erasing redraws the old shape in the current mode, and a trace left by another mode would not be
// covered by it. So the scopes are blacked out whole and marked undrawn, and the next trace inks
// every column.
void ScopesWindow::setMode(int mode) {
    app().config.scopesMode = u8(std::clamp(mode, 0, 2));
    for (Scope& s : scopes_) {
        std::fill(s.lastY.begin(), s.lastY.end(), kScopeCentre);
        s.drawn = false;
    }
    // Without a desktop there is nothing to draw on; the mode is stored all the same.
    if (!desktop) return;
    desktop->beginDraw(this);
    for (const Scope& s : scopes_)
        clearScope(position, s);
    desktop->endDraw();
}

bool ScopesWindow::mouseEvent(Point point, const gui::MouseEvent& event, Point origin) {
    bool inClient = point.x >= kClientX && point.y >= kClientY && point.x < width() - kFrame &&
                    point.y < height() - kFrame;
    // A right press on the frame or title goes to the base class like other events.
    if ((event.flags & gui::kRightPress) && inClient) {
        gui::MenuList menu;
        static const char* const kModes[] = {"Dots", "Lines", "Surfaces"};
        for (int m = 0; m < 3; ++m)
            menu.append(new ModeItem(kModes[m], m, this, m == app().config.scopesMode));
        gui::runPopup(menu, origin + point);
        return true;
    }
    return TrackerWindow::mouseEvent(point, event, origin);
}

gui::WindowBase* createScopesWindow(Rect rect) {
    return new ScopesWindow(rect);
}

} // namespace zk
