// The instrument editor's "Volume" and "Panning" pages: one envelope editor
// bound to either envelope, with its graph of points and its flags and
// indices.
#include "gfx/DrawContext.h"
#include "gui/Desktop.h"
#include "gui/Input.h"
#include "gui/Label.h"
#include "gui/NumberDisplay.h"
#include "gui/RepeatButton.h"
#include "pc/Platform.h"
#include "tracker/common/AppState.h"
#include "tracker/instruments/InstrumentEditorWindow.h"

#include <algorithm>

namespace zk {

using gui::i16;
using gui::i32;
using gui::Point;
using gui::Rect;
using gui::u16;
using gui::u8;

namespace {

// A point at x 331 draws its 3-pixel box on columns 332 to 334, just inside the frame at column
// 335 of the 336-pixel graph.
constexpr i32 kLastX = 331; // the graph's width less its margins
constexpr u8 kGraphBack = 48, kDots = 23, kLines = 31, kPoint = 63, kSelected = 39, kMarker = 15;

// Which envelope of the bound instrument a page edits, and its values.
struct EnvelopeSide {
    bool panning = false;
    // The row of value 0, before the graph's 2-pixel margin. At two value units to a pixel both
    // ranges fill rows 0 to 64: volume from 128 down to 0, panning from 64 down to -64 with its 0
    // halfway, at 32.
    i32 zeroLine() const { return panning ? 32 : 64; }
    i32 minimum() const { return panning ? -64 : 0; }
    i32 maximum() const { return panning ? 64 : 128; }
    kvb::Envelope& of(kvb::Instrument& i) const {
        return panning ? i.panningEnvelope : i.volumeEnvelope;
    }
};

// Changes the points of an envelope the player may be reading: the voices of
// the instrument stop first, and the flags stay 0 while the old table is
// freed and the new one built, so an interrupt in between sees no envelope.
template <class Change>
void changePoints(InstrumentEditorWindow& editor, kvb::Envelope& e, Change change) {
    pc::InterruptGuard guard;
    editor.stopInstrumentVoices();
    change();
    // Read after change(), so the flags put back below include anything it did to them. The table
    // is also built after it, from the new points.
    const u16 flags = e.flags;
    e.flags = 0;
    kvb::buildEnvelopeTable(e);
    e.flags = flags;
    markModified();
}

// Draws one envelope and edits it with the mouse. A left press finds a point with hit() or adds
// one with insertAt(), then drag() follows the pointer through movePoint(); a right press removes
// a point. These edits go through changePoints(), which rebuilds the table after each. They keep
// the points in strictly rising x order, and the first point moves only up and down. The envelope
// is looked up through the editor at each use, so the graph follows the bound instrument.
class EnvelopeGraph : public gui::Widget {
  public:
    EnvelopeGraph(Rect rect, InstrumentEditorWindow* editor, EnvelopeSide side)
        : gui::Widget(rect, gui::kLeftPress | gui::kRightPress), editor(editor), side(side) {}

    kvb::Envelope& envelope() { return side.of(editor->instrument()); }
    // Volume 100 gives row 64 - 50 = 14 and panning -64 gives row 32 + 32 = 64. The 2-pixel margin
    // is not included; paint() adds it.
    i32 drawnY(i32 value) const { return side.zeroLine() - value / 2; }

