// The pattern editor's controls: the top row, the pattern's name, length and
// the step, the track headers and the two scroll bars.
#include "tracker/patterns/PatternEditor.h"

#include "gfx/DrawContext.h"
#include "gfx/Font.h"
#include "gui/Button.h"
#include "gui/EditField.h"
#include "gui/Label.h"
#include "gui/MenuButton.h"
#include "gui/MenuList.h"
#include "gui/NumberDisplay.h"
#include "gui/NumberField.h"
#include "gui/RepeatButton.h"
#include "gui/ScrollBar.h"
#include "gui/ToggleButton.h"
#include "sound/Player.h"
#include "tracker/common/AppState.h"
#include "tracker/patterns/PatternEditorMenus.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace zk {

using gui::i16;
using gui::i32;
using gui::Point;
using gui::Rect;
using gui::u8;
using L = PatternLayout;

namespace {

// Text centred on a toggle button's face.
void drawCentred(gui::Widget& w, Point origin, const char* text, u8 colour) {
    gfx::DrawContext dc = gui::context(origin, 61, colour, gfx::kTextProportional);
    const gfx::Font& font = gfx::font8x16();
    i32 x = (w.width() - gfx::textWidth(font, dc.style, text)) / 2;
    gfx::drawText(dc, Point{i16(x), i16((w.height() - 15) / 2)}, font, text);
}

class EditButton : public gui::ToggleButton {
  public:
    EditButton(Rect r, PatternEditor* e) : ToggleButton(r), editor(e) {}
    bool toggled(u8 s) override {
        editor->setEditMode(s != 0);
        return true;
    }
    void paintIcon(Point origin) override { drawCentred(*this, origin, "Edit", textColour()); }
    PatternEditor* editor;
};

// One class serves both directions: the flag given at construction picks the caption and, in
// action, the editor call.
class UndoButton : public gui::Button {
  public:
    UndoButton(Rect r, PatternEditor* e, bool redo)
        : Button(r, redo ? "Redo" : "Undo"), editor(e), redo(redo) {}
    void action() override {
        if (redo)
            editor->redo();
        else
            editor->undo();
    }
    PatternEditor* editor;
    bool redo;
};

// One of the track header buttons of visible column `column`; a right press
// is a solo.
class TrackHeaderButton : public gui::ToggleButton {
  public:
    TrackHeaderButton(Rect r, PatternEditor* e, int c, bool lock)
        : ToggleButton(r), editor(e), column(c), lock(lock) {
        eventMask |= gui::kRightPress;
    }
    // The column is fixed when the button is built but the track is worked out at each call, so
    // scrolling aims the same button at another track. With firstVisible 5, column 2 is track 7,
    // captioned "8".
    int track() const { return editor->firstVisible + column; }
    // The two kinds read the state in opposite senses: a pressed lock button means locked, a
    // pressed track button means the channel is off. refreshTrackHeaders sets the button states by
    // the same convention, so change both together.
    bool toggled(u8 s) override {
        if (lock)
            trackLocks()[std::size_t(track())] = s != 0;
        else
            kvb::setChannelEnabled(track(), s == 0);
        return true;
    }
    void mouseEvent(Point point, const gui::MouseEvent& event, Point origin) override {
        if (!(event.flags & gui::kRightPress)) {
            ToggleButton::mouseEvent(point, event, origin);
            return;
        }
        solo();
    }
    // Leaves this track as the single active one, or activates them all if it already was.
    // "Active" means unlocked for a lock button and enabled for a track button. With tracks 1 and
    // 2 of four on, a right press on 2 leaves 2 alone, and another press turns all four on.
    void solo() {
        const int tracks = song().trackCount, me = track();
        int on = 0;
        bool meOn = false;
        for (int t = 0; t < tracks; ++t) {
            bool active = lock ? !trackLocked(t) : kvb::isChannelEnabled(t);
            if (active) {
                ++on;
                if (t == me) meOn = true;
            }
        }
        const bool all = on == 1 && meOn;
        // The count above covers the song's tracks, but the result is written up to MAX_TRACKS, so
        // entries past trackCount follow the same rule instead of keeping an old state.
        for (int t = 0; t < kvb::MAX_TRACKS; ++t) {
            const bool active = all || t == me;
            if (lock)
                trackLocks()[std::size_t(t)] = !active;
            else
                kvb::setChannelEnabled(t, active);
        }
        editor->invalidate();
        if (gui::WindowBase* w = window()) w->repaint();
    }
    void paintIcon(Point origin) override {
        char text[16];
        if (lock) {
            drawCentred(*this, origin, "Lock", trackLocked(track()) ? 63 : 48);
        } else {
            std::snprintf(text, sizeof text, "%d", track() + 1);
            drawCentred(*this, origin, text, kvb::isChannelEnabled(track()) ? 63 : 48);
        }
    }
    PatternEditor* editor;
    int column;
    bool lock;
};

// A text field during whose edits the note and command keys rest, so that
// what is typed reaches the field (the outermost hold restores them).
template <class Field> class KeysResting : public Field {
  public:
    using Field::Field;
    // A field destroyed in the middle of an edit still gives the keys back.
    ~KeysResting() override { release(); }
    void editingStarted() override {
        // A second start without an end must not save again: saved_ would then take the 0 written
        // here, and release would leave the keys off.
        if (!holding_) {
            saved_ = app().globalKeysEnabled;
            app().globalKeysEnabled = 0;
            holding_ = true;
        }
        Field::editingStarted();
    }
    void editingEnded() override {
        Field::editingEnded();
        release();
    }

  private:
    void release() {
        // Puts back the saved value, not 1, so a hold begun while the keys were already resting
        // leaves them resting. A second call does nothing, since holding_ is cleared. A change
        // made to the setting during the edit is overwritten.
        if (holding_) app().globalKeysEnabled = saved_;
        holding_ = false;
    }
    u8 saved_ = 1;
    bool holding_ = false;
};

// A name field over a copy kept by the editor.
class NameField : public KeysResting<gui::EditField> {
  public:
    NameField(Rect r, char* buffer, int capacity, PatternEditor* e)
        : KeysResting(r, buffer, capacity), editor(e) {}
    void editingEnded() override {
        KeysResting::editingEnded();
        editor->storeNames();
    }
    PatternEditor* editor;
};

using LengthField = KeysResting<gui::NumberField>;

class EditorScrollBar : public gui::ScrollBar {
  public:
    EditorScrollBar(Rect r, i32* value, bool horizontal, PatternEditor* e)
        : ScrollBar(r, value, 0, 0, 1, horizontal), editor(e) {}
    // The bar works on the value behind its pointer, and for the horizontal bar that is
    // firstVisible itself. setHorizontal therefore finds the new value already in place, and a
    // change cannot be detected by comparing with firstVisible.
    void scrolled() override {
        if (horizontal)
            editor->setHorizontal(value());
        else
            editor->setVerticalRow(value());
    }
    PatternEditor* editor;
};

// An arrow of a scroll bar: steps the bar by one.
class ArrowButton : public gui::RepeatButton {
  public:
    ArrowButton(Rect r, Direction d, gui::ScrollBar* b) : RepeatButton(r, d), bar(b) {}
    // The limits are read from the bar at each press, so a later setRange takes effect here. At an
    // end, such as 63 in a range of 0 to 63, the clamp gives the old value back and nothing is
    // repainted or reported. Otherwise the value is stored before scrolled(), which passes it on
    // to the editor.
    void action() override {
        const int delta = (direction == Direction::Up || direction == Direction::Left) ? -1 : 1;
        const i32 v = std::clamp(bar->value() + delta, bar->minimum, bar->maximum);
        if (v == bar->value()) return;
        *bar->position = v;
        bar->repaint();
        bar->scrolled();
    }
    gui::ScrollBar* bar;
};

class LengthLink : public gui::ValueLink {
  public:
    // The field is reached through a pointer to the editor's pointer because the link is built
    // before the field exists; set() reads it at each call and skips the repaint while it is still
    // null.
    LengthLink(i32* v, PatternEditor* e, gui::Widget** field)
        : ValueLink(v, 1, 999, 1), editor(e), field(field) {}
    void set(i32 v) override {
        *value = v;
        editor->setPatternLength(v);
        if (*field) (*field)->repaint();
    }
    PatternEditor* editor;
    gui::Widget** field;
};

} // namespace

