// The instrument list in a started tracker: its buttons at their limits,
// the drawing of its rows, choosing and renaming, and rebuilding for a new
// song.
#include "tracker/InstrumentWindowsFixture.h"

#include "tracker/common/Transport.h"

#include <cstring>

namespace {

using namespace apptest;

// Each test fills the song through makeInstruments, opens the window with openList, then sends
// clicks and keys at points worked out from the window's client origin. Results are read two ways:
// from the song and application state, and by counting pixels of one colour inside a row's
// rectangle. Song, current instrument and modified flag are shared with the window, so a test that
// changes them directly pumps before it clicks or counts. Instruments are numbered from 1, while
// rows and the instruments array start at 0.
constexpr int kRows = 6;
constexpr i16 kHeight = 14 * kRows + 48 - 1; // y2 - y1 of a list of six rows

// Rows are 14 pixels apart and start 18 below the client origin, so row 3 begins at y 60. list
// stays null until openList runs, and the area and button helpers dereference it.
struct InstrumentListTest : InstrumentWindowsFixture {
    gui::Window* list = nullptr;
    void openList() { list = &open(zk::kKindInstrumentList, Point{0, 100}, kHeight); }
    // Screen rectangles of a visible row's number and name (row 0 first).
    Rect numberArea(int row) const {
        Point a = at(*list, 4, 18 + 14 * row);
        return Rect{a.x, a.y, i16(a.x + 23), i16(a.y + 13)};
    }
    // Both corners count as inside, so this covers 258 x 14 = 3612 pixels.
    Rect nameArea(int row) const {
        Point a = at(*list, 32, 18 + 14 * row);
        return Rect{a.x, a.y, i16(a.x + 257), i16(a.y + 13)};
    }
    Point button(int x) const { return at(*list, x, 8); }
};

TEST_F(InstrumentListTest, ButtonsActAndStopAtTheirLimits) {
    struct Case {
        const char* name;
        int instruments;
        int current;
        int buttonX;
        int wantCount;
        bool wantModified;
    };
    // The current instrument may lie beyond the count: Sub with 3 of 3 current leaves 2
    // instruments and current 3, and Clear with 5 of 3 current changes nothing.
    const Case cases[] = {
        {"add", 2, 1, 10, 3, true},
        {"add at 255", 255, 1, 10, 255, false},
        {"sub of another", 3, 1, 40, 2, true},
        {"sub of the current last", 3, 3, 40, 2, true},
        {"sub of none", 0, 1, 40, 0, false},
        {"clear", 3, 2, 80, 3, true},
        {"clear beyond the count", 3, 5, 80, 3, false},
    };
    openList();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        makeInstruments(std::vector<int>(size_t(c.instruments), 1));
        zk::app().instrumentLink.set(c.current);
        // Reset after the setup, so that a set flag can only come from the click.
        zk::app().songModified = false;
        pump(50 * kMs);
        clickAt(button(c.buttonX));
        EXPECT_EQ(zk::song().instrumentCount, c.wantCount);
        EXPECT_EQ(zk::app().songModified, c.wantModified);
        EXPECT_EQ(zk::app().currentInstrument, c.current)
            << "the buttons leave the current instrument";
    }
}

TEST_F(InstrumentListTest, AddGivesDefaultsClearResetsAndSubFreesTheLast) {
    makeInstruments({1, 2});
    openList();
    clickAt(button(10));
    ASSERT_EQ(zk::song().instrumentCount, 3);
    const kvb::Instrument& added = zk::song().instruments[2];
    EXPECT_EQ(added.volumeEnvelope.pointCount, 2);
    EXPECT_EQ(added.sampleCount, 0);
    EXPECT_NE(added.volumeEnvelope.envelopeTable, nullptr);

    // Three samples are registered here, one from the first instrument and two from the second;
    // the added instrument has none.
    const int registered = kvb::registeredSampleCount();
    zk::app().instrumentLink.set(2);
    pump(50 * kMs);
    clickAt(button(80));
    EXPECT_EQ(zk::song().instruments[1].sampleCount, 0);
    EXPECT_STREQ(zk::song().instruments[1].name, "");
    EXPECT_EQ(kvb::registeredSampleCount(), registered - 2)
        << "the cleared samples left the registry";
    EXPECT_STREQ(zk::song().instruments[0].name, "ins1");

    // The first press removes the added instrument 3, the second the cleared instrument 2, which
    // leaves one sample, registered as number 1.
    clickAt(button(40));
    clickAt(button(40));
    EXPECT_EQ(zk::song().instrumentCount, 1);
    EXPECT_EQ(kvb::registeredSampleCount(), 1);
    EXPECT_EQ(kvb::registeredSample(1), &zk::song().instruments[0].samples[0]);
}