    void paint(Point origin, Rect) override {
        kvb::Envelope& e = envelope();
        gfx::DrawContext dc = gui::context(origin, kGraphBack, kDots);
        const i16 w = width(), h = height();
        gfx::fillRect(dc, Point{0, 0}, Point{i16(w - 1), i16(h - 1)});
        dc.pen = 58;
        gfx::frameRect(dc, Point{0, 0}, Point{i16(w - 1), i16(h - 1)});
        dc.pen = kDots;
        for (int y = 2; y <= 66; y += 2)
            gfx::pixelAt(dc, Point{2, i16(y)});
        // A second dot lengthens the tick at every 16th row, a step of 32 in value.
        for (int y : {66, 50, 34, 18, 2})
            gfx::pixelAt(dc, Point{1, i16(y)});
        const i16 zero = i16(side.zeroLine() + 2);
        for (int x = 2; x < w; x += 2)
            gfx::pixelAt(dc, Point{i16(x), zero});
        for (int x = 2; x < w; x += 50)
            gfx::pixelAt(dc, Point{i16(x), i16(zero + 1)});
        // The cap keeps a pointCount larger than the array from leading the loops below past its
        // end.
        const int count = std::min<int>(e.pointCount, kvb::ENVELOPE_POINTS);
        dc.pen = kLines;
        for (int k = 0; k + 1 < count; ++k)
            gfx::line(dc, Point{i16(e.points[k].x + 2), i16(drawnY(e.points[k].y) + 2)},
                      Point{i16(e.points[k + 1].x + 2), i16(drawnY(e.points[k + 1].y) + 2)});
        dc.pen = kMarker;
        // The index is held to the array and not to pointCount, so a flag or loop index beyond the
        // last point still reads a slot that exists.
        auto xOf = [&](i32 index) {
            return i16(e.points[std::clamp(index, 0, kvb::ENVELOPE_POINTS - 1)].x + 2);
        };
        if (e.flags & kvb::ENV_SUSTAIN) gfx::vlineAt(dc, xOf(e.sustainPoint), 2, 66);
        if (e.flags & kvb::ENV_LOOP) {
            // The begin marker has its hook at the top, pointing right, and the end marker at the
            // bottom, pointing left, so the two can be told apart even on the same column.
            i16 b = xOf(e.loopStart), en = xOf(e.loopEnd);
            gfx::vlineAt(dc, b, 4, 66);
            gfx::hlineAt(dc, b, b + 4, 2);
            gfx::hlineAt(dc, b, b + 2, 3);
            gfx::vlineAt(dc, en, 2, 64);
            gfx::hlineAt(dc, en - 2, en, 65);
            gfx::hlineAt(dc, en - 4, en, 66);
        }
        // The boxes come last so that lines and markers do not cover them. Each is 3 by 3 pixels,
        // centred on the joint of the lines at x + 2.
        for (int k = 0; k < count; ++k) {
            dc.fill = k == selected ? kSelected : kPoint;
            Point a{i16(e.points[k].x + 1), i16(drawnY(e.points[k].y) + 1)};
            gfx::fillRect(dc, a, gui::offsetPoint(a, 2, 2));
        }
    }

    // The area tested is the drawn box and one pixel around it: a volume point at x 10 with value
    // 64 answers to columns 10 to 14 and rows 32 to 36. Where two areas overlap, the lower index
    // wins.
    int hit(Point p) {
        kvb::Envelope& e = envelope();
        for (int k = 0; k < std::min<int>(e.pointCount, kvb::ENVELOPE_POINTS); ++k) {
            i32 x = e.points[k].x, y = drawnY(e.points[k].y);
            if (p.x >= x && p.x <= x + 4 && p.y >= y && p.y <= y + 4) return k;
        }
        return -1;
    }

    void mouseEvent(Point point, const gui::MouseEvent& event, Point origin) override {
        if (!editor->boundInstrument()) return;
        kvb::Envelope& e = envelope();
        int k = hit(point);
        if (event.flags & gui::kRightPress) {
            // The first point cannot be removed, nor can the envelope drop below two points. A
            // press on empty ground has k = -1 and fails the same test.
            if (k > 0 && e.pointCount > 2) {
                changePoints(*editor, e, [&] {
                    for (int j = k; j + 1 < e.pointCount; ++j)
                        e.points[j] = e.points[j + 1];
                    e.points[e.pointCount - 1] = kvb::EnvelopePoint{};
                    --e.pointCount;
                });
                selected = k - 1;
                repaint();
            }
            return;
        }
        if (!(event.flags & gui::kLeftPress)) return;
        // A press on empty ground adds a point and goes straight on to drag it, so one gesture
        // both creates and places it.
        if (k < 0) k = insertAt(point);
        if (k < 0) return;
        selected = k;
        repaint();
        drag(k, origin);
    }