void PatternEditor::setHorizontal(int first) {
    firstVisible = first;
    horizontalScrolled();
}

void PatternEditor::setVerticalRow(int row) {
    // Negative rows are raised to 0 before the conversion to 16 bits, where -1 would become 65535.
    // There is no upper check here; for calls from the bar, the range set in layoutControls is the
    // limit.
    kvb::setRow(gui::u16(std::max(0, row)));
    cursorRowChanged_ = true;
}

namespace {

// Redo sits right of Undo; a window of three tracks has no room there, and it
// goes under Undo, at the end of the second row.
constexpr Rect kRedoBesideUndo{390, 0, 429, 17};
constexpr Rect kRedoUnderUndo{350, 18, 389, 33};

// What a control of the two top rows is.
enum class TopKind : u8 {
    Edit,   // the edit mode toggle
    Block,  // a menu button, kept for the Block menu's keys
    Menu,   // a menu button
    Entry,  // the entry mode menu, whose caption is the chosen mode
    Undo,   // the undo button
    Redo,   // the redo button
    Label,  // text at the place's corner
    Name,   // the pattern's name
    Down,   // a RepeatButton stepping the link down
    Up,     // and one stepping it up
    Length, // the pattern's length, typed
    Step,   // the step, shown
};

struct TopControl {
    const char* name;
    TopKind kind;
    Rect place;
    gui::ValueLink* link;
    gui::MenuList* menu;
    const char* format;
};

// The parts of a track header, from the left edge of the track's column.
enum class HeaderKind : u8 { Name, Track, Lock };
struct HeaderPart {
    HeaderKind kind;
    i16 x1, y1, x2, y2;
};
// clang-format off
constexpr HeaderPart kHeaderParts[] = {
    // kind              x1  y1  x2   y2
    {HeaderKind::Name,   1,  37, 114, 52},
    {HeaderKind::Track,  1,  53, 74,  70},
    {HeaderKind::Lock,   75, 53, 114, 70},
};
// clang-format on

} // namespace

