// What the pattern editor shows: its size steps, the cursor bar, the
// colours of rows and block, and the neighbouring patterns.
#include "PatternEditorFixture.h"

namespace {

using namespace apptest;
using L = zk::PatternLayout;

struct View : PatternEditorFixture {
    zk::PatternEditor* editor = nullptr;
    void SetUp() override {
        PatternEditorFixture::SetUp();
        makeSong({64, 32});
        editor = openEditor();
        ASSERT_NE(editor, nullptr);
    }
    // A pixel of a shown line (-halfRows..halfRows from the bar) at x in the
    // row bitmap.
    u8 at(int line, int x, int y = 0) const {
        const gui::Point o = editor->clientOrigin();
        return pixel(o.x + L::kBitmapX + x,
                     o.y + L::kPatternTop + (editor->halfRows + line) * L::kRowHeight + y);
    }
    // True when some pixel of a line's area (x0..x1) has the colour.
    bool lineHas(int line, int x0, int x1, u8 colour) const {
        for (int y = 0; y < L::kRowHeight; ++y)
            for (int x = x0; x <= x1; ++x)
                if (at(line, x, y) == colour) return true;
        return false;
    }
};

TEST_F(View, SizesSnapToRowsAndTracks) {
    struct Case {
        gui::i16 w, h, snappedW, snappedH;
    } cases[] = {
        {520, 302, 520, 275}, {300, 100, 402, 163}, {2000, 800, 1936, 779}, {640, 331, 638, 331}};
    for (const Case& c : cases) {
        gui::i16 w = c.w, h = c.h;
        editor->adjustSize(w, h);
        EXPECT_EQ(w, c.snappedW) << c.w;
        EXPECT_EQ(h, c.snappedH) << c.h;
    }
    EXPECT_EQ(editor->halfRows, 5);
    EXPECT_EQ(editor->visibleTracks, 4);
}

TEST_F(View, TheCursorBarShowsTheFieldInverseAndTheBlockInItsColour) {
    kvb::setRow(4);
    cell(0, 0, 4).note = 48;
    cell(0, 0, 5).note = 49;
    pump(30 * kMs);
    EXPECT_EQ(at(0, 21), 61);               // bar background
    EXPECT_EQ(at(0, 23), 63);               // the note under the cursor, inverse
    EXPECT_EQ(at(0, 23 + 32), 61);          // the instrument is not
    EXPECT_EQ(at(0, 16), gfx::lighter(61)); // track separator
    EXPECT_EQ(at(0, 19), gfx::darker(61));
    EXPECT_EQ(at(-1, 21), 48);          // rows around the bar
    EXPECT_TRUE(lineHas(0, 0, 15, 31)); // row 4: a beat row
    EXPECT_TRUE(lineHas(1, 0, 15, 63)); // row 5: plain
    EXPECT_FALSE(lineHas(1, 0, 15, 31));
    EXPECT_TRUE(lineHas(-4, 0, 15, 39)); // row 0: the hundreds colour
    keyWith(kCtrl, kScanB);
    keyWith(kShift, kScanDown, true);
    pump(30 * kMs);
    EXPECT_EQ(at(0, 21), 10);  // row 5 now, inside the block
    EXPECT_EQ(at(-1, 21), 10); // row 4 above, inside the block
    EXPECT_EQ(at(-2, 21), 48);
    EXPECT_EQ(at(0, 21 + L::kTrackWidth), 61); // track 1 is outside
}

TEST_F(View, NeighbouringPatternsShowUnlessThePatternLoops) {
    kvb::setPosition(1);
    pump(30 * kMs);
    // Above row 0 of pattern 1 stand the last rows of pattern 0.
    EXPECT_TRUE(lineHas(-1, 0, 15, 63));
    kvb::setRow(31);
    pump(30 * kMs);
    EXPECT_TRUE(lineHas(1, 0, 15, 39)); // row 0 of pattern 0 follows
    kvb::player().loopPattern = 1;
    pump(30 * kMs);
    EXPECT_FALSE(lineHas(1, 0, 15, 39));
    EXPECT_FALSE(lineHas(1, 0, 15, 63));
    kvb::player().loopPattern = 0;
}

TEST_F(View, BothNoteNameSetsAreDrawn) {
    cell(0, 0, 1).note = 50; // D-4 / ré4
    editor->invalidate();
    pump(30 * kMs);
    auto glyphs = [&] {
        std::vector<u8> v;
        for (int y = 0; y < L::kRowHeight; ++y)
            for (int x = 23; x < 23 + 24; ++x)
                v.push_back(at(1, x, y));
        return v;
    };
    const std::vector<u8> letters = glyphs();
    zk::app().config.noteSet = 1;
    zk::repaintAllWindows();
    pump(30 * kMs);
    const std::vector<u8> solfege = glyphs();
    EXPECT_NE(letters, solfege);
    // The octave digit is the same in both.
    for (int y = 0; y < L::kRowHeight; ++y)
        for (int x = 16; x < 24; ++x)
            EXPECT_EQ(letters[std::size_t(y * 24 + x)], solfege[std::size_t(y * 24 + x)]);
    zk::app().config.noteSet = 0;
}

TEST_F(View, DraggingWithTheMouseMarksABlock) {
    kvb::setRow(10);
    pump(30 * kMs);
    const gui::Point w = editor->position;
    const int b = editor->halfRows * L::kRowHeight + 72;
    auto cellPoint = [&](int track, int rowsBelow) {
        return gui::Point{gui::i16(w.x + 23 + L::kTrackWidth * track + 40),
                          gui::i16(w.y + b + 25 + L::kRowHeight * rowsBelow + 7)};
    };
    const gui::Point from = cellPoint(0, 1), to = cellPoint(2, 3);
    pc.moveMouse(from.x, from.y);
    pc.pressButtons(gfx::kLeftButton, 2 * kMs);
    pc.moveMouse(to.x, to.y, 30 * kMs);
    pc.pressButtons(0, 60 * kMs);
    pump(120 * kMs);
    const zk::Block& bl = editor->block;
    EXPECT_EQ(bl.pattern, 0);
    EXPECT_EQ(bl.firstTrack, 0);
    EXPECT_EQ(bl.lastTrack, 2);
    EXPECT_EQ(bl.firstRow, 11);
    EXPECT_EQ(bl.lastRow, 13);
    EXPECT_EQ(row(), 10); // the cursor stays
}

} // namespace

