// The channels window: effect names and colours, notes by octave, rows that
// follow the playing song, the height snapping to rows and the panning
// slider with its pop-up.
#include "TestSong.h"

#include "gfx/DrawContext.h"
#include "gfx/Font.h"
#include "gfx/Surface.h"
#include "sound/Player.h"
#include "tracker/monitors/ChannelsWindow.h"

#include <string>
#include <vector>

namespace {

using apptest::kMs;
using apptest::Point;
using apptest::Rect;
using apptest::useSong;
using gui::i16;
using gui::u8;

// Each case gives a command and its parameter byte. Some commands are split by the parameter:
// command 10 is "Vol up" when the high nibble is set (50h) and "Vol down" when only the low one is
// (05h), and command 15 is a speed up to 20h and a tempo from 21h. Within command 14, 60h begins a
// loop while 62h, with a count, ends it.
TEST(ChannelsEffectNames, NamesAndColoursFollowCommandAndParameter) {
    struct Case {
        int command, parameter;
        const char* name;
        u8 colour;
    } cases[] = {
        {10, 0x05, "Vol down", 15},
        {10, 0x50, "Vol up", 15},
        {12, 0x40, "Volume", 15},
        {0, 0x00, "", 0},
        {0, 0x47, "Arpeggio", 23},
        {1, 0x01, "Porta up", 23},
        {3, 0x10, "Porta to", 23},
        {5, 0x01, "Porta+Vs", 15},
        {8, 0x40, "Fine pan", 47},
        {9, 0x10, "Smp offset", 39},
        {11, 0x02, "Pos jump", 28},
        {13, 0x32, "Break patt", 31},
        {15, 0x20, "Set speed", 55},
        {15, 0x21, "Set tempo", 55},
        {15, 0x00, "Set speed", 55},
        {16, 0x40, "Global vol", 15},
        {17, 0x01, "GVol slide", 15},
        {20, 0, "Key off", 39},
        {21, 3, "Env pos", 39},
        {25, 0x10, "Pan slide", 47},
        {27, 0x81, "Retrig+Vs", 39},
        {29, 0x11, "Tremor", 15},
        {30, 0x11, "Fine vibr", 23},
        {33, 0x12, "E F porta", 23},
        {36, 0x0F, "Vol slide", 15},
        {37, 0xF1, "Porta up", 23},
        {38, 0xE1, "Porta down", 23},
        {39, 0x01, "Vibrato+Vs", 15},
        {40, 3, "Set speed", 55},
        // The extended command by its high nibble.
        {14, 0x00, "", 0},
        {14, 0x13, "F porta up", 23},
        {14, 0x22, "F porta dn", 23},
        {14, 0x31, "Set gliss", 23},
        {14, 0x58, "Finetune", 23},
        {14, 0x60, "Loop begin", 31},
        {14, 0x62, "Loop end", 31},
        {14, 0x71, "Set trem", 15},
        {14, 0x8F, "Panning", 47},
        {14, 0x93, "Retrig", 39},
        {14, 0xA1, "F vol up", 15},
        {14, 0xB1, "F vol down", 15},
        {14, 0xC2, "Cut note", 39},
        {14, 0xD2, "Delay note", 39},
        {14, 0xE1, "Patt delay", 31},
        {14, 0xF1, "", 0},
        // Commands without an action, and beyond the set.
        {18, 0x11, "", 0},
        {24, 0x11, "", 0},
        {35, 0x11, "", 0},
        {41, 0x11, "", 0},
        {255, 0, "", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.command << " " << c.parameter);
        zk::EffectName e = zk::effectName(c.command, c.parameter);
        EXPECT_STREQ(e.name, c.name);
        // An effect without a name has nothing to colour, so the 0 in those cases is not compared.
        if (*c.name) {
            EXPECT_EQ(e.colour, c.colour);
        }
    }
}

// A note is twelve times the octave plus the step within it: 48 is 4 * 12 and reads "C-4", 119 is
// 9 * 12 + 11 and reads "B-9". Notes outside 0 to 119 give an empty text. The text for note 50 is
// written in two pieces because the digit 4 would otherwise be taken into the hexadecimal escape
// before it.
TEST(ChannelsNotes, NameOfTheSetAndOctaveDigitColouredByOctave) {
    struct Case {
        int note, set;
        const char* text;
    } cases[] = {
        {48, 0, "C-4"},
        {49, 0, "C#4"},
        {119, 0, "B-9"},
        {0, 0, "C-0"},
        {50, 1,
         "r\x82"
         "4"},
        {55, 1, "so4"},
        {70, 1, "l#5"},
        {-1, 0, ""},
        {120, 0, ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(zk::noteText(c.note, c.set), c.text) << c.note;
    // Five colours serve ten octaves, so octave 5 begins again with the colour of octave 0.
    const u8 colours[10] = {15, 23, 31, 39, 47, 15, 23, 31, 39, 47};
    for (int octave = 0; octave < 10; ++octave)
        EXPECT_EQ(zk::octaveColour(octave), colours[octave]);
}

struct ChannelsFixture : apptest::AppFixture {
    zk::ChannelsWindow* window = nullptr;

    // Makes the builder's song the current one, as a load does.
    void open() {
        window = apptest::openAs<zk::ChannelsWindow>(*this, zk::kKindChannels);
        // A failed assertion leaves only this function, not the test that called it.
        ASSERT_NE(window, nullptr);
    }
    // Turns a pixel column within a track's row into screen coordinates; rows lie
    // kChannelRowHeight apart, counted from the top of the client area.
    Point cell(int track, int x) const {
        Point c = window->clientOrigin();
        return Point{i16(c.x + x), i16(c.y + track * zk::kChannelRowHeight)};
    }
    // True when the screen at `at` shows `text` in the 8x14 font, in
    // `colour` on black, and nothing else up to `width` pixels.
    static bool showsText(Point at, int width, const std::string& text, u8 colour) {
        // The expected picture is drawn into a surface of its own and compared with the screen
        // pixel by pixel. An empty text therefore checks that the whole area is black.
        auto expected = gfx::MemorySurface::create(width, zk::kChannelRowHeight);
        gfx::DrawContext dc;
        dc.fill = 48;
        dc.pen = colour;
        gfx::setDrawSurface(expected.get());
        gfx::fillRect(dc, Point{0, 0}, Point{i16(width - 1), i16(zk::kChannelRowHeight - 1)});
        gfx::drawText(dc, Point{0, 0}, gfx::font8x14(), text);
        // Detached before the surface is freed at the end of this function.
        gfx::setDrawSurface(nullptr);
        // Only the low six bits of a drawn pixel are compared, which gives colours 0 to 63.
        for (int y = 0; y < zk::kChannelRowHeight; ++y)
            for (int x = 0; x < width; ++x)
                if (pixel(at.x + x, at.y + y) != (expected->pixel(x, y) & 0x3F)) return false;
        return true;
    }
};

TEST_F(ChannelsFixture, RowsShowWhatEachTrackPlaysAndTheRowsEffects) {
    zktest::ModuleBuilder b(4);
    int ins = b.addInstrument();
    std::snprintf(b.instrument(ins).name, sizeof b.instrument(ins).name, "%s",
                  "Soft piano with a long name");
    // Speed 31 keeps the first row on screen for a long while.
    b.speed(31);
    // Command 10 with 05h belongs in the left effect column as "Vol down", command 12 in the right
    // one as "Volume". Note 61 on the next track is 5 * 12 + 1, so "C#5".
    b.note(0, 0, 0, 48, ins).left(0, 0, 0, 10, 0x05).right(0, 0, 0, 12, 0x30);
    b.note(0, 0, 1, 61, ins).left(0, 0, 1, 12, 0x40);
    useSong(b);
    open();
    zk::commandPlay();
    pump(60 * kMs);

    // The field is 160 pixels wide and a letter 8, so the name is cut after 20 characters.
    EXPECT_TRUE(showsText(cell(0, 24), 160, "Soft piano with a lo", 63));
    EXPECT_TRUE(showsText(cell(0, 188), 24, "C-4", 47));
    EXPECT_TRUE(showsText(cell(1, 188), 24, "C#5", 15));
    // The volume is shown in decimal: the parameter 40h appears as 64.
    EXPECT_TRUE(showsText(cell(1, 216), 16, "64", 63));
    EXPECT_TRUE(showsText(cell(0, 236), 80, "Vol down", 15));
    EXPECT_TRUE(showsText(cell(0, 320), 80, "Volume", 15));
    EXPECT_TRUE(showsText(cell(1, 236), 80, "Volume", 15));
    EXPECT_TRUE(showsText(cell(2, 24), 160, "", 63)) << "an idle voice shows no instrument";
    EXPECT_TRUE(showsText(cell(2, 188), 24, "", 63));

    // Stopped, the effect columns go blank; the note set changes the names.
    zk::stopEverything();
    zk::app().config.noteSet = 1;
    // The note is played straight on the voice with the song stopped, so the name column must
    // follow the voice and not the pattern. Note 50 is the third of octave 4 and keeps that
    // octave's colour, 47.
    kvb::playNote(0, &zk::song().instruments[0], 50);
    pump(60 * kMs);
    EXPECT_TRUE(showsText(cell(0, 236), 80, "", 63));
    EXPECT_TRUE(showsText(cell(0, 320), 80, "", 63));
    EXPECT_TRUE(showsText(cell(0, 188), 24,
                          "r\x82"
                          "4",
                          47));
}

TEST_F(ChannelsFixture, HeightSnapsToWholeRowsAndRowsFollowTheTracks) {
    open();
    // A fitting height is 30 pixels plus 14 for each row. 95 leaves room for four rows and drops
    // to 86, 10 is raised to the single row of 44, and 2000 stops at 32 rows, 478.
    struct Case {
        i16 asked, snapped;
    } cases[] = {{86, 86}, {100, 100}, {95, 86}, {10, 44}, {2000, 32 * 14 + 30}};
    for (const Case& c : cases) {
        i16 w = window->width(), h = c.asked;
        window->adjustSize(w, h);
        EXPECT_EQ(h, c.snapped) << c.asked;
    }
    // adjustSize changes only the values passed to it: the window still has its four rows although
    // the last case asked for 2000.
    EXPECT_EQ(window->visibleRows(), 4);
    EXPECT_EQ(window->shownTracks(), 4);
    ASSERT_TRUE(kvb::setTrackCount(zk::song(), 2));
    pump(50 * kMs);
    EXPECT_EQ(window->shownTracks(), 2);
    // The third row is now the window's bare face.
    Point p = cell(2, 100);
    // A live row would show black, 48, here.
    EXPECT_EQ(pixel(p.x, p.y + 6), 61);
}

TEST_F(ChannelsFixture, ACoveredWindowDrawsOnlyWhereItShows) {
    open();
    // A window over the left part of rows 1 to 3, then every row changes.
    Point c = cell(1, 0);
    auto* cover =
        new gui::Window(Rect{i16(c.x - 10), c.y, i16(c.x + 200), i16(c.y + 100)}, "Cover", 0);
    zk::app().desktop->insert(cover);
    // The cover has to be on the screen before its pixels are remembered.
    pump(20 * kMs);
    std::vector<u8> before;
    for (int y = cover->rect.y1; y <= cover->rect.y2; ++y)
        for (int x = cover->rect.x1; x <= cover->rect.x2; ++x)
            before.push_back(pixel(x, y));
    for (int k = 0; k < 4; ++k)
        kvb::setTrackPanning(k, 10 * k - 20);
    // One track fewer turns the fourth row into bare face, which is also drawing beneath the
    // cover.
    ASSERT_TRUE(kvb::setTrackCount(zk::song(), 3));
    pump(50 * kMs);
    for (int k = 0; k < 3; ++k)
        kvb::setTrackPanning(k, 5 - 10 * k);
    // Other note names are a further reason for rows to be drawn again, on top of the second set
    // of pannings.
    zk::app().config.noteSet = 1;
    pump(50 * kMs);
    std::vector<u8> after;
    for (int y = cover->rect.y1; y <= cover->rect.y2; ++y)
        for (int x = cover->rect.x1; x <= cover->rect.x2; ++x)
            after.push_back(pixel(x, y));
    EXPECT_EQ(after, before);
    // Equal pixels prove something only if the cover was in front all the time.
    EXPECT_EQ(zk::app().desktop->top, cover);
}

TEST_F(ChannelsFixture, SliderAndPopupSetTheTrackPanning) {
    open();
    Point slider = cell(1, 404 + 80);
    // Holds the right button, moves to the item and lets go there. Items are 16 pixels high, so
    // item 2 is aimed at 42 pixels below the top of the row. The events lie 2, 20 and 40 ms ahead,
    // and the 100 ms pumped afterwards let them all happen.
    auto choose = [&](int item) {
        pc.moveMouse(slider.x, slider.y + 5);
        pc.pressButtons(gfx::kRightButton, 2 * kMs);
        pc.moveMouse(slider.x + 8, slider.y + 5 + item * 16 + 5, 20 * kMs);
        pc.pressButtons(0, 40 * kMs);
        pump(100 * kMs);
    };
    choose(0);
    // The first item sets a value apart from the range -64 to 64 that the other three cover.
    EXPECT_EQ(kvb::voiceOps.getVoicePanning(1), -128);
    // The slider shows "Srn" in white on black.
    int white = 0;
    // Counting white pixels shows that there is text without tying the test to its exact place.
    for (int x = 404; x <= 563; ++x)
        for (int y = 0; y < 14; ++y)
            white += pixel(cell(1, x).x, cell(1, x).y + y) == 63;
    EXPECT_GT(white, 10);
    EXPECT_EQ(pixel(cell(1, 405).x, cell(1, 405).y + 1), 48);

    // The voice's own field holds twice the value, so -64 becomes -128. The centre comes last
    // because the click below starts from it.
    const struct { int item, panning; } places[] = {{1, -64}, {3, 64}, {2, 0}};
    for (const auto& p : places) {
        choose(p.item);
        EXPECT_EQ(kvb::voiceOps.getVoicePanning(1), p.panning) << p.item;
        EXPECT_EQ(kvb::player().voices[1].panning, p.panning * 2);
    }
    // A press left of the thumb moves the slider a page to the left.
    click(cell(1, 410).x, cell(1, 410).y + 5);
    // One page is 32, so the slider goes from 0 to -32 and the voice's field to -64.
    EXPECT_EQ(kvb::voiceOps.getVoicePanning(1), -32);
    EXPECT_EQ(kvb::player().voices[1].panning, -64);
}

} // namespace