// Builds the widgets in an order that matters: links and menus come first because the table holds
// pointers to them, and the scroll bars come before the arrows that step them. The bars and arrows
// get provisional places here, and layoutControls sets the real ones.
void PatternEditor::buildControls() {
    lengthLink_ = std::make_unique<LengthLink>(&lengthValue_, this,
                                               reinterpret_cast<gui::Widget**>(&lengthField_));
    // The typed pointer is kept beside the owning stepLink_ because the link's target can be set
    // only once the step display exists, and the table sees just a ValueLink.
    auto* stepLink = new gui::RepaintingLink(&step, -8, 16, 1);
    stepLink_.reset(stepLink);
    gui::ValueLink* const length = lengthLink_.get();

    gui::MenuList* const blocks = makeRegionMenu(this, RegionKind::Block);
    gui::MenuList* const tracks = makeRegionMenu(this, RegionKind::Track);
    gui::MenuList* const patterns = makeRegionMenu(this, RegionKind::Pattern);
    gui::MenuList* const modes = makeEntryModeMenu(this);

    using K = TopKind;
    // clang-format off
    const TopControl controls[] = {
        // name     kind       place                link      menu      format
        {{},        K::Edit,   {0, 0, 69, 17},      {},       {},       {}},
        {"Block",   K::Block,  {70, 0, 139, 17},    {},       blocks,   {}},
        {"Track",   K::Menu,   {140, 0, 209, 17},   {},       tracks,   {}},
        {"Pattern", K::Menu,   {210, 0, 279, 17},   {},       patterns, {}},
        {"Single",  K::Entry,  {280, 0, 349, 17},   {},       modes,    {}},
        {{},        K::Undo,   {350, 0, 389, 17},   {},       {},       {}},
        {{},        K::Redo,   kRedoBesideUndo,     {},       {},       {}},
        {"Name",    K::Label,  {2, 18, 2, 18},      {},       {},       {}},
        {{},        K::Name,   {36, 18, 165, 33},   {},       {},       {}},
        {"Len",     K::Label,  {170, 18, 170, 18},  {},       {},       {}},
        {{},        K::Down,   {196, 18, 211, 33},  length,   {},       {}},
        {{},        K::Up,     {212, 18, 227, 33},  length,   {},       {}},
        {{},        K::Length, {228, 18, 253, 33},  length,   {},       "%03i"},
        {"Step",    K::Label,  {260, 18, 260, 18},  {},       {},       {}},
        {{},        K::Down,   {294, 18, 309, 33},  stepLink, {},       {}},
        {{},        K::Up,     {310, 18, 325, 33},  stepLink, {},       {}},
        {{},        K::Step,   {326, 18, 341, 33},  stepLink, {},       "%02i"},
    };
    // clang-format on
    for (const TopControl& c : controls) {
        const Rect& r = c.place;
        switch (c.kind) {
        case K::Edit:
            add(editButton_ = new EditButton(r, this));
            break;
        case K::Block:
            add(blockButton_ = new gui::MenuButton(r, c.name, c.menu));
            break;
        case K::Menu:
            add(new gui::MenuButton(r, c.name, c.menu));
            break;
        case K::Entry:
            add(entryButton_ = new gui::MenuButton(r, c.name, c.menu));
            break;
        case K::Undo:
            add(new UndoButton(r, this, false));
            break;
        case K::Redo:
            add(redoButton_ = new UndoButton(r, this, true));
            break;
        case K::Label:
            add(new gui::Label(Point{r.x1, r.y1}, c.name));
            break;
        case K::Name:
            add(nameField_ = new NameField(r, patternName_, 0, this));
            break;
        case K::Down:
            add(new gui::RepeatButton(r, gui::RepeatButton::Direction::Down, c.link));
            break;
        case K::Up:
            add(new gui::RepeatButton(r, gui::RepeatButton::Direction::Up, c.link));
            break;
        case K::Length:
            // The typed field takes its limits from the link it shares with the two arrows, so
            // typing and stepping keep to one range, 1 to 999.
            add(lengthField_ =
                    new LengthField(r, c.link, c.link->minimum, c.link->maximum, c.format));
            break;
        case K::Step:
            add(stepDisplay_ = new gui::NumberDisplay(r, c.link, c.format));
            stepLink->target = stepDisplay_;
            break;
        }
    }

    // Headers for sixteen columns are made up front, however few are visible; refreshTrackHeaders
    // hides the surplus, so a change of visibleTracks needs no new widgets.
    for (int c = 0; c < L::kMaxVisibleTracks; ++c) {
        // 21 is kBitmapX plus kRowNumberWidth, which puts the headers over the columns drawLine
        // draws. Column 2 starts at 21 + 236 = 257, and its lock button spans 332 to 371.
        const i16 x = i16(21 + L::kTrackWidth * c);
        for (const HeaderPart& h : kHeaderParts) {
            const Rect r{i16(x + h.x1), h.y1, i16(x + h.x2), h.y2};
            switch (h.kind) {
            case HeaderKind::Name:
                add(trackNames_[c] = new NameField(r, trackNameCopies_[c], 0, this));
                break;
            case HeaderKind::Track:
                add(trackButtons_[c] = new TrackHeaderButton(r, this, c, false));
                break;
            case HeaderKind::Lock:
                add(lockButtons_[c] = new TrackHeaderButton(r, this, c, true));
                break;
            }
        }
    }
    vertical_ = new EditorScrollBar(Rect{0, 0, 1, 1}, &rowValue_, false, this);
    horizontal_ = new EditorScrollBar(Rect{0, 0, 1, 1}, &firstVisible, true, this);
    verticalUp_ = new ArrowButton(Rect{0, 0, 1, 1}, gui::RepeatButton::Direction::Up, vertical_);
    verticalDown_ =
        new ArrowButton(Rect{0, 0, 1, 1}, gui::RepeatButton::Direction::Down, vertical_);
    horizontalLeft_ =
        new ArrowButton(Rect{0, 0, 1, 1}, gui::RepeatButton::Direction::Left, horizontal_);
    horizontalRight_ =
        new ArrowButton(Rect{0, 0, 1, 1}, gui::RepeatButton::Direction::Right, horizontal_);
    for (gui::Widget* w :
         {static_cast<gui::Widget*>(vertical_), static_cast<gui::Widget*>(horizontal_), verticalUp_,
          verticalDown_, horizontalLeft_, horizontalRight_})
        add(w);
}

