// The pattern editor's operations on cells, apart from its window so they
// work (and are tested) on a Module alone: the clipboards and regions, cut,
// copy, paste, clear, masked paste, remap, reverse, interpolation,
// transposition, line and event moves, expand, contract, track swaps and
// pattern length. Every writing operation starts an undo group and records
// each cell just before it writes it; locked tracks are left alone unless an
// operation says otherwise.
#pragma once

#include "sound/Module.h"
#include "tracker/common/UndoJournal.h"

#include <array>
#include <vector>

namespace zk {

using kvb::PatternEvent;

// One flag per track: a locked track is never written by an edit.
using TrackLocks = std::array<bool, kvb::MAX_TRACKS>;
TrackLocks& trackLocks();
bool trackLocked(int track);

// A rectangle of copied cells, row after row.
struct Clipboard {
    std::vector<PatternEvent> cells;
    int width = 0;  // tracks
    int height = 0; // rows
    bool empty() const { return cells.empty(); }
    void clear() {
        cells.clear();
        width = height = 0;
    }
};

enum class RegionKind { Block, Track, Pattern };
Clipboard& clipboard(RegionKind kind);

// What a region command acts on: a pattern and its rectangle, where pastes
// start, and the clipboard that goes with the kind. An empty rectangle
// (last before first) holds no cells.
struct Region {
    int pattern = -1;
    int firstTrack = 0, firstRow = 0, lastTrack = -1, lastRow = -1;
    int originTrack = 0, originRow = 0;
    Clipboard* clipboard = nullptr;
    bool empty() const { return lastRow < firstRow || lastTrack < firstTrack; }
};

// The block as the pattern editor keeps it (pattern -1: none).
struct Block {
    int pattern = -1;
    kvb::i16 firstTrack = 0, firstRow = 0, lastTrack = 0, lastRow = 0;
    bool exists() const { return pattern >= 0; }
    bool contains(int pattern, int track, int row) const {
        return this->pattern == pattern && track >= firstTrack && track <= lastTrack &&
               row >= firstRow && row <= lastRow;
    }
};

// The regions of the three kinds. The block's is false when there is no
// block or its pattern is gone; its stored corners are lowered to the song's
// tracks and the current pattern's rows, and the rectangle further to its
// own pattern's rows.
bool blockRegion(kvb::Module& m, Block& block, int currentPattern, int cursorTrack, int currentRow,
                 Region& region);
Region trackRegion(const kvb::Module& m, int currentPattern, int cursorTrack);
Region patternRegion(const kvb::Module& m, int currentPattern);

// The cell, or null when the pattern, row or track does not exist.
PatternEvent* cellAt(kvb::Module& m, int pattern, int track, int row);
bool eventEmpty(const PatternEvent& e);

// The masked paste's settings: the fields copied, and whether empty
// clipboard fields leave the destination as it is.
struct PasteMask {
    kvb::u8 note = 1, instrument = 1, leftCommand = 1, leftParameter = 1, rightCommand = 1,
            rightParameter = 1;
};
PasteMask& pasteMask();

// Each returns true when it pasted (the editor then moves a block paste's
// cursor down).
bool copyRegion(kvb::Module& m, const Region& region);
bool clearRegion(kvb::Module& m, const Region& region);
bool cutRegion(kvb::Module& m, const Region& region);
// Pastes into `currentPattern` at the region's origin, clipped at the
// pattern's last row and the song's tracks; a locked track keeps its cells
// and its clipboard column is left out.
bool pasteRegion(kvb::Module& m, const Region& region, int currentPattern);
bool pasteMasked(kvb::Module& m, const Region& region, int currentPattern, const PasteMask& mask,
                 bool transparent);
void remapInstrument(kvb::Module& m, const Region& region, int oldNumber, int newNumber);
void reverseRows(kvb::Module& m, const Region& region);
// Interpolates the left (or right) parameter from the first row's to the
// last row's; a region of one row is left as it is.
void interpolate(kvb::Module& m, const Region& region, bool left);
// Moves the real notes of the block by `semitones`, kept within 0..119.
void transposeBlock(kvb::Module& m, const Block& block, int semitones);

// The field under the cursor column (0..8) emptied.
void deleteField(kvb::Module& m, int pattern, int track, int row, int column);
// Lines and events: rows move down from `row` (insert) or up to it (delete)
// on the tracks firstTrack..lastTrack that are unlocked.
void insertRows(kvb::Module& m, int pattern, int row, int firstTrack, int lastTrack);
void deleteRows(kvb::Module& m, int pattern, int row, int firstTrack, int lastTrack);

enum class ResizeResult { Done, TooLong, NoMemory };
// Doubles the pattern's rows (old row k on row 2k); refused from 500 rows.
ResizeResult expandPattern(kvb::Module& m, int pattern);
// True when an odd row holds anything on the song's tracks.
bool contractLosesData(const kvb::Module& m, int pattern);
// Keeps the even rows.
ResizeResult contractPattern(kvb::Module& m, int pattern);
// Exchanges two tracks in one pattern or in all; false when either is locked.
bool swapTracks(kvb::Module& m, int pattern, int a, int b, bool allPatterns);
// New row count 1..999: the rows kept keep their events, added rows are
// empty. Not journaled. False without memory (the pattern stays).
bool setPatternRows(kvb::Module& m, int pattern, int rows);

} // namespace zk
