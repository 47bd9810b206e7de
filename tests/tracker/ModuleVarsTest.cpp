// The module vars window: names typed without playing notes, the frequency
// table, speed and tempo acting on the playing song, the format rules flag,
// and the controls following a new song.
#include "TestSong.h"

#include "gui/RadioButton.h"
#include "sound/Player.h"
#include "sound/Tempo.h"
#include "tracker/song/ModuleVars.h"

#include <cstring>

namespace {

using apptest::kMs;
using apptest::Point;
using apptest::useSong;
using gui::i16;

struct ModuleVarsFixture : apptest::AppFixture {
    zk::ModuleVarsWindow* window = nullptr;
    kvb::Instrument* instrument = nullptr;

    void open() {
        window = apptest::openAs<zk::ModuleVarsWindow>(*this, zk::kKindModuleVars);
        ASSERT_NE(window, nullptr);
    }
    Point at(int x, int y) const {
        Point c = window->clientOrigin();
        return Point{i16(c.x + x), i16(c.y + y)};
    }
    void clickAt(int x, int y) {
        Point p = at(x, y);
        click(p.x, p.y);
    }
    // Letters by scan code: a s d.
    void typeAsd() {
        for (apptest::u8 scan : {apptest::u8(0x1E), apptest::u8(0x1F), apptest::u8(0x20)})
            key(scan);
    }
};

TEST_F(ModuleVarsFixture, TypingANameTurnsTheGlobalKeysOffUntilTheFieldLetsGo) {
    zktest::ModuleBuilder b(4);
    b.addInstrument();
    useSong(b);
    open();
    zk::commandPlay();
    pump(50 * kMs);
    ASSERT_TRUE(zk::song().isPlaying);
    zk::app().songModified = false;

    // field (client x, y), the text it edits
    const struct {
        int x, y;
        const char* (*text)();
    } fields[] = {
        {100, 12, [] { return static_cast<const char*>(zk::song().songName); }},
        {100, 36, [] { return static_cast<const char*>(zk::song().composer); }},
    };
    for (const auto& f : fields) {
        clickAt(f.x, f.y);
        EXPECT_EQ(zk::app().globalKeysEnabled, 0);
        const kvb::Voice& voice = kvb::player().voices[0];
        const kvb::Instrument* before = voice.instrument;
        typeAsd();
        EXPECT_STREQ(f.text(), "asd");
        EXPECT_EQ(voice.instrument, before) << "no note was played";
        EXPECT_TRUE(zk::app().songModified);
        key(apptest::kScanEnter);
        EXPECT_EQ(zk::app().globalKeysEnabled, 1);
    }

    // Clicking the other field hands the keys from one to the other; closing
    // the window while editing gives them back.
    clickAt(100, 12);
    clickAt(100, 36);
    EXPECT_EQ(zk::app().globalKeysEnabled, 0);
    zk::app().desktop->closeTop();
    pump(20 * kMs);
    EXPECT_EQ(zk::findWindow(zk::kKindModuleVars), nullptr);
    EXPECT_EQ(zk::app().globalKeysEnabled, 1);
}

TEST_F(ModuleVarsFixture, FrequencyTableStopsTheVoicesAndSwitchesThePitchScale) {
    zktest::ModuleBuilder b(4);
    b.addInstrument();
    useSong(b);
    instrument = &zk::song().instruments[0];
    open();
    const struct {
        int y;
        bool linear;
    } cases[] = {{100, true}, {84, false}, {100, true}};
    for (const auto& c : cases) {
        for (int v = 0; v < 4; ++v)
            kvb::playNote(v, instrument, 48);
        pump(20 * kMs);
        ASSERT_NE(kvb::voiceSample(3), nullptr);
        clickAt(24, c.y);
        EXPECT_EQ((zk::song().flags & kvb::MODULE_LINEAR_FREQUENCIES) != 0, c.linear);
        EXPECT_EQ(kvb::player().linearFrequencies, c.linear ? 1 : 0);
        for (int v = 0; v < 4; ++v)
            EXPECT_EQ(kvb::voiceSample(v), nullptr) << v;
        // The next note uses the scale chosen.
        kvb::playNote(0, instrument, 48);
        kvb::i32 expected = c.linear ? kvb::i32(instrument->samples[0].linearBase - 48 * 64)
                                     : kvb::i32(instrument->samples[0].periodTable[48]);
        EXPECT_EQ(kvb::player().channels[0].period, expected);
    }
}

TEST_F(ModuleVarsFixture, SpeedAndTempoActOnThePlayingSongAtOnce) {
    zktest::ModuleBuilder b(4);
    b.speed(6).tempo(125);
    useSong(b);
    open();
    zk::commandPlay();
    pump(50 * kMs);
    zk::app().songModified = false;

    // Speed: three clicks on its down arrow; tempo: typed.
    for (int i = 0; i < 3; ++i)
        clickAt(270, 78);
    EXPECT_EQ(zk::song().initialSpeed, 3);
    EXPECT_EQ(kvb::player().speed, 3);
    EXPECT_TRUE(zk::app().songModified);
    kvb::u32 rows = kvb::player().rowsRead;
    pump(600 * kMs); // 30 ticks at 125 BPM: ten rows of speed 3
    EXPECT_NEAR(double(kvb::player().rowsRead - rows), 10.0, 1.0);

    clickAt(300, 100);
    EXPECT_EQ(zk::app().globalKeysEnabled, 0);
    // 2 5 0 Enter (the field's text is selected, so typing replaces it)
    for (apptest::u8 scan : {apptest::u8(0x03), apptest::u8(0x06), apptest::u8(0x0B)})
        key(scan);
    key(apptest::kScanEnter);
    EXPECT_EQ(zk::song().initialTempo, 250);
    EXPECT_EQ(kvb::player().tempo, 250);
    EXPECT_EQ(kvb::tickDuration(), kvb::tickDurationFor(250));
    EXPECT_EQ(zk::app().globalKeysEnabled, 1);
    // Out of range is refused.
    clickAt(300, 100);
    for (apptest::u8 scan : {apptest::u8(0x02), apptest::u8(0x0B)})
        key(scan); // 1 0
    key(apptest::kScanEnter);
    EXPECT_EQ(zk::song().initialTempo, 250);
}

TEST_F(ModuleVarsFixture, FormatRulesFlagAndANewSongRebindsEveryControl) {
    open();
    clickAt(176, 58);
    EXPECT_NE(zk::song().flags & kvb::MODULE_FORMAT_RULES, 0u);
    clickAt(176, 58);
    EXPECT_EQ(zk::song().flags & kvb::MODULE_FORMAT_RULES, 0u);

    zktest::ModuleBuilder b(4);
    b.speed(9).tempo(99).linear();
    std::strcpy(b.module().songName, "Second song");
    b.module().flags |= kvb::MODULE_FORMAT_RULES;
    useSong(b);
    pump(50 * kMs);
    EXPECT_EQ(window->nameField->buffer, zk::song().songName);
    EXPECT_EQ(window->composerField->buffer, zk::song().composer);
    EXPECT_EQ(window->speedLink.value, &zk::song().initialSpeed);
    EXPECT_EQ(window->tempoLink.value, &zk::song().initialTempo);
    EXPECT_EQ(window->frequencyMode, 1);
    EXPECT_TRUE(window->frequencyButtons[1]->isSelected());
    EXPECT_EQ(window->formatRules, 1);
    EXPECT_STREQ(window->speedField->display, "09");
    EXPECT_STREQ(window->tempoField->display, "099");
    // Edits go to the new song.
    clickAt(270, 78);
    EXPECT_EQ(zk::song().initialSpeed, 8);
}

} // namespace
