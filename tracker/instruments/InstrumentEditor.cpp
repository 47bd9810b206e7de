/*
 * Builds and runs the instrument editor window, its sample list and the small controls its pages
 * share. Controls hold no record: they read and write through FieldLinks that look up the current
 * instrument and selected sample at each call, so changing the selection only needs a rebind.
 * rebind() follows the instrument and ends in rebindSample(), which follows the sample, enables
 * controls, places the name field and repaints. update() starts a rebind when the instrument
 * number or song generation changes; code that alters the sample array calls rebind() itself.
 * Number and name fields and the base note prompt switch the global keys off while they take input
 * and then restore the saved state.
 */
#include "tracker/instruments/InstrumentEditor.h"
#include "tracker/common/NoteNames.h"

#include "gfx/DrawContext.h"
#include "gui/Desktop.h"
#include "gui/EditField.h"
#include "gui/Input.h"
#include "gui/Label.h"
#include "gui/NumberDisplay.h"
#include "gui/NumberField.h"
#include "gui/RepeatButton.h"
#include "gui/TabHeader.h"
#include "sound/Player.h"
#include "sound/SampleEditing.h"
#include "sound/SampleStorage.h"
#include "tracker/common/AppState.h"
#include "tracker/instruments/InstrumentEditorWindow.h"

#include <algorithm>
#include <climits>
#include <cstdio>