TEST_F(InstrumentListTest, RowsShowNumbersDimmedWithoutSamplesAndBlanksBeyond) {
    makeInstruments({1, 0, 2});
    zk::app().instrumentLink.set(3);
    openList();
    // Colour 63 is a number with samples and 58 a dimmed one; in the name column 10 marks the
    // current row and 48 fills the others.
    EXPECT_GT(count(numberArea(0), 63), 0);
    EXPECT_EQ(count(numberArea(0), 58), 0);
    EXPECT_GT(count(numberArea(1), 58), 0) << "no samples: dimmed";
    EXPECT_EQ(count(numberArea(1), 63), 0);
    EXPECT_EQ(count(numberArea(3), 63) + count(numberArea(3), 58), 0) << "beyond the count";
    EXPECT_EQ(count(nameArea(3), 48), 0);

    clickAt(button(40)); // Sub removes the current, last one
    EXPECT_EQ(zk::app().currentInstrument, 3);
    EXPECT_EQ(count(numberArea(2), 63) + count(numberArea(2), 58), 0);
    EXPECT_EQ(count(nameArea(2), 48) + count(nameArea(2), 10), 0)
        << "no name field beyond the count";
}

TEST_F(InstrumentListTest, PressChoosesAndTheNameFieldRenames) {
    makeInstruments({1, 1, 1});
    openList();
    clickAt(Point{nameArea(1).x1, i16(nameArea(1).y1 + 5)});
    EXPECT_EQ(zk::app().currentInstrument, 2);
    // The field now lies over row 2; a press at the end of the name edits it.
    clickAt(Point{i16(nameArea(1).x1 + 200), i16(nameArea(1).y1 + 5)});
    EXPECT_EQ(zk::app().globalKeysEnabled, 0) << "letters go to the field";
    pc.tapKey(0x2C, false, 'z');
    pump(30 * kMs);
    key(kScanEnter);
    EXPECT_STREQ(zk::song().instruments[1].name, "ins2z");
    EXPECT_EQ(zk::app().globalKeysEnabled, 1);
    EXPECT_TRUE(zk::app().songModified);

    // Row 4 stands for instrument 5 of only 3, so it becomes current but no row is marked.
    clickAt(Point{nameArea(4).x1, i16(nameArea(4).y1 + 5)});
    EXPECT_EQ(zk::app().currentInstrument, 5) << "numbers beyond the count are taken";
    for (int row = 0; row < kRows; ++row)
        EXPECT_EQ(count(nameArea(row), 10), 0) << row;
    clickAt(Point{i16(nameArea(4).x1 + 100), i16(nameArea(4).y1 + 5)});
    EXPECT_EQ(zk::app().globalKeysEnabled, 1) << "no name field to type in";
}

TEST_F(InstrumentListTest, CurrentInstrumentChangedElsewhereIsMarked) {
    makeInstruments({1, 1, 1});
    openList();
    zk::app().instrumentLink.set(3);
    pump(50 * kMs);
    // The current instrument's row is marked, the previous one no longer.
    EXPECT_GT(count(nameArea(2), 10), 1000);
    EXPECT_EQ(count(nameArea(0), 10), 0);
    EXPECT_GT(count(nameArea(0), 48), 1000);
    // One press is enough to edit here, because the name field has already moved to row 2 with the
    // current instrument.
    clickAt(Point{i16(nameArea(2).x1 + 200), i16(nameArea(2).y1 + 5)});
    pc.tapKey(0x2C, false, 'z');
    pump(30 * kMs);
    key(kScanEnter);
    EXPECT_STREQ(zk::song().instruments[2].name, "ins3z");
}

TEST_F(InstrumentListTest, HeightSnapsToRowsAndEditOpensTheEditor) {
    openList();
    struct Case {
        i16 height, want;
    };
    // Heights round down to 48 plus a multiple of 14: 200 leaves room for 10 rows, giving 188,
    // while 61 is one pixel short of a single row.
    for (Case c : {Case{200, 188}, Case{188, 188}, Case{61, 48}, Case{62, 62}}) {
        i16 w = list->width(), h = c.height;
        list->adjustSize(w, h);
        EXPECT_EQ(h, c.want) << c.height;
    }
    clickAt(button(280));
    EXPECT_NE(zk::findWindow(zk::kKindInstrumentEditor), nullptr);
}

TEST_F(InstrumentListTest, NewSongRebuildsAndClampsTheScroll) {
    makeInstruments(std::vector<int>(20, 1));
    openList();
    // A press on the bar below its thumb scrolls down by a page.
    Point bar = at(*list, 299, 18 + 14 * kRows - 40);
    clickAt(bar);
    clickAt(bar);
    Point firstRow{i16(nameArea(0).x1 + 10), i16(nameArea(0).y1 + 5)};
    clickAt(firstRow);
    // Two pages of 6 rows put instrument 13 in the first row.
    EXPECT_EQ(zk::app().currentInstrument, 1 + 2 * kRows) << "two pages down";
    ASSERT_TRUE(kvb::resizeInstruments(zk::song(), 3));
    zk::songReplaced();
    pump(50 * kMs);
    for (int row = 0; row < 3; ++row)
        EXPECT_GT(count(numberArea(row), 63), 0) << row;
    EXPECT_EQ(count(numberArea(3), 63), 0);
    // The same screen point that chose instrument 13 now has to choose 1.
    clickAt(firstRow);
    EXPECT_EQ(zk::app().currentInstrument, 1) << "the list starts at the top again";
}

} // namespace
