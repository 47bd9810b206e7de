/*
 * Carries the editor's state between the player, the keyboards and the view: the current pattern
 * and row are the player's own, while cursor track, edit mode and entry mode belong to the window.
 * update() drives it: it takes notes and a pending key, rebinds the fields to the current pattern,
 * then redraws if something differs from what was shown. Notes sound at once and are written only
 * in edit mode on an unlocked track, with the cell recorded for undo before it changes. Moving
 * rows goes through the player's position, and the flags set on the way tell the next update() to
 * draw.
 */
#include "tracker/patterns/PatternEditor.h"

#include "gfx/DrawContext.h"
#include "gfx/Font.h"
#include "gfx/Screen.h"
#include "gui/Button.h"
#include "gui/Desktop.h"
#include "gui/EditField.h"
#include "gui/Label.h"
#include "gui/MenuButton.h"
#include "gui/MenuList.h"
#include "gui/NumberDisplay.h"
#include "gui/NumberField.h"
#include "gui/RepeatButton.h"
#include "gui/ScrollBar.h"
#include "gui/ToggleButton.h"
#include "pc/Platform.h"
#include "sound/Player.h"
#include "tracker/common/AppState.h"
#include "tracker/common/MidiKeyboard.h"
#include "tracker/common/NoteKeyboardHook.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace zk {

using gui::i16;
using gui::Point;
using gui::Rect;
using gui::u16;
using gui::u8;
using L = PatternLayout;

namespace {

constexpr u8 kEditOnBlue = 128;

// Outer size for the client area the rows and tracks need.
i16 outerWidth(int tracks) {
    return i16(L::kTrackWidth * tracks + 48);
}
// The row count is odd: one middle row with `halfRows` rows on either side. adjustSize() and
// placed() undo this formula, so the constant 121 has to agree in all three.
i16 outerHeight(int halfRows) {
    return i16((2 * halfRows + 1) * L::kRowHeight + 121);
}

// The edit-mode cue: palette entry 0 (the desktop's deepest black) turns dark
// blue while edit mode is on.
void setEditPalette(bool on) {
    // Nothing happens without a screen surface. The entry is shared by the whole screen, which is
    // why the destructor has to turn the cue off.
    if (gfx::Surface* s = gfx::Screen::surface()) {
        const u8 rgb[3] = {0, 0, u8(on ? kEditOnBlue : 0)};
        s->setPalette(0, 0, rgb);
    }
}

int currentPositionNext(const kvb::Module& m) {
    const int pos = kvb::currentPosition();
    // After the last position the song goes on from the first.
    return pos + 1 >= m.positionCount ? 0 : pos + 1;
}

} // namespace

PatternEditor* patternEditor() {
    return app().editors.pattern;
}

gui::WindowBase* createPatternEditor(Rect rect) {
    return new PatternEditor(rect);
}

// Registers itself as the one editor that patternEditor() returns and resets the shared key state,
// track locks included. The minimum size holds three tracks and three rows.
PatternEditor::PatternEditor(Rect rect)
    : TrackerWindow(rect, "Pattern editor", kCloseBox | kWidthResizable | kHeightResizable,
                    kKindPatternEditor) {
    app().editors.pattern = this;
    for (int& t : trackNameOf_)
        t = -1;
    kvb::Module& m = song();
    visibleTracks = std::clamp(std::min(5, m.trackCount), 1, L::kMaxVisibleTracks);
    minWidth = outerWidth(3);
    minHeight = outerHeight(1);
    app().globalKeysEnabled = 1;
    // A key left over from before the window opened must not act in it.
    app().pendingEditorKey = kNoPendingKey;
    trackLocks().fill(false);
    // The journal is reset for the first editor only, so closing and reopening the window keeps
    // the undo steps.
    if (!app().editors.journalStarted) {
        undoJournal().reset();
        app().editors.journalStarted = true;
    }
    buildControls();
}

// Gives back what the editor switched in shared state: note routing, global keys, the palette cue
// and key repeat.
PatternEditor::~PatternEditor() {
    noteKeyboard().notesToEditor = false;
    app().globalKeysEnabled = 1;
    if (editMode) setEditPalette(false);
    noteKeyboard().autoRepeat = false;
    // Another editor may have registered itself since; its pointer is left alone.
    if (app().editors.pattern == this) app().editors.pattern = nullptr;
}

int PatternEditor::currentPattern() const {
    return kvb::currentPattern();
}
int PatternEditor::currentRow() const {
    return kvb::currentRow();
}

