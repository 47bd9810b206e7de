// The instrument editor's "Misc" page: fadeout, default panning and the
// automatic vibrato.
#include "gfx/DrawContext.h"
#include "gui/Label.h"
#include "gui/RepeatButton.h"
#include "tracker/AppState.h"
#include "tracker/InstrumentEditorWindow.h"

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
    void paintIcon(Point origin) override {
        // The curve takes columns 2 to 37 around row 7. Screen y grows downwards, so a negative y
        // here is the upper half of the wave, which is why the sine is negated.
        gfx::DrawContext dc = gui::context(origin, 61, 48);
        static const signed char kSine[36] = {0,  1,  2,  3,  4,  5,  5,  6,  6,  6,  6,  6,
                                              5,  5,  4,  3,  2,  1,  0,  -1, -2, -3, -4, -5,
                                              -5, -6, -6, -6, -6, -6, -5, -5, -4, -3, -2, -1};
        Point last{};
        for (int i = 0; i < 36; ++i) {
            int y = 0;
            switch (value) {
            case 0:
                y = -kSine[i];
                break;
            case 1:
                y = i < 18 ? -5 : 5;
                break;
            case 2:
                // Falls on screen from 5 above the centre at i = 0 to 5 below it at i = 35; the
                // default case is its mirror image.
                y = -5 + i * 10 / 35;
                break;
            default:
                y = 5 - i * 10 / 35;
                break;
            }
            Point p{i16(2 + i), i16(7 + y)};
            // The square wave's jump at i = 18 would come out slanted if the two points were
            // joined, so an upright line is drawn in the previous column instead.
            if (i > 0 && !(value == 1 && i == 18)) gfx::line(dc, last, p);
            if (value == 1 && i == 18) gfx::line(dc, last, Point{last.x, p.y});
            last = p;
        }
    }
};

} // namespace

void buildMiscPage(InstrumentEditorWindow& editor, gui::WidgetList& page) {
    // Registers the widget as well as adding it, so that it is disabled without an instrument.
    // Labels go straight to the page, as they have nothing to disable.
    auto put = [&](gui::Widget* w) {
        page.add(w);
        editor.needsInstrument(w);
        return w;
    };
    // label, y, arrows x, slider x1, range, page, link
    auto slider = [&](const char* label, i16 y, i16 arrowsX, i16 sliderX, FieldLink* l,
                      i32 pageSize) {
        page.add(new gui::Label(Point{8, y}, label));
        // Both arrows and the slider share one link and so edit the same value. The arrows take 32
        // pixels together, so sliderX has to be at least arrowsX + 32.
        put(new gui::RepeatButton(Rect{arrowsX, y, i16(arrowsX + 15), i16(y + 15)}, Dir::Left, l));
        put(new gui::RepeatButton(Rect{i16(arrowsX + 16), y, i16(arrowsX + 31), i16(y + 15)},
                                  Dir::Right, l));
        put(new LinkSlider(Rect{sliderX, y, 253, i16(y + 15)}, l, pageSize));
    };
    // Reading rounds down and caps at 100: a stored 1000 shows as 24, and a stored 5000 as 100.
    // The stored value stays exact until the control is used; setting 24 then writes 984.
    FieldLink* fadeout = editor.link(
        0, 100,
        [&editor] { return std::min<i32>(editor.instrument().fadeout / kFadeoutUnit, 100); },
        [&editor](i32 v) {
            // Without this check the change would land in the dummy instrument and still mark the
            // song modified.
            if (!editor.boundInstrument()) return;
            editor.instrument().fadeout = u16(std::clamp(v, 0, 100) * kFadeoutUnit);
            markModified();
        });
    slider("Fadeout", 8, 72, 104, fadeout, 50);

    // Presents one bit of the flags as a 0 or 1 value; the setter leaves the other bits untouched.
    FieldLink* panning = editor.link(
        0, 1,
        [&editor] { return (editor.instrument().flags & kvb::INSTRUMENT_SAMPLE_PANNING) ? 1 : 0; },
        [&editor](i32 v) {
            if (!editor.boundInstrument()) return;
            kvb::Instrument& i = editor.instrument();
            i.flags = u16(v ? (i.flags | kvb::INSTRUMENT_SAMPLE_PANNING)
                            : (i.flags & ~kvb::INSTRUMENT_SAMPLE_PANNING));
            markModified();
        });
    put(new LinkCheckBox(panning, Point{296, 8}, "Default panning"));

    slider("Vibrato speed", 32, 112, 144,
           editor.instrumentLink(0, 63, &kvb::Instrument::vibratoSpeed), 16);
    slider("Vibrato depth", 48, 112, 144,
           editor.instrumentLink(0, 15, &kvb::Instrument::vibratoDepth), 4);
    slider("Vibrato sweep", 64, 112, 144,
           editor.instrumentLink(0, 255, &kvb::Instrument::vibratoSweep), 128);

    // The four buttons share this link, and each one's value is both the type it stands for and
    // the picture paintIcon chooses.
    FieldLink* type = editor.instrumentLink(0, 3, &kvb::Instrument::vibratoType);
    for (int w = 0; w < 4; ++w)
        put(new WaveformButton(Rect{i16(8 + 40 * w), 88, i16(47 + 40 * w), 103}, type, w));
}

} // namespace zk
