/*
 * Edits pattern cells for the editor: copying, clearing, pasting, transposing, shifting rows and
 * resizing patterns. A caller describes the cells as a Region, from blockRegion, trackRegion or
 * patternRegion, and hands it to an operation; the region also names the clipboard and the place
 * where a paste starts. Cell edits reach the module through cellAt, open a journal group and
 * record a cell before changing it. Track locks, clipboards and the paste mask live in the
 * application state, so they outlast a single call. Resizing works differently: it replaces the
 * pattern's whole event array through reallocateRows.
 */
#include "tracker/common/PatternOps.h"

#include "tracker/common/AppState.h"

#include <algorithm>

namespace zk {

using kvb::Module;
using kvb::NOTE_NONE;
using kvb::Pattern;
using kvb::u32;
using kvb::u8;

namespace {

UndoJournal& journal() {
    return undoJournal();
}

bool patternExists(const Module& m, int pattern) {
    // The range test must come first, as it guards the index into the pattern array.
    return pattern >= 0 && pattern < m.patternCount && kvb::hasRows(m.patterns[pattern]);
}

int lastRowOf(const Module& m, int pattern) {
    // The -1 for a pattern without rows makes loops of the form r <= lastRow run zero times, so
    // callers need no separate test.
    return patternExists(m, pattern) ? m.patterns[pattern].lastRow : -1;
}

// Writes one byte of a cell after recording the cell.
void writeField(Module& m, int p, int t, int r, u8 PatternEvent::*field, u8 value) {
    PatternEvent* cell = cellAt(m, p, t, r);
    if (!cell) return;
    // The record has to come before the write, while the cell still holds its old value.
    journal().recordCell(m, p, t, r);
    cell->*field = value;
}

void writeCell(Module& m, int p, int t, int r, const PatternEvent& value) {
    PatternEvent* cell = cellAt(m, p, t, r);
    if (!cell) return;
    journal().recordCell(m, p, t, r);
    *cell = value;
}

// Empties a cell field by field, one record per field.
void emptyCell(Module& m, int p, int t, int r) {
    // Note 0 is a real pitch, the lowest that transposeBlock clamps to, so an empty note needs
    // NOTE_NONE while the other fields are empty at 0.
    writeField(m, p, t, r, &PatternEvent::note, NOTE_NONE);
    writeField(m, p, t, r, &PatternEvent::instrument, 0);
    writeField(m, p, t, r, &PatternEvent::rightCommand, 0);
    writeField(m, p, t, r, &PatternEvent::rightParameter, 0);
    writeField(m, p, t, r, &PatternEvent::leftCommand, 0);
    writeField(m, p, t, r, &PatternEvent::leftParameter, 0);
}

// Replaces a pattern's events by `rows` rows keeping the rows both have.
bool reallocateRows(Module& m, int pattern, int rows) {
    Pattern& p = m.patterns[pattern];
    const PatternEvent* old = kvb::patternRows(m, p);
    if (!old) return false;
    PatternEvent* events = kvb::allocateEvents(u32(rows), m.patternWidth);
    // When allocation fails the pattern has not been touched yet, so the caller still has its old
    // rows.
    if (!events) return false;
    // The smaller count wins: going from 64 rows to 32 keeps 32, and going from 32 to 64 also
    // copies 32. Rows are patternWidth cells apart, so whole rows are copied, including tracks
    // beyond trackCount.
    const int keep = std::min(rows, int(p.lastRow) + 1);
    std::copy(old, old + std::size_t(keep) * m.patternWidth, events);
    // The old events are released only after the copy, since `old` points to the pattern's rows.
    // Cell pointers taken before this call must not be used after it.
    kvb::freePatternEvents(p);
    p.events = events;
    // The pattern stores its last row index, not a count, so `rows` must be at least 1.
    p.lastRow = kvb::u16(rows - 1);
    return true;
}

} // namespace

TrackLocks& trackLocks() {
    return app().patternOps.locks;
}

bool trackLocked(int track) {
    // A track outside 0..MAX_TRACKS-1 counts as unlocked, so a false result does not prove that
    // the track exists.
    return track >= 0 && track < kvb::MAX_TRACKS && trackLocks()[std::size_t(track)];
}

Clipboard& clipboard(RegionKind kind) {
    // Each kind has its own board, so copying a track leaves a copied block in place.
    return app().patternOps.boards[int(kind)];
}

PasteMask& pasteMask() {
    return app().patternOps.mask;
}

// Returns null for a position outside the pattern, or when the pattern cannot get rows of its own.
// Even a plain lookup may therefore change the module, which is why contractLosesData, with its
// const module, reads through patternRows instead.
PatternEvent* cellAt(Module& m, int pattern, int track, int row) {
    if (!patternExists(m, pattern) || row < 0 || row > m.patterns[pattern].lastRow || track < 0 ||
        track >= m.patternWidth)
        return nullptr;
    // Empty patterns share their rows until a cell of theirs is wanted.
    if (!kvb::ownEvents(m, m.patterns[pattern])) return nullptr;
    return &kvb::eventAt(m, m.patterns[pattern], u32(row), u32(track));
}

bool eventEmpty(const PatternEvent& e) {
    return e.note == NOTE_NONE && e.instrument == 0 && e.rightCommand == 0 && e.leftCommand == 0 &&
           e.rightParameter == 0 && e.leftParameter == 0;
}

// Turns the marked block into a region to copy from or clear, with the cursor as the place to
// paste. Returns false and leaves `region` alone when there is no block or its pattern number is
// too high.
bool blockRegion(Module& m, Block& block, int currentPattern, int cursorTrack, int currentRow,
                 Region& region) {
    if (!block.exists() || block.pattern >= m.patternCount) return false;
    // The caller's block is itself narrowed and stays so. With a current pattern of 32 rows, a
    // block ending at row 63 afterwards ends at row 31.
    block.lastTrack = kvb::i16(std::min<int>(block.lastTrack, m.trackCount - 1));
    block.lastRow = kvb::i16(std::min<int>(block.lastRow, lastRowOf(m, currentPattern)));
    region = Region{};
    region.pattern = block.pattern;
    region.firstTrack = block.firstTrack;
    region.firstRow = block.firstRow;
    region.lastTrack = block.lastTrack;
    // The block may lie in another pattern than the current one, so the region is also held to the
    // rows of the block's own pattern.
    region.lastRow = std::min<int>(block.lastRow, lastRowOf(m, block.pattern));
    region.originTrack = cursorTrack;
    region.originRow = currentRow;
    region.clipboard = &clipboard(RegionKind::Block);
    return true;
}

Region trackRegion(const Module& m, int currentPattern, int cursorTrack) {
    Region r;
    r.pattern = currentPattern;
    r.firstTrack = r.lastTrack = cursorTrack;
    r.firstRow = 0;
    // For a missing pattern this is -1, below firstRow.
    r.lastRow = lastRowOf(m, currentPattern);
    r.originTrack = cursorTrack;
    r.clipboard = &clipboard(RegionKind::Track);
    return r;
}

Region patternRegion(const Module& m, int currentPattern) {
    Region r;
    r.pattern = currentPattern;
    r.firstTrack = 0;
    r.lastTrack = m.trackCount - 1;
    r.firstRow = 0;
    r.lastRow = lastRowOf(m, currentPattern);
    r.clipboard = &clipboard(RegionKind::Pattern);
    return r;
}

bool copyRegion(Module& m, const Region& region) {
    Clipboard& board = *region.clipboard;
    // Clearing comes first, so a copy that finds nothing leaves the board empty instead of holding
    // the previous content.
    board.clear();
    if (region.empty() || !patternExists(m, region.pattern)) return false;
    const int lastTrack = std::min<int>(region.lastTrack, m.patternWidth - 1);
    const int lastRow = std::min(region.lastRow, lastRowOf(m, region.pattern));
    if (lastTrack < region.firstTrack || lastRow < region.firstRow) return false;
    board.width = lastTrack - region.firstTrack + 1;
    board.height = lastRow - region.firstRow + 1;
    // Cells are stored row by row, the order in which pasteMasked indexes them.
    board.cells.reserve(std::size_t(board.width) * std::size_t(board.height));
    for (int r = region.firstRow; r <= lastRow; ++r)
        for (int t = region.firstTrack; t <= lastTrack; ++t)
            board.cells.push_back(*cellAt(m, region.pattern, t, r));
    return false;
}

bool clearRegion(Module& m, const Region& region) {
    if (region.empty()) return false;
    journal().beginGroup();
    for (int r = region.firstRow; r <= region.lastRow; ++r)
        for (int t = region.firstTrack; t <= region.lastTrack; ++t)
            if (!trackLocked(t)) emptyCell(m, region.pattern, t, r);
    return false;
}

bool cutRegion(Module& m, const Region& region) {
    // The copy must precede the clearing. It ignores track locks, so cells of a locked track reach
    // the clipboard but also stay in the pattern.
    copyRegion(m, region);
    return clearRegion(m, region);
}

bool pasteRegion(Module& m, const Region& region, int currentPattern) {
    PasteMask all;
    // Transparency is off, so empty source fields overwrite what is there.
    return pasteMasked(m, region, currentPattern, all, false);
}

bool pasteMasked(Module& m, const Region& region, int currentPattern, const PasteMask& mask,
                 bool transparent) {
    const Clipboard& board = *region.clipboard;
    if (board.empty()) return false;
    journal().beginGroup();
    const int lastRow = lastRowOf(m, currentPattern);
    struct Field {
        u8 PatternEvent::*field;
        u8 on;
        u8 empty;
    };
    // Each entry pairs a field with its mask switch and the value that means empty, so the loop
    // below can treat the note, whose empty value is NOTE_NONE, like the rest.
    const Field fields[6] = {{&PatternEvent::note, mask.note, NOTE_NONE},
                             {&PatternEvent::instrument, mask.instrument, 0},
                             {&PatternEvent::leftCommand, mask.leftCommand, 0},
                             {&PatternEvent::leftParameter, mask.leftParameter, 0},
                             {&PatternEvent::rightCommand, mask.rightCommand, 0},
                             {&PatternEvent::rightParameter, mask.rightParameter, 0}};
    // The paste is cut off at the pattern's last row and the module's last track; it does not wrap
    // around.
    for (int r = 0; r < board.height && region.originRow + r <= lastRow; ++r) {
        for (int c = 0; c < board.width && region.originTrack + c < m.trackCount; ++c) {
            const int t = region.originTrack + c, row = region.originRow + r;
            // A locked track is skipped together with its clipboard column, so the columns after
            // it still land on their own tracks.
            if (trackLocked(t)) continue;
            PatternEvent* cell = cellAt(m, currentPattern, t, row);
            if (!cell) continue;
            // In a board 3 cells wide, row 2 and column 1 give index 2 * 3 + 1 = 7.
            const PatternEvent& from =
                board.cells[std::size_t(r) * std::size_t(board.width) + std::size_t(c)];
            // One record covers the cell, as its fields are changed directly and not through
            // writeField.
            journal().recordCell(m, currentPattern, t, row);
            for (const Field& f : fields)
                if (f.on && !(transparent && from.*f.field == f.empty))
                    cell->*f.field = from.*f.field;
        }
    }
    return true;
}

void remapInstrument(Module& m, const Region& region, int oldNumber, int newNumber) {
    if (region.empty()) return;
    journal().beginGroup();
    for (int r = region.firstRow; r <= region.lastRow; ++r)
        for (int t = region.firstTrack; t <= region.lastTrack; ++t) {
            PatternEvent* cell = cellAt(m, region.pattern, t, r);
            if (cell && !trackLocked(t) && cell->instrument == oldNumber)
                writeField(m, region.pattern, t, r, &PatternEvent::instrument, u8(newNumber));
        }
}

void reverseRows(Module& m, const Region& region) {
    if (region.empty()) return;
    journal().beginGroup();
    // The two rows close in on each other: rows 0 to 4 swap 0 with 4 and 1 with 3, and row 2
    // stays.
    for (int top = region.firstRow, bottom = region.lastRow; top < bottom; ++top, --bottom)
        for (int t = region.firstTrack; t <= region.lastTrack; ++t) {
            PatternEvent* a = cellAt(m, region.pattern, t, top);
            PatternEvent* b = cellAt(m, region.pattern, t, bottom);
            if (!a || !b || trackLocked(t)) continue;
            // Copies are needed because a and b point into the pattern, and the first write would
            // destroy the lower cell.
            const PatternEvent upper = *a, lower = *b;
            writeCell(m, region.pattern, t, bottom, upper);
            writeCell(m, region.pattern, t, top, lower);
        }
}

void interpolate(Module& m, const Region& region, bool left) {
    const int span = region.lastRow - region.firstRow;
    // A single row has no slope, and a span of 0 would divide by zero below.
    if (region.empty() || span == 0) return;
    u8 PatternEvent::*field = left ? &PatternEvent::leftParameter : &PatternEvent::rightParameter;
    journal().beginGroup();
    for (int t = region.firstTrack; t <= region.lastTrack; ++t) {
        const PatternEvent* first = cellAt(m, region.pattern, t, region.firstRow);
        const PatternEvent* last = cellAt(m, region.pattern, t, region.lastRow);
        if (!first || !last || trackLocked(t)) continue;
        // The end values are read before the loop writes, and as int so that b - a may be
        // negative. From 0 to 10 over rows 0 to 4 the result is 0, 2, 5, 7, 10; division drops the
        // fraction.
        const int a = first->*field, b = last->*field;
        for (int k = region.firstRow; k <= region.lastRow; ++k)
            writeField(m, region.pattern, t, k, field,
                       u8(a + (k - region.firstRow) * (b - a) / span));
    }
}

void transposeBlock(Module& m, const Block& block, int semitones) {
    if (!block.exists() || block.pattern >= m.patternCount) return;
    journal().beginGroup();
    for (int t = block.firstTrack; t <= block.lastTrack; ++t) {
        if (trackLocked(t)) continue;
        for (int r = block.firstRow; r <= block.lastRow; ++r) {
            PatternEvent* cell = cellAt(m, block.pattern, t, r);
            // Values from NOTE_OFF upwards are not pitches and must not be shifted.
            if (!cell || cell->note >= kvb::NOTE_OFF) continue;
            // Clamping loses information at the ends: note 2 moved down 12 becomes 0, and moving
            // it up 12 again gives 12, not 2.
            writeField(m, block.pattern, t, r, &PatternEvent::note,
                       u8(std::clamp(cell->note + semitones, 0, kvb::NOTE_COUNT - 1)));
        }
    }
}

void deleteField(Module& m, int pattern, int track, int row, int column) {
    PatternEvent* cell = cellAt(m, pattern, track, row);
    if (!cell) return;
    journal().beginGroup();
    journal().recordCell(m, pattern, track, row);
    // Columns follow the cursor within a cell. Clearing the note also takes the instrument, and
    // clearing a command takes its parameter, but clearing a parameter leaves the command.
    switch (column) {
    case 0:
        cell->note = NOTE_NONE;
        cell->instrument = 0;
        break;
    case 1:
    case 2:
        cell->instrument = 0;
        break;
    case 3:
        cell->leftCommand = 0;
        cell->leftParameter = 0;
        break;
    case 4:
    case 5:
        cell->leftParameter = 0;
        break;
    case 6:
        cell->rightCommand = 0;
        cell->rightParameter = 0;
        break;
    default:
        cell->rightParameter = 0;
        break;
    }
}

namespace {

// Rows move one down from `row` (the last row's content is lost) or one up to
// it (the last row becomes empty), on the unlocked tracks of the range.
void shiftRows(Module& m, int pattern, int row, int firstTrack, int lastTrack, bool down) {
    const int last = lastRowOf(m, pattern);
    // A missing pattern has last row -1, so it also ends here.
    if (row < 0 || row > last) return;
    lastTrack = std::min<int>(lastTrack, m.patternWidth - 1);
    journal().beginGroup();
    for (int t = std::max(firstTrack, 0); t <= lastTrack; ++t) {
        if (trackLocked(t)) continue;
        if (down) {
            // Works from the bottom so that each row is read before it is overwritten. With row 1
            // and last row 3, row 3 takes row 2, then row 2 takes row 1; the other direction would
            // repeat row 1 downwards.
            for (int r = last; r > row; --r)
                writeCell(m, pattern, t, r, *cellAt(m, pattern, t, r - 1));
        } else {
            // Works from the top for the same reason: row 1 takes row 2, then row 2 takes row 3.
            for (int r = row; r < last; ++r)
                writeCell(m, pattern, t, r, *cellAt(m, pattern, t, r + 1));
        }
        emptyCell(m, pattern, t, down ? row : last);
    }
}

} // namespace

void insertRows(Module& m, int pattern, int row, int firstTrack, int lastTrack) {
    shiftRows(m, pattern, row, firstTrack, lastTrack, true);
}

void deleteRows(Module& m, int pattern, int row, int firstTrack, int lastTrack) {
    shiftRows(m, pattern, row, firstTrack, lastTrack, false);
}

ResizeResult expandPattern(Module& m, int pattern) {
    if (!patternExists(m, pattern)) return ResizeResult::NoMemory;
    // Last row 499 means 500 rows, which would double to 1000, above the 999 that setPatternRows
    // accepts. 499 rows still fit, as 998.
    if (m.patterns[pattern].lastRow >= 499) return ResizeResult::TooLong;
    const int n = m.patterns[pattern].lastRow + 1;
    if (!reallocateRows(m, pattern, 2 * n)) return ResizeResult::NoMemory;
    journal().beginGroup();
    // Old row k moves to row 2k and the odd rows become empty. Going downwards in i keeps the
    // sources intact: with 4 rows, row 6 takes row 3 before row 3 is emptied.
    for (int i = 2 * n - 1; i >= 1; i -= 2) {
        for (int t = 0; t < m.patternWidth; ++t)
            emptyCell(m, pattern, t, i);
        for (int t = 0; t < m.patternWidth; ++t)
            writeCell(m, pattern, t, i - 1, *cellAt(m, pattern, t, (i - 1) / 2));
    }
    return ResizeResult::Done;
}

// Tells whether contractPattern would drop anything, by looking for content in the odd rows.
// Tracks beyond trackCount are not considered.
bool contractLosesData(const Module& m, int pattern) {
    if (!patternExists(m, pattern)) return false;
    const Pattern& p = m.patterns[pattern];
    const PatternEvent* rows = kvb::patternRows(m, p);
    if (!rows) return false;
    for (int r = 1; r <= p.lastRow; r += 2)
        for (int t = 0; t < m.trackCount && t < m.patternWidth; ++t)
            if (!eventEmpty(rows[u32(r) * m.patternWidth + u32(t)])) return true;
    return false;
}

ResizeResult contractPattern(Module& m, int pattern) {
    if (!patternExists(m, pattern)) return ResizeResult::NoMemory;
    // Rounds up so that the last even row survives: 5 rows become 3, taken from rows 0, 2 and 4.
    const int n = m.patterns[pattern].lastRow + 1, rows = (n + 1) / 2;
    journal().beginGroup();
    // Row 2i is never above row i, so going upwards reads each source before it is overwritten.
    // The rows are packed first because reallocateRows keeps the top ones.
    for (int i = 0; i < rows; ++i)
        for (int t = 0; t < m.patternWidth; ++t)
            writeCell(m, pattern, t, i, *cellAt(m, pattern, t, 2 * i));
    return reallocateRows(m, pattern, rows) ? ResizeResult::Done : ResizeResult::NoMemory;
}

bool swapTracks(Module& m, int pattern, int a, int b, bool allPatterns) {
    if (trackLocked(a) || trackLocked(b)) return false;
    // Needed besides the lock test, which lets tracks outside its range through.
    if (a < 0 || b < 0 || a >= m.patternWidth || b >= m.patternWidth) return false;
    journal().beginGroup();
    const int first = allPatterns ? 0 : pattern, last = allPatterns ? m.patternCount - 1 : pattern;
    for (int p = first; p <= last; ++p) {
        // Patterns without rows are passed over, as their last row is -1.
        for (int r = 0; r <= lastRowOf(m, p); ++r) {
            const PatternEvent x = *cellAt(m, p, a, r), y = *cellAt(m, p, b, r);
            writeCell(m, p, a, r, y);
            writeCell(m, p, b, r, x);
        }
    }
    return true;
}

bool setPatternRows(Module& m, int pattern, int rows) {
    if (!patternExists(m, pattern) || rows < 1 || rows > 999) return false;
    // An unchanged length succeeds without allocating, so it cannot fail for lack of memory.
    if (rows == m.patterns[pattern].lastRow + 1) return true;
    return reallocateRows(m, pattern, rows);
}

} // namespace zk
