// The pattern editor's keys and mouse: movement, block marking, the editing
// commands and field entry, in the order the dispatch tries them.
#include "tracker/patterns/PatternEditor.h"

#include "gfx/Keyboard.h"
#include "gui/Desktop.h"
#include "gui/Input.h"
#include "gui/MenuButton.h"
#include "gui/MenuList.h"
#include "gui/PopupMenu.h"
#include "pc/Platform.h"
#include "sound/Player.h"
#include "tracker/common/AppState.h"
#include "tracker/common/Transport.h"
#include "tracker/patterns/PatternEditorMenus.h"

#include <algorithm>
#include <cctype>

namespace zk {

using gui::i16;
using gui::Point;
using gui::u16;
using gui::u8;
using L = PatternLayout;

namespace {

// Keys without a character are 256 plus their BIOS scan code, so they cannot collide with
// character codes, which stay below 256.
constexpr KeyCode kCodeUp = 256 + 0x48, kCodeDown = 256 + 0x50, kCodeLeft = 256 + 0x4B,
                  kCodeRight = 256 + 0x4D;
constexpr KeyCode kCodePageUp = 256 + 0x49, kCodePageDown = 256 + 0x51;
constexpr KeyCode kCodeTab = 9, kCodeShiftTab = 256 + 0x0F;
constexpr pc::u32 kBiosKeyHead = 0x41A; // the tail pointer follows at 0x41C
constexpr gui::u32 kDoubleMarkHundredths = 33;
// A character's index is its command number: '0' gives 0, 'A' 10, 'Z' 35 and lower-case 'd' 36.
// Reordering the string would renumber the commands.
constexpr const char* kCommandLetters = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZdfeka";

bool shiftHeld() {
    return (gfx::shiftFlags() & 0x03) != 0;
}

// Keys typed ahead of the one being handled are dropped, so a key that
// repeats faster than the view redraws does not pile up.
void discardTypedAhead() {
    // The BIOS key buffer is a ring that is empty when head equals tail, so copying the tail's two
    // bytes over the head drops whatever waits.
    if (u8* head = pc::linearPointer(kBiosKeyHead, 4)) {
        head[0] = head[2];
        head[1] = head[3];
    }
}

int hexDigit(u8 c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

} // namespace

bool PatternEditor::keyEvent(u16 key, Point origin) {
    if (TrackerWindow::keyEvent(key, origin)) return true;
    return dispatchKey(key);
}

// Tries undo and redo, then movement, block marks and edits. All but the edits come before the
// edit-mode test, so they also work on locked tracks and outside edit mode. False means nothing
// took the key.
bool PatternEditor::dispatchKey(u16 key) {
    discardTypedAhead();
    undoJournal().belongTo(app().songGeneration);
    const KeyCode code = keyCodeOf(key);
    // extendBlock() tells from the old position which block edge to move, so it must be saved
    // before moveKey() runs.
    previousTrack = cursorTrack;
    previousRow = currentRow();
    cursorRowChanged_ = true;
    if (keyMatches(kCmdUndo, code)) {
        undo();
        return true;
    }
    if (keyMatches(kCmdRedo, code)) {
        redo();
        return true;
    }
    // No return here: after the release the same key goes on to fieldEntry(), which can write a
    // note-off in column 0.
    if (keyMatches(kCmdKeyOff, code)) kvb::releaseNote(cursorTrack);
    bool extend = false;
    if (moveKey(key, code, extend)) {
        if (extend && shiftHeld()) extendBlock(cursorTrack, currentRow());
        return true;
    }
    if (blockKey(code)) return true;
    if (!editMode || trackLocked(cursorTrack)) return false;
    needsFullRedraw_ = true;
    // Only a key that edits marks the song: the command keys the desktop
    // hands on (Save among them) reach this point too.
    if (!editKey(key, code) && !fieldEntry(key, code)) return false;
    markModified();
    return true;
}

// `extend` tells dispatchKey() whether a held Shift should stretch the block: true for cursor
// moves, false for Tab and the space bar.
bool PatternEditor::moveKey(u16 key, KeyCode code, bool& extend) {
    const KeyCode plain = KeyCode(code & ~kShiftBit);
    const kvb::Module& m = song();
    // At least 1, so that tracks - 1 stays a valid upper bound for the clamps below.
    const int tracks = std::max(1, m.trackCount);
    // A key-map move, also with Shift added for block extension.
    auto bound = [&](int command) {
        return keyMatches(command, code) || keyMatches(command, plain);
    };
    extend = true;
    if (plain == kCodeUp)
        moveRows(-1);
    else if (plain == kCodeDown)
        moveRows(1);
    else if (plain == kCodePageUp)
        moveRows(-2 * halfRows);
    else if (plain == kCodePageDown)
        moveRows(2 * halfRows);
    else if (plain == kCodeLeft || plain == kCodeRight) {
        const int direction = plain == kCodeLeft ? -1 : 1;
        // Shift steps by whole tracks, since a block records tracks and rows but no columns.
        // Without it the cursor walks columns 0 to 8 and wraps into the neighbouring track.
        if (code & kShiftBit) {
            nextTrack(direction);
        } else if (direction < 0 && cursorColumn == 0) {
            cursorColumn = 8;
            nextTrack(-1);
        } else if (direction > 0 && cursorColumn == 8) {
            cursorColumn = 0;
            nextTrack(1);
        } else {
            cursorColumn += direction;
        }
        app().globalKeysEnabled = cursorColumn == 0 ? 1 : 0;
    } else if (bound(kCmdFirstRow)) {
        kvb::setRow(0);
    } else if (bound(kCmdLastRow)) {
        const int p = currentPattern();
        if (p < m.patternCount) kvb::setRow(m.patterns[p].lastRow);
    } else if (bound(kCmdFirstTrack) || bound(kCmdLastTrack)) {
        const bool first = bound(kCmdFirstTrack);
        int t = first ? 0 : tracks - 1;
        // Scans inwards from the chosen end for an unlocked track: with 8 tracks and track 7
        // locked, the last-track key tries 7, then stops at 6. If every track is locked, `t` keeps
        // the end track.
        if (app().config.skipLockedTracks) {
            for (int i = 0; i < tracks; ++i) {
                const int candidate = first ? i : tracks - 1 - i;
                if (!trackLocked(candidate)) {
                    t = candidate;
                    break;
                }
            }
        }
        setCursorTrack(t);
    } else if (bound(kCmdTrackMinus10)) {
        setCursorTrack(std::max(0, cursorTrack - 10));
    } else if (bound(kCmdTrackPlus10)) {
        setCursorTrack(std::min(tracks - 1, cursorTrack + 10));
    } else if (bound(kCmdPreviousPosition)) {
        previousPosition();
    } else if (bound(kCmdNextPosition)) {
        nextPosition();
    } else {
        const KeyCode jump = app().keyMap[kCmdJumpToTrack];
        // Ten consecutive codes pick a track within the cursor's group of ten. From track 13,
        // offset 4 gives 14; offset 8 gives 18, which 16 tracks clamp to 15.
        if (plain >= jump && plain < jump + 10) {
            setCursorTrack(std::clamp(cursorTrack / 10 * 10 + (plain - jump), 0, tracks - 1));
            return true;
        }
        // From here on Shift belongs to the key itself, as in Shift+Tab, so it must not stretch
        // the block.
        extend = false;
        if (code == kCodeTab)
            nextTrack(1);
        else if (code == kCodeShiftTab || code == (kCodeShiftTab | kShiftBit) ||
                 code == (kCodeTab | kShiftBit))
            nextTrack(-1);
        else if ((key & 0xFF) == ' ')
            setEditMode(!editMode);
        else
            return false;
        (void)key;
    }
    return true;
}

bool PatternEditor::blockKey(KeyCode code) {
    if (keyMatches(kCmdDeselectAll, code)) {
        // The old track and row bounds stay behind, but markBlock() starts afresh because the
        // pattern number no longer matches.
        block.pattern = -1;
    } else if (keyMatches(kCmdMarkBlockBegin, code)) {
        markBlock(true);
    } else if (keyMatches(kCmdMarkBlockEnd, code)) {
        markBlock(false);
    } else if (keyMatches(kCmdMarkTrackPattern, code)) {
        const gui::u32 now = pc::clockHundredths();
        // One press marks the cursor's track, a second soon after marks all tracks: presses at
        // 1000 and 1020 are 20 apart, under 33. The flag covers the very first press, which has no
        // earlier time to compare with.
        const bool twice = markTimeValid_ && now - lastMarkTime_ < kDoubleMarkHundredths;
        lastMarkTime_ = now;
        markTimeValid_ = true;
        const kvb::Module& m = song();
        const int p = currentPattern();
        block.pattern = p;
        block.firstTrack = kvb::i16(twice ? 0 : cursorTrack);
        block.lastTrack = kvb::i16(twice ? m.trackCount - 1 : cursorTrack);
        block.firstRow = 0;
        block.lastRow = kvb::i16(p < m.patternCount ? m.patterns[p].lastRow : 0);
    } else {
        return false;
    }
    needsFullRedraw_ = true;
    return true;
}

// Moves one corner of the block to the cursor, after replacing a block of another pattern by the
// cursor's cell. A corner that passes its opposite swaps the bounds: rows 4 to 10 with a new
// beginning at 20 become 10 to 20.
void PatternEditor::markBlock(bool begin) {
    const int p = currentPattern(), t = cursorTrack, r = currentRow();
    if (block.pattern != p) block = Block{p, kvb::i16(t), kvb::i16(r), kvb::i16(t), kvb::i16(r)};
    if (begin) {
        block.firstTrack = kvb::i16(t);
        block.firstRow = kvb::i16(r);
    } else {
        block.lastTrack = kvb::i16(t);
        block.lastRow = kvb::i16(r);
    }
    if (block.firstTrack > block.lastTrack) std::swap(block.firstTrack, block.lastTrack);
    if (block.firstRow > block.lastRow) std::swap(block.firstRow, block.lastRow);
}

// Stretches the block by moving the edge the previous position lay on. A previous position outside
// the block starts a new one there, and an unchanged position leaves everything alone.
void PatternEditor::extendBlock(int track, int row) {
    const int p = currentPattern();
    const int t0 = previousTrack, r0 = previousRow;
    if (t0 == track && r0 == row) return;
    const Block single{p, kvb::i16(t0), kvb::i16(r0), kvb::i16(t0), kvb::i16(r0)};
    if (!block.contains(p, t0, r0)) block = single;
    auto follow = [&](kvb::i16& first, kvb::i16& last, int from, int to) {
        if (from == to) return false;
        // Where both edges coincide the direction decides: 5 to 6 moves `last`, 5 to 4 moves
        // `first`. Otherwise the matching edge moves, so rows 4 to 8 left from 8 to 9 become 4 to
        // 9.
        if (from == last && (last > first || to > from)) {
            last = kvb::i16(to);
            return true;
        }
        if (from == first) {
            first = kvb::i16(to);
            return true;
        }
        return false;
    };
    auto apply = [&]() {
        // Both calls must run before the results are combined; placed directly around || the
        // tracks would be skipped whenever the rows had moved.
        const bool rows = follow(block.firstRow, block.lastRow, r0, row);
        const bool tracks = follow(block.firstTrack, block.lastTrack, t0, track);
        return rows || tracks;
    };
    // No edge followed, so the block restarts at the previous cell. The second apply() then
    // succeeds, because at least one coordinate differs.
    if (!apply()) {
        block = single;
        apply();
    }
    // A long move can carry one edge past the other: rows 4 to 8 with 8 moved to 0 become 0 to 4.
    if (block.firstRow > block.lastRow) std::swap(block.firstRow, block.lastRow);
    if (block.firstTrack > block.lastTrack) std::swap(block.firstTrack, block.lastTrack);
    needsFullRedraw_ = true;
}

// True means the key was claimed, even if nothing could change, as when transposing without a
// block or deleting the previous line on row 0. Such a key does not reach fieldEntry().
bool PatternEditor::editKey(u16 key, KeyCode code) {
    kvb::Module& m = song();
    const int p = currentPattern(), row = currentRow();
    struct RegionKey {
        int command;
        RegionKind kind;
        RegionCommand op;
    };
    static constexpr RegionKey kRegionKeys[] = {
        {kCmdCopyBlock, RegionKind::Block, RegionCommand::Copy},
        {kCmdCutBlock, RegionKind::Block, RegionCommand::Cut},
        {kCmdPasteBlock, RegionKind::Block, RegionCommand::Paste},
        {kCmdClearBlock, RegionKind::Block, RegionCommand::Clear},
        {kCmdInterpolateLeft, RegionKind::Block, RegionCommand::InterpolateLeft},
        {kCmdInterpolateRight, RegionKind::Block, RegionCommand::InterpolateRight},
        {kCmdCopyTrack, RegionKind::Track, RegionCommand::Copy},
        {kCmdCutTrack, RegionKind::Track, RegionCommand::Cut},
        {kCmdPasteTrack, RegionKind::Track, RegionCommand::Paste},
        {kCmdCopyPattern, RegionKind::Pattern, RegionCommand::Copy},
        {kCmdCutPattern, RegionKind::Pattern, RegionCommand::Cut},
        {kCmdPastePattern, RegionKind::Pattern, RegionCommand::Paste},
    };
    for (const RegionKey& k : kRegionKeys)
        if (keyMatches(k.command, code)) {
            regionCommand(k.kind, k.op);
            return true;
        }
    static constexpr std::pair<int, int> kTransposes[] = {{kCmdTransposeUp, 1},
                                                          {kCmdTransposeDown, -1},
                                                          {kCmdTransposeOctUp, 12},
                                                          {kCmdTransposeOctDown, -12}};
    for (auto [command, semitones] : kTransposes)
        if (keyMatches(command, code)) {
            if (block.exists() && block.pattern < m.patternCount)
                transposeBlock(m, block, semitones);
            return true;
        }
    if (keyMatches(kCmdDeleteField, code)) {
        deleteField(m, p, cursorTrack, row, cursorColumn);
        advance();
    } else if (keyMatches(kCmdInsertLine, code)) {
        // Line commands span tracks 0 to patternWidth - 1; the event commands below pass the
        // cursor track as both ends.
        insertRows(m, p, row, 0, m.patternWidth - 1);
    } else if (keyMatches(kCmdDeleteLine, code)) {
        deleteRows(m, p, row, 0, m.patternWidth - 1);
    } else if (keyMatches(kCmdDeletePreviousLine, code)) {
        if (row > 0) {
            // `row` still holds the old cursor row, so row - 1 is both the new cursor row and the
            // row deleted.
            kvb::setRow(u16(row - 1));
            deleteRows(m, p, row - 1, 0, m.patternWidth - 1);
        }
    } else if (keyMatches(kCmdInsertEvent, code)) {
        insertRows(m, p, row, cursorTrack, cursorTrack);
    } else if (keyMatches(kCmdDeleteEvent, code)) {
        deleteRows(m, p, row, cursorTrack, cursorTrack);
    } else if (keyMatches(kCmdDeletePreviousEvent, code)) {
        if (row > 0) {
            kvb::setRow(u16(row - 1));
            deleteRows(m, p, row - 1, cursorTrack, cursorTrack);
        }
    } else {
        return false;
    }
    (void)key;
    return true;
}

// The command number a typed character gives: letters in either case are the
// upper-case commands, and Shift turns d, f, e, k and a into the lower-case
// ones at the end of the alphabet. -1 for a character that is no command.
static int commandOfCharacter(u8 c, bool shift) {
    if (c == 0) return -1;
    auto position = [](int character) {
        for (int i = 0; kCommandLetters[i]; ++i)
            if (kCommandLetters[i] == character) return i;
        return -1;
    };
    const int upper = std::toupper(c);
    if (shift && std::isalpha(c)) {
        // In ASCII a small letter is 32 above its capital. Shift+D finds 'd' and gives 36; Shift+G
        // finds no 'g' and falls through to 'G', 16.
        const int lower = position(upper + 32);
        if (lower >= 0) return lower;
    }
    return position(upper);
}

// The first switch decodes the key for the cursor's column, the second writes it. The journal
// records the cell between them, while it still holds its old contents.
bool PatternEditor::fieldEntry(u16 key, KeyCode code) {
    kvb::Module& m = song();
    const int p = currentPattern(), row = currentRow();
    PatternEvent* cell = cellAt(m, p, cursorTrack, row);
    if (!cell) return false;
    const u8 c = u8(key & 0xFF);
    // A key the column refuses is no edit: it leaves no step to undo and
    // keeps what can be redone.
    int value = -1;
    switch (cursorColumn) {
    case 0:
        // The 0 only marks the key as accepted; the note-off written below is fixed.
        value = keyMatches(kCmdKeyOff, code) ? 0 : -1;
        break;
    case 1:
    case 2:
        value = c >= '0' && c <= '9' ? c - '0' : -1;
        break;
    case 3:
    case 6:
        value = commandOfCharacter(c, shiftHeld());
        break;
    default:
        value = hexDigit(c);
        break;
    }
    if (value < 0) return false;
    undoJournal().beginGroup();
    undoJournal().recordCell(m, p, cursorTrack, row);
    switch (cursorColumn) {
    case 0:
        cell->note = kvb::NOTE_OFF;
        cell->instrument = 0;
        break;
    case 1:
        // Each column replaces one decimal digit: on instrument 25, typing 7 gives 75 in column 1
        // and 27 in column 2.
        cell->instrument = u8(value * 10 + cell->instrument % 10);
        break;
    case 2:
        cell->instrument = u8(cell->instrument / 10 * 10 + value);
        break;
    case 3:
        cell->leftCommand = u8(value);
        break;
    case 6:
        cell->rightCommand = u8(value);
        break;
    default: {
        // Columns 4 and 5 hold the left parameter's high and low hex digit, 7 and 8 the right
        // one's. On 0x3C, typing A gives 0xAC in a high column and 0x3A in a low one.
        u8& parameter = cursorColumn <= 5 ? cell->leftParameter : cell->rightParameter;
        const bool high = cursorColumn == 4 || cursorColumn == 7;
        parameter = high ? u8(value * 16 + parameter % 16) : u8(parameter - parameter % 16 + value);
        break;
    }
    }
    advance();
    return true;
}

// ---- the mouse ---------------------------------------------------------------

bool PatternEditor::cellAtPoint(Point p, int& track, int& row) const {
    // `track` and `row` are set even when the result is false; dragBlock() needs them to see how
    // far outside the pointer is.
    track = (p.x - 23) / L::kTrackWidth + firstVisible;
    const int b = halfRows * L::kRowHeight + 72;
    // Rows above the current one need their own formula, because integer division rounds toward
    // zero: y = b + 22 gives currentRow() - 1, y = b + 25 gives currentRow().
    if (p.y < b + 23)
        row = currentRow() - 1 - (b + 22 - p.y) / L::kRowHeight;
    else
        row = currentRow() + (p.y - b - 25) / L::kRowHeight;
    const kvb::Module& m = song();
    const int pattern = currentPattern();
    return pattern < m.patternCount && track >= 0 && track < m.trackCount && row >= 0 &&
           row <= m.patterns[pattern].lastRow;
}

bool PatternEditor::mouseEvent(Point point, const gui::MouseEvent& event, Point origin) {
    if (event.flags & gfx::kWheelMoved) {
        const int steps = gfx::wheelSteps(event);
        if (steps) moveRows(3 * steps);
        return true;
    }
    if (TrackerWindow::mouseEvent(point, event, origin)) return true;
    // 95 is the top of the highest row shown: b + 23 less halfRows row heights.
    if (point.y < 95) return false;
    if (event.flags & gui::kRightPress) {
        gui::runPopup(*blockMenu(), event.point());
        return true;
    }
    if (!(event.flags & gui::kLeftPress)) return false;
    int track = 0, row = 0;
    if (!cellAtPoint(point, track, row)) return false;
    // The drag measures from the clicked cell, not from the cursor. A click inside the block keeps
    // it, so dragging from its edge resizes it.
    previousTrack = track;
    previousRow = row;
    const int p = currentPattern();
    if (!block.contains(p, track, row))
        block = Block{p, kvb::i16(track), kvb::i16(row), kvb::i16(track), kvb::i16(row)};
    needsFullRedraw_ = true;
    update();
    dragBlock(point);
    return true;
}

// Polls the mouse until the left button is up, scrolling at most one track and one row per pass.
// As this loop holds up mouseEvent(), it updates the desktop itself.
void PatternEditor::dragBlock(Point) {
    const kvb::Module& m = song();
    for (;;) {
        const gui::MouseStatus s = gui::input().mouseState();
        if (!(s.buttons & gui::kLeftButton)) break;
        const Point p{i16(s.position.x - position.x), i16(s.position.y - position.y)};
        int track = 0, row = 0;
        cellAtPoint(p, track, row);
        const int pattern = currentPattern();
        if (pattern >= m.patternCount) break;
        track = std::clamp(track, 0, m.trackCount - 1);
        // The unclamped row shows whether to scroll; the clamped one keeps the block inside the
        // pattern.
        const int shownRow = row;
        row = std::clamp(row, 0, int(m.patterns[pattern].lastRow));
        if (p.x - 23 < 0 && firstVisible > 0)
            setHorizontal(firstVisible - 1);
        else if (track >= firstVisible + visibleTracks &&
                 firstVisible + visibleTracks < m.trackCount)
            setHorizontal(firstVisible + 1);
        if (shownRow < currentRow() - halfRows && currentRow() > 0)
            kvb::setRow(u16(currentRow() - 1));
        else if (shownRow > currentRow() + halfRows && currentRow() < m.patterns[pattern].lastRow)
            kvb::setRow(u16(currentRow() + 1));
        extendBlock(track, row);
        // The next pass measures from here, where the block's moved edge now lies.
        previousTrack = track;
        previousRow = row;
        if (desktop) desktop->updatePass();
        gui::input().idle();
    }
}

} // namespace zk
