// The instrument editor's "Misc" page: fadeout, default panning and the
// automatic vibrato.
#include "gfx/DrawContext.h"
#include "gui/Label.h"
#include "gui/RepeatButton.h"
#include "tracker/common/AppState.h"
#include "tracker/instruments/InstrumentEditorWindow.h"

#include <algorithm>

namespace zk {

using gui::i16;
using gui::i32;
using gui::Point;
using gui::Rect;
using gui::u16;
using Dir = gui::RepeatButton::Direction;

namespace {

constexpr i32 kFadeoutUnit = 41; // the slider's 0..100 covers fadeouts up to 4100

// A waveform button: its 40 x 16 picture of one vibrato waveform.
class WaveformButton : public ChoiceButton {
  public:
    WaveformButton(Rect rect, FieldLink* link, i32 value) : ChoiceButton(rect, link, value) {}
    // Plots 36 columns, x 2 to 37 of the button, and joins each to the one before. The height y is
    // measured from row 7 with positive values downward, so the curves stay within rows 1 to 13.
    void paintIcon(Point origin) override {
        gfx::DrawContext dc = gui::context(origin, 61, 48);
        static const signed char kSine[36] = {0,  1,  2,  3,  4,  5,  5,  6,  6,  6,  6,  6,
                                              5,  5,  4,  3,  2,  1,  0,  -1, -2, -3, -4, -5,
                                              -5, -6, -6, -6, -6, -6, -5, -5, -4, -3, -2, -1};
        Point last{};
        for (int i = 0; i < 36; ++i) {
            int y = 0;
            switch (value) {
            case 0:
                // Negated because rows count downward: the sine rises first.
                y = -kSine[i];
                break;
            case 1:
                // High for the first 18 columns and low for the other 18.
                y = i < 18 ? -5 : 5;
                break;
            case 2:
                // Runs in a straight line from -5 in the first column to 5 in the last, so it
                // falls across the button; the default case is its mirror image and rises.
                y = -5 + i * 10 / 35;
                break;
            default:
                y = 5 - i * 10 / 35;
                break;
            }
            Point p{i16(2 + i), i16(7 + y)};
            // The square wave's step is left out here, as joining the two levels would slant it.
            // The next line draws it upright in the previous column, from (19, 2) to (19, 12).
            if (i > 0 && !(value == 1 && i == 18)) gfx::line(dc, last, p);
            if (value == 1 && i == 18) gfx::line(dc, last, Point{last.x, p.y});
            last = p;
        }
    }
};

} // namespace

// Makes a link for each value first, then builds the widgets row by row from a table. Widgets that
// share a link, such as a slider and its arrows, act on the same value.
void buildMiscPage(InstrumentEditorWindow& editor, gui::WidgetList& page) {
    auto put = [&](gui::Widget* w) {
        page.add(w);
        editor.needsInstrument(w);
        return w;
    };
    FieldLink* fadeout = editor.link(
        0, 100,
        [&editor] { return std::min<i32>(editor.instrument().fadeout / kFadeoutUnit, 100); },
        [&editor](i32 v) {
            if (!editor.boundInstrument()) return;
            editor.instrument().fadeout = u16(std::clamp(v, 0, 100) * kFadeoutUnit);
            markModified();
        });
    FieldLink* panning = editor.link(
        0, 1,
        [&editor] { return (editor.instrument().flags & kvb::INSTRUMENT_SAMPLE_PANNING) ? 1 : 0; },
        [&editor](i32 v) {
            if (!editor.boundInstrument()) return;
            kvb::Instrument& i = editor.instrument();
            // Switches the single bit and keeps the instrument's other flags.
            i.flags = u16(v ? (i.flags | kvb::INSTRUMENT_SAMPLE_PANNING)
                            : (i.flags & ~kvb::INSTRUMENT_SAMPLE_PANNING));
            markModified();
        });
    FieldLink* speed = editor.instrumentLink(0, 63, &kvb::Instrument::vibratoSpeed);
    FieldLink* depth = editor.instrumentLink(0, 15, &kvb::Instrument::vibratoDepth);
    FieldLink* sweep = editor.instrumentLink(0, 255, &kvb::Instrument::vibratoSweep);
    // The range 0 to 3 matches the four waveform buttons, which store their own number here.
    FieldLink* type = editor.instrumentLink(0, 3, &kvb::Instrument::vibratoType);

    // A slider has its label at x 8 on its line and its left/right arrows in
    // the 32 pixels before it; the waveforms are four buttons 40 pixels wide.
    enum class Kind : u8 { Slider, Check, Waveforms };
    struct Row {
        const char* name;
        Kind kind;
        Rect place; // a check box's place is its corner
        FieldLink* link;
        // The page step handed to the slider. The check box and the waveforms have no use for it
        // and carry 0.
        i32 page;
    };
    // clang-format off
    const Row rows[] = {
        // name             kind             place               link     page
        {"Fadeout",         Kind::Slider,    {104, 8, 253, 23},  fadeout, 50},
        {"Default panning", Kind::Check,     {296, 8, 296, 8},   panning, 0},
        {"Vibrato speed",   Kind::Slider,    {144, 32, 253, 47}, speed,   16},
        {"Vibrato depth",   Kind::Slider,    {144, 48, 253, 63}, depth,   4},
        {"Vibrato sweep",   Kind::Slider,    {144, 64, 253, 79}, sweep,   128},
        {nullptr,           Kind::Waveforms, {8, 88, 167, 103},  type,    0},
    };
    // clang-format on
    for (const Row& r : rows) {
        const Rect& p = r.place;
        switch (r.kind) {
        case Kind::Slider: {
            // For the fadeout slider at x 104 the left arrow covers 72 to 87 and the right arrow
            // 88 to 103, so the pair ends where the slider begins.
            const i16 x = i16(p.x1 - 32);
            // The label goes straight to the page and not through put(), so it is not registered
            // as needing an instrument.
            page.add(new gui::Label(Point{8, p.y1}, r.name));
            put(new gui::RepeatButton(Rect{x, p.y1, i16(x + 15), p.y2}, Dir::Left, r.link));
            put(new gui::RepeatButton(Rect{i16(x + 16), p.y1, i16(x + 31), p.y2}, Dir::Right,
                                      r.link));
            put(new LinkSlider(p, r.link, r.page));
            break;
        }
        case Kind::Check:
            put(new LinkCheckBox(r.link, Point{p.x1, p.y1}, r.name));
            break;
        case Kind::Waveforms:
            // The loop counter is both the position and the value: button 2 covers x 88 to 127 and
            // stands for type 2. All four share one link.
            for (int w = 0; w < 4; ++w) {
                const i16 x = i16(p.x1 + 40 * w);
                put(new WaveformButton(Rect{x, p.y1, i16(x + 39), p.y2}, r.link, w));
            }
            break;
        }
    }
}

} // namespace zk