// Snaps to whole tracks and an odd number of rows. A height of 400 leaves (400 - 121 - 14) / 14 =
// 18 rows besides the middle one, so 9 on either side and 19 in all.
void PatternEditor::adjustSize(i16& width, i16& height) {
    const int half = std::max(1, ((height - 121 - 14) / 14) / 2);
    height = outerHeight(half);
    const int tracks = std::clamp((width - 48) / L::kTrackWidth, 3, L::kMaxVisibleTracks);
    width = outerWidth(tracks);
}

void PatternEditor::placed(Rect r) {
    const int oldHalf = halfRows, oldVisible = visibleTracks;
    halfRows = std::max(1, ((r.height() - 121 - 14) / 14) / 2);
    const int tracks = song().trackCount;
    // The window is at least three tracks wide, but a song with fewer tracks shows just those.
    visibleTracks =
        std::min(std::clamp((r.width() - 48) / L::kTrackWidth, 3, L::kMaxVisibleTracks), tracks);
    visibleTracks = std::max(visibleTracks, 1);
    // Pulls the view back so that no empty space follows the last track: with 8 tracks and 5
    // visible, it starts at track 3 at the latest.
    firstVisible = std::max(0, std::min<int>(firstVisible, tracks - visibleTracks));
    // The row bitmaps depend on these two sizes only, so a mere move of the window keeps them.
    if (!above_ || oldHalf != halfRows || oldVisible != visibleTracks) allocateBitmaps();
    layoutControls();
    needsFullRedraw_ = true;
}

// Painting the active title doubles as the sign that the window has the focus: notes now go to the
// editor. Global keys stay on only in column 0, since the other columns take typed keys
// themselves.
void PatternEditor::paintTitle(bool active) {
    TrackerWindow::paintTitle(active);
    if (!active) return;
    noteKeyboard().notesToEditor = true;
    app().globalKeysEnabled = cursorColumn == 0 ? 1 : 0;
}

void PatternEditor::setEditMode(bool on) {
    editMode = on ? 1 : 0;
    if (editButton_ && editButton_->state != editMode) editButton_->setState(editMode);
    setEditPalette(on);
    noteKeyboard().autoRepeat = on;
}

void PatternEditor::setEntryMode(EntryMode mode) {
    entryMode = mode;
    // Indexed by the value of EntryMode, so the order has to follow the enum.
    static const char* const kNames[] = {"Single", "Chords", "Multi"};
    if (entryButton_) {
        entryButton_->label = kNames[int(mode)];
        entryButton_->repaint();
    }
}

// ---- moving ---------------------------------------------------------------

void PatternEditor::moveRows(int n) {
    // Forward, the old pattern's length is subtracted before the position moves; backward, the
    // position moves first and the new pattern's length is added. With 64 rows, row 62 plus 4
    // becomes row 2 of the next position; row 2 minus 4 becomes row 30 of a previous pattern of 32
    // rows. While the pattern loops, the row wraps within it.
    kvb::Module& m = song();
    const bool loop = kvb::player().loopPattern != 0;
    auto rowsOf = [&](int pattern) {
        return pattern >= 0 && pattern < m.patternCount ? m.patterns[pattern].lastRow + 1 : 64;
    };
    int r = currentRow() + n;
    // Shared by both loops, to bound the work for very large steps.
    int guard = 0;
    while (r > rowsOf(currentPattern()) - 1 && guard++ < 100000) {
        r -= rowsOf(currentPattern());
        if (!loop && m.positionCount > 0) {
            const int next = currentPositionNext(m);
            kvb::setPosition(u16(next));
        }
    }
    while (r < 0 && guard++ < 100000) {
        if (!loop && m.positionCount > 0) {
            const int pos = kvb::currentPosition();
            kvb::setPosition(u16(pos == 0 ? m.positionCount - 1 : pos - 1));
        }
        r += rowsOf(currentPattern());
    }
    // The row comes last, once the position it belongs to is set.
    kvb::setRow(u16(std::max(0, r)));
    cursorRowChanged_ = true;
}

// Scrolls just far enough to bring the track into view: with 5 tracks visible from 0, track 6
// moves the view to 6 - 5 + 1 = 2.
void PatternEditor::setCursorTrack(int track) {
    const int tracks = song().trackCount;
    cursorTrack = std::clamp(track, 0, std::max(0, tracks - 1));
    int first = firstVisible;
    if (cursorTrack >= first + visibleTracks) first = cursorTrack - visibleTracks + 1;
    if (cursorTrack < first) first = cursorTrack;
    if (first != firstVisible) {
        firstVisible = first;
        if (horizontal_) horizontal_->repaint();
        refreshTrackHeaders();
        needsFullRedraw_ = true;
    }
    cursorRowChanged_ = true;
}