namespace zk {

using gui::i16;
using gui::i32;
using gui::Point;
using gui::Rect;
using gui::u32;
using gui::u8;
using kvb::u64;
using Dir = gui::RepeatButton::Direction;

namespace {

// Seven rows of 14 pixels make 98, the height of the list's place from y 8 to 105. placeNameField
// uses the same numbers to lay the name field over a row.
constexpr i16 kListRow = 14;
constexpr int kListRows = 7;

bool wide(const kvb::Sample& s) {
    return (s.flags & kvb::SAMPLE_16BIT) != 0;
}
// Bytes per frame. Sample lengths and loop points are stored in bytes, so the links divide by this
// to show frames and multiply to store: 1000 bytes of a 16-bit sample show as 500.
u32 unitOf(const kvb::Sample& s) {
    return wide(s) ? 2 : 1;
}

} // namespace

// ---- shared controls ---------------------------------------------------------

void ChoiceButton::paintIcon(Point origin) {
    // The label is centred by its measured width and the font's height of 16.
    gfx::DrawContext dc = gui::context(origin, face, textColour(), gfx::kTextProportional);
    const gfx::Font& font = gfx::font8x16();
    i32 w = gfx::textWidth(font, dc.style, label);
    gfx::drawText(dc, Point{i16((width() - w) / 2), i16((height() - 16) / 2)}, font, label);
}

void NameEditField::editingStarted() {
    // Saved before the toolkit's own switch, put back after it.
    if (!holding_) {
        // Guarded by holding_, so that a second start without an end between does not save the 0
        // written below and leave the global keys off for good.
        savedKeys_ = app().globalKeysEnabled;
        holding_ = true;
    }
    // A copy of the text, compared when editing ends, so that opening a name and leaving it
    // unchanged does not mark the song modified.
    before_ = text();
    app().globalKeysEnabled = 0;
    gui::EditField::editingStarted();
}

void NameEditField::editingEnded() {
    // The base class ends first, so that the saved key state is written last and text() is
    // compared after the edit has finished.
    gui::EditField::editingEnded();
    if (holding_) {
        app().globalKeysEnabled = savedKeys_;
        holding_ = false;
    }
    if (before_ != text()) markModified();
}

void NameEditField::paint(Point origin, Rect clip) {
    if (editing()) {
        gui::EditField::paint(origin, clip);
        return;
    }
    gfx::DrawContext dc = gui::context(origin, 10, 63, gfx::kTextProportional);
    gfx::fillRect(dc, Point{0, 0}, Point{i16(width() - 1), i16(height() - 1)});
    gfx::drawText(dc, Point{2, i16(textTop())}, *font, text());
}

// A field destroyed in the middle of an edit gets no editingEnded from here, so the destructor
// restores the global keys.
KeyedNumberField::~KeyedNumberField() {
    release();
}

void KeyedNumberField::editingStarted() {
    if (!holding_) {
        savedKeys_ = app().globalKeysEnabled;
        holding_ = true;
    }
    app().globalKeysEnabled = 0;
    gui::NumberField::editingStarted();
}

void KeyedNumberField::editingEnded() {
    gui::NumberField::editingEnded();
    release();
}

// May be called repeatedly: after the first call holding_ is false and the key state is left
// alone. Both the end of editing and the destructor rely on this.
void KeyedNumberField::release() {
    if (holding_) app().globalKeysEnabled = savedKeys_;
    holding_ = false;
}

void FrameBox::paint(Point origin, Rect) {
    gfx::DrawContext dc = gui::context(origin, 61, colour);
    gfx::frameRect(dc, Point{0, 0}, Point{i16(width() - 1), i16(height() - 1)});
}

// Writes three characters and the terminating zero, cut to fit if longer. A note is split into
// name and octave by 12: note 25 gives names[1] followed by 2. Notes out of range show as dots.
void noteName(int note, char out[4]) {
    if (note == kvb::NOTE_OFF) {
        std::snprintf(out, 4, "\xCD\xCD\xCD");
        return;
    }
    if (note < 0 || note >= kvb::NOTE_COUNT) {
        std::snprintf(out, 4, "...");
        return;
    }
    const char* const* names = noteNames(app().config.noteSet);
    std::snprintf(out, 4, "%.2s%d", names[note % 12], note / 12);
}

// ---- the sample list -----------------------------------------------------------

class SampleList : public gui::ListView {
  public:
    SampleList(InstrumentEditorWindow* editor, Rect place)
        : gui::ListView(place, kListRows, kListRow), editor(editor) {}
    // The index is checked against the instrument of the moment, not the list's own count, because
    // the instrument can change before rebind() sets a new count.
    void paintItem(Point rowOrigin, i32 index) override {
        kvb::Instrument* instrument = editor->boundInstrument();
        if (!instrument || index >= instrument->sampleCount) return;
        gfx::DrawContext dc = gui::context(rowOrigin, 48, 63, 0);
        const gfx::Font& font = gfx::font8x14();
        gfx::drawTextF(dc, Point{2, 0}, font, "%02i", int(index));
        dc.style = gfx::kTextProportional;
        gfx::drawText(dc, Point{24, 0}, font, instrument->samples[index].name);
    }
    // The base class settles the selection first. Only a real change rebinds the sample, so
    // pressing the selected row again does not end a name edit or run the binding callbacks.
    void select(i32 index) override {
        gui::ListView::select(index);
        if (selected >= 0 && selected != editor->selectedSample) {
            editor->selectedSample = selected;
            editor->rebindSample();
        }
    }
    InstrumentEditorWindow* editor = nullptr;
};

// The place on the first row is only a start; placeNameField moves the field to the selected row
// and gives it that sample's buffer. Until then it has the empty buffer with capacity 0.
class SampleNameField : public NameEditField {
  public:
    explicit SampleNameField(char* empty)
        : NameEditField(Rect{30, 8, 255, 21}, empty, 0, gfx::font8x14()) {}
};

// The "Base note" field: the note's name; a press waits for a note key.
class BaseNoteField : public gui::Widget {
  public:
    BaseNoteField(Rect rect, InstrumentEditorWindow* editor, FieldLink* link)
        : gui::Widget(rect, gui::kLeftPress), editor(editor), link(link) {
        // Registers itself with the link, so a change from the arrows repaints the name; whoever
        // builds the field must not add it to shows again.
        link->shows.push_back(this);
    }
    void paint(Point origin, Rect) override {
        gfx::DrawContext dc =
            gui::context(origin, waiting ? 48 : 0, waiting ? 39 : 63, gfx::kTextOpaque);
        gfx::fillRect(dc, Point{0, 0}, Point{i16(width() - 1), i16(height() - 1)});
        char name[4];
        if (waiting)
            std::snprintf(name, sizeof name, "???");
        else
            noteName(link->get(), name);
        gfx::drawText(dc, Point{2, i16((height() - 16) / 2)}, gfx::font8x16(), name);
    }
    void mouseEvent(Point, const gui::MouseEvent& event, Point) override;
    InstrumentEditorWindow* editor = nullptr;
    FieldLink* link = nullptr;
    bool waiting = false;
};

// Runs its own input loop inside the mouse event until a note key, the cancel key or a further
// mouse press ends it. The sample is only changed after the loop, so a cancelled prompt leaves the
// old note.
void BaseNoteField::mouseEvent(Point, const gui::MouseEvent& event, Point) {
    if (!(event.flags & gui::kLeftPress) || !editor->boundSample()) return;
    // The note keys must reach the BIOS while the prompt reads them.
    const u8 wasGlobal = app().globalKeysEnabled;
    app().globalKeysEnabled = 0;
    waiting = true;
    repaint();
    // Wait for a note key; a further press (not the release of the one
    // that started the wait) cancels.
    int note = -1;
    // Each turn empties the mouse queue before reading a key, so a press wins over a note key that
    // arrives in the same turn.
    for (;;) {
        gui::MouseEvent e;
        bool cancelled = false;
        while (gui::input().takeMouseEvent(e))
            if (e.flags & (gui::kLeftPress | gui::kRightPress | gui::kMiddlePress))
                cancelled = true;
        if (cancelled) break;
        int key = readNoteKey();
        if (key == kNoteKeyCancel) break;
        if (key >= 0) {
            note = key;
            break;
        }
        // Lets the desktop carry on while this handler has not returned. The window may be bound
        // to something else by the time a note arrives.
        if (desktop()) desktop()->updatePass();
        gui::input().idle();
    }
    app().globalKeysEnabled = wasGlobal;
    waiting = false;
    // The sample is looked up again because it may have changed or gone during the wait; the note
    // goes to the one bound now.
    if (note >= 0 && note < kvb::NOTE_COUNT && editor->boundSample()) link->set(note);
    repaint();
    // A press that cancelled is not passed on: wait for its release.
    while (gui::input().mouseState().buttons & (gui::kLeftButton | gui::kRightButton))
        gui::input().idle();
}

// ---- the window ------------------------------------------------------------------

InstrumentEditorWindow::InstrumentEditorWindow(Rect rect)
    : TrackerWindow(rect, "Instrument editor", kCloseBox, kKindInstrumentEditor) {
    kvb::setInstrumentDefaults(dummyInstrument_);
    kvb::setSampleDefaults(dummySample_);
    // Registers the window as the one open editor; createInstrumentEditor refuses a second while
    // this is set.
    app().editors.instrument = this;
    buildSamplePart();
    buildKeyboard(*this);
    pages = new gui::TabPanel(Rect{8, 236, 445, 351});
    struct Page {
        const char* name;
        Rect tab;
    };
    // name, tab header
    static const Page kPages[] = {{"Volume", {8, 218, 63, 236}},
                                  {"Panning", {64, 218, 127, 236}},
                                  {"Misc", {128, 218, 191, 236}},
                                  {"Wave", {192, 218, 247, 236}}};
    // The order of the cases must match kPages, since each tab header opens the page with its own
    // index: header 2, "Misc", opens the page built by case 2.
    for (int i = 0; i < 4; ++i) {
        gui::WidgetList* page = pages->addPage();
        switch (i) {
        case 0:
            buildEnvelopePage(*this, *page, false);
            break;
        case 1:
            buildEnvelopePage(*this, *page, true);
            break;
        case 2:
            buildMiscPage(*this, *page);
            break;
        default:
            buildWavePage(*this, *page);
            break;
        }
    }
    add(pages);
    for (int i = 0; i < 4; ++i)
        add(new gui::TabHeader(kPages[i].tab, kPages[i].name, pages, i));
    forget();
}

InstrumentEditorWindow::~InstrumentEditorWindow() {
    // Clears the entry only if it still names this window, so that another editor's registration
    // is kept.
    if (app().editors.instrument == this) app().editors.instrument = nullptr;
    kvb::freeInstrumentContents(dummyInstrument_);
}

// The window owns the links and hands out plain pointers. Each link is allocated on its own, so
// the pointers stay valid when links_ grows.
FieldLink* InstrumentEditorWindow::link(i32 minimum, i32 maximum, std::function<i32()> read,
                                        std::function<void(i32)> write) {
    links_.push_back(
        std::make_unique<FieldLink>(minimum, maximum, std::move(read), std::move(write)));
    return links_.back().get();
}

// Takes a pointer to a member, not an address, so the link works on whichever instrument is bound
// when it is used. Writes are clamped, marked as a modification and followed by `after`; without
// an instrument they are dropped.
FieldLink* InstrumentEditorWindow::instrumentLink(i32 minimum, i32 maximum,
                                                  i32 kvb::Instrument::*field,
                                                  std::function<void()> after) {
    return link(
        minimum, maximum, [this, field] { return instrument().*field; },
        [this, field, minimum, maximum, after](i32 v) {
            if (!boundInstrument()) return;
            instrument().*field = std::clamp(v, minimum, maximum);
            markModified();
            if (after) after();
        });
}

// The same scheme for the selected sample: with the range 0 to 64, writing 70 stores 64. `after`
// runs once the field holds its new value, so it can derive data from it.
FieldLink* InstrumentEditorWindow::sampleLink(i32 minimum, i32 maximum, i32 kvb::Sample::*field,
                                              std::function<void()> after) {
    return link(
        minimum, maximum, [this, field] { return sample().*field; },
        [this, field, minimum, maximum, after](i32 v) {
            if (!boundSample()) return;
            sample().*field = std::clamp(v, minimum, maximum);
            markModified();
            if (after) after();
        });
}

kvb::Instrument* InstrumentEditorWindow::boundInstrument() const {
    return currentInstrumentRecord();
}

// The result points into the instrument's sample array. Fetch it again after anything that may
// resize the array or change the instrument, rather than keeping it.
kvb::Sample* InstrumentEditorWindow::boundSample() const {
    kvb::Instrument* i = currentInstrumentRecord();
    if (!i || !i->samples || selectedSample < 0 || selectedSample >= i->sampleCount) return nullptr;
    return &i->samples[selectedSample];
}

void InstrumentEditorWindow::stopInstrumentVoices() {
    kvb::Instrument* i = boundInstrument();
    if (!i) return;
    // The tracks whose channel plays the instrument, and auditions of it.
    const int number = app().currentInstrument;
    for (int t = 0; t < kvb::MAX_TRACKS; ++t)
        if (kvb::channelInstrument(t) == number) kvb::stopVoice(t);
    kvb::stopInstrumentVoices(i);
}

// A control carries a disabled flag of its own besides the widget's, so both are switched
// together; plain widgets only have the first.
void InstrumentEditorWindow::setEnabled(std::vector<gui::Widget*>& widgets, bool on) {
    for (gui::Widget* w : widgets) {
        if (on)
            w->state &= u8(~gui::Widget::kDisabled);
        else
            w->state |= gui::Widget::kDisabled;
        if (auto* c = dynamic_cast<gui::Control*>(w)) {
            if (on)
                c->controlFlags &= u8(~gui::Control::kControlDisabled);
            else
                c->controlFlags |= gui::Control::kControlDisabled;
        }
    }
}

void InstrumentEditorWindow::addSample() {
    kvb::Instrument* i = boundInstrument();
    // At most 100 samples, numbered 0 to 99, which fits the two digits the list draws.
    if (!i || i->sampleCount >= 100) return;
    if (!kvb::resizeSamples(*i, i->sampleCount + 1)) return;
    markModified();
    rebind();
}

// Shortens the array by one whatever row is selected; rebind() then pulls the selection back into
// range. With five samples and row 4 selected, row 3 is selected afterwards.
void InstrumentEditorWindow::removeSample() {
    kvb::Instrument* i = boundInstrument();
    if (!i || i->sampleCount == 0) return;
    // Dropped before the resize, so that no undo is left for a sample that is about to go.
    waveEdit.forgetUndo();
    if (!kvb::resizeSamples(*i, i->sampleCount - 1)) return;
    markModified();
    rebind();
}

namespace {

// What a row of the sample part builds. A setting (Display to Modes) has its
// label on its line at x 286, further left when long so that a gap stays
// before the value boxes at 390; Display, Note and Field take down/up arrows
// at 414 and 430 on their line. The kinds from Arrow on need a sample.
enum class SampleKind : u8 {
    Frame,   // a frame drawn around the list
    List,    // the sample list
    Bar,     // its scroll bar
    Scroll,  // an arrow of the list: a RepeatButton; value is the direction
    Label,   // text at the place's corner
    Button,  // runs the action; needs an instrument
    Arrow,   // a RepeatButton stepping the link; value is the direction
    // The order of these kinds matters: buildSamplePart labels the range from Display to Modes and
    // disables everything from Arrow on when no sample is bound. A new kind must be placed
    // accordingly.
    Display, // a number shown, changed only by its arrows
    Note,    // the base note field
    Field,   // a number field
    Length,  // a number field that is always disabled
    Modes,   // the loop modes, three buttons 38 pixels wide
    Slider,  // value is the page
};
// One row of the table in buildSamplePart. Members a kind does not use stay empty; the meaning of
// value depends on the kind.
struct SampleRow {
    const char* name; // label or caption
    SampleKind kind;
    Rect place;
    FieldLink* link;
    const char* format;
    i32 value;
    void (InstrumentEditorWindow::*action)();
};

} // namespace

// Makes the links first, then turns a table into widgets, and last ties together links whose
// changes affect each other's fields.
void InstrumentEditorWindow::buildSamplePart() {
    FieldLink* firstLink = link(
        0, 0, [this] { return sampleList->first; },
        [this](i32 v) {
            // The last top row still fills the list: 20 samples in 7 rows stop at 13, and fewer
            // than 7 samples stay at 0.
            i32 top = std::clamp(v, 0, std::max(0, sampleList->count - kListRows));
            if (top == sampleList->first) return;
            sampleList->first = top;
            sampleList->bar->repaintBar();
            sampleList->repaintList();
            // The name field lies over the selected row, so it has to move, or hide, when the list
            // scrolls.
            rebindSample();
        });
    firstLink->minimum = 0;
    // A fixed bound for the arrows; the writer above limits the position to the real count.
    firstLink->maximum = 100;

    // Data derived from the base note and base frequency, computed anew after either is written.
    auto pitch = [this] { kvb::computePitchData(sample()); };
    FieldLink* note = sampleLink(0, kvb::NOTE_COUNT - 1, &kvb::Sample::baseNote, pitch);
    // Lengths and loop points are shown and typed in frames.
    FieldLink* length =
        link(0, INT_MAX, [this] { return i32(sample().length / unitOf(sample())); }, {});
    FieldLink* mode = link(
        0, 2, [this] { return sample().loopMode; },
        [this](i32 v) {
            if (!boundSample()) return;
            kvb::Sample& s = sample();
            // A loop switched on over no frames (a sample fresh from a WAV)
            // loops the whole sample: the button then does what it says.
            if (v != kvb::LOOP_OFF && s.loopEnd <= s.loopBegin) kvb::setSampleLoop(s, 0, s.length);
            // The mode is set after the range has been repaired, so a loop is not switched on over
            // an empty range.
            kvb::setSampleLoopMode(s, v);
            markModified();
        });
    FieldLink* begin = link(
        0, INT_MAX, [this] { return i32(sample().loopBegin / unitOf(sample())); },
        [this](i32 v) {
            if (!boundSample()) return;
            kvb::Sample& s = sample();
            // The product fits 32 bits: the largest value, 2147483647, times 2 is 4294967294. It
            // is then held at the loop end: with the end at 1000 bytes in a 16-bit sample, typing
            // 600 gives 1200, stored as 1000 and shown as 500.
            u32 bytes = u32(std::max(v, 0)) * unitOf(s);
            kvb::setSampleLoop(s, std::min(bytes, s.loopEnd), s.loopEnd);
            markModified();
        });
    FieldLink* end = link(
        0, INT_MAX, [this] { return i32(sample().loopEnd / unitOf(sample())); },
        [this](i32 v) {
            if (!boundSample()) return;
            kvb::Sample& s = sample();
            u64 bytes = u64(std::max(v, 0)) * unitOf(s);
            u32 limit = s.length;
            u32 e = u32(std::min<u64>(bytes, limit));
            // The end stays between the loop begin and the sample length. In a 16-bit sample of
            // 2000 bytes with the begin at 400, typing 100 gives 200 bytes, raised to 400; typing
            // 5000 gives 10000, cut to 2000.
            kvb::setSampleLoop(s, s.loopBegin, std::max(e, s.loopBegin));
            markModified();
        });
    FieldLink* pan = sampleLink(-64, 64, &kvb::Sample::panning);

    using K = SampleKind;
    const i32 up = i32(Dir::Up), down = i32(Dir::Down);
    const i32 left = i32(Dir::Left), right = i32(Dir::Right);
    FieldLink* defaultVolume = sampleLink(0, 64, &kvb::Sample::defaultVolume);
    FieldLink* baseVolume = sampleLink(0, 64, &kvb::Sample::baseVolume);
    FieldLink* frequency = sampleLink(1, 999999, &kvb::Sample::baseFrequency, pitch);
    const auto onAdd = &InstrumentEditorWindow::addSample;
    const auto onSub = &InstrumentEditorWindow::removeSample;
    // clang-format off
    const SampleRow rows[] = {
        // name            kind        place                 link           format value  action
        {{},               K::Frame,   {7, 7, 260, 106},     {},            {},    0,     {}},
        {{},               K::List,    {8, 8, 259, 105},     {},            {},    0,     {}},
        {{},               K::Bar,     {260, 8, 277, 69},    {},            {},    0,     {}},
        {{},               K::Scroll,  {260, 70, 277, 87},   firstLink,     {},    up,    {}},
        {{},               K::Scroll,  {260, 88, 277, 105},  firstLink,     {},    down,  {}},
        {"Add",            K::Button,  {8, 106, 39, 123},    {},            {},    0,     onAdd},
        {"Sub",            K::Button,  {40, 106, 71, 123},   {},            {},    0,     onSub},
        {"Default volume", K::Display, {390, 8, 413, 23},    defaultVolume, "%2i", 0,     {}},
        {"Base volume",    K::Display, {390, 24, 413, 39},   baseVolume,    "%2i", 0,     {}},
        {"Base note",      K::Note,    {376, 48, 413, 63},   note,          {},    0,     {}},
        {"Base freq",      K::Field,   {358, 64, 413, 79},   frequency,     "%6i", 0,     {}},
        {"Length",         K::Length,  {334, 88, 413, 103},  length,        "%9i", 0,     {}},
        {"Loop",           K::Modes,   {334, 104, 447, 119}, mode,          {},    0,     {}},
        {"Begin",          K::Field,   {334, 120, 413, 135}, begin,         "%9i", 0,     {}},
        {"End",            K::Field,   {334, 136, 413, 151}, end,           "%9i", 0,     {}},
        {"Panning",        K::Label,   {8, 136, 8, 136},     {},            {},    0,     {}},
        {{},               K::Arrow,   {72, 136, 87, 151},   pan,           {},    left,  {}},
        {{},               K::Arrow,   {88, 136, 103, 151},  pan,           {},    right, {}},
        {{},               K::Slider,  {104, 136, 263, 151}, pan,           {},    32,    {}},
    };
    // clang-format on

    gui::NumberField* beginField = nullptr;
    gui::NumberField* endField = nullptr;
    for (const SampleRow& r : rows) {
        // The widgets of this row that are switched on and off with the binding. Labels, the
        // frame, the list and its bar are left out and stay as they are.
        std::vector<gui::Widget*> made;
        // A control that shows its link's value is repainted when the link changes.
        auto keep = [this, &made, &r](auto* w, bool shows = false) {
            add(w);
            made.push_back(w);
            // Only for widgets that do not register themselves. ChoiceButton, LinkSlider and
            // BaseNoteField do so in their constructors and would otherwise be repainted twice.
            if (shows) r.link->shows.push_back(w);
            return w;
        };
        if (r.kind >= K::Display && r.kind <= K::Modes) {
            // A label up to 100 pixels wide starts at 286, since 390 - 4 - 100 is 286; one of 120
            // pixels starts at 266.
            i32 width = gfx::textWidth(gfx::font8x16(), gfx::kTextProportional, r.name);
            add(new gui::Label(Point{i16(std::min<i32>(286, 390 - 4 - width)), r.place.y1},
                               r.name));
        }
        switch (r.kind) {
        case K::Frame:
            add(new FrameBox(r.place));
            break;
        case K::List:
            // The list's row must come before the scroll bar's in the table, because the bar is
            // made by the list.
            sampleList = put(new SampleList(this, r.place));
            break;
        case K::Bar:
            add(sampleList->makeScrollBar(r.place));
            break;
        case K::Scroll:
        case K::Arrow:
            keep(new gui::RepeatButton(r.place, Dir(r.value), r.link));
            break;
        case K::Button:
            keep(new ActionButton(r.place, r.name, [this, a = r.action] { (this->*a)(); }));
            break;
        case K::Label:
            add(new gui::Label(Point{r.place.x1, r.place.y1}, r.name));
            break;
        case K::Display:
            keep(new gui::NumberDisplay(r.place, r.link, r.format), true);
            break;
        case K::Note:
            made.push_back(put(new BaseNoteField(r.place, this, r.link)));
            break;
        case K::Field:
        case K::Length: {
            auto* f = keep(
                new KeyedNumberField(r.place, r.link, r.link->minimum, r.link->maximum, r.format),
                true);
            // The two loop fields are recognised by their links and kept, to be tied to each other
            // after the loop.
            if (r.link == begin) beginField = f;
            if (r.link == end) endField = f, endShown = f;
            if (r.kind == K::Length) {
                f->state |= gui::Widget::kDisabled;
                lengthShown = f;
            }
            break;
        }
        case K::Modes: {
            static const char* const kModes[] = {"Off", "->", "<->"};
            for (int m = 0; m < 3; ++m) {
                // The buttons start at 334, 372 and 410; each covers 37 pixels beyond its start,
                // so the last ends at 447, the right edge of the place.
                const i16 x = i16(r.place.x1 + 38 * m);
                keep(new ChoiceButton(Rect{x, r.place.y1, i16(x + 37), r.place.y2}, r.link, m,
                                      kModes[m]));
            }
            break;
        }
        case K::Slider:
            keep(new LinkSlider(r.place, r.link, r.value));
            break;
        }
        // The arrows join `made` too, so they are disabled along with the value they step.
        if (r.kind == K::Display || r.kind == K::Note || r.kind == K::Field) {
            const i16 y = r.place.y1;
            keep(new gui::RepeatButton(Rect{414, y, 429, i16(y + 15)}, Dir::Down, r.link));
            keep(new gui::RepeatButton(Rect{430, y, 445, i16(y + 15)}, Dir::Up, r.link));
        }
        for (gui::Widget* w : made) {
            if (r.kind == K::Button) needsInstrument(w);
            if (r.kind >= K::Arrow) needsSample(w);
        }
    }
    // Each loop point may move the other.
    begin->shows.push_back(endField);
    end->shows.push_back(beginField);
    // Switching a loop on over an empty range sets both points, so both fields are repainted with
    // the mode.
    mode->shows.push_back(beginField);
    mode->shows.push_back(endField);
    loopBeginLink = begin;
    loopEndLink = end;

    nameField = put(new SampleNameField(emptyName_));
    needsSample(nameField);
}

void InstrumentEditorWindow::placeNameField() {
    kvb::Sample* s = boundSample();
    int row = selectedSample - sampleList->first;
    bool show = s && row >= 0 && row < kListRows;
    // Ends the edit while the field still has its old buffer, before the buffer is exchanged
    // below.
    if (nameField->editing()) nameField->endEditing();
    if (!show) {
        nameField->state |= gui::Widget::kHidden | gui::Widget::kDisabled;
        // No capacity while the field is parked on the shared empty buffer.
        nameField->capacity = 0;
        nameField->setBuffer(emptyName_);
        return;
    }
    nameField->state &= u8(~(gui::Widget::kHidden | gui::Widget::kDisabled));
    // Row 2 gives y 36, and the field then covers 36 to 49, exactly that row.
    i16 y = i16(8 + row * kListRow);
    nameField->rect = Rect{30, y, 255, i16(y + kListRow - 1)};
    nameField->capacity = 28;
    nameField->setBuffer(s->name);
}

// Binds the whole window to the current instrument: undo, selection, scroll position and enabled
// controls, then the sample through rebindSample. Works without an instrument, as a count of 0.
void InstrumentEditorWindow::rebind() {
    kvb::Instrument* i = boundInstrument();
    // A new song may reuse the old records' addresses: undo ends with it.
    if (i != lastInstrument_ || app().songGeneration != shownGeneration_) {
        waveEdit.forgetUndo();
        lastInstrument_ = i;
        // Forgotten as well, since a sample of the new instrument may have the same address as the
        // old one and would pass for unchanged.
        lastSample_ = nullptr;
    }
    shownInstrument_ = app().currentInstrument;
    shownGeneration_ = app().songGeneration;
    const int count = i ? i->sampleCount : 0;
    selectedSample = std::clamp(selectedSample, 0, std::max(0, count - 1));
    sampleList->setCount(count);
    // With no samples the list shows no selection, while selectedSample rests at 0, ready for the
    // first sample added.
    sampleList->selected = count > 0 ? selectedSample : -1;
    if (count > 0 &&
        (selectedSample < sampleList->first || selectedSample >= sampleList->first + kListRows))
        sampleList->first =
            std::clamp(selectedSample - kListRows + 1, 0, std::max(0, count - kListRows));
    // Needed even when the selection is in view: if 12 samples shrink to 9 with the list at 5, the
    // top moves back to 2.
    sampleList->first = std::clamp(sampleList->first, 0, std::max(0, count - kListRows));
    setEnabled(instrumentControls_, i != nullptr);
    rebindSample();
}

// Also called when the list merely scrolls, so undo is dropped only if the bound sample differs
// from the last one.
void InstrumentEditorWindow::rebindSample() {
    kvb::Sample* s = boundSample();
    if (s != lastSample_) {
        waveEdit.forgetUndo();
        lastSample_ = s;
    }
    setEnabled(sampleControls_, s != nullptr);
    // Enabling the sample controls has just cleared this flag on the length too, which must stay
    // read-only.
    lengthShown->state |= gui::Widget::kDisabled;
    // Must follow setEnabled, which also enables the name field; this hides and disables it again
    // if the selected row is scrolled out of view.
    placeNameField();
    // Callbacks that let other parts follow the new sample; they run once the controls above are
    // settled and before the repaint.
    for (auto& f : bindingResets)
        f();
    repaint();
}

// Compares buffer addresses, not text, so it never reads a name that may have been freed. The
// condition for showing must stay the same as in placeNameField.
bool InstrumentEditorWindow::nameFieldCurrent() const {
    kvb::Sample* s = boundSample();
    int row = selectedSample - sampleList->first;
    bool show = s && row >= 0 && row < kListRows;
    return nameField->buffer == (show ? s->name : emptyName_);
}

void InstrumentEditorWindow::paint(Point origin, Rect clip) {
    // A new song may have freed the text the field shows before the next
    // idle step binds the window again.
    if (!nameFieldCurrent()) placeNameField();
    TrackerWindow::paint(origin, clip);
}

// Notices another instrument or another song. A change that leaves both numbers alone, such as a
// sample added, goes unnoticed here and needs a direct call of rebind().
void InstrumentEditorWindow::update() {
    if (app().currentInstrument != shownInstrument_ || app().songGeneration != shownGeneration_)
        rebind();
}

// Returns null while an editor is open, so callers must expect no window.
gui::WindowBase* createInstrumentEditor(Rect rect) {
    if (app().editors.instrument) return nullptr;
    return new InstrumentEditorWindow(rect);
}

void refreshInstrumentEditor() {
    if (app().editors.instrument) app().editors.instrument->rebind();
}

gui::WindowBase* instrumentEditor() {
    return app().editors.instrument;
}

} // namespace zk