// Places the controls that depend on the window's size and sets the ranges of the bars. It reads
// halfRows, visibleTracks and firstVisible, so these must be up to date before the call.
void PatternEditor::layoutControls() {
    // Last pixel row of the pattern area, which is the cursor row with halfRows above and below
    // it: with halfRows 10 that is 72 + 21 * 14 - 1 = 365.
    const i16 areaBottom = i16(L::kPatternTop + (2 * halfRows + 1) * L::kRowHeight - 1);
    const i16 clientRight = i16(clientWidth() - 1);
    redoButton_->rect = clientRight >= kRedoBesideUndo.x2 ? kRedoBesideUndo : kRedoUnderUndo;
    // At the right edge also when the song has fewer tracks than the window
    // has columns: the columns left over stay empty.
    const i16 barX1 = i16(clientRight - 14);
    // An area under 64 pixels gets no arrows, and the bar takes its full height. halfRows 1 gives
    // 42 pixels and no arrows; halfRows 10 gives 294, with the bar at 72 to 333, Up at 334 to 349
    // and Down at 350 to 365.
    const i16 arrows = areaBottom - L::kPatternTop + 1 >= 64 ? 16 : 0;
    vertical_->rect = Rect{barX1, L::kPatternTop, clientRight, i16(areaBottom - 2 * arrows)};
    verticalUp_->rect =
        Rect{barX1, i16(areaBottom - 2 * arrows + 1), clientRight, i16(areaBottom - arrows)};
    verticalDown_->rect = Rect{barX1, i16(areaBottom - arrows + 1), clientRight, areaBottom};
    for (gui::Widget* w : {verticalUp_, verticalDown_}) {
        w->state = arrows ? 0 : u8(gui::Widget::kHidden | gui::Widget::kDisabled);
    }
    const i16 hy1 = i16(areaBottom + 2), hy2 = i16(clientHeight() - 1);
    horizontalLeft_->rect = Rect{0, hy1, 15, hy2};
    horizontal_->rect = Rect{16, hy1, i16(barX1 - 18), hy2};
    horizontalRight_->rect = Rect{i16(barX1 - 17), hy1, i16(barX1 - 1), hy2};
    const int tracks = song().trackCount;
    // The highest first track: eight tracks in three columns give 5, which shows tracks 5 to 7. A
    // window with columns to spare gives 0, not a negative limit.
    horizontalMax_ = std::max(0, tracks - visibleTracks);
    horizontal_->setRange(0, horizontalMax_, visibleTracks);
    const kvb::Module& m = song();
    const int pattern = currentPattern();
    // lastRow is an index, hence the 1 added. A pattern number past the song's patterns counts as
    // one row, so the range becomes 0 to 0.
    const int rows = pattern < m.patternCount ? m.patterns[pattern].lastRow + 1 : 1;
    vertical_->setRange(0, rows - 1, 2 * halfRows);
    refreshTrackHeaders();
}