// The counterpart of setCursorTrack(): the view has moved already, and the cursor is pulled into
// it if the setting asks for that.
void PatternEditor::horizontalScrolled() {
    refreshTrackHeaders();
    if (app().config.cursorFollowsScroll)
        cursorTrack =
            std::clamp(cursorTrack, int(firstVisible), int(firstVisible) + visibleTracks - 1);
    needsFullRedraw_ = true;
}

void PatternEditor::nextTrack(int direction) {
    const int tracks = std::max(1, song().trackCount);
    int t = cursorTrack;
    for (int tries = 0; tries < tracks + 1; ++tries) {
        // Adding `tracks` keeps the sum from going negative when stepping left from track 0. If
        // every track is locked, the tries run out one step beyond a full round, so the cursor
        // still moves by one.
        t = (t + direction + tracks) % tracks;
        if (!app().config.skipLockedTracks || !trackLocked(t)) break;
    }
    setCursorTrack(t);
}

// ---- entering notes ----------------------------------------------------------

void PatternEditor::advance() {
    // While the song plays, the player moves the row itself.
    if (!song().isPlaying) moveRows(step);
}

void PatternEditor::writeEntry(int note, int track, int velocity) {
    kvb::Module& m = song();
    const int pattern = currentPattern(), row = currentRow();
    PatternEvent* cell = cellAt(m, pattern, track, row);
    // Returning before beginGroup() leaves no empty undo group behind when there is no such cell.
    if (!cell) return;
    undoJournal().beginGroup();
    // Must come before the cell changes, as undo needs the old content.
    undoJournal().recordCell(m, pattern, track, row);
    cell->note = u8(note);
    cell->instrument = u8(app().currentInstrument);
    applyMidiVelocity(*cell, velocity);
    markModified();
    if (kvb::Instrument* i = currentInstrumentRecord()) i->usedInSong = 1;
    cursorRowChanged_ = true;
}

// The note sounds whether or not it is written, so one can try notes outside edit mode. Without an
// instrument the track's voice is released instead.
void PatternEditor::enterNote(int note, int velocity) {
    kvb::Instrument* instrument = currentInstrumentRecord();
    if (instrument)
        kvb::playNote(cursorTrack, instrument, u8(note));
    else
        kvb::releaseNote(cursorTrack);
    if (!editMode || trackLocked(cursorTrack) || !noteKeyboard().notesToEditor) return;
    writeEntry(note, cursorTrack, velocity);
    // The row moves first, then Multi also goes to the next track, so successive notes run
    // diagonally when the step is not 0 and the song is stopped.
    advance();
    if (entryMode == EntryMode::Multi) nextTrack(1);
}

// Single and Multi take queued presses in turn. Chords compares the set of held keys with the last
// one seen: a new key writes the whole chord, and letting go of the last key ends it.
void PatternEditor::takeNotes() {
    // Presses are entered one by one only here; elsewhere they are not kept
    // to come in later.
    if (cursorColumn != 0 || entryMode == EntryMode::Chords) dropQueuedNotes();
    if (cursorColumn != 0) return;
    NoteKeyboard& k = noteKeyboard();
    if (entryMode != EntryMode::Chords) {
        DueNote due;
        while (pollNote(due))
            enterNote(due.note, due.velocity);
        return;
    }
    const std::bitset<128> held = k.heldNotes;
    if (held == heldCopy_ || !k.notesToEditor) return;
    const gui::u32 now = pc::clockHundredths();
    // All keys are up: the row moves on once for the whole chord, however many notes it had.
    if (held.none()) {
        heldCopy_ = held;
        if (editMode) advance();
        return;
    }
    // Keys let go one after the other leave the chord as it was played: only
    // a new key writes the held notes again.
    if ((held & ~heldCopy_).none()) {
        heldCopy_ = held;
        return;
    }
    // heldCopy_ is deliberately still the old set at this point, so the new key is noticed again
    // on a later pass.
    if (now == lastChordTime_) return; // at most once per hundredth
    lastChordTime_ = now;
    heldCopy_ = held;
    kvb::Module& m = song();
    const int tracks = std::max(1, m.trackCount);
    int track = cursorTrack;
    kvb::Instrument* instrument = currentInstrumentRecord();
    // Notes go from low to high into successive unlocked tracks from the cursor on. With the
    // cursor on track 2 and track 3 locked, notes 48, 52 and 55 land on tracks 2, 4 and 5. More
    // notes than tracks wrap round to the first ones.
    for (int note = 0; note < kvb::NOTE_COUNT; ++note) {
        if (!held.test(std::size_t(note))) continue;
        if (!trackLocked(track)) {
            PatternEvent* cell = cellAt(m, currentPattern(), track, currentRow());
            if (editMode && cell) {
                undoJournal().beginGroup();
                undoJournal().recordCell(m, currentPattern(), track, currentRow());
                cell->note = u8(note);
                undoJournal().recordCell(m, currentPattern(), track, currentRow());
                cell->instrument = u8(app().currentInstrument);
                applyMidiVelocity(*cell, midiVelocity(note));
                markModified();
                if (instrument) instrument->usedInSong = 1;
                cursorRowChanged_ = true;
            }
            if (instrument) kvb::playNote(track, instrument, u8(note));
        }
        // The limit ends the search when all tracks are locked; the test above then keeps the
        // notes out.
        for (int steps = 0; steps < tracks + 1; ++steps) {
            track = (track + 1) % tracks;
            if (!trackLocked(track)) break;
        }
    }
}

