// The "Sound" page of the Configuration window: the device in use and what
// can be set for it. Wavetable cards show the state of their memory; the
// software-mixing card offers stereo, 16-bit output, its filter, the
// mixing rate and how the mixer reads between sample values (the wavetable
// cards interpolate in their own way); every device has the mixer's
// amplification. A change acts on
// the library at once and is kept in the configuration for the next start.
#include "tracker/settings/ConfigPages.h"

#include "gfx/DrawContext.h"
#include "gfx/Font.h"
#include "gui/CheckBox.h"
#include "gui/GroupFrame.h"
#include "gui/Label.h"
#include "gui/NumberField.h"
#include "gui/RadioButton.h"
#include "gui/RadioGroup.h"
#include "gui/RepeatButton.h"
#include "gui/ScrollBar.h"
#include "sound/Mixer.h"
#include "sound/SampleStorage.h"
#include "sound/SoundLibrary.h"
#include "sound/devices/SoundBlaster.h"
#include "tracker/common/AppState.h"
#include "tracker/common/MidiKeyboard.h"
#include "tracker/settings/SoundPage.h"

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
    StereoBox(gui::u8* flag, Point p, const char* label, SoundPageState* s)
        : CheckBox(flag, p, label), state(s) {}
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

std::string kilobytes(gui::u32 bytes) {
    char t[16];
    std::snprintf(t, sizeof t, "%4i KB", int(bytes / 1024));
    return t;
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
    Config& c = app().config;
    const gui::u16 caps = kvb::getDeviceCaps();
    const bool hasStereo = (caps & kvb::CAP_STEREO) != 0, has16Bit = (caps & kvb::CAP_16BIT) != 0;
    const bool hasFilter = soundPageHasFilter();
    // The figures fit the card's memory first: only a card with memory asks.
    std::string figures[3];
    if (caps & kvb::CAP_DEVICE_MEMORY) {
        const SoundPageFigures f = soundPageFigures();
        figures[0] = kilobytes(f.memorySize);
        figures[1] = kilobytes(f.memoryFree);
        figures[2] = f.ratio;
    }

    // The memory rows show a card's own memory, the mixing rows a mixer's
    // settings; a page has either. A label's, a check box's and a radio
    // button's place is its corner; a figure shows figures[value], a radio
    // button stands for interpolation mode `value`.
    enum class Part : gui::u8 { Any, Memory, Mixing };
    enum class Kind : gui::u8 {
        Label,
        Device,
        Figure,
        Stereo,
        SixteenBit,
        Filter,
        Group,
        Down,
        Up,
        Mixing,
        Real,
        Interpolation,
        Ramps,
        Velocity,
        Amplification
    };
    struct Control {
        const char* name;
        Part part;
        Kind kind;
        Rect place;
        int value;
    };
    // The amplification label's 16 rows end above the page's last (181); the
    // bar sits on its middle.
    // clang-format off
    const Control controls[] = {
        // name                   part          kind                 place                 value
        {"Sound Device :",        Part::Any,    Kind::Label,         {8, 8, 8, 8},         0},
        {{},                      Part::Any,    Kind::Device,        {119, 7, 310, 24},    0},
        {"Local memory size :",   Part::Memory, Kind::Label,         {8, 32, 8, 32},       0},
        {{},                      Part::Memory, Kind::Figure,        {160, 32, 215, 47},   0},
        {"Local memory free :",   Part::Memory, Kind::Label,         {8, 56, 8, 56},       0},
        {{},                      Part::Memory, Kind::Figure,        {160, 56, 215, 71},   1},
        {"Resampling ratio :",    Part::Memory, Kind::Label,         {8, 80, 8, 80},       0},
        {{},                      Part::Memory, Kind::Figure,        {160, 80, 191, 95},   2},
        {"Stereo",                Part::Mixing, Kind::Stereo,        {8, 32, 8, 32},       0},
        {"16 bits",               Part::Mixing, Kind::SixteenBit,    {8, 48, 8, 48},       0},
        {"Hardware Filter",       Part::Mixing, Kind::Filter,        {8, 64, 8, 64},       0},
        {"Mixing Frequency",      Part::Mixing, Kind::Group,         {8, 88, 213, 160},    0},
        {{},                      Part::Mixing, Kind::Down,          {16, 108, 31, 123},   0},
        {{},                      Part::Mixing, Kind::Up,            {32, 108, 47, 123},   0},
        {{},                      Part::Mixing, Kind::Mixing,        {48, 108, 79, 123},   0},
        {"KHz",                   Part::Mixing, Kind::Label,         {84, 108, 84, 108},   0},
        {"Real Frequency :",      Part::Mixing, Kind::Label,         {16, 136, 16, 136},   0},
        {{},                      Part::Mixing, Kind::Real,          {141, 136, 180, 151}, 0},
        {"Hz",                    Part::Mixing, Kind::Label,         {184, 136, 184, 136}, 0},
        {"Interpolation",         Part::Mixing, Kind::Group,         {224, 32, 388, 124},  0},
        {"Nearest",               Part::Mixing, Kind::Interpolation, {232, 50, 232, 50},   kvb::MIX_NEAREST},
        {"Linear",                Part::Mixing, Kind::Interpolation, {232, 66, 232, 66},   kvb::MIX_LINEAR},
        {"Cubic",                 Part::Mixing, Kind::Interpolation, {232, 82, 232, 82},   kvb::MIX_CUBIC},
        {"Sinc (8 taps)",         Part::Mixing, Kind::Interpolation, {232, 98, 232, 98},   kvb::MIX_SINC},
        {"Volume ramps",          Part::Mixing, Kind::Ramps,         {224, 130, 224, 130}, 0},
        {"MIDI velocity",         Part::Any,    Kind::Velocity,      {224, 146, 224, 146}, 0},
        {"Amplification",         Part::Any,    Kind::Label,         {8, 164, 8, 164},     0},
        {{},                      Part::Any,    Kind::Amplification, {120, 166, 310, 177}, 0},
    };
    // clang-format on
    const bool shown[] = {true, (caps & kvb::CAP_DEVICE_MEMORY) != 0,
                          (caps & kvb::CAP_SOFTWARE_MIXING) != 0};
    gui::u8* unavailable = &app().settings.soundUnavailable;
    using Dir = gui::RepeatButton::Direction;
    for (const Control& k : controls) {
        if (!shown[int(k.part)]) continue;
        const Rect& r = k.place;
        const Point corner{r.x1, r.y1};
        // A box for what the card cannot do shows it greyed.
        auto addBox = [&](gui::CheckBox* box, bool available) {
            if (!available) box->controlFlags |= gui::Control::kControlDisabled;
            page.add(box);
        };
        switch (k.kind) {
        case Kind::Label:
            page.add(new gui::Label(corner, k.name));
            break;
        case Kind::Device:
            page.add(new SoundValueBox(r, kvb::deviceName() ? kvb::deviceName() : "", true));
            break;
        case Kind::Figure:
            page.add(new SoundValueBox(r, figures[k.value]));
            break;
        case Kind::Stereo:
            addBox(
                new StereoBox(hasStereo ? &c.stereo : unavailable, corner, k.name, &holder->page),
                hasStereo);
            break;
        case Kind::SixteenBit:
            addBox(new SixteenBitBox(has16Bit ? &c.output16Bit : unavailable, corner, k.name),
                   has16Bit);
            break;
        case Kind::Filter:
            addBox(new FilterBox(hasFilter ? &c.outputFilter : unavailable, corner, k.name),
                   hasFilter);
            break;
        case Kind::Group:
            page.add(new gui::GroupFrame(r, k.name));
            break;
        case Kind::Down:
        case Kind::Up:
            page.add(new gui::RepeatButton(r, k.kind == Kind::Up ? Dir::Up : Dir::Down,
                                           &holder->mixLink));
            break;
        case Kind::Mixing: {
            auto* field =
                new gui::NumberField(r, &holder->mixLink, kMinMixingKHz, kMaxMixingKHz, "%02i");
            holder->mixLink.target = field;
            page.add(field);
            break;
        }
        case Kind::Real:
            holder->page.realFrequency = new SoundValueBox(r, realFrequencyText());
            page.add(holder->page.realFrequency);
            break;
        case Kind::Interpolation:
            page.add(new gui::RadioButton(&holder->interpolation, k.value, corner, k.name));
            break;
        case Kind::Ramps:
            page.add(new RampBox(&c.mixerRamping, corner, k.name));
            break;
        case Kind::Velocity:
            // Notes from a MIDI keyboard carry their velocity into the volume column.
            addBox(new gui::CheckBox(&app().config.midiVelocity, corner, k.name),
                   midiKeyboardInstalled());
            break;
        case Kind::Amplification:
            page.add(new AmplificationSlider(r));
            break;
        }
    }
}

} // namespace zk
