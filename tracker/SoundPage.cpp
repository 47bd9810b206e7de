// The "Sound" page of the Configuration window: the device in use and what
// can be set for it. Wavetable cards show the state of their memory; the
// software-mixing card offers stereo, 16-bit output, its filter, the
// mixing rate and how the mixer reads between sample values (the wavetable
// cards interpolate in their own way); every device has the mixer's
// amplification. A change acts on
// the library at once and is kept in the configuration for the next start.
#include "tracker/ConfigPages.h"

#include "gfx/DrawContext.h"
#include "gfx/Font.h"
#include "gui/CheckBox.h"
#include "gui/GroupFrame.h"
#include "gui/Label.h"
#include "gui/RadioButton.h"
#include "gui/RadioGroup.h"
#include "gui/NumberField.h"
#include "gui/RepeatButton.h"
#include "gui/ScrollBar.h"
#include "sound/Mixer.h"
#include "sound/SampleStorage.h"
#include "sound/SoundLibrary.h"
#include "sound/devices/SoundBlaster.h"
#include "tracker/AppState.h"
#include "tracker/MidiKeyboard.h"
#include "tracker/SoundPage.h"

#include <cstdio>
#include <string>

namespace zk {

namespace {

using gui::i16;
using gui::Point;
using gui::Rect;

constexpr int kDeviceSoundBlaster = 1;
constexpr gui::i32 kAmplificationPage = 8;

std::string realFrequencyText() {
    char t[16];
    std::snprintf(t, sizeof t, "%5li",
                  long(kvb::soundDevice.getMixFrequency ? kvb::soundDevice.getMixFrequency() : 0));
    return t;
}

void applyMixFrequency() {
    if (kvb::soundDevice.setMixFrequency)
        kvb::soundDevice.setMixFrequency(gui::u16(app().config.mixingKHz * 1000));
}

// The boxes of the page that show what the card does after a change.
struct SoundPageState {
    SoundValueBox* realFrequency = nullptr;
    void refresh() const {
        if (realFrequency) realFrequency->setText(realFrequencyText());
    }
};

class StereoBox final : public gui::CheckBox {
  public:
    StereoBox(gui::u8* flag, Point p, SoundPageState* s) : CheckBox(flag, p, "Stereo"), state(s) {}
    bool changing(gui::u8 on) override {
        if (kvb::soundDevice.setStereo) kvb::soundDevice.setStereo(on);
        // Back in mono the card's rate is worked out for mono again.
        if (!on) applyMixFrequency();
        state->refresh();
        return true;
    }
    SoundPageState* state;
};

class SixteenBitBox final : public gui::CheckBox {
  public:
    using CheckBox::CheckBox;
    bool changing(gui::u8 on) override {
        gui::u16 mode = kvb::getOutputMode();
        kvb::setOutputMode(on ? gui::u16(mode | kvb::CAP_16BIT) : gui::u16(mode & ~kvb::CAP_16BIT));
        return true;
    }
};

class FilterBox final : public gui::CheckBox {
  public:
    using CheckBox::CheckBox;
    bool changing(gui::u8 on) override {
        kvb::setOutputFilter(on);
        return true;
    }
};

class MixFrequencyLink final : public gui::RepaintingLink {
  public:
    MixFrequencyLink(SoundPageState* s)
        : RepaintingLink(&app().config.mixingKHz, kMinMixingKHz, kMaxMixingKHz, 1), state(s) {}
    void set(gui::i32 v) override {
        if (v < minimum || v > maximum) return;
        RepaintingLink::set(v);
        applyMixFrequency();
        state->refresh();
    }
    SoundPageState* state;
};

class AmplificationSlider final : public gui::ValueScrollBar {
  public:
    AmplificationSlider(Rect r)
        : ValueScrollBar(r, &app().config.amplification, 0, kMaxAmplification, kAmplificationPage) {
    }
    void scrolled() override {
        if (kvb::soundDevice.setAmplification)
            kvb::soundDevice.setAmplification(gui::u16(value() * 8));
    }
};

class InterpolationGroup final : public gui::RadioGroup {
  public:
    InterpolationGroup() : RadioGroup(&app().config.mixerInterpolation) {}
    void chosen(gui::i32 mode) override { kvb::mixerSetInterpolation(mode); }
};

class RampBox final : public gui::CheckBox {
  public:
    using CheckBox::CheckBox;
    bool changing(gui::u8 on) override {
        kvb::mixerSetRamping(on != 0);
        return true;
    }
};

// The page's controls live as long as the dialog; what they share lives in
// the page's list through this holder (added first, so deleted last).
class StateHolder final : public gui::Widget {
  public:
    StateHolder() : Widget(Rect{0, 0, -1, -1}) { state |= kHidden | kDisabled; }
    SoundPageState page;
    MixFrequencyLink mixLink{&page};
    InterpolationGroup interpolation;
};


void addLabel(gui::WidgetList& page, Point at, const char* text) {
    page.add(new gui::Label(at, text));
}

std::string kilobytes(gui::u32 bytes) {
    char t[16];
    std::snprintf(t, sizeof t, "%4i KB", int(bytes / 1024));
    return t;
}

void buildMemoryPart(gui::WidgetList& page) {
    const SoundPageFigures f = soundPageFigures();
    // label, its y, the box's right edge, the value
    const struct {
        const char* label;
        i16 y;
        i16 boxRight;
        std::string value;
    } kRows[] = {
        {"Local memory size :", 32, 215, kilobytes(f.memorySize)},
        {"Local memory free :", 56, 215, kilobytes(f.memoryFree)},
        {"Resampling ratio :", 80, 191, f.ratio},
    };
    for (const auto& r : kRows) {
        addLabel(page, Point{8, r.y}, r.label);
        page.add(new SoundValueBox(Rect{160, r.y, r.boxRight, i16(r.y + 15)}, r.value));
    }
}

void buildMixingPart(gui::WidgetList& page, StateHolder& holder) {
    Config& c = app().config;
    const gui::u16 caps = kvb::getDeviceCaps();
    const bool hasStereo = (caps & kvb::CAP_STEREO) != 0, has16Bit = (caps & kvb::CAP_16BIT) != 0;
    const bool hasFilter = soundPageHasFilter();

    auto* stereo =
        new StereoBox(hasStereo ? &c.stereo : &app().settings.soundUnavailable, Point{8, 32}, &holder.page);
    auto* wide =
        new SixteenBitBox(has16Bit ? &c.output16Bit : &app().settings.soundUnavailable, Point{8, 48}, "16 bits");
    auto* filter = new FilterBox(hasFilter ? &c.outputFilter : &app().settings.soundUnavailable, Point{8, 64},
                                 "Hardware Filter");
    // box, available
    const struct {
        gui::CheckBox* box;
        bool available;
    } kBoxes[] = {{stereo, hasStereo}, {wide, has16Bit}, {filter, hasFilter}};
    for (const auto& b : kBoxes) {
        if (!b.available) b.box->controlFlags |= gui::Control::kControlDisabled;
        page.add(b.box);
    }

    page.add(new gui::GroupFrame(Rect{8, 88, 213, 160}, "Mixing Frequency"));
    using Dir = gui::RepeatButton::Direction;
    page.add(new gui::RepeatButton(Rect{16, 108, 31, 123}, Dir::Down, &holder.mixLink));
    page.add(new gui::RepeatButton(Rect{32, 108, 47, 123}, Dir::Up, &holder.mixLink));
    auto* field = new gui::NumberField(Rect{48, 108, 79, 123}, &holder.mixLink, kMinMixingKHz,
                                       kMaxMixingKHz, "%02i");
    holder.mixLink.target = field;
    page.add(field);
    addLabel(page, Point{84, 108}, "KHz");
    addLabel(page, Point{16, 136}, "Real Frequency :");
    holder.page.realFrequency = new SoundValueBox(Rect{141, 136, 180, 151}, realFrequencyText());
    page.add(holder.page.realFrequency);
    addLabel(page, Point{184, 136}, "Hz");

    page.add(new gui::GroupFrame(Rect{224, 32, 388, 124}, "Interpolation"));
    // mode, label
    const struct {
        int mode;
        const char* label;
    } kModes[] = {{kvb::MIX_NEAREST, "Nearest"},
                  {kvb::MIX_LINEAR, "Linear"},
                  {kvb::MIX_CUBIC, "Cubic"},
                  {kvb::MIX_SINC, "Sinc (8 taps)"}};
    i16 y = 50;
    for (const auto& m : kModes) {
        page.add(new gui::RadioButton(&holder.interpolation, m.mode, Point{232, y}, m.label));
        y = i16(y + 16);
    }
    page.add(new RampBox(&c.mixerRamping, Point{224, 130}, "Volume ramps"));
}

} // namespace

void SoundValueBox::paint(Point origin, Rect clip) {
    gfx::DrawContext dc = gui::context(origin, 48, 63, gfx::kTextProportional);
    gfx::fillRect(dc, Point{0, 0}, Point{i16(width() - 1), i16(height() - 1)});
    i16 x = 1;
    if (framed) {
        dc.fill = 61;
        gfx::bevel(dc, Point{0, 0}, Point{i16(width() - 1), i16(height() - 1)}, true);
        x = 2;
    }
    gfx::drawText(dc, Point{x, i16((height() - 16) / 2)}, gfx::font8x16(), text);
}

void SoundValueBox::setText(std::string t) {
    text = std::move(t);
    repaint();
}

bool soundPageHasFilter() {
    if (kvb::deviceNumber != kDeviceSoundBlaster) return false;
    gui::u16 dsp = kvb::sbDspVersion();
    return dsp >= 0x300 && dsp <= 0x3FF;
}

SoundPageFigures soundPageFigures() {
    SoundPageFigures f;
    // The figures are those of the last fit; samples changed since then are
    // fitted first (nothing happens when none did).
    if (kvb::getDeviceCaps() & kvb::CAP_DEVICE_MEMORY) kvb::fitDeviceMemory();
    f.memorySize = kvb::deviceMemorySize;
    f.memoryFree = kvb::deviceMemoryFree();
    gui::u32 total = kvb::deviceMemoryUsed();
    if (kvb::registeredSampleCount() > 0 && total > 0) {
        // What the samples take in the card after fitting, against their
        // full length: below 100 when some had to be reduced.
        gui::i64 taken = gui::i64(f.memorySize) - gui::i64(f.memoryFree);
        char t[16];
        std::snprintf(t, sizeof t, "%3i%%", int(taken * 100 / gui::i64(total)));
        f.ratio = t;
    }
    return f;
}

void buildSoundPage(gui::WidgetList& page) {
    auto* holder = new StateHolder();
    page.add(holder);
    addLabel(page, Point{8, 8}, "Sound Device :");
    page.add(
        new SoundValueBox(Rect{119, 7, 310, 24}, kvb::deviceName() ? kvb::deviceName() : "", true));

    const gui::u16 caps = kvb::getDeviceCaps();
    if (caps & kvb::CAP_DEVICE_MEMORY) buildMemoryPart(page);
    if (caps & kvb::CAP_SOFTWARE_MIXING) buildMixingPart(page, *holder);

    // Notes from a MIDI keyboard carry their velocity into the volume column.
    auto* velocity = new gui::CheckBox(&app().config.midiVelocity, Point{224, 146}, "MIDI velocity");
    if (!midiKeyboardInstalled()) velocity->controlFlags |= gui::Control::kControlDisabled;
    page.add(velocity);

    // The label's 16 rows end above the page's last (181); the bar sits on its middle.
    addLabel(page, Point{8, 164}, "Amplification");
    page.add(new AmplificationSlider(Rect{120, 166, 310, 177}));
}

} // namespace zk
