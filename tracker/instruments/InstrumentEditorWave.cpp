// The instrument editor's "Wave" page: the selected sample's waveform with
// its loop, zoomed and scrolled, a selection made with the mouse, the loop
// points dragged, and the waveform operations with one step of undo.
#include "gfx/DrawContext.h"
#include "gui/Desktop.h"
#include "gui/Input.h"
#include "gui/ScrollBar.h"
#include "tracker/common/AppState.h"
#include "tracker/instruments/InstrumentEditorWindow.h"

#include <algorithm>
#include <cstdlib>

namespace zk {

using gui::i16;
using gui::i32;
using gui::i64;
using gui::Point;
using gui::Rect;
using gui::u8;

namespace {

constexpr u8 kBack = 48, kZero = 58, kWave = 31, kSelection = 10, kLoopBegin = 39, kLoopEnd = 15;
constexpr i32 kMinimumView = 16; // frames across the view at the closest zoom
constexpr int kGrab = 2;         // pixels either side of a loop marker that grab it

class WaveBar;

} // namespace

// Shows the frames from start to start + view across its width. Whatever changes the zoom or the
// sample must go through clampView(), which restores the limits of both fields and passes them to
// the scroll bar. The bar in turn is given the address of start, so scrolling needs only a
// repaint. Positions turn into frames with frameAt() and back with columnOf().
class WaveView : public gui::Widget {
  public:
    WaveView(Rect rect, InstrumentEditorWindow* editor)
        : gui::Widget(rect, gui::kLeftPress | gui::kRightPress), editor(editor) {}

    // Gives 0 without a sample, so that callers can treat no sample and an empty one alike.
    u32 frames() { return editor->boundSample() ? sampleFrames(editor->sample()) : 0; }
    // The loop points are divided by this to turn them into frames.
    u32 unit() { return (editor->sample().flags & kvb::SAMPLE_16BIT) ? 2 : 1; }

    // The first frame of a column, and the column of a frame.
    i64 frameAt(i32 column) { return start + i64(column) * view / width(); }
    // The result can be negative or past the right edge for frames out of view; callers have to
    // clamp or skip it.
    i32 columnOf(i64 frame) { return view > 0 ? i32((frame - start) * width() / view) : 0; }

    // The view's range after the sample changed or the zoom moved.
    void clampView() {
        i32 n = i32(std::min<u32>(frames(), 0x7FFFFFFF));
        // The closest zoom is kMinimumView frames, or the whole sample if it is shorter: with 1000
        // frames a view of 8 becomes 16, with 5 frames it becomes 5. An empty sample gives 1, so
        // view is never 0.
        view = std::clamp(view, std::min(kMinimumView, std::max(n, 1)), std::max(n, 1));
        // Comes after view because its limit depends on it: the last start is the one that ends
        // the view on the last frame.
        start = std::clamp(start, 0, std::max(0, n - view));
        syncBar();
    }
    void showWhole() {
        start = 0;
        view = i32(std::min<u32>(std::max<u32>(frames(), 1), 0x7FFFFFFF));
        selection = FrameRange{};
        clampView();
    }
    void zoom(bool in) {
        // Zooming keeps the middle frame in place. With 1000 frames, start 400 and view 200, the
        // centre is 500; zooming in gives view 100 and start 450.
        i32 centre = start + view / 2;
        // Doubling is skipped above 0x3FFFFFFF, where it would overflow.
        view = in ? view / 2 : (view > 0x3FFFFFFF ? 0x7FFFFFFF : view * 2);
        // The first clamp settles view so that the centring uses its final size; the second brings
        // start back into range near the ends.
        clampView();
        start = std::max(0, centre - view / 2);
        clampView();
        repaint();
        if (bar) bar->repaintBar();
    }
    void syncBar();