gui::MenuList* PatternEditor::blockMenu() const {
    return blockButton_->list.get();
}

int PatternEditor::visibleTracksShown() const {
    return visibleTracks;
}

void PatternEditor::refreshTrackHeaders() {
    kvb::Module& m = song();
    for (int c = 0; c < L::kMaxVisibleTracks; ++c) {
        const int t = firstVisible + c;
        const bool shown = c < visibleTracks && t < m.trackCount;
        for (gui::Widget* w : {static_cast<gui::Widget*>(trackNames_[c]),
                               static_cast<gui::Widget*>(trackButtons_[c]),
                               static_cast<gui::Widget*>(lockButtons_[c])})
            w->state = shown ? 0 : u8(gui::Widget::kHidden | gui::Widget::kDisabled);
        // An open edit is ended before the column's copy and trackNameOf_ change, because
        // storeNames finds the track for a text through them. Ending it later would lose the text
        // or put it on another track.
        if (trackNames_[c]->editing()) trackNames_[c]->endEditing();
        trackNameOf_[c] = shown ? t : -1;
        if (shown) {
            std::memcpy(trackNameCopies_[c], m.trackNames[t], kvb::TRACK_NAME_SIZE);
            trackNameCopies_[c][kvb::TRACK_NAME_SIZE - 1] = 0;
            trackNames_[c]->capacity = 14;
            trackNames_[c]->setBuffer(trackNameCopies_[c]);
            // Replaces the 0 set above: 1 is the pressed state, for a channel that is off or a
            // locked track, as in TrackHeaderButton::toggled.
            trackButtons_[c]->state = kvb::isChannelEnabled(t) ? 0 : 1;
            lockButtons_[c]->state = trackLocked(t) ? 1 : 0;
            if (desktop) {
                trackNames_[c]->repaint();
                trackButtons_[c]->repaint();
                lockButtons_[c]->repaint();
            }
        } else {
            trackNameCopies_[c][0] = 0;
            trackNames_[c]->capacity = 0;
            trackNames_[c]->setBuffer(trackNameCopies_[c]);
        }
    }
}

