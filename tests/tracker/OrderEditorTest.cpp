/*
 * Checks editing of a song's order list at two levels. The first tests call the list functions on
 * a bare module and compare the resulting order list and pattern count. The later ones click the
 * order window's buttons, arrows and rows in the running program and read back the song and the
 * player's position. Both levels start from the same song builder, which resets the module it is
 * given, so a case does not depend on the one before it. When the program's own song is rebuilt,
 * the player is prepared and the program told of the new song before the window is used.
 */
#include "AppFixture.h"

#include "tracker/common/Transport.h"
#include "tracker/frame/WindowRegistry.h"
#include "tracker/song/OrderEditor.h"

#include <vector>

using namespace apptest;

namespace {

// A song of `patterns` patterns of 64 rows (pattern p holds note p on row p
// of track 0, so copies can be told apart) and the order list `orders`.
void buildSong(kvb::Module& m, int patterns, const std::vector<int>& orders) {
    // Starting from a reset song lets callers build into the same module again and again, as the
    // case loops do. An ASSERT that fails here ends only this function; the calling test goes on.
    kvb::resetSong(m);
    ASSERT_TRUE(kvb::resizePatterns(m, kvb::u16(patterns)));
    for (int p = 0; p < patterns; ++p) {
        // The last row is stored, not the row count, so 64 rows give 63. Since pattern p writes
        // its note on row p, the builder can take at most 64 patterns.
        m.patterns[p].lastRow = 63;
        m.patterns[p].events = kvb::allocateEvents(64, m.patternWidth);
        kvb::eventAt(m, m.patterns[p], kvb::u32(p), 0).note = kvb::u8(p);
        m.patterns[p].name[0] = char('A' + p);
    }
    m.orders = kvb::allocateOrders(kvb::u32(orders.size()));
    m.positionCount = kvb::u16(orders.size());
    for (std::size_t i = 0; i < orders.size(); ++i)
        m.orders[i].pattern = kvb::u16(orders[i]);
}

std::vector<int> orderList(const kvb::Module& m) {
    std::vector<int> list;
    for (int i = 0; i < m.positionCount; ++i)
        list.push_back(m.orders[i].pattern);
    return list;
}

// Looks only at notes and instruments: a pattern holding nothing but commands would pass as empty.
// A pattern without an event block fails, as does one with another row count.
bool emptyPattern(const kvb::Module& m, int p, int rows) {
    const kvb::Pattern& pat = m.patterns[p];
    if (pat.lastRow != rows - 1 || !pat.events) return false;
    for (int i = 0; i < rows * m.patternWidth; ++i)
        if (pat.events[i].note != kvb::NOTE_NONE || pat.events[i].instrument) return false;
    return true;
}

// GoogleTest makes a new fixture object for each test, so each test gets its own module from the
// initializer and gives it back in TearDown.
struct OrderOps : ::testing::Test {
    kvb::Module* m = kvb::createModule();
    void TearDown() override { kvb::destroyModule(m); }
};

TEST_F(OrderOps, InsertDeleteAndCopyChangeTheListAsTheButtonsSay) {
    // Insert repeats the current pattern number after the current position and makes no pattern.
    // Copy makes a new pattern and lists it after the current position: with 5 patterns the copy
    // is number 5 and the count becomes 6. Delete shortens the list but leaves the patterns, so
    // the count stays 5. Deleting the only position, or inserting at a position beyond the end,
    // returns false and changes nothing.
    struct Case {
        const char* what;
        char op; // 'I' insert, 'D' delete, 'C' copy
        int current;
        std::vector<int> before;
        bool changes;
        std::vector<int> after;
        int patternsAfter;
    } cases[] = {
        {"Ins on position 3", 'I', 3, {0, 1, 2, 3, 4}, true, {0, 1, 2, 3, 3, 4}, 5},
        {"Ins on the last", 'I', 4, {0, 1, 2, 3, 4}, true, {0, 1, 2, 3, 4, 4}, 5},
        {"Copy on position 0", 'C', 0, {0, 1, 2, 3, 4}, true, {0, 5, 1, 2, 3, 4}, 6},
        {"Del on the last", 'D', 4, {0, 1, 2, 3, 4}, true, {0, 1, 2, 3}, 5},
        {"Del in the middle", 'D', 1, {0, 1, 2, 3, 4}, true, {0, 2, 3, 4}, 5},
        {"Del with a single position", 'D', 0, {3}, false, {3}, 5},
        {"Ins past the end", 'I', 7, {0, 1}, false, {0, 1}, 5},
    };
    for (const Case& c : cases) {
        buildSong(*m, 5, c.before);
        bool changed = c.op == 'I'   ? zk::insertPosition(*m, kvb::u16(c.current), 64)
                       : c.op == 'C' ? zk::copyPosition(*m, kvb::u16(c.current))
                                     : zk::deletePosition(*m, kvb::u16(c.current));
        EXPECT_EQ(changed, c.changes) << c.what;
        EXPECT_EQ(orderList(*m), c.after) << c.what;
        EXPECT_EQ(m->patternCount, c.patternsAfter) << c.what;
    }
    // The copy is pattern 0's rows, name and events, in a block of its own.
    buildSong(*m, 5, {0, 1, 2, 3, 4});
    ASSERT_TRUE(zk::copyPosition(*m, 0));
    const kvb::Pattern& copy = m->patterns[5];
    EXPECT_EQ(copy.lastRow, 63);
    EXPECT_STREQ(copy.name, "A");
    ASSERT_NE(copy.events, m->patterns[0].events);
    EXPECT_EQ(kvb::eventAt(*m, copy, 0, 0).note, 0);
    // Writing to the copy and reading the source shows that the two share no events.
    kvb::eventAt(*m, m->patterns[5], 0, 0).note = 50;
    EXPECT_EQ(kvb::eventAt(*m, m->patterns[0], 0, 0).note, 0);
}

TEST_F(OrderOps, RaisingAPatternNumberMakesPatternsLoweringItTrimsTheEmptyOnes) {
    buildSong(*m, 5, {0, 1, 2, 3, 4});
    // Pattern 7 does not exist yet, so 5, 6 and 7 are made together and the count goes from 5 to
    // 8.
    ASSERT_TRUE(zk::setPatternNumber(*m, 4, 7, 64));
    EXPECT_EQ(orderList(*m), (std::vector<int>{0, 1, 2, 3, 7}));
    ASSERT_EQ(m->patternCount, 8);
    for (int p = 5; p <= 7; ++p)
        EXPECT_TRUE(emptyPattern(*m, p, 64)) << p;
    ASSERT_TRUE(zk::setPatternNumber(*m, 4, 4, 64));
    EXPECT_EQ(m->patternCount, 5) << "7, 6 and 5 are empty and unused again";

    // A pattern with an event stops the trim; the configured rows are used.
    ASSERT_TRUE(zk::setPatternNumber(*m, 4, 7, 32));
    EXPECT_TRUE(emptyPattern(*m, 7, 32));
    kvb::eventAt(*m, m->patterns[6], 3, 0).instrument = 1;
    // The trim works down from the highest number: 7 is empty and unlisted and goes, then 6 stops
    // it because of its instrument, which leaves patterns 0 to 6.
    ASSERT_TRUE(zk::setPatternNumber(*m, 4, 5, 64));
    EXPECT_EQ(m->patternCount, 7) << "7 goes, 6 holds an event";
    // Patterns still in the list are never trimmed, empty or not.
    buildSong(*m, 3, {0, 2});
    // Pattern 2 is now empty but still listed, so the trim stops there at once and does not get
    // down to the unlisted pattern 1.
    kvb::clearEvents(m->patterns[2].events, 64 * m->patternWidth);
    zk::trimUnusedPatterns(*m);
    EXPECT_EQ(m->patternCount, 3);

    // Numbers outside 0..999 and missing positions are refused.
    buildSong(*m, 5, {0, 1});
    EXPECT_FALSE(zk::setPatternNumber(*m, 0, 1000, 64));
    EXPECT_FALSE(zk::setPatternNumber(*m, 0, -1, 64));
    EXPECT_FALSE(zk::setPatternNumber(*m, 2, 3, 64));
    EXPECT_EQ(orderList(*m), (std::vector<int>{0, 1}));
    EXPECT_EQ(m->patternCount, 5);
}

struct OrderWindow : AppFixture {
    // A function that returns a value cannot use ASSERT, so a missing window is only noted here
    // and null is returned. Callers must check the pointer before using it.
    zk::OrderEditor* open() {
        key(kScanF1 + 3); // F4
        auto* w = dynamic_cast<zk::OrderEditor*>(zk::findWindow(zk::kKindOrder));
        EXPECT_NE(w, nullptr);
        return w;
    }
    // Screen point of a control's centre in the window's client area.
    Point at(zk::OrderEditor* w, int x, int y) { return w->clientOrigin() + Point{i16(x), i16(y)}; }
    void clickAt(zk::OrderEditor* w, int x, int y) {
        Point p = at(w, x, y);
        click(p.x, p.y);
    }
};

TEST_F(OrderWindow, ButtonsEditTheListAroundThePlayersPosition) {
    buildSong(zk::song(), 5, {0, 1, 2, 3, 4});
    kvb::preparePlay(zk::song());
    zk::songReplaced();
    zk::OrderEditor* w = open();
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->width(), 106);
    EXPECT_EQ(w->height(), 109);
    EXPECT_EQ(w->visibleRows(), 3);