namespace {

using namespace apptest;

struct ViewNames : PatternEditorFixture {};

TEST_F(ViewNames, TheNameFieldFollowsThePatternShown) {
    makeSong({16, 16, 16});
    std::snprintf(zk::song().patterns[0].name, 8, "intro");
    std::snprintf(zk::song().patterns[1].name, 8, "verse");
    std::snprintf(zk::song().patterns[2].name, 8, "intro");
    zk::PatternEditor* editor = openEditor();
    ASSERT_NE(editor, nullptr);
    // The name field's pixels at each position.
    auto field = [&] {
        std::vector<u8> v;
        const gui::Point o = editor->clientOrigin();
        for (int y = 18; y <= 33; ++y)
            for (int x = 36; x <= 165; ++x)
                v.push_back(pixel(o.x + x, o.y + y));
        return v;
    };
    std::vector<std::vector<u8>> shown;
    for (int position : {0, 1, 2}) {
        kvb::setPosition(kvb::u16(position));
        pump(30 * kMs);
        shown.push_back(field());
    }
    EXPECT_NE(shown[0], shown[1]);
    EXPECT_EQ(shown[0], shown[2]);
}

} // namespace

namespace {

using namespace apptest;

TEST_F(View, MovingByARowDrawsOnlyTheRowsThatCameIntoView) {
    for (int r = 0; r < 64; ++r)
        cell(0, r % 4, r).note = kvb::u8(r);
    editor->invalidate();
    kvb::setRow(20);
    pump(30 * kMs);
    struct Case {
        u8 scan;
        long lines; // rows drawn: the new one above, the new one below, the bar
    } cases[] = {{kScanDown, 3}, {kScanDown, 3}, {kScanUp, 3}, {kScanPageDown, 2 * 5 + 1}};
    for (const Case& c : cases) {
        const long before = editor->linesDrawn;
        key(c.scan, true);
        EXPECT_EQ(editor->linesDrawn - before, c.lines) << int(c.scan);
    }
    // What was moved is what a full drawing shows.
    const gui::Point o = editor->clientOrigin();
    std::vector<u8> moved, full;
    for (int y = L::kPatternTop; y < L::kPatternTop + 11 * L::kRowHeight; ++y)
        for (int x = L::kBitmapX; x < L::kBitmapX + 16 + 4 * L::kTrackWidth; ++x)
            moved.push_back(pixel(o.x + x, o.y + y));
    editor->invalidate();
    pump(30 * kMs);
    for (int y = L::kPatternTop; y < L::kPatternTop + 11 * L::kRowHeight; ++y)
        for (int x = L::kBitmapX; x < L::kBitmapX + 16 + 4 * L::kTrackWidth; ++x)
            full.push_back(pixel(o.x + x, o.y + y));
    EXPECT_EQ(moved, full);
}

} // namespace

