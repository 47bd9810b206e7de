// The scopes window: the layout across the width, the trace that stands
// still on a steady note, and the three drawing modes of its pop-up.
#include "TestSong.h"

#include "sound/Player.h"
#include "tracker/monitors/ScopesWindow.h"

#include <vector>

namespace {

using apptest::kMs;
using apptest::Point;
using apptest::Rect;
using apptest::useSong;
using gui::i16;

// A width of 100 leaves 100 - 3 * 4 - 11 = 77 pixels for four scopes, 19 each, and the one left
// over goes to the last. Five would get 73 / 5 = 14, below the minimum, so four of the eight
// tracks are shown.
TEST(ScopesLayout, ScopesShareTheWidthAndStayAtLeastFifteenPixelsWide) {
    struct Case {
        int width, tracks;
        std::vector<zk::ScopePlace> places;
    } cases[] = {
        {100, 8, {{6, 19}, {29, 19}, {52, 19}, {75, 20}}},
        {600, 4, {{6, 144}, {154, 144}, {302, 144}, {450, 145}}},
        {40, 1, {{6, 29}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.width << " " << c.tracks);
        std::vector<zk::ScopePlace> got = zk::scopeLayout(c.width, c.tracks);
        ASSERT_EQ(got.size(), c.places.size());
        for (size_t i = 0; i < got.size(); ++i) {
            EXPECT_EQ(got[i].x, c.places[i].x) << i;
            EXPECT_EQ(got[i].width, c.places[i].width) << i;
        }
    }
    // Across sizes: as many scopes as fit, none narrower than 15, 4 pixels apart.
    for (int width : {64, 100, 333, 600, 1279})
        for (int tracks : {1, 2, 8, 17, 32}) {
            SCOPED_TRACE(testing::Message() << width << " " << tracks);
            std::vector<zk::ScopePlace> got = zk::scopeLayout(width, tracks);
            ASSERT_FALSE(got.empty());
            EXPECT_LE(int(got.size()), tracks);
            if (int(got.size()) < tracks) {
                // Works out the width each scope would have if there were one more. At 14 or less
                // the layout was right to stop.
                int more = int(got.size()) + 1;
                EXPECT_LE((width - (more - 1) * 4 - 11) / more, 14) << "one more would have fitted";
            }
            for (size_t i = 0; i < got.size(); ++i) {
                // A lone scope is exempt from the minimum, since the layout must not come back
                // empty.
                if (got.size() > 1) {
                    EXPECT_GE(got[i].width, 15);
                }
                if (i > 0) {
                    EXPECT_EQ(got[i].x, got[i - 1].x + got[i - 1].width + 4);
                }
            }
            // The last scope ends at the same distance from the right edge whatever the division
            // leaves over.
            EXPECT_EQ(got.back().x + got.back().width - 1, width - 6);
        }
}

// The expected rows follow 103 - value * volume / 128, rounded towards zero. At volume 32 the
// value 100 gives 103 - 25 = 78, and -1 at full volume stays on the centre line. Positive values
// go up, towards smaller rows.
TEST(ScopesTrace, ValueScaledByVolumeAroundTheCentreLine) {
    struct Case {
        int volume, value;
        i16 y;
    } cases[] = {{64, 127, 40}, {64, -128, 167}, {0, 100, 103},
                 {32, 100, 78}, {64, -1, 103},   {64, 0, 103}};
    for (const Case& c : cases)
        EXPECT_EQ(zk::scopeY(c.volume, c.value), c.y) << c.volume << " " << c.value;
}

struct ScopesFixture : apptest::AppFixture {
    zk::ScopesWindow* window = nullptr;
    kvb::Instrument* instrument = nullptr;
    // The mixer of a Sound Blaster moves the voices through their samples.
    apptest::TestCards cards;
    void SetUp() override {
        // The base fixture is set up first, because the card is installed into the machine it
        // provides.
        AppFixture::SetUp();
        cards.use(*this, "sb16", 1);
    }

    // A song of `tracks` tracks with the builder's looping sine instrument.
    void songWithSine(int tracks) {
        zktest::ModuleBuilder b(tracks);
        b.addInstrument();
        useSong(b);
        // Points into the loaded song, not into the builder, so it holds only until another song
        // is taken into use.
        instrument = &zk::song().instruments[0];
    }
    void open(Rect at) {
        window = apptest::openAs<zk::ScopesWindow>(*this, zk::kKindScopes, &at);
        ASSERT_NE(window, nullptr);
    }
    // Rows of one scope column holding the trace (white).
    std::vector<int> whiteRows(int column) const {
        // Rows are counted from the top of the window, the same scale as the values of traceVoice,
        // so the two can be compared directly. They come in rising order, which makes front and
        // back the extremes.
        std::vector<int> rows;
        int x = window->rect.x1 + window->scopes()[0].place.x + column;
        for (int y = zk::kScopeTop; y <= zk::kScopeBottom; ++y)
            if (pixel(x, window->rect.y1 + y) == 63) rows.push_back(y);
        return rows;
    }
};

TEST_F(ScopesFixture, AHundredPixelWindowWithEightTracksShowsFourScopes) {
    songWithSine(8);
    // Both corners belong to the window, so 10 to 109 is 100 pixels, the first case of the layout
    // test.
    open(Rect{10, 100, 109, 273});
    ASSERT_EQ(window->width(), 100);
    ASSERT_EQ(window->scopes().size(), 4u);
    for (const auto& s : window->scopes()) {
        EXPECT_GE(s.place.width, 15);
        // Black inside, the face in the gaps, an idle voice a flat line.
        EXPECT_EQ(pixel(window->rect.x1 + s.place.x + 2, window->rect.y1 + zk::kScopeTop + 3), 48);
        EXPECT_EQ(pixel(window->rect.x1 + s.place.x - 2, window->rect.y1 + zk::kScopeTop + 3), 61);
        EXPECT_EQ(pixel(window->rect.x1 + s.place.x + 5, window->rect.y1 + zk::kScopeCentre), 63);
    }
    // Wider, all eight fit.
    zk::app().desktop->resize(window, Rect{10, 100, 409, 273});
    // The window needs time to run before its new layout can be read. At 400 pixels eight scopes
    // get 45 each.
    pump(20 * kMs);
    EXPECT_EQ(window->scopes().size(), 8u);
}

TEST_F(ScopesFixture, ASteadyNoteStandsStill) {
    songWithSine(4);
    open(Rect{0, 100, 599, 273});
    kvb::playNote(0, instrument, 60);
    // 144 is the width of a scope when four tracks share 600 pixels.
    std::vector<i16> first(144), later(144);
    pump(30 * kMs);
    ASSERT_TRUE(zk::ScopesWindow::traceVoice(0, first));
    // Both extremes start on the centre line, so a flat trace would fail the two checks below.
    int lowest = 103, highest = 103;
    for (i16 y : first) {
        lowest = std::min<int>(lowest, y);
        highest = std::max<int>(highest, y);
    }
    EXPECT_LT(lowest, 90) << "the sine swings";
    EXPECT_GT(highest, 116);
    for (int step = 0; step < 5; ++step) {
        // The position is remembered to prove that the voice has moved, as equal traces from a
        // voice standing still would prove nothing.
        const kvb::u8* playing = kvb::voiceOps.getVoicePosition(0);
        pump(23 * kMs);
        ASSERT_NE(kvb::voiceOps.getVoicePosition(0), playing) << "the voice moves on";
        ASSERT_TRUE(zk::ScopesWindow::traceVoice(0, later));
        EXPECT_EQ(later, first) << "after " << step;
    }
    // It starts where the wave rises through zero.
    EXPECT_LE(first[0], 103);
    // A small row above the centre means the wave has just become positive.
    EXPECT_GE(first[0], 95);
    // Silent voices have nothing to trace.
    EXPECT_FALSE(zk::ScopesWindow::traceVoice(1, later));
    // A voice that has played and been stopped must be refused just like voice 1, which never
    // played.
    kvb::stopVoice(0);
    EXPECT_FALSE(zk::ScopesWindow::traceVoice(0, later));
}

TEST_F(ScopesFixture, SixteenBitVoicesAreTracedByTheirHighBytes) {
    // The same sine as 16-bit values, with noise in the low bytes.
    zktest::ModuleBuilder b(4);
    // addInstrument returns numbers counted from one. The builder takes them as they are, while
    // the song's array needs one less.
    int eight = b.addInstrument();
    // 2048 bytes hold 1024 frames of 16 bits, one for each 8-bit value copied below.
    int sixteen = b.addInstrument(zktest::SampleShape{.length = 2048, .loopEnd = 2048});
    kvb::Sample& wide = b.instrument(sixteen).samples[0];
    const kvb::Sample& narrow = b.instrument(eight).samples[0];
    for (kvb::u32 i = 0; i < 1024; ++i) {
        // The low byte varies from frame to frame, for example 7 * 37 = 259 is stored as 3, so a
        // trace that used it could differ from the 8-bit one.
        wide.data[2 * i] = kvb::u8(i * 37);
        wide.data[2 * i + 1] = narrow.data[i];
    }
    wide.flags |= kvb::SAMPLE_16BIT;
    useSong(b);
    // Both voices get the same note with no time passing between them, so they stand at the same
    // frame when they are traced.
    kvb::playNote(0, &zk::song().instruments[eight - 1], 60);
    kvb::playNote(1, &zk::song().instruments[sixteen - 1], 60);
    pump(40 * kMs);
    // Makes sure the second voice really plays as 16-bit data, without which the comparison would
    // not test the wide path.
    ASSERT_TRUE(kvb::soundDevice.isVoice16Bit(1));
    std::vector<i16> traced[2] = {std::vector<i16>(100), std::vector<i16>(100)};
    for (int v = 0; v < 2; ++v)
        ASSERT_TRUE(zk::ScopesWindow::traceVoice(v, traced[v]));
    EXPECT_EQ(traced[1], traced[0]);
}

TEST_F(ScopesFixture, ThePopupChoosesHowTracesAreDrawn) {
    songWithSine(1);
    open(Rect{0, 100, 199, 273});
    kvb::playNote(0, instrument, 60);
    pump(30 * kMs);
    struct Case {
        int item;
        const char* name;
    } cases[] = {{0, "Dots"}, {2, "Surfaces"}, {1, "Lines"}};
    // The order 0, 2, 1 makes each choice differ from the one before, so a click without effect is
    // noticed.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Point p{i16(window->rect.x1 + 50), i16(window->rect.y1 + 60)};
        pc.moveMouse(p.x, p.y);
        // The button is held while the pointer moves to the item and released there to choose it.
        // Items are 16 pixels high, so item 2 is aimed at 37 pixels below the press.
        pc.pressButtons(gfx::kRightButton, 2 * kMs);
        pc.moveMouse(p.x + 8, p.y + c.item * 16 + 5, 20 * kMs);
        pc.pressButtons(0, 40 * kMs);
        pump(100 * kMs);
        EXPECT_EQ(zk::app().config.scopesMode, c.item);
        std::vector<i16> trace(window->scopes()[0].place.width);
        // The trace is taken after the window was drawn. It still matches the picture because a
        // steady note gives the same trace at any moment.
        ASSERT_TRUE(zk::ScopesWindow::traceVoice(0, trace));
        for (int column : {3, 20, 77, 150}) {
            std::vector<int> rows = whiteRows(column);
            ASSERT_FALSE(rows.empty()) << column;
            i16 y = trace[size_t(column)];
            // The rows are distinct and sorted, so they have no gap exactly when their span equals
            // their count.
            bool contiguous = rows.back() - rows.front() + 1 == int(rows.size());
            EXPECT_TRUE(contiguous) << column;
            switch (c.item) {
            case 0:
                EXPECT_EQ(rows, std::vector<int>{y}) << column;
                break;
            case 2:
                // A surface fills from the trace to the centre line. The trace may lie on either
                // side of it, hence the minimum and maximum.
                EXPECT_EQ(rows.front(), std::min<int>(y, zk::kScopeCentre)) << column;
                EXPECT_EQ(rows.back(), std::max<int>(y, zk::kScopeCentre)) << column;
                break;
            default: {
                // A line joins this column to the one on its left: from row 98 to row 103 it
                // covers all six rows. The columns tested start at 3, so there is a left neighbour
                // in each case.
                i16 before = trace[size_t(column - 1)];
                EXPECT_EQ(rows.front(), std::min(y, before)) << column;
                EXPECT_EQ(rows.back(), std::max(y, before)) << column;
            }
            }
        }
    }
}

} // namespace
