// The instrument editor in a started tracker, driven by mouse and keys: the
// sample settings and their loop clamping, the keyboard's sample map, the
// envelope graph, the misc page, rebinding, and the wave page.
#include "tracker/InstrumentWindowsFixture.h"

#include "gui/NumberField.h"
#include "player/ModuleBuilder.h"
#include "sound/Player.h"
#include "sound/formats/FormatTables.h"
#include "tracker/TrackerProcess.h"
#include "tracker/common/NoteKeyboardHook.h"
#include "tracker/common/Transport.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <unistd.h>

namespace {

using namespace apptest;

// Client coordinates of the editor's parts.
constexpr int kPageX = 8, kPageY = 236; // the tab panel
constexpr int kGraphX = kPageX + 8, kGraphY = kPageY + 32;
constexpr int kWaveX = kPageX + 4, kWaveY = kPageY + 4; // the waveform view, 430 pixels wide
constexpr int kWaveWidth = 430;

struct InstrumentEditorTest : InstrumentWindowsFixture {
    zk::InstrumentEditorWindow* editor = nullptr;
    void openEditor() {
        editor = static_cast<zk::InstrumentEditorWindow*>(
            &open(zk::kKindInstrumentEditor, Point{0, 89}));
    }
    void clickClient(int x, int y, u16 buttons = gfx::kLeftButton) {
        clickAt(at(*editor, x, y), buttons);
    }
    void dragClient(int x1, int y1, int x2, int y2) {
        drag(at(*editor, x1, y1), at(*editor, x2, y2));
    }
    void showPage(int page) { clickClient(8 + 30 + 64 * page, 227); }
    kvb::Instrument& instrument(int n = 1) { return zk::song().instruments[n - 1]; }
    kvb::Sample& sample(int n = 0) { return instrument().samples[n]; }
    static const char* shown(gui::Widget* w) { return static_cast<gui::NumberField*>(w)->display; }
    // Points (x, y) of the volume envelope, table rebuilt.
    void setPoints(std::vector<std::pair<int, int>> points) {
        kvb::Envelope& e = instrument().volumeEnvelope;
        e.pointCount = gui::u16(points.size());
        for (size_t k = 0; k < points.size(); ++k)
            e.points[k] = kvb::EnvelopePoint{points[k].first, points[k].second};
        kvb::buildEnvelopeTable(e);
        editor->repaint();
    }
};

TEST_F(InstrumentEditorTest, LoopPointsAreTypedInFramesAndClamped) {
    struct Case {
        const char* name;
        bool sixteenBit;
        kvb::u32 lengthBytes;
        kvb::u32 beginBytes, endBytes; // before
        int fieldY;                    // 120 Begin, 136 End
        const char* typed;
        kvb::u32 wantBegin, wantEnd; // bytes
    };
    const Case cases[] = {
        {"16-bit end beyond the length", true, 10000, 0, 2000, 136, "6000", 0, 10000},
        {"16-bit end inside", true, 10000, 0, 2000, 136, "1234", 0, 2468},
        {"begin above the end", false, 64, 0, 40, 120, "50", 40, 40},
        {"end below the begin", false, 64, 30, 40, 136, "10", 30, 30},
        {"16-bit begin", true, 10000, 0, 8000, 120, "300", 600, 8000},
    };
    makeInstruments({1});
    openEditor();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<kvb::u8> data(c.lengthBytes, 3);
        sample().flags = c.sixteenBit ? kvb::SAMPLE_16BIT : 0;
        sample().loopMode = kvb::LOOP_FORWARD;
        ASSERT_TRUE(
            kvb::replaceSampleData(sample(), data.data(), c.lengthBytes, c.beginBytes, c.endBytes));
        editor->repaint();
        pump(20 * kMs);
        kvb::playNote(0, &instrument(), 48);
        clickClient(380, c.fieldY + 8);
        typeNumber(c.typed);
        EXPECT_EQ(sample().loopBegin, c.wantBegin);
        EXPECT_EQ(sample().loopEnd, c.wantEnd);
        EXPECT_EQ(kvb::player().voices[0].sample, nullptr) << "the voice playing it stopped first";
        char length[16];
        std::snprintf(length, sizeof length, "%9i", int(c.lengthBytes / (c.sixteenBit ? 2 : 1)));
        EXPECT_STREQ(shown(editor->lengthShown), length) << "the length in frames";
    }
}

