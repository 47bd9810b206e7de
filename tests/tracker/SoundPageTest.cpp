// The "Sound" page: what each kind of device shows, and every change acting
// on the library at once and landing in the configuration.
#include "TestSong.h"

#include "gui/CheckBox.h"
#include "gui/Label.h"
#include "gui/NumberField.h"
#include "gui/RadioButton.h"
#include "gui/ScrollBar.h"
#include "gui/Window.h"
#include "sound/Mixer.h"
#include "sound/SampleStorage.h"
#include "sound/SoundLibrary.h"
#include "sound/devices/SoundBlaster.h"
#include "tracker/frame/Startup.h"
#include "tracker/settings/ConfigPages.h"
#include "tracker/settings/SoundPage.h"

#include <memory>
#include <set>
#include <string>
#include <vector>

namespace {

using apptest::kMs;
using apptest::Point;
using apptest::Rect;
using gui::i16;

// Tests the sound page by building it in a real window, clicking and typing at page coordinates,
// and comparing the widget texts with what the sound library itself reports. Each test picks a
// card first, then puts configuration and library into a known state, and calls build() last,
// because the lookups and clicks work on the window that build() creates. Widgets are found by
// type and then by label or top left corner, so a moved or renamed control shows up as a null
// lookup. Changes are checked in both places they must reach: the application's config and the
// library's state.
struct SoundPageFixture : apptest::AppFixture {
    apptest::TestCards cards;
    // Null until build() sets it, and replaced by each further build(); the lookups and
    // clickPage() dereference it unchecked.
    gui::Window* window = nullptr;