    kvb::setPosition(3);
    clickAt(w, 13, 8); // Ins
    EXPECT_EQ(orderList(zk::song()), (std::vector<int>{0, 1, 2, 3, 3, 4}));
    EXPECT_EQ(kvb::currentPosition(), 3) << "the player stays";
    EXPECT_TRUE(zk::app().songModified);

    // Position 5 is the last of six. Deleting it leaves positions 0 to 4, so the player has to
    // step back to 4.
    kvb::setPosition(5);
    clickAt(w, 41, 8); // Del on the last
    EXPECT_EQ(orderList(zk::song()), (std::vector<int>{0, 1, 2, 3, 3}));
    EXPECT_EQ(kvb::currentPosition(), 4) << "the player goes to the new last";

    kvb::setPosition(0);
    clickAt(w, 74, 8); // Copy
    EXPECT_EQ(orderList(zk::song()), (std::vector<int>{0, 5, 1, 2, 3, 3}));

    // The arrows step the current position's pattern, making patterns.
    kvb::setPosition(1);
    pump();
    clickAt(w, 66, 26); // up
    EXPECT_EQ(orderList(zk::song())[1], 6);
    EXPECT_EQ(zk::song().patternCount, 7);
    // Two steps down take the position from pattern 6 through 5 to 4. Pattern 6 is trimmed, but 5
    // stays although it is no longer listed, because as the copy of pattern 0 it holds a note.
    // That leaves 6 patterns.
    clickAt(w, 46, 26); // down
    clickAt(w, 46, 26);
    EXPECT_EQ(orderList(zk::song())[1], 4);
    EXPECT_EQ(zk::song().patternCount, 6) << "pattern 6 was empty and unused";