// Switching a loop on over no frames (as a WAV without a loop loads) loops
// the whole sample; a loop already set is kept, and Off keeps the points.
TEST_F(InstrumentEditorTest, ALoopSwitchedOnOverNoFramesLoopsTheWholeSample) {
    struct Case {
        const char* name;
        kvb::u32 beginBytes, endBytes;
        int buttonX; // "->" or "<->"
        kvb::i32 wantMode;
        kvb::u32 wantBegin, wantEnd;
    };
    const Case cases[] = {
        {"forward over no frames", 0, 0, 390, kvb::LOOP_FORWARD, 0, 6000},
        {"ping-pong over no frames", 0, 0, 428, kvb::LOOP_PINGPONG, 0, 6000},
        {"an empty loop inside", 300, 300, 390, kvb::LOOP_FORWARD, 0, 6000},
        {"a loop already set", 1000, 4000, 390, kvb::LOOP_FORWARD, 1000, 4000},
        {"off keeps the points", 0, 0, 352, kvb::LOOP_OFF, 0, 0},
    };
    makeInstruments({1});
    openEditor();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<kvb::u8> data(6000, 3);
        sample().loopMode = kvb::LOOP_OFF;
        ASSERT_TRUE(kvb::replaceSampleData(sample(), data.data(), 6000, c.beginBytes, c.endBytes));
        sample().loopMode = c.wantMode == kvb::LOOP_OFF ? kvb::LOOP_FORWARD : kvb::LOOP_OFF;
        editor->repaint();
        pump(20 * kMs);
        clickClient(c.buttonX, 112);
        pump(20 * kMs);
        EXPECT_EQ(sample().loopMode, c.wantMode);
        EXPECT_EQ(sample().loopBegin, c.wantBegin);
        EXPECT_EQ(sample().loopEnd, c.wantEnd);
        char end[16];
        std::snprintf(end, sizeof end, "%9i", int(c.wantEnd));
        EXPECT_STREQ(shown(editor->endShown), end) << "the End field shows it";
    }
}