namespace {

using namespace apptest;

TEST_F(View, ASongThatReplacesTheOneShownIsShownInItsPlace) {
    std::snprintf(zk::song().patterns[0].name, 8, "old");
    kvb::setRow(10);
    pump(30 * kMs);
    // A load or New: the old module and its patterns are freed at once.
    ASSERT_TRUE(zk::createSong());
    makeSong({8}, 2);
    std::snprintf(zk::song().patterns[0].name, 8, "new");
    zk::songReplaced();
    pump(30 * kMs);
    editor->repaint();
    EXPECT_EQ(editor->visibleTracks, 2);
    EXPECT_EQ(row(), 0);
    key(kScanSpace);
    key(kScanZ);
    EXPECT_EQ(cell(0, 0, 0).note, 36);
    EXPECT_EQ(row(), 1);
}

// Fewer tracks than the window has columns for: the columns left over show
// the window's face, and the row scroll bar stays a bar at the right edge.
TEST_F(View, FewerTracksThanColumnsLeaveTheScrollBarAtTheRightEdge) {
    ASSERT_EQ(editor->visibleTracks, 4);
    const gui::i16 width = editor->width();
    for (int tracks : {2, 1}) {
        SCOPED_TRACE(tracks);
        zk::app().editors.tracksLink->set(tracks);
        pump(50 * kMs);
        ASSERT_EQ(editor->visibleTracks, tracks);
        EXPECT_EQ(editor->width(), width) << "the window keeps its columns";
        const gui::Point o = editor->clientOrigin();
        const int right = editor->clientWidth() - 1;
        // The columns beyond the last track, down the rows.
        const int gapX1 = L::kBitmapX + L::kRowNumberWidth + L::kTrackWidth * tracks;
        int face = 0, all = 0;
        for (int y = L::kPatternTop; y < L::kPatternTop + 5 * L::kRowHeight; ++y)
            for (int x = gapX1; x < right - 15; ++x, ++all)
                face += pixel(o.x + x, o.y + y) == 61;
        EXPECT_EQ(face, all) << "nothing but the face beside the tracks";
        int bar = 0;
        for (int x = right - 14; x <= right; ++x)
            bar += pixel(o.x + x, o.y + L::kPatternTop + 20) != 61;
        EXPECT_GT(bar, 0) << "the scroll bar at the right edge";
    }
}

} // namespace