    void useDevice(const char* card, int number) { cards.use(*this, card, number); }
    // The page built into a window of the page's size.
    void build() {
        window = new gui::Window(gui::Window::outerRect(Point{100, 100}, 396, 182), "Sound", 0);
        zk::buildSoundPage(window->children);
        zk::app().desktop->insert(window);
        pump(20 * kMs);
    }
    // Walks the window's sibling list in order and keeps what dynamic_cast accepts, so classes
    // derived from T are found as well.
    template <typename T> std::vector<T*> widgets() const {
        std::vector<T*> found;
        for (gui::Widget* w = window->children.first; w; w = w->next)
            if (auto* t = dynamic_cast<T*>(w)) found.push_back(t);
        return found;
    }
    // A set, so neither the order of the labels nor a repeated text matters to the comparison.
    std::set<std::string> labels() const {
        std::set<std::string> texts;
        for (gui::Label* l : widgets<gui::Label>())
            texts.insert(l->text);
        return texts;
    }
    // The first check box with exactly this label, or null; callers assert on that before using
    // it.
    gui::CheckBox* box(const std::string& label) const {
        for (gui::CheckBox* b : widgets<gui::CheckBox>())
            if (b->label == label) return b;
        return nullptr;
    }
    // The value box at a place of the page.
    zk::SoundValueBox* valueAt(i16 x, i16 y) const {
        for (zk::SoundValueBox* b : widgets<zk::SoundValueBox>())
            if (b->rect.x1 == x && b->rect.y1 == y) return b;
        return nullptr;
    }
    // Widget places are relative to the page but clicks are in screen coordinates, hence the
    // client origin is added.
    void clickPage(int x, int y) {
        Point c = window->clientOrigin();
        click(c.x + x, c.y + y);
    }
};

TEST_F(SoundPageFixture, EachDeviceShowsWhatCanBeSetForIt) {
    const std::set<std::string> always = {"Sound Device :", "Amplification"};
    const std::set<std::string> memory = {
        "Local memory size :", "Local memory free :", "Resampling ratio :"};
    const std::set<std::string> mixing = {"KHz", "Real Frequency :", "Hz"};
    struct Case {
        const char* card;
        int device;
        bool hasMemory, hasMixing;
        bool stereoOn, sixteenOn, filterOn; // check boxes that can be used
    } cases[] = {
        {"", 0, false, false, false, false, false},
        {"sb16", 1, false, true, true, true, false},
        {"sbpro", 1, false, true, true, false, true},
        {"sb201", 1, false, true, false, false, false},
        {"gus", 2, true, false, false, false, false},
        {"interwave", 3, true, false, false, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.card);
        useDevice(c.card, c.device);
        build();
        std::set<std::string> expected = always;
        if (c.hasMemory) expected.insert(memory.begin(), memory.end());
        if (c.hasMixing) expected.insert(mixing.begin(), mixing.end());
        EXPECT_EQ(labels(), expected);
        ASSERT_NE(valueAt(119, 7), nullptr);
        EXPECT_EQ(valueAt(119, 7)->text, kvb::deviceName());
        EXPECT_EQ(widgets<gui::ValueScrollBar>().size(), 1u) << "the amplification slider";
        // The mixer's four, and the MIDI velocity setting for every device.
        EXPECT_EQ(widgets<gui::CheckBox>().size(), c.hasMixing ? 5u : 1u);
        EXPECT_EQ(widgets<gui::RadioButton>().size(), c.hasMixing ? 4u : 0u)
            << "the interpolations";
        if (c.hasMixing) {
            const struct {
                const char* label;
                bool usable;
            } boxes[] = {{"Stereo", c.stereoOn},
                         {"16 bits", c.sixteenOn},
                         {"Hardware Filter", c.filterOn},
                         {"Volume ramps", true}};
            for (const auto& b : boxes) {
                ASSERT_NE(box(b.label), nullptr) << b.label;
                EXPECT_EQ(!box(b.label)->controlDisabled(), b.usable) << b.label;
            }
            char rate[16];
            std::snprintf(rate, sizeof rate, "%5li", long(kvb::soundDevice.getMixFrequency()));
            EXPECT_EQ(valueAt(141, 136)->text, rate);
        }
        if (c.hasMemory) {
            char size[16];
            std::snprintf(size, sizeof size, "%4i KB", int(kvb::deviceMemorySize / 1024));
            EXPECT_EQ(valueAt(160, 32)->text, size);
            EXPECT_EQ(valueAt(160, 80)->text, "") << "no sample: no ratio";
        }
        zk::app().desktop->closeTop();
        pump(10 * kMs);
    }
}

TEST_F(SoundPageFixture, MixingSettingsActAtOnceAndShowTheRateInForce) {
    useDevice("sbpro", 1);
    zk::Config& config = zk::app().config;
    // Config and library are set to mono together, before the page is built, so that the first
    // click on Stereo turns it on in both.
    config.stereo = 0;
    kvb::soundDevice.setStereo(0);
    config.mixingKHz = 44;
    build();
    // The up arrow of the frequency: 45 kHz, 45454 Hz in mono on a Pro.
    clickPage(40, 115);
    EXPECT_EQ(config.mixingKHz, 45);
    EXPECT_EQ(kvb::soundDevice.getMixFrequency(), 45454);
    EXPECT_EQ(valueAt(141, 136)->text, "45454");
    clickPage(40, 115);
    EXPECT_EQ(config.mixingKHz, 45) << "45 is the top";

    // Stereo doubles what the card must play: the rate in force halves.
    clickPage(16, 40);
    EXPECT_EQ(config.stereo, 1);
    EXPECT_NE(kvb::getOutputMode() & kvb::CAP_STEREO, 0);
    // The setting stays at 45 kHz; only the rate in force changes, 45454 / 2 = 22727.
    EXPECT_EQ(valueAt(141, 136)->text, "22727");
    clickPage(16, 40);
    EXPECT_EQ(config.stereo, 0);
    EXPECT_EQ(valueAt(141, 136)->text, "45454");

    // The filter of the Pro.
    bool filter = kvb::sbOutputFilter();
    // The filter's starting state is not set by the test, so it is remembered first and the click
    // is checked as a change from it.
    clickPage(16, 72);
    EXPECT_EQ(config.outputFilter != 0, kvb::sbOutputFilter());
    EXPECT_NE(kvb::sbOutputFilter(), filter);

    // Down to the bottom of the range by typing; below it is refused.
    const struct {
        // Keyboard scan codes of the digits: 8, then 7, then 2 and 0. A zero fills the unused
        // place and is not sent.
        apptest::u8 scans[2];
        // The rows build on each other: the refused 7 leaves the 8 of the row before in force.
        int kHz;
    } typed[] = {{{0x09, 0}, 8}, {{0x08, 0}, 8}, {{0x03, 0x0B}, 20}};
    for (const auto& t : typed) {
        // The click puts the input into the number field; what is typed then replaces the old
        // value, so 2 and 0 give 20 and not 820.
        clickPage(60, 115);
        for (apptest::u8 scan : t.scans)
            if (scan) key(scan);
        // Enter commits the number; the config is looked at only after it.
        key(apptest::kScanEnter);
        EXPECT_EQ(config.mixingKHz, t.kHz);
        char rate[16];
        std::snprintf(rate, sizeof rate, "%5li", long(kvb::soundDevice.getMixFrequency()));
        EXPECT_EQ(valueAt(141, 136)->text, rate);
    }
}

TEST_F(SoundPageFixture, SixteenBitsAndAmplificationReachTheLibrary) {
    useDevice("sb16", 1);
    // Static because the lambda below captures nothing, and can still reach a variable of static
    // storage.
    static int lastAmplification = -1;
    kvb::soundDevice.setAmplification = [](kvb::u16 a) { lastAmplification = a; };
    zk::Config& config = zk::app().config;
    config.output16Bit = 0;
    // Clears the 16-bit flag alone and keeps the other mode bits, so the first click has to switch
    // it on.
    kvb::setOutputMode(kvb::u16(kvb::getOutputMode() & ~kvb::CAP_16BIT));
    config.amplification = 16;
    build();
    clickPage(16, 56);
    EXPECT_EQ(config.output16Bit, 1);
    EXPECT_NE(kvb::getOutputMode() & kvb::CAP_16BIT, 0);
    clickPage(16, 56);
    EXPECT_EQ(config.output16Bit, 0);
    EXPECT_EQ(kvb::getOutputMode() & kvb::CAP_16BIT, 0);

    // A press right of the slider's thumb moves it a page (8) up.
    clickPage(305, 172);
    EXPECT_EQ(config.amplification, 24);
    // The library is given eight times the configured value: 16 + 8 = 24, passed on as 192.
    EXPECT_EQ(lastAmplification, 24 * 8);
}

// How the mixer reads between sample values and its ramps: chosen on the
// page, acting on the mixer at once and kept in the configuration.
TEST_F(SoundPageFixture, InterpolationAndRampsReachTheMixer) {
    useDevice("sb16", 1);
    zk::Config& config = zk::app().config;
    config.mixerInterpolation = kvb::MIX_NEAREST;
    config.mixerRamping = 0;
    kvb::mixerSetInterpolation(kvb::MIX_NEAREST);
    kvb::mixerSetRamping(false);
    build();
    // mode, the y of its button
    const struct {
        int mode;
        int y;
    } choices[] = {
        {kvb::MIX_CUBIC, 82}, {kvb::MIX_SINC, 98}, {kvb::MIX_LINEAR, 66}, {kvb::MIX_NEAREST, 50}};
    for (const auto& c : choices) {
        clickPage(240, c.y + 7);
        EXPECT_EQ(config.mixerInterpolation, c.mode);
        EXPECT_EQ(kvb::mixerInterpolation(), c.mode);
    }
    clickPage(232, 144);
    EXPECT_EQ(config.mixerRamping, 1);
    EXPECT_TRUE(kvb::mixerRamping());
    clickPage(232, 144);
    EXPECT_EQ(config.mixerRamping, 0);
    EXPECT_FALSE(kvb::mixerRamping());
    // The next start takes the stored choice.
    config.mixerInterpolation = kvb::MIX_SINC;
    config.mixerRamping = 1;
    zk::applySoundConfig();
    EXPECT_EQ(kvb::mixerInterpolation(), kvb::MIX_SINC);
    EXPECT_TRUE(kvb::mixerRamping());
    kvb::mixerSetInterpolation(kvb::MIX_NEAREST);
    kvb::mixerSetRamping(false);
}

TEST_F(SoundPageFixture, WavetableMemoryAndResamplingRatio) {
    // sample lengths, the ratio shown
    const struct {
        // One sample is made for each length, in bytes of 8-bit data.
        std::vector<kvb::u32> lengths;
        // The share of the sample data that is kept: three at 200000 and three at 100000 are
        // 900000 of 1200000, or 75%. An eighth is 12.5%, shown without its fraction.
        const char* ratio;
    } cases[] = {
        {{4000, 6000}, "100%"},
        // More than the card holds: three of six halved to fit.
        {{200000, 200000, 200000, 200000, 200000, 200000}, " 75%"},
        // Beyond what the card plays as one sample: reduced to 1/8.
        {{1500000}, " 12%"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.ratio);
        // Starting the device anew for each case also resets the sample registry, so the samples
        // of the case before do not count.
        useDevice("gus", 2);
        // The library is handed bare pointers, so the samples live here until the page is closed;
        // growing the vector moves the owners, not the samples.
        std::vector<std::unique_ptr<kvb::Sample>> samples;
        kvb::u32 total = 0;
        for (kvb::u32 length : c.lengths) {
            auto s = std::make_unique<kvb::Sample>();
            s->length = length;
            ASSERT_EQ(kvb::allocateSample(s.get(), length), 0);
            // A repeating ramp: the product is cut to a byte, so 36 gives 252 and 37 wraps to 3.
            for (kvb::u32 i = 0; i < length; ++i)
                s->data[i] = kvb::u8(i * 7);
            kvb::registerSample(s.get());
            samples.push_back(std::move(s));
            total += length;
        }
        // Not fitted yet: the page has them fitted before it shows them.
        build();
        char size[16], free[16];
        std::snprintf(size, sizeof size, "%4i KB", int(kvb::deviceMemorySize / 1024));
        std::snprintf(free, sizeof free, "%4i KB", int(kvb::deviceMemoryFree() / 1024));
        EXPECT_EQ(valueAt(160, 32)->text, size);
        EXPECT_EQ(valueAt(160, 56)->text, free);
        EXPECT_EQ(valueAt(160, 80)->text, c.ratio);
        // Only unreduced samples take up exactly their length, here 10000 bytes together; in the
        // other cases the total is more than what was stored.
        if (std::string(c.ratio) == "100%") {
            EXPECT_EQ(kvb::deviceMemoryFree(), kvb::deviceMemorySize - total);
        }
        // The page goes first, then the sample data it reports on.
        zk::app().desktop->closeTop();
        pump(10 * kMs);
        for (auto& s : samples)
            kvb::freeSample(s.get());
    }
}

} // namespace