    // A new point under the pointer; its index, or -1 when none fits there.
    int insertAt(Point p) {
        kvb::Envelope& e = envelope();
        const int count = e.pointCount;
        if (count >= kvb::ENVELOPE_POINTS) return -1;
        // The first point of an empty envelope goes to x 0 wherever the press was. Later ones must
        // lie to the right of it, so it stays the first.
        i32 x = count == 0 ? 0 : p.x - 2;
        if (count > 0 && x <= e.points[0].x) return -1;
        int k = 0;
        while (k < count && e.points[k].x < x)
            ++k;
        // Two points may not share an x, as that would break the strict order.
        if (k < count && e.points[k].x == x) return -1;
        if (k == count && count > 0) {
            // Beyond the last point x is cut to kLastX: a press on column 335 gives 333, which
            // becomes 331, and is refused if the last point is already there.
            x = std::min(x, kLastX);
            if (x <= e.points[count - 1].x) return -1;
        }
        // The 4 is the 2-pixel margin in value units. On the volume page a press on row 34 gives 2
        // * (64 - 34) + 4 = 64, which is drawn on row 34 again.
        i32 v = std::clamp(2 * (side.zeroLine() - p.y) + 4, side.minimum(), side.maximum());
        changePoints(*editor, e, [&] {
            // Runs from the end down so that no point is overwritten before it has been copied.
            for (int j = count; j > k; --j)
                e.points[j] = e.points[j - 1];
            e.points[k] = kvb::EnvelopePoint{x, v};
            ++e.pointCount;
        });
        return k;
    }

    // Moves the point with the pointer while the left button is held.
    void movePoint(int k, Point p) {
        kvb::Envelope& e = envelope();
        // The drag loop runs update passes between moves, so the index is checked against the
        // count again each time.
        if (k >= e.pointCount) return;
        i32 v = std::clamp((side.zeroLine() - p.y) * 2, side.minimum(), side.maximum());
        i32 x = 0;
        if (k > 0) {
            // A point stays at least one pixel from its neighbours: between points at 50 and 80 it
            // can go from 51 to 79.
            i32 low = e.points[k - 1].x + 1;
            i32 high = k + 1 < e.pointCount ? e.points[k + 1].x - 1 : kLastX;
            // std::clamp needs its limits in order; if the neighbours leave no free column, both
            // limits become low.
            x = std::clamp<i32>(p.x - 2, low, std::max(low, high));
        }
        // Without this test a pointer at rest would stop the instrument's voices and rebuild the
        // table on every turn of the drag loop.
        if (x == e.points[k].x && v == e.points[k].y) return;
        changePoints(*editor, e, [&] { e.points[k] = kvb::EnvelopePoint{x, v}; });
        repaint();
    }

    // The point moves once the pointer does.
    void drag(int k, Point origin) {
        const Point start = gui::input().mouseState().position;
        bool moved = false;
        for (;;) {
            gui::MouseStatus s = gui::input().mouseState();
            if (!(s.buttons & gui::kLeftButton)) break;
            // Once set, this stays set, so the point also follows the pointer back to where it
            // started. A plain click leaves the point's value untouched.
            moved = moved || s.position != start;
            if (moved) movePoint(k, s.position - origin);
            if (desktop()) desktop()->updatePass();
            gui::input().idle();
        }
    }

