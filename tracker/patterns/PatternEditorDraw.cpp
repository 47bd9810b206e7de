// Drawing the pattern: the rows above and below the cursor live in two
// bitmaps redrawn only when the view moves; a keystroke redraws the cursor
// bar alone.
#include "tracker/common/NoteNames.h"
#include "tracker/patterns/PatternEditor.h"

#include "gfx/DrawContext.h"
#include "gfx/Font.h"
#include "gfx/Mouse.h"
#include "gui/Desktop.h"
#include "sound/Player.h"
#include "tracker/common/AppState.h"

#include <algorithm>
#include <cstring>

namespace zk {

using gui::i16;
using gui::i32;
using gui::Point;
using gui::Rect;
using gui::u8;
using L = PatternLayout;

namespace {

constexpr u8 kBackground = 48, kBlockBackground = 10, kBarBackground = 61;
constexpr u8 kWhite = 63, kBeat = 31, kHundred = 39, kInverse = 63;
constexpr u8 kDot = 250, kKeyOff = 254;
// Indexed by effect command: 41 characters, so 40 is the last valid index and the limit drawLine
// tests. The two have to change together.
constexpr const char* kCommandLetters = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZdfeka";
constexpr const char* kHex = "0123456789ABCDEF";

} // namespace

// Each half holds halfRows lines and the bar one; three tracks make them 3 * 118 + 16 = 370 pixels
// wide. The new surfaces hold nothing of what the line keys claim, hence the full redraw.
void PatternEditor::allocateBitmaps() {
    const i32 width = visibleTracks * L::kTrackWidth + L::kRowNumberWidth;
    above_ = gfx::MemorySurface::create(width, halfRows * L::kRowHeight);
    below_ = gfx::MemorySurface::create(width, halfRows * L::kRowHeight);
    bar_ = gfx::MemorySurface::create(width, L::kRowHeight);
    needsFullRedraw_ = true;
}

// Finds the pattern and row shown offset lines from the cursor, following the order list past the
// pattern's ends and wrapping at the song's ends. False means a blank line: a looped pattern has
// no neighbours, and a missing pattern stops the walk. The outputs may then hold half-finished
// values.
bool PatternEditor::lineSource(int offset, int& pattern, int& row) const {
    const kvb::Module& m = song();
    pattern = currentPattern();
    row = currentRow() + offset;
    if (pattern >= m.patternCount || !kvb::hasRows(m.patterns[pattern])) return false;
    const bool loop = kvb::player().loopPattern != 0;
    int position = kvb::currentPosition();
    auto exists = [&](int p) {
        return p >= 0 && p < m.patternCount && kvb::hasRows(m.patterns[p]);
    };
    // A loop, because short patterns may be crossed whole. The cursor on row 62 of 64 with offset
    // 5 gives 67, and 67 - 64 is row 3 of the next position.
    while (row > m.patterns[pattern].lastRow) {
        if (loop || m.positionCount == 0) return false;
        row -= m.patterns[pattern].lastRow + 1;
        position = position + 1 >= m.positionCount ? 0 : position + 1;
        pattern = m.orders[position].pattern;
        if (!exists(pattern)) return false;
    }
    // Going back, the earlier pattern is looked up first, because its length is the one added: row
    // -2 before a 32-row pattern becomes row 30.
    while (row < 0) {
        if (loop || m.positionCount == 0) return false;
        position = position == 0 ? m.positionCount - 1 : position - 1;
        pattern = m.orders[position].pattern;
        if (!exists(pattern)) return false;
        row += m.patterns[pattern].lastRow + 1;
    }
    return true;
}

void PatternEditor::drawLine(gfx::Surface& s, int y, int pattern, int row, bool bar) {
    const kvb::Module& m = song();
    const gfx::Font& font = gfx::font8x14();
    const i32 width = s.bitmapWidth();
    const u8 base = bar ? kBarBackground : kBackground;
    for (int line = 0; line < L::kRowHeight; ++line)
        s.hline(0, width - 1, y + line, base);
    if (!bar) s.hline(0, L::kRowNumberWidth - 1, y, kBackground);
    for (int c = 0; c < visibleTracks; ++c) {
        const i32 x = L::kRowNumberWidth + c * L::kTrackWidth;
        // Four pixels of separator precede each track, so its cells start at x + 4 and are 114
        // pixels wide.
        s.vline(x, y, y + L::kRowHeight - 1, gfx::lighter(61));
        s.vline(x + 1, y, y + L::kRowHeight - 1, 61);
        s.vline(x + 2, y, y + L::kRowHeight - 1, 61);
        s.vline(x + 3, y, y + L::kRowHeight - 1, gfx::darker(61));
    }
    if (pattern < 0 || row < 0) return;
    u8 colour = kWhite;
    if (row % 4 == 0) colour = kBeat;
    // Tested after the beat colour because it must win: a multiple of 100 is one of 4 too. In the
    // bar only row 0 gets it, so row 100 has the beat colour there.
    if (bar ? row == 0 : row % 100 == 0) colour = kHundred;
    const u8 numberBg = bar ? kBarBackground : kBackground;
    // Only the last two digits are drawn: row 137 shows 37.
    s.drawGlyphOpaque(0, y, font, u8('0' + row % 100 / 10), colour, numberBg);
    s.drawGlyphOpaque(8, y, font, u8('0' + row % 10), colour, numberBg);
    const char* const* names = noteNames(app().config.noteSet);
    // Rows a song kept packed are decoded for the editor and stay so.
    const PatternEvent* rows = kvb::patternRows(m, m.patterns[pattern]);
    if (!rows) return;
    for (int c = 0; c < visibleTracks; ++c) {
        const int t = firstVisible + c;
        if (t >= m.trackCount || t >= m.patternWidth) continue;
        // patternWidth is the stride of a row, whatever trackCount is: at width 8, row 2 and track
        // 3 are event 19.
        const PatternEvent& e = rows[kvb::u32(row) * m.patternWidth + kvb::u32(t)];
        const bool inBlock = block.contains(pattern, t, row);
        const u8 bg = inBlock ? kBlockBackground : base;
        const i32 x0 = L::kRowNumberWidth + c * L::kTrackWidth + 4;
        for (int line = 0; line < L::kRowHeight; ++line)
            s.hline(x0, x0 + L::kTrackWidth - 5, y + line, bg);
        u8 text[8];
        // The remainder by 12 picks the name and the quotient the digit: note 49 takes name 1 and
        // digit 4.
        if (e.note < kvb::NOTE_COUNT) {
            text[0] = u8(names[e.note % 12][0]);
            text[1] = u8(names[e.note % 12][1]);
            text[2] = u8('0' + e.note / 12);
        } else {
            const u8 mark = e.note == kvb::NOTE_OFF ? kKeyOff : kDot;
            text[0] = text[1] = text[2] = mark;
        }
        if (e.instrument) {
            text[3] = u8('0' + e.instrument % 100 / 10);
            text[4] = u8('0' + e.instrument % 10);
        } else {
            text[3] = text[4] = kDot;
        }
        auto effect = [&](u8 command, u8 parameter, u8* out) {
            // Empty only when both are 0, so command 0 with parameter 0x37 still shows as 037;
            // command 10 with 0x4F shows as A4F.
            if (command == 0 && parameter == 0) {
                out[0] = out[1] = out[2] = kDot;
                return;
            }
            out[0] = u8(command <= 40 ? kCommandLetters[command] : '?');
            out[1] = u8(kHex[parameter >> 4]);
            out[2] = u8(kHex[parameter & 15]);
        };
        effect(e.leftCommand, e.leftParameter, text + 5);
        u8 right[3];
        effect(e.rightCommand, e.rightParameter, right);
        const u8 chars[11] = {text[0], text[1], text[2],  text[3],  text[4], text[5],
                              text[6], text[7], right[0], right[1], right[2]};
        // x of each character from the track's first, and its cursor column
        static constexpr int kX[11] = {0, 8, 16, 32, 40, 55, 63, 71, 85, 93, 101};
        // The three note characters share column 0 and the others have one each, which makes nine
        // columns from eleven characters.
        static constexpr int kColumnOf[11] = {0, 0, 0, 1, 2, 3, 4, 5, 6, 7, 8};
        const i32 cx = L::kRowNumberWidth + c * L::kTrackWidth + 7;
        for (int i = 0; i < 11; ++i) {
            const bool inverse = bar && t == cursorTrack && kColumnOf[i] == cursorColumn;
            s.drawGlyphOpaque(cx + kX[i], y, font, chars[i], inverse ? kBackground : colour,
                              inverse ? kInverse : bg);
        }
    }
}

void PatternEditor::blitBitmap(gfx::Surface& bitmap, i16 clientY, bool inPaint) {
    if (!desktop) return;
    gfx::Surface* screen = gfx::drawSurface();
    if (!screen) return;
    const Point origin = clientOrigin();
    const Point at{i16(origin.x + L::kBitmapX), i16(origin.y + clientY)};
    const Rect area{at.x, at.y, i16(at.x + bitmap.bitmapWidth() - 1),
                    i16(at.y + bitmap.bitmapHeight() - 1)};
    const bool shown = gfx::cursorState() == gfx::CursorState::Shown;
    // Done only if the mouse cursor was shown, to match the showCursor at the end, which must not
    // reveal a hidden one.
    if (shown) gfx::excludeCursor(area);
    // While the desktop paints, its mask is already the right one; otherwise
    // the windows above are masked out here.
    if (!inPaint) desktop->beginDraw(this);
    screen->blit(at, bitmap);
    if (!inPaint) desktop->endDraw();
    if (shown) gfx::showCursor();
}

// Brings one half up to date. keys records which pattern row each bitmap line holds, not its
// content, so a changed event in a line already drawn is picked up only with full set.
void PatternEditor::refreshLines(gfx::MemorySurface& bitmap, std::vector<LineKey>& keys,
                                 int firstOffset, bool full) {
    const int lines = halfRows;
    std::vector<LineKey> wanted(std::size_t(lines), LineKey{});
    for (int k = 0; k < lines; ++k) {
        LineKey& key = wanted[std::size_t(k)];
        // Resets what lineSource left in the key, so that blank lines compare equal.
        if (!lineSource(firstOffset + k, key.pattern, key.row)) key = LineKey{-1, -1};
    }
    if (full || keys.size() != wanted.size()) {
        keys.assign(wanted.size(), LineKey{-2, -2});
    } else {
        // When the view moved by a few rows, the lines already drawn move
        // along in the bitmap and only the new ones are drawn.
        int best = 0, bestMatches = 0;
        // Tries each shift d, where old line k + d would become line k. Moving down one row in a
        // half of 10 lines makes d = 1 match 9 keys, leaving one line to draw.
        for (int d = -lines + 1; d < lines; ++d) {
            int matches = 0;
            for (int k = 0; k < lines; ++k)
                if (k + d >= 0 && k + d < lines &&
                    keys[std::size_t(k + d)] == wanted[std::size_t(k)])
                    ++matches;
            if (matches > bestMatches) {
                best = d;
                bestMatches = matches;
            }
        }
        if (best != 0 && bestMatches > 0) {
            const std::size_t lineBytes = std::size_t(bitmap.bitmapStride()) * L::kRowHeight;
            gui::u8* pixels = bitmap.buffer();
            std::vector<LineKey> moved(keys.size(), LineKey{-2, -2});
            if (best > 0) {
                // The ranges overlap, hence memmove. The lines it uncovers keep -2 in moved, which
                // matches no wanted key, so the loop at the end draws them.
                std::memmove(pixels, pixels + lineBytes * std::size_t(best),
                             lineBytes * std::size_t(lines - best));
                for (int k = 0; k + best < lines; ++k)
                    moved[std::size_t(k)] = keys[std::size_t(k + best)];
            } else {
                std::memmove(pixels + lineBytes * std::size_t(-best), pixels,
                             lineBytes * std::size_t(lines + best));
                for (int k = -best; k < lines; ++k)
                    moved[std::size_t(k)] = keys[std::size_t(k + best)];
            }
            keys = moved;
        }
    }
    for (int k = 0; k < lines; ++k) {
        const LineKey& key = wanted[std::size_t(k)];
        if (keys[std::size_t(k)] == key) continue;
        drawLine(bitmap, k * L::kRowHeight, key.pattern, key.row, false);
        ++linesDrawn;
    }
    keys = wanted;
}

void PatternEditor::drawView(bool rowsToo, bool inPaint) {
    if (!above_ || !below_ || !bar_) return;
    const int pattern = currentPattern(), row = currentRow();
    if (rowsToo) {
        const bool full = inPaint || contentStale();
        refreshLines(*above_, aboveKeys_, -halfRows, full);
        refreshLines(*below_, belowKeys_, 1, full);
        blitBitmap(*above_, L::kPatternTop, inPaint);
        // With halfRows 10 the upper half starts at client y 72, the bar at 212 and this lower
        // half at 226.
        blitBitmap(*below_, i16(L::kPatternTop + (halfRows + 1) * L::kRowHeight), inPaint);
    }
    const kvb::Module& m = song();
    // A missing pattern or a row past its end still gets a bar, but a blank one.
    const bool exists = pattern < m.patternCount && kvb::hasRows(m.patterns[pattern]) &&
                        row <= m.patterns[pattern].lastRow;
    drawLine(*bar_, 0, exists ? pattern : -1, exists ? row : -1, true);
    ++linesDrawn;
    blitBitmap(*bar_, i16(L::kPatternTop + halfRows * L::kRowHeight), inPaint);
    shown_.pattern = pattern;
    shown_.row = row;
    shown_.position = kvb::currentPosition();
    shown_.loop = kvb::player().loopPattern;
    shown_.generation = app().songGeneration;
    shown_.first = firstVisible;
    shown_.noteSet = app().config.noteSet;
    // The flags are cleared and shown_ is updated even when just the bar was drawn, so stale rows
    // need a call with rowsToo true or their redraw is lost.
    needsFullRedraw_ = false;
    cursorRowChanged_ = false;
}

bool PatternEditor::contentStale() const {
    // Tests what changes the look of the lines without changing their keys. Pattern and row are
    // absent because refreshLines tracks those line by line.
    return needsFullRedraw_ || shown_.loop != kvb::player().loopPattern ||
           shown_.generation != app().songGeneration || shown_.first != firstVisible ||
           shown_.noteSet != app().config.noteSet;
}

void PatternEditor::paint(Point origin, Rect clip) {
    TrackerWindow::paint(origin, clip);
    gfx::DrawContext dc = gui::context(clientOrigin());
    // The frames lie one pixel outside the name, length and step controls of buildControls: the
    // name field at 36 to 165 gets one from 35 to 166. Moving a control means moving its frame.
    gfx::bevel(dc, Point{35, 17}, Point{166, 34}, true);
    gfx::bevel(dc, Point{195, 17}, Point{254, 34}, true);
    gfx::bevel(dc, Point{293, 17}, Point{342, 34}, true);
    // Set before the desktop test, so that without a desktop the request stays for a later
    // drawView.
    needsFullRedraw_ = true;
    if (desktop) drawView(true, true);
}

} // namespace zk
