/*
 * Builds the pattern editor's menus and carries out what they offer: commands on a block, track or
 * pattern, resizing, swapping tracks, and undo and redo. A menu item holds a pointer to the editor
 * and calls back into it when chosen; the region commands meet the editor's keys in one shared
 * method. Each operation first ties the undo journal to the current song generation, then works on
 * the song, and marks it modified and repaints once a change has gone through. Questions to the
 * user run as modal dialogs, and cancelling one leaves the song as it was.
 */
#include "tracker/patterns/PatternEditorMenus.h"

#include "gui/CheckBox.h"
#include "gui/Dialog.h"
#include "gui/DialogButton.h"
#include "gui/Label.h"
#include "gui/MessageBox.h"
#include "gui/NumberField.h"
#include "gui/RepeatButton.h"
#include "sound/Player.h"
#include "tracker/common/AppState.h"
#include "tracker/patterns/AdvancedPasteDialog.h"
#include "tracker/patterns/PatternEditor.h"

#include <algorithm>

namespace zk {

using gui::i16;
using gui::i32;
using gui::Point;
using gui::Rect;
using Command = PatternEditor::RegionCommand;

namespace {

// Menu item for one command on one kind of region. The editor is borrowed, so it has to outlive
// the menu.
class RegionItem : public gui::MenuItem {
  public:
    RegionItem(const char* label, PatternEditor* e, RegionKind k, Command c)
        : MenuItem(label), editor(e), kind(k), command(c) {}
    void choose() override { editor->regionCommand(kind, command); }
    void prepare() override {
        bool off = false;
        // Pasting depends on the clipboard of this kind, not on a marked block. Other block
        // commands need a block in an existing pattern, while track and pattern commands stay
        // enabled.
        if (command == Command::Paste || command == Command::AdvancedPaste)
            off = clipboard(kind).empty();
        else if (kind == RegionKind::Block)
            off = !editor->block.exists() || editor->block.pattern >= song().patternCount;
        // Changes the disabled bit alone, so other flags on the item survive.
        flags = gui::u8(off ? (flags | kDisabled) : (flags & ~kDisabled));
    }
    PatternEditor* editor;
    RegionKind kind;
    Command command;
};

// Menu item for editor methods that take no arguments, held as a member pointer, so a new command
// of that form needs no class of its own.
class PatternItem : public gui::MenuItem {
  public:
    using Action = void (PatternEditor::*)();
    PatternItem(const char* label, PatternEditor* e, Action a)
        : MenuItem(label), editor(e), act(a) {}
    void choose() override { (editor->*act)(); }
    PatternEditor* editor;
    Action act;
};

class EntryItem : public gui::MenuItem {
  public:
    EntryItem(const char* label, PatternEditor* e, EntryMode m)
        : MenuItem(label), editor(e), mode(m) {}
    void choose() override { editor->setEntryMode(mode); }
    PatternEditor* editor;
    EntryMode mode;
};

// A number field with its two stepping buttons, at `y` in a dialog.
void addNumber(gui::Dialog* d, const char* label, gui::ValueLink* link, i16 y, const char* format,
               i16 fieldX) {
    // The controls are laid out leftwards from `fieldX`: at 128 the down button spans 96 to 111,
    // the up button 112 to 127 and the field 128 to 159. All three share `link`, so stepping and
    // typing change the same value.
    d->add(new gui::Label(Point{8, y}, label));
    d->add(new gui::RepeatButton(Rect{i16(fieldX - 32), y, i16(fieldX - 17), i16(y + 15)},
                                 gui::RepeatButton::Direction::Down, link));
    d->add(new gui::RepeatButton(Rect{i16(fieldX - 16), y, i16(fieldX - 1), i16(y + 15)},
                                 gui::RepeatButton::Direction::Up, link));
    d->add(new gui::NumberField(Rect{fieldX, y, i16(fieldX + 31), i16(y + 15)}, link, link->minimum,
                                link->maximum, format));
}

// A link whose set repaints nothing but keeps the value in range.
struct PlainLink : gui::RepaintingLink {
    using RepaintingLink::RepaintingLink;
};

} // namespace

// Global keys are off while the dialog runs. The saved value is put back rather than a plain 1,
// because moveKey() may have turned them off for the cursor's column. Callers treat a result of 1
// as OK.
int runEditorDialog(gui::Dialog* dialog, i16 clientWidth, i16 clientHeight) {
    gui::u8& keys = app().globalKeysEnabled;
    const gui::u8 saved = keys;
    keys = 0;
    const int result = gui::runModal(dialog, clientWidth, clientHeight);
    keys = saved;
    return result;
}

gui::MenuList* makeRegionMenu(PatternEditor* editor, RegionKind kind) {
    auto* list = new gui::MenuList;
    list->append(new RegionItem("Cut", editor, kind, Command::Cut));
    list->append(new RegionItem("Copy", editor, kind, Command::Copy));
    list->append(new RegionItem("Paste", editor, kind, Command::Paste));
    list->append(new RegionItem("Advanced paste...", editor, kind, Command::AdvancedPaste));
    list->append(gui::MenuItem::separator());
    list->append(new RegionItem("Remap instrument...", editor, kind, Command::Remap));
    list->append(new RegionItem("Reverse order", editor, kind, Command::Reverse));
    list->append(gui::MenuItem::separator());
    // Resizing and swapping tracks concern the whole pattern, so they replace interpolation in the
    // pattern menu.
    if (kind == RegionKind::Pattern) {
        list->append(new PatternItem("Expand", editor, &PatternEditor::expand));
        list->append(new PatternItem("Contract", editor, &PatternEditor::contract));
        list->append(new PatternItem("Swap tracks...", editor, &PatternEditor::swapTracksDialog));
    } else {
        list->append(new RegionItem("Interpolate left", editor, kind, Command::InterpolateLeft));
        list->append(new RegionItem("Interpolate right", editor, kind, Command::InterpolateRight));
    }
    return list;
}

gui::MenuList* makeEntryModeMenu(PatternEditor* editor) {
    auto* list = new gui::MenuList;
    list->append(new EntryItem("Single", editor, EntryMode::Single));
    list->append(new EntryItem("Chords", editor, EntryMode::Chords));
    list->append(new EntryItem("Multi", editor, EntryMode::Multi));
    return list;
}

// Shared by the menu items and the editing keys. The region is worked out first, and a block
// command without a usable region returns before anything is touched.
void PatternEditor::regionCommand(RegionKind kind, RegionCommand command) {
    undoJournal().belongTo(app().songGeneration);
    kvb::Module& m = song();
    const int p = currentPattern();
    Region region;
    if (kind == RegionKind::Block) {
        if (!blockRegion(m, block, p, cursorTrack, currentRow(), region)) return;
    } else {
        region = kind == RegionKind::Track ? trackRegion(m, p, cursorTrack) : patternRegion(m, p);
    }
    // `pasted` lets the cursor move on after a block paste; `wrote` is cleared by Copy, which
    // leaves the song as it is.
    bool pasted = false, wrote = true;
    switch (command) {
    case Command::Cut:
        cutRegion(m, region);
        break;
    case Command::Copy:
        copyRegion(m, region);
        wrote = false;
        break;
    case Command::Paste:
        pasted = pasteRegion(m, region, p);
        break;
    case Command::AdvancedPaste:
        // The clipboard is tested first, so the dialog does not open with nothing to paste.
        if (region.clipboard->empty() || !runAdvancedPasteDialog()) return;
        pasted = pasteMasked(m, region, p, pasteMask(), app().config.transparentPaste != 0);
        break;
    case Command::Clear:
        clearRegion(m, region);
        break;
    case Command::Remap: {
        // The links write straight into these locals, which is sound because the modal run ends
        // before they go out of scope.
        i32 oldNumber = app().currentInstrument, newNumber = app().currentInstrument;
        PlainLink oldLink(&oldNumber, 0, 255, 1), newLink(&newNumber, 0, 255, 1);
        auto* dialog = new gui::Dialog("Remap instrument");
        addNumber(dialog, "Old number", &oldLink, 8, "%03i", 128);
        addNumber(dialog, "New number", &newLink, 28, "%03i", 128);
        dialog->add(new gui::DialogButton(Rect{8, 56, 75, 75}, "OK", 1));
        dialog->add(new gui::DialogButton(Rect{84, 56, 151, 75}, "Cancel", 2));
        if (runEditorDialog(dialog, 160, 82) != 1) return;
        remapInstrument(m, region, std::clamp(oldNumber, 0, 255), std::clamp(newNumber, 0, 255));
        break;
    }
    case Command::Reverse:
        reverseRows(m, region);
        break;
    case Command::InterpolateLeft:
        interpolate(m, region, true);
        break;
    case Command::InterpolateRight:
        interpolate(m, region, false);
        break;
    }
    if (pasted && kind == RegionKind::Block && p < m.patternCount) {
        // Puts the cursor just below the pasted rows, so repeated pastes follow one another: from
        // row 16 a height of 8 leads to 24. Near the end it stops at the last row.
        const int row =
            std::min<int>(currentRow() + region.clipboard->height, m.patterns[p].lastRow);
        kvb::setRow(gui::u16(row));
    }
    if (wrote) markModified();
    invalidate();
}

void PatternEditor::expand() {
    undoJournal().belongTo(app().songGeneration);
    kvb::Module& m = song();
    // Both failures return before the song is marked modified; only the length limit is reported
    // to the user.
    switch (expandPattern(m, currentPattern())) {
    case ResizeResult::TooLong:
        gui::messageBox("Error", "Pattern too long", "OK");
        return;
    case ResizeResult::NoMemory:
        return;
    case ResizeResult::Done:
        break;
    }
    markModified();
    // The position number does not change, but the call has to follow the resize so that it works
    // with the new row count.
    kvb::setPosition(kvb::currentPosition());
    invalidate();
}

void PatternEditor::contract() {
    undoJournal().belongTo(app().songGeneration);
    kvb::Module& m = song();
    const int p = currentPattern();
    if (p >= m.patternCount) return;
    // The question appears only if data would be lost; an answer other than the first button, Yes,
    // leaves the pattern alone.
    if (contractLosesData(m, p) &&
        gui::messageBox("Warning", "Some data will be lost\nContract ?", "Yes,No") != 1)
        return;
    if (contractPattern(m, p) != ResizeResult::Done) return;
    markModified();
    kvb::setPosition(kvb::currentPosition());
    invalidate();
}

void PatternEditor::swapTracksDialog() {
    undoJournal().belongTo(app().songGeneration);
    kvb::Module& m = song();
    // The dialog counts tracks from 1 and the song from 0: cursor track 4 is shown as 5, and the
    // clamps below subtract the 1 again.
    i32 a = cursorTrack + 1, b = cursorTrack + 1;
    gui::u8 all = 0;
    PlainLink first(&a, 1, m.trackCount, 1), second(&b, 1, m.trackCount, 1);
    auto* dialog = new gui::Dialog("Swap tracks");
    addNumber(dialog, "Swap track", &first, 8, "%2i", 120);
    addNumber(dialog, "and", &second, 28, "%2i", 120);
    dialog->add(new gui::CheckBox(&all, Point{8, 52}, "In all patterns"));
    dialog->add(new gui::DialogButton(Rect{8, 80, 71, 99}, "OK", 1));
    dialog->add(new gui::DialogButton(Rect{82, 80, 145, 99}, "Cancel", 2));
    if (runEditorDialog(dialog, 154, 108) != 1) return;
    a = std::clamp(a, 1, m.trackCount) - 1;
    b = std::clamp(b, 1, m.trackCount) - 1;
    if (!swapTracks(m, currentPattern(), a, b, all != 0)) return;
    markModified();
    invalidate();
}

void PatternEditor::undo() {
    replay(false);
}

void PatternEditor::redo() {
    replay(true);
}

// Moves the cursor to where the change was made, then applies the step, so the user sees what is
// altered.
void PatternEditor::replay(bool forward) {
    undoJournal().belongTo(app().songGeneration);
    UndoJournal& journal = undoJournal();
    const UndoRecord* record = forward ? journal.redoTarget() : journal.undoTarget();
    if (!record) {
        undoBeep();
        return;
    }
    kvb::Module& m = song();
    // Copied out because the journal owns the record and is changed further down.
    const int pattern = record->pattern, track = record->track, row = record->row;
    if (pattern != currentPattern()) {
        int position = -1;
        // Finds the first position that plays the pattern. If there is none, the method returns
        // with the journal untouched, so the step remains.
        for (int i = 0; i < m.positionCount && position < 0; ++i)
            if (m.orders[i].pattern == pattern) position = i;
        if (position < 0) return;
        kvb::setPosition(gui::u16(position));
    }
    const int lastRow = pattern < m.patternCount ? m.patterns[pattern].lastRow : 0;
    // The recorded place may no longer exist: row 100 in a pattern that now ends at 63 becomes 63.
    // The track is limited the same way.
    kvb::setRow(gui::u16(std::min(row, lastRow)));
    setCursorTrack(std::min(track, std::max(0, m.trackCount - 1)));
    if (forward)
        journal.redo(m);
    else
        journal.undo(m);
    markModified();
    invalidate();
}

} // namespace zk