void PatternEditor::update() {
    AppState& a = app();
    // Comes before any entry, so that new steps are recorded for the song now loaded.
    undoJournal().belongTo(a.songGeneration);
    // Behind a modal box the editor only follows the song: the keys typed
    // there are the box's.
    const bool modal = gui::modalActive();
    if (!modal) takeNotes();
    // A low byte of 0xFF means no key is waiting. The key is taken out before it is dispatched, so
    // one set by its handling is not lost.
    if (!modal && (a.pendingEditorKey & 0xFF) != 0xFF) {
        const u16 key = a.pendingEditorKey;
        a.pendingEditorKey = kNoPendingKey;
        dispatchKey(key);
    }
    rebindPattern();
    kvb::Module& m = song();
    // Another track count changes the layout even at the same window size, so placed() runs again
    // with the same rectangle and the drawing is left to the repaint.
    if (m.trackCount != shown_.tracks) {
        shown_.tracks = m.trackCount;
        placed(rect);
        cursorTrack = std::clamp(cursorTrack, 0, std::max(0, m.trackCount - 1));
        repaint();
        return;
    }
    const int pattern = currentPattern(), row = currentRow();
    const bool rowsChanged = contentStale() || pattern != shown_.pattern || row != shown_.row ||
                             int(kvb::currentPosition()) != shown_.position;
    if (rowsChanged || cursorRowChanged_) drawView(rowsChanged, false);
}

// Keeps the name, length and scroll bar in step with the player's pattern. It compares against
// what was bound last, so calling it on every update costs little when nothing changed.
void PatternEditor::rebindPattern() {
    kvb::Module& m = song();
    const int pattern = currentPattern();
    const bool generationChanged = boundGeneration_ != app().songGeneration;
    const int rows = pattern < m.patternCount ? m.patterns[pattern].lastRow + 1 : 0;
    if (pattern != boundPattern_ || generationChanged || rows != shown_.rows) {
        // An edit under way is stored in the pattern it was begun on.
        if (nameField_ && nameField_->editing()) nameField_->endEditing();
        boundPattern_ = pattern;
        shown_.rows = rows;
        if (nameField_) {
            const bool exists = pattern < m.patternCount;
            std::snprintf(patternName_, sizeof patternName_, "%s",
                          exists ? m.patterns[pattern].name : "");
            // A pattern that does not exist has an empty name and accepts no characters.
            nameField_->capacity = exists ? 16 : 0;
            nameField_->setBuffer(patternName_);
            nameField_->repaint();
        }
        lengthValue_ = std::max(1, rows);
        if (lengthField_) lengthField_->repaint();
        if (vertical_) {
            vertical_->setRange(0, std::max(0, rows - 1), 2 * halfRows);
        }
    }
    if (generationChanged) {
        boundGeneration_ = app().songGeneration;
        refreshTrackHeaders();
    }
    if (vertical_ && rowValue_ != currentRow()) {
        rowValue_ = currentRow();
        vertical_->repaint();
    }
}

// Does nothing when the pattern does not exist, the length is unchanged or resizing fails. The
// length field and scroll bar follow in rebindPattern(), which notices the new row count.
void PatternEditor::setPatternLength(int rows) {
    kvb::Module& m = song();
    const int pattern = currentPattern();
    if (pattern >= m.patternCount || rows == m.patterns[pattern].lastRow + 1) return;
    const int row = currentRow();
    if (!setPatternRows(m, pattern, rows)) return;
    markModified();
    kvb::setPosition(kvb::currentPosition());
    // The current row may have been cut off: at row 50, shortening to 32 rows moves it to row 31.
    kvb::setRow(u16(std::min(row, rows - 1)));
    needsFullRedraw_ = true;
}

} // namespace zk