// The digits 2, 3, 5, 6, 7, 9 and 0 are note keys: with the note keyboard in
// place, a number typed into a field must still reach the field whole, and
// play nothing.
TEST_F(InstrumentEditorTest, NumbersTypedIntoFieldsKeepTheirNoteKeyDigits) {
    makeInstruments({1}, 40000);
    openEditor();
    zk::installNoteKeyboardHook();
    struct Case {
        int fieldY; // 64 Base freq, 120 Begin, 136 End
        const char* typed;
        kvb::i32 want;
        kvb::i32 (*read)(const kvb::Sample&);
    } cases[] = {
        {64, "22050", 22050, [](const kvb::Sample& s) { return s.baseFrequency; }},
        {136, "35790", 35790, [](const kvb::Sample& s) { return kvb::i32(s.loopEnd); }},
        {120, "2569", 2569, [](const kvb::Sample& s) { return kvb::i32(s.loopBegin); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        clickClient(380, c.fieldY + 8);
        typeNumber(c.typed);
        EXPECT_EQ(c.read(sample()), c.want);
        EXPECT_EQ(zk::app().globalKeysEnabled, 1) << "the note keys are back after the field";
    }
    for (int t = 0; t < kvb::MAX_TRACKS; ++t)
        EXPECT_EQ(kvb::player().voices[t].instrument, nullptr) << "no digit played a note";
    zk::removeNoteKeyboardHook();
}

TEST_F(InstrumentEditorTest, DraggingAcrossAnOctaveAssignsTheSelectedSample) {
    makeInstruments({3});
    openEditor();
    clickClient(60, 8 + 14 * 2 + 5); // the third sample
    ASSERT_EQ(editor->selectedSample, 2);
    // From B of the first shown octave (octave 2) down to its C, low on the keys.
    dragClient(8 + 65, 160 + 40, 8 + 2, 160 + 40);
    for (int n = 0; n < kvb::NOTE_COUNT; ++n)
        EXPECT_EQ(instrument().sampleMap[n], n >= 24 && n <= 35 ? 2 : 0) << "note " << n;
    EXPECT_TRUE(zk::app().songModified);

    // A black key: the upper part of the keys between C and D is C#.
    clickClient(428 + 8, 160 + 5); // octave up: octave 3 first
    dragClient(8 + 10, 160 + 10, 8 + 10, 160 + 10);
    EXPECT_EQ(instrument().sampleMap[37], 2);
    EXPECT_EQ(instrument().sampleMap[36], 0);
}

TEST_F(InstrumentEditorTest, EnvelopePointsInsertDeleteAndDragWithinTheirLimits) {
    makeInstruments({1});
    openEditor();
    kvb::Envelope& e = instrument().volumeEnvelope;
    auto graph = [&](int x, int y) { return Point{i16(kGraphX + x), i16(kGraphY + y)}; };
    auto press = [&](Point p, u16 buttons) { clickClient(p.x, p.y, buttons); };

    // An empty spot: a point at x - 2 with the value under the pointer.
    kvb::playNote(1, &instrument(), 48);
    press(graph(102, 32), gfx::kLeftButton);
    ASSERT_EQ(e.pointCount, 3);
    EXPECT_EQ(e.points[2].x, 100);
    EXPECT_EQ(e.points[2].y, 68);
    EXPECT_EQ(e.tableLength, 101) << "the table follows the points";
    EXPECT_EQ(e.envelopeTable[75], 128 + (75 - 50) * (68 - 128) / 50);
    EXPECT_EQ(kvb::player().voices[1].instrument, nullptr) << "the instrument's voices stopped";

    press(graph(102, 32), gfx::kRightButton);
    EXPECT_EQ(e.pointCount, 2) << "a right press deletes";
    press(graph(52, 2), gfx::kRightButton);
    EXPECT_EQ(e.pointCount, 2) << "never fewer than two";
    press(graph(2, 2), gfx::kRightButton);
    EXPECT_EQ(e.pointCount, 2) << "never the first";

    // Dragging: x strictly between the neighbours, at most 331 for the last.
    dragClient(kGraphX + 52, kGraphY + 2, kGraphX + 400, kGraphY + 32);
    EXPECT_EQ(e.points[1].x, 331);
    EXPECT_EQ(e.points[1].y, 64);
    setPoints({{0, 64}, {20, 64}, {40, 64}});
    dragClient(kGraphX + 22, kGraphY + 32, kGraphX + 60, kGraphY - 30);
    EXPECT_EQ(e.points[1].x, 39);
    EXPECT_EQ(e.points[1].y, 128) << "values clamp to the range";
    dragClient(kGraphX + 2, kGraphY + 32, kGraphX + 30, kGraphY + 60);
    EXPECT_EQ(e.points[0].x, 0) << "the first point stays at 0";
    EXPECT_EQ(e.points[0].y, 8);

    std::vector<std::pair<int, int>> twelve;
    for (int k = 0; k < 12; ++k)
        twelve.push_back({10 * k, 64});
    setPoints(twelve);
    press(graph(250, 50), gfx::kLeftButton);
    EXPECT_EQ(e.pointCount, 12) << "twelve points at most";
}

TEST_F(InstrumentEditorTest, FadeoutSliderStepsOf41) {
    makeInstruments({1});
    openEditor();
    showPage(2);
    // Two presses right of the thumb move a page of 50 each.
    clickClient(kPageX + 250, kPageY + 15);
    EXPECT_EQ(instrument().fadeout, 50 * 41);
    clickClient(kPageX + 250, kPageY + 15);
    EXPECT_EQ(instrument().fadeout, 4100);
    clickClient(kPageX + 80, kPageY + 15); // the left arrow
    EXPECT_EQ(instrument().fadeout, 99 * 41);
    clickClient(kPageX + 88 + 20, kPageY + 95); // the third waveform, ramp down
    EXPECT_EQ(instrument().vibratoType, 2);
}

TEST_F(InstrumentEditorTest, RebindsToANewCurrentInstrumentAndDisablesWithoutOne) {
    makeInstruments({1, 1, 0});
    instrument(1).samples[0].defaultVolume = 20;
    instrument(2).samples[0].defaultVolume = 40;
    openEditor();
    Point volumeUp{430 + 8, 8 + 8};
    clickClient(volumeUp.x, volumeUp.y);
    EXPECT_EQ(instrument(1).samples[0].defaultVolume, 21);

    zk::app().instrumentLink.set(2);
    pump(50 * kMs);
    clickClient(volumeUp.x, volumeUp.y);
    EXPECT_EQ(instrument(2).samples[0].defaultVolume, 41);
    EXPECT_EQ(instrument(1).samples[0].defaultVolume, 21);

    struct Case {
        int current;
        bool instrumentControls, sampleControls;
    };
    for (Case c : {Case{3, true, false}, Case{0, false, false}, Case{9, false, false},
                   Case{1, true, true}}) {
        zk::app().instrumentLink.set(c.current);
        pump(50 * kMs);
        zk::app().songModified = false;
        clickClient(volumeUp.x, volumeUp.y); // a sample control
        clickClient(8 + 10, 106 + 8);        // Add
        EXPECT_EQ(zk::app().songModified, c.instrumentControls) << c.current;
        if (c.current == 1) {
            EXPECT_EQ(instrument(1).samples[0].defaultVolume, 22);
            EXPECT_EQ(instrument(1).sampleCount, 2);
        }
        if (c.current == 3) {
            EXPECT_EQ(instrument(3).sampleCount, 1) << "Add works without samples";
        }
    }
}

TEST_F(InstrumentEditorTest, WavePageSelectsCropsUndoesAndDragsTheLoopEnd) {
    makeInstruments({1});
    std::vector<kvb::u8> ramp(64);
    for (int i = 0; i < 64; ++i)
        ramp[size_t(i)] = kvb::u8(i * 2 - 64);
    sample().loopMode = kvb::LOOP_FORWARD;
    ASSERT_TRUE(kvb::replaceSampleData(sample(), ramp.data(), 64, 0, 32));
    openEditor();
    showPage(3);
    auto frameAt = [](int column) { return column * 64 / kWaveWidth; };

    // The loop end's marker follows the pointer, clamped like the field.
    const int endColumn = 32 * kWaveWidth / 64;
    dragClient(kWaveX + endColumn, kWaveY + 20, kWaveX + 100, kWaveY + 20);
    EXPECT_EQ(sample().loopEnd, kvb::u32(frameAt(100)));
    EXPECT_EQ(sample().loopBegin, 0u);

    dragClient(kWaveX + 150, kWaveY + 30, kWaveX + 300, kWaveY + 30);
    clickClient(kPageX + 220 + 30, kPageY + 80); // Crop
    const int from = frameAt(150), to = frameAt(300);
    ASSERT_EQ(sample().length, kvb::u32(to - from));
    EXPECT_EQ(0, std::memcmp(sample().data, ramp.data() + from, size_t(to - from)));
    EXPECT_TRUE(zk::app().songModified);

    clickClient(kPageX + 220 + 30, kPageY + 100); // Undo
    ASSERT_EQ(sample().length, 64u);
    EXPECT_EQ(0, std::memcmp(sample().data, ramp.data(), 64));

    clickClient(kPageX + 364 + 30, kPageY + 80); // Reverse, nothing selected: all
    EXPECT_EQ(sample().data[0], ramp[63]);
    EXPECT_EQ(sample().data[63], ramp[0]);
    clickClient(kPageX + 4 + 30, kPageY + 100); // Normalise
    int peak = 0;
    for (int i = 0; i < 64; ++i)
        peak = std::max(peak, std::abs(int(kvb::i8(sample().data[i]))));
    EXPECT_EQ(peak, 127);
}

} // namespace

namespace {

using apptest::TrackerProcess;

// Runs in a folder of its own below /tmp with a short name: the program
// knows the song by its DOS path, in which a long folder name is an alias
// (ZKTRA~12) whose number moves while other runs create and remove their
// folders beside it.
class PrivateTemp {
  public:
    PrivateTemp() : path_("/tmp/zki" + std::to_string(getpid() % 100000)) {
        if (const char* t = std::getenv("TMPDIR")) saved_ = t, hadSaved_ = true;
        std::filesystem::create_directories(path_);
        setenv("TMPDIR", path_.c_str(), 1);
    }
    ~PrivateTemp() {
        if (hadSaved_)
            setenv("TMPDIR", saved_.c_str(), 1);
        else
            unsetenv("TMPDIR");
        std::error_code ec;
        std::filesystem::remove_all(path_, ec);
    }
    PrivateTemp(const PrivateTemp&) = delete;
    PrivateTemp& operator=(const PrivateTemp&) = delete;

  private:
    std::string path_;
    std::string saved_;
    bool hadSaved_ = false;
};

// The real program, while the song plays: an envelope point dragged with
// the mouse, the loop switched on (over the whole sample, which had none)
// and its end dragged from the right edge, the song saved as ZKM; the file
// read back holds what was edited.
TEST_F(InstrumentEditorTest, ScriptedEditWhilePlayingIsSaved) {
    for (const char* cards : {"sb16", "gus"}) {
        SCOPED_TRACE(cards);
        PrivateTemp temp;
        TrackerProcess run;
        std::filesystem::copy_file(std::string(ZK_SOURCE_DIR) + "/data/demo.zkm",
                                   run.path("SONG.ZKM"));
        // The editor opens at (160, 90), client origin (166, 114), once the
        // About and Welcome boxes are gone; a second or more between events.
        const char* script =
            "1.0 key Enter\n3.0 key Enter\n5.0 key Shift+F3\n"
            "8.0 press 234 384\n9.0 move 260 390\n10.0 move 334 416\n12.0 release 334 416\n"
            "14.0 click 557 226\n16.0 click 378 341\n"
            "18.0 press 606 370\n19.0 move 500 370\n20.0 move 378 370\n22.0 release 378 370\n"
            "24.0 click 20 65\n27.0 quit\n";
        TrackerProcess::Result r = run.run(script, "SONG.ZKM", std::string("ZK_CARDS=") + cards);
        ASSERT_EQ(r.status, 0) << r.errors;
        kvb::Module* saved = kvb::LoadModule(run.path("SONG.ZKM"));
        ASSERT_NE(saved, nullptr);
        ASSERT_GE(saved->instrumentCount, 1);
        const kvb::Instrument& kick = saved->instruments[0];
        ASSERT_GE(kick.volumeEnvelope.pointCount, 2);
        // Point 1 followed the pointer to graph (152, 34): x 150, value (64 - 34) x 2.
        EXPECT_NEAR(kick.volumeEnvelope.points[1].x, 150, 2);
        EXPECT_NEAR(kick.volumeEnvelope.points[1].y, 60, 4);
        ASSERT_GE(kick.sampleCount, 1);
        const kvb::Sample& s = kick.samples[0];
        EXPECT_EQ(s.loopMode, kvb::LOOP_FORWARD);
        // The end marker was dragged to column 200 of 430 over the whole sample.
        const double frames = s.length / ((s.flags & kvb::SAMPLE_16BIT) ? 2.0 : 1.0);
        const double unit = (s.flags & kvb::SAMPLE_16BIT) ? 2.0 : 1.0;
        EXPECT_NEAR(s.loopEnd / unit, 200 * frames / 430, 2 * frames / 430 + 1);
        EXPECT_EQ(s.loopBegin, 0u);
        kvb::destroyModule(saved);
    }
}

} // namespace

namespace {

TEST_F(InstrumentEditorTest, BaseNoteTakesTheNextNoteKeyAndAPressCancels) {
    makeInstruments({1});
    sample().baseNote = 0;
    openEditor();
    const Point field = at(*editor, 390, 56);
    struct Case {
        const char* name;
        bool key; // a note key, else a second press
        int octave;
        int wantNote;
    };
    const Case cases[] = {
        {"Q in octave 4", true, 4, 48}, {"Z in octave 2", true, 2, 12}, {"a press", false, 4, 12}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        zk::app().currentOctave = c.octave;
        pc.moveMouse(field.x, field.y);
        pc.pressButtons(gfx::kLeftButton, 2 * kMs);
        pc.pressButtons(0, 40 * kMs);
        if (c.key) {
            pc.tapKey(c.octave == 4 ? 0x10 : 0x2C, false, c.octave == 4 ? 'q' : 'z', 100 * kMs);
        } else {
            pc.pressButtons(gfx::kLeftButton, 100 * kMs);
            pc.pressButtons(0, 140 * kMs);
        }
        pump(300 * kMs);
        EXPECT_EQ(sample().baseNote, c.wantNote);
        EXPECT_EQ(zk::app().globalKeysEnabled, 1) << "the keys are back";
    }
    // The pitch data follows the base note: it plays at the base frequency.
    EXPECT_EQ(sample().periodTable[12], 1712);
    EXPECT_EQ(sample().linearBase, (12 - 48) * 64 + 7680);
}

TEST_F(InstrumentEditorTest, EnvelopeLoopIndicesKeepTheirOrder) {
    makeInstruments({1});
    openEditor();
    kvb::Envelope& e = instrument().volumeEnvelope;
    e.loopStart = 3;
    e.loopEnd = 5;
    editor->repaint();
    struct Case {
        int arrowX, arrowY; // page coordinates of the arrow pressed
        int presses;
        int wantStart, wantEnd;
    };
    const Case cases[] = {
        {400, 72, 4, 5, 5}, // Beg up stops at End
        {384, 88, 3, 5, 5}, // End down stops at Beg
        {400, 88, 2, 5, 7}, // End up
        {384, 72, 9, 0, 7}, // Beg down to 0
    };
    for (const Case& c : cases) {
        for (int k = 0; k < c.presses; ++k)
            clickClient(kPageX + c.arrowX + 8, kPageY + c.arrowY + 8);
        EXPECT_EQ(e.loopStart, c.wantStart);
        EXPECT_EQ(e.loopEnd, c.wantEnd);
    }
}

} // namespace

namespace {

TEST_F(InstrumentEditorTest, RightButtonAuditionsTheKeyAndReleasesIt) {
    makeInstruments({1});
    instrument().volumeEnvelope.flags = kvb::ENV_ON; // a release leaves the voice fading
    openEditor();
    struct Case {
        int x, y; // keyboard coordinates
        int note;
    };
    for (Case c : {Case{2, 40, 24}, Case{70 + 12, 10, 37}, Case{140 + 65, 45, 59}}) {
        for (int t = 0; t < kvb::MAX_TRACKS; ++t)
            kvb::stopVoice(t);
        clickClient(8 + c.x, 160 + c.y, gfx::kRightButton);
        int played = -1;
        for (int t = 0; t < kvb::MAX_TRACKS; ++t)
            if (kvb::player().voices[t].instrument == &instrument()) played = t;
        ASSERT_GE(played, 0) << c.note;
        EXPECT_EQ(kvb::channelNote(played), c.note);
        EXPECT_EQ(kvb::player().voices[played].keyOff, 1) << "released with the button";
        EXPECT_EQ(instrument().sampleMap[c.note], 0) << "an audition assigns nothing";
    }
}

} // namespace

namespace {

// A new song frees the names the windows' fields show; a repaint that comes
// before their idle step must not read them (the sanitizers watch).
TEST_F(InstrumentEditorTest, ANewSongBeforeTheIdleStepLeavesNoStaleNames) {
    makeInstruments({2, 1});
    openEditor();
    gui::Window& list = open(zk::kKindInstrumentList, Point{470, 100}, 14 * 6 + 48 - 1);
    zktest::ModuleBuilder fresh(4);
    zk::setCurrentSong(fresh.release());
    zk::songReplaced();
    editor->repaint();
    list.repaint();
    pump(50 * kMs);
    EXPECT_EQ(editor->boundInstrument(), nullptr);
    EXPECT_EQ(count(Rect{at(*editor, 30, 8).x, at(*editor, 30, 8).y, at(*editor, 255, 21).x,
                         at(*editor, 255, 21).y},
                    10),
              0)
        << "no sample row selected";
}

} // namespace