    // A click on a row jumps there.
    clickAt(w, 10, 36 + 2 * 14 + 5);
    EXPECT_EQ(kvb::currentPosition(), w->firstVisible() + 2);
}

TEST_F(OrderWindow, TheHighlightFollowsThePlayerAndTheListScrollsToIt) {
    std::vector<int> twenty(20, 0);
    buildSong(zk::song(), 1, twenty);
    kvb::preparePlay(zk::song());
    zk::songReplaced();
    zk::OrderEditor* w = open();
    ASSERT_NE(w, nullptr);
    // The order of the cases matters, since the list scrolls only as far as needed to show the
    // position. With three visible rows, 10 comes in at the bottom (first row 8), 15 lies above
    // the rows 17 to 19 and comes in at the top, and 16 is then already visible, so nothing
    // scrolls.
    struct Case {
        int position, first, row;
    } cases[] = {{0, 0, 0}, {2, 0, 2}, {10, 8, 2}, {19, 17, 2}, {15, 15, 0}, {16, 15, 1}};
    for (const Case& c : cases) {
        kvb::setPosition(kvb::u16(c.position));
        pump();
        EXPECT_EQ(w->firstVisible(), c.first) << c.position;
        EXPECT_EQ(w->highlightedRow(), c.row) << c.position;
        // The highlighted row's column is blue, the others black.
        for (int k = 0; k < 3; ++k) {
            Point p = at(w, 38, 36 + k * 14 + 1);
            EXPECT_EQ(pixel(p.x, p.y), k == c.row ? 10 : 48) << c.position << " row " << k;
        }
    }
    // While the song plays, the position moves on by itself and the list follows.
    buildSong(zk::song(), 1, twenty);
    // One-row patterns make the player change position after each row, so two seconds are enough
    // to pass several positions.
    zk::song().patterns[0].lastRow = 0;
    kvb::preparePlay(zk::song());
    zk::songReplaced();
    pump();
    zk::pressPlay();
    pump(2000 * kMs);
    int playing = kvb::currentPosition();
    EXPECT_GT(playing, 3);
    EXPECT_EQ(w->firstVisible() + w->highlightedRow(), playing);
    zk::stopEverything();
}

TEST_F(OrderWindow, ResizingSnapsToWholeRows) {
    zk::OrderEditor* w = open();
    ASSERT_NE(w, nullptr);
    // A valid height is 67 pixels plus 14 for each row, with three rows as the minimum. 200 leaves
    // 133 for rows, which is nine rows and a rest, so it snaps to 67 + 126 = 193; 40 is raised to
    // 67 + 42 = 109.
    struct Case {
        i16 asked, snapped;
    } cases[] = {{109, 109}, {120, 109}, {123, 123}, {200, 193}, {40, 109}};
    for (const Case& c : cases) {
        i16 width = 106, height = c.asked;
        w->adjustSize(width, height);
        EXPECT_EQ(height, c.snapped) << c.asked;
        EXPECT_EQ((height - 67) % 14, 0);
    }
    // The corners are inclusive, hence the -1: the window becomes 193 pixels high, and (193 - 67)
    // / 14 gives nine rows.
    zk::app().desktop->resize(w, Rect{29, 74, 134, 74 + 193 - 1});
    EXPECT_EQ(w->visibleRows(), 9);
    pump();
}

} // namespace