    InstrumentEditorWindow* editor = nullptr;
    EnvelopeSide side;
    // The highlighted point. Removing a point moves it to the one before, and a change of binding
    // brings it back within the new envelope's count.
    int selected = 0;
};

} // namespace

// Creates the links between controls and envelope first, then the widgets from a table, and last
// ties the graph to the links. The lambdas hold the editor by reference and the side by value, so
// the editor must outlive them.
void buildEnvelopePage(InstrumentEditorWindow& editor, gui::WidgetList& page, bool panning) {
    EnvelopeSide side{panning};
    auto put = [&](gui::Widget* w) {
        page.add(w);
        editor.needsInstrument(w);
        return w;
    };
    auto flag = [&editor, side](u16 bit) {
        return editor.link(
            0, 1,
            [&editor, side, bit] { return (side.of(editor.instrument()).flags & bit) ? 1 : 0; },
            [&editor, side, bit](i32 v) {
                if (!editor.boundInstrument()) return;
                kvb::Envelope& e = side.of(editor.instrument());
                // Only the one bit changes; the other flags keep their state.
                e.flags = u16(v ? (e.flags | bit) : (e.flags & ~bit));
                markModified();
            });
    };
    FieldLink* on = flag(kvb::ENV_ON);
    FieldLink* sustain = flag(kvb::ENV_SUSTAIN);
    FieldLink* loop = flag(kvb::ENV_LOOP);

    // The three indices; the loop's two keep begin <= end.
    auto index = [&editor, side](i32 kvb::Envelope::*field, int rule) {
        return editor.link(
            0, kvb::ENVELOPE_POINTS - 1,
            [&editor, side, field] { return side.of(editor.instrument()).*field; },
            [&editor, side, field, rule](i32 v) {
                if (!editor.boundInstrument()) return;
                kvb::Envelope& e = side.of(editor.instrument());
                v = std::clamp(v, 0, kvb::ENVELOPE_POINTS - 1);
                // With loopEnd at 5, setting loopStart to 7 stores 5; setting loopEnd below
                // loopStart stores loopStart. The sustain index has rule 0 and neither limit.
                if (rule < 0) v = std::min(v, e.loopEnd);
                if (rule > 0) v = std::max(v, e.loopStart);
                e.*field = v;
                markModified();
            });
    };
    FieldLink* sustainPoint = index(&kvb::Envelope::sustainPoint, 0);
    FieldLink* loopStart = index(&kvb::Envelope::loopStart, -1);
    FieldLink* loopEnd = index(&kvb::Envelope::loopEnd, 1);

    // An index is a number shown in the place, with down/up arrows in the 32
    // pixels before it. A check box's or a label's place is its corner.
    enum class Kind : u8 { Check, Graph, Label, Index };
    struct Row {
        const char* name;
        Kind kind;
        Rect place;
        FieldLink* link;
    };
    const char* const title = panning ? "Panning envelope" : "Volume envelope";
    // clang-format off
    const Row rows[] = {
        // name     kind         place                link
        {{},        Kind::Graph, {8, 32, 343, 100},   {}},
        {title,     Kind::Check, {8, 8, 8, 8},        on},
        {"Sustain", Kind::Check, {352, 16, 352, 16},  sustain},
        {"Loop",    Kind::Check, {352, 56, 352, 56},  loop},
        {"Beg",     Kind::Label, {352, 71, 352, 71},  {}},
        {"End",     Kind::Label, {352, 88, 352, 88},  {}},
        {{},        Kind::Index, {416, 32, 433, 47},  sustainPoint},
        {{},        Kind::Index, {416, 72, 433, 87},  loopStart},
        {{},        Kind::Index, {416, 88, 433, 103}, loopEnd},
    };
    // clang-format on
    EnvelopeGraph* graph = nullptr;
    for (const Row& r : rows) {
        const Rect& p = r.place;
        switch (r.kind) {
        case Kind::Check:
            put(new LinkCheckBox(r.link, Point{p.x1, p.y1}, r.name));
            break;
        case Kind::Graph:
            graph = new EnvelopeGraph(p, &editor, side);
            put(graph);
            break;
        case Kind::Label:
            page.add(new gui::Label(Point{p.x1, p.y1}, r.name));
            break;
        case Kind::Index: {
            auto* d = new gui::NumberDisplay(p, r.link, "%02i");
            r.link->shows.push_back(d);
            put(d);
            // For a place starting at x 416 the down arrow covers 384 to 399 and the up arrow 400
            // to 415.
            put(new gui::RepeatButton(Rect{i16(p.x1 - 32), p.y1, i16(p.x1 - 17), p.y2},
                                      gui::RepeatButton::Direction::Down, r.link));
            put(new gui::RepeatButton(Rect{i16(p.x1 - 16), p.y1, i16(p.x1 - 1), p.y2},
                                      gui::RepeatButton::Direction::Up, r.link));
            break;
        }
        }
    }
    // The graph shows the flags and indices too, first of what they repaint.
    for (FieldLink* l : {sustain, loop, sustainPoint, loopStart, loopEnd})
        l->shows.insert(l->shows.begin(), graph);
    editor.bindingResets.push_back([graph] {
        kvb::Envelope& e = graph->envelope();
        // A selection of 5 becomes 2 when the new envelope has three points. The inner max keeps
        // the upper limit at 0 for an envelope without points.
        graph->selected = std::clamp(graph->selected, 0, std::max(0, int(e.pointCount) - 1));
    });
}

} // namespace zk