// Compares all the copies with the song, since the caller does not say which field ended, and
// marks the song modified only if a name really differs.
void PatternEditor::storeNames() {
    kvb::Module& m = song();
    if (boundGeneration_ != app().songGeneration) return; // the song went: the copies are stale
    bool changed = false;
    // The name goes to boundPattern_, not to the current pattern: the song may have moved on to
    // another one during the edit.
    if (boundPattern_ >= 0 && boundPattern_ < m.patternCount) {
        char* name = m.patterns[boundPattern_].name;
        if (std::strcmp(name, patternName_) != 0) {
            std::snprintf(name, kvb::NAME_LENGTH + 1, "%s", patternName_);
            changed = true;
        }
    }
    for (int c = 0; c < L::kMaxVisibleTracks; ++c) {
        const int t = trackNameOf_[c];
        // Skips a column with no track (-1), one whose track is gone and one whose name is
        // unchanged. The range tests must come first, since t indexes trackNames.
        if (t < 0 || t >= m.trackCount || std::strcmp(m.trackNames[t], trackNameCopies_[c]) == 0)
            continue;
        std::snprintf(m.trackNames[t], kvb::TRACK_NAME_SIZE, "%s", trackNameCopies_[c]);
        changed = true;
    }
    if (changed) markModified();
}

} // namespace zk