    void paint(Point origin, Rect) override {
        gfx::DrawContext dc = gui::context(origin, kBack, kZero);
        const i16 w = width(), h = height(), mid = i16(h / 2);
        gfx::fillRect(dc, Point{0, 0}, Point{i16(w - 1), i16(h - 1)});
        const u32 n = frames();
        if (n == 0) {
            gfx::hlineAt(dc, 0, w - 1, mid);
            return;
        }
        const kvb::Sample& s = editor->sample();
        if (!selection.empty()) {
            // A selection wholly out of view collapses to a = b at one edge and is not drawn. Its
            // end is exclusive, so the last filled column is b - 1.
            i32 a = std::clamp(columnOf(selection.from), 0, i32(w)),
                b = std::clamp(columnOf(selection.to), 0, i32(w));
            dc.fill = kSelection;
            if (b > a) gfx::fillRect(dc, Point{i16(a), 0}, Point{i16(b - 1), i16(h - 1)});
        }
        gfx::hlineAt(dc, 0, w - 1, mid);
        dc.pen = kWave;
        const i32 half = h / 2 - 1;
        for (i32 c = 0; c < w; ++c) {
            // Each column covers at least one frame; at close zoom neighbouring columns repeat the
            // same one.
            i64 f0 = frameAt(c), f1 = std::max(frameAt(c + 1), f0 + 1);
            if (f0 >= i64(n)) break;
            f1 = std::min<i64>(f1, n);
            // The extremes start reversed so that the first frame sets both.
            i32 lo = 32767, hi = -32768;
            for (i64 f = f0; f < f1; ++f) {
                i32 v = frameValue(s, u32(f));
                lo = std::min(lo, v);
                hi = std::max(hi, v);
            }
            // Draws from the highest value to the lowest, so peaks stay visible at any zoom. In a
            // 56-pixel view half is 27, and a peak of 16384 reaches 13 rows above the middle.
            gfx::vlineAt(dc, c, mid - hi * half / 32768, mid - lo * half / 32768);
        }
        const u32 u = unit();
        const std::pair<i64, u8> markers[] = {{s.loopBegin / u, kLoopBegin},
                                              {s.loopEnd / u, kLoopEnd}};
        for (auto [frame, colour] : markers) {
            i32 c = columnOf(frame);
            if (c < 0 || c >= w) continue;
            dc.pen = colour;
            gfx::vlineAt(dc, c, 0, h - 1);
        }
    }

    void mouseEvent(Point point, const gui::MouseEvent& event, Point origin) override {
        if (!editor->boundSample() || frames() == 0) return;
        if (event.flags & gui::kRightPress) {
            selection = FrameRange{};
            repaint();
            return;
        }
        if (!(event.flags & gui::kLeftPress)) return;
        const kvb::Sample& s = editor->sample();
        // A loop marker under the pointer is dragged; elsewhere a selection.
        FieldLink* marker = nullptr;
        // The end marker is tested first, so when both are within reach the end is the one that
        // moves.
        if (std::abs(point.x - columnOf(s.loopEnd / unit())) <= kGrab)
            marker = editor->loopEndLink;
        else if (std::abs(point.x - columnOf(s.loopBegin / unit())) <= kGrab)
            marker = editor->loopBeginLink;
        // The clamp allows the frame count itself, since a range's end is exclusive and may lie
        // one past the last frame.
        const i64 anchor = std::clamp<i64>(frameAt(point.x), 0, frames());
        // The first turn uses the press position and does not look at the button, so a click
        // already released still takes effect once.
        for (bool first = true;; first = false) {
            gui::MouseStatus st = gui::input().mouseState();
            if (!first && !(st.buttons & gui::kLeftButton)) break;
            i32 x = first ? point.x : (st.position - origin).x;
            i64 at = std::clamp<i64>(frameAt(x), 0, frames());
            if (marker) {
                // The link is set only when the frame changes.
                if (at != marker->get()) {
                    marker->set(i32(at));
                    repaint();
                }
            } else {
                // The anchor stays put while the pointer may go to either side of it, so the two
                // are sorted. A click without movement leaves from equal to to.
                FrameRange next{u32(std::min(anchor, at)), u32(std::max(anchor, at))};
                if (next.from != selection.from || next.to != selection.to) {
                    selection = next;
                    repaint();
                }
            }
            if (desktop()) desktop()->updatePass();
            gui::input().idle();
        }
    }

    InstrumentEditorWindow* editor = nullptr;
    // Null until buildWavePage() sets it, which is why zoom() and syncBar() test it.
    gui::ScrollBar* bar = nullptr;
    i32 start = 0; // first frame shown
    i32 view = 1;  // frames across the view
    FrameRange selection;
};

namespace {

class WaveBar : public gui::ScrollBar {
  public:
    WaveBar(Rect rect, WaveView* view)
        : gui::ScrollBar(rect, &view->start, 0, 0, 1, true), wave(view) {}
    void scrolled() override { wave->repaint(); }
    WaveView* wave = nullptr;
};

} // namespace

void WaveView::syncBar() {
    if (!bar) return;
    i32 n = i32(std::min<u32>(frames(), 0x7FFFFFFF));
    // The largest value is the last permitted start and the page is one view; with the whole
    // sample shown the range is 0 to 0.
    bar->setRange(0, std::max(0, n - view), std::max(1, view));
}

void buildWavePage(InstrumentEditorWindow& editor, gui::WidgetList& page) {
    auto* view = new WaveView(Rect{4, 4, 433, 59}, &editor);
    auto* bar = new WaveBar(Rect{4, 60, 433, 71}, view);
    view->bar = bar;
    page.add(view);
    page.add(bar);
    editor.needsSample(view);
    editor.needsSample(bar);

    // Runs one operation on the bound sample and the current selection. The buttons keep copies of
    // this lambda, so it outlives the function, while the editor and the view must outlive the
    // buttons.
    auto operate = [&editor, view](WaveOperation op) {
        kvb::Sample* s = editor.boundSample();
        if (!s) return;
        if (!editor.waveEdit.apply(*s, op, view->selection)) return;
        // Copying leaves the sample as it was, so it does not mark the song modified.
        if (op != WaveOperation::Copy) markModified();
        // The operation may have changed the length, so start and view are fitted to it before
        // anything is drawn.
        view->clampView();
        editor.repaint();
    };
    struct Entry {
        const char* label;
        std::function<void()> press;
    };
    const Entry entries[] = {
        {"Cut", [operate] { operate(WaveOperation::Cut); }},
        {"Copy", [operate] { operate(WaveOperation::Copy); }},
        {"Paste", [operate] { operate(WaveOperation::Paste); }},
        {"Crop", [operate] { operate(WaveOperation::Crop); }},
        {"Silence", [operate] { operate(WaveOperation::Silence); }},
        {"Reverse", [operate] { operate(WaveOperation::Reverse); }},
        {"Normalise", [operate] { operate(WaveOperation::Normalise); }},
        {"Fade in", [operate] { operate(WaveOperation::FadeIn); }},
        {"Fade out", [operate] { operate(WaveOperation::FadeOut); }},
        {"Undo",
         [&editor, view] {
             kvb::Sample* s = editor.boundSample();
             if (!s || !editor.waveEdit.undo(*s)) return;
             markModified();
             // The selection was made on the sample before the undo and may name frames that are
             // gone.
             view->selection = FrameRange{};
             view->clampView();
             editor.repaint();
         }},
        {"-", [view] { view->zoom(false); }},
        {"+", [view] { view->zoom(true); }},
    };
    // Two rows of six, 72 pixels apart: entry 7, "Fade in", is in row 1, column 1, at x 76 to 145
    // and y 94 to 111. The count has to match the table above.
    for (int i = 0; i < 12; ++i) {
        int row = i / 6, column = i % 6;
        Rect r{i16(4 + 72 * column), i16(74 + 20 * row), i16(4 + 72 * column + 69),
               i16(91 + 20 * row)};
        auto* b = new ActionButton(r, entries[i].label, entries[i].press);
        page.add(b);
        editor.needsSample(b);
    }
    // Another sample starts out shown whole and without a selection, as the old zoom and range do
    // not apply to it.
    editor.bindingResets.push_back([view] { view->showWhole(); });
}

} // namespace zk
