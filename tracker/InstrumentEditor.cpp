/*
 * Builds and runs the window that edits the current instrument and its samples. Values pass
 * between the controls and the records through FieldLink objects, whose write functions check that
 * a record is bound before they store anything. rebind() fits the window to the current instrument
 * and ends in rebindSample(), which does the same for the selected sample and lays the name field
 * over its list row. update() starts that path when the instrument number or the song changes, and
 * refreshInstrumentEditor() starts it on request. Code that resizes the sample array must call
 * rebind() afterwards, since the name field edits the sample's own text buffer.
 */
#include "tracker/InstrumentEditor.h"
#include "tracker/NoteNames.h"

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
#include "tracker/AppState.h"
#include "tracker/InstrumentEditorWindow.h"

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

// The open editor, or null. The constructor sets it and the destructor clears it, which is how
// createInstrumentEditor() keeps to one window.
InstrumentEditorWindow* g_editor = nullptr;

// Seven rows of 14 pixels make 98, the height of the list from 8 to 105 inclusive.
// placeNameField() uses the same two numbers, so they must agree with the list's rectangle.
constexpr i16 kListRow = 14;
constexpr int kListRows = 7;

bool wide(const kvb::Sample& s) {
    return (s.flags & kvb::SAMPLE_16BIT) != 0;
}
// Bytes per frame. Lengths and loop points are stored in bytes and shown in frames, so 1000 bytes
// of a 16-bit sample show as 500.
u32 unitOf(const kvb::Sample& s) {
    return wide(s) ? 2 : 1;
}

} // namespace

// ---- shared controls ---------------------------------------------------------

void ChoiceButton::paintIcon(Point origin) {
    gfx::DrawContext dc = gui::context(origin, face, textColour(), gfx::kTextProportional);
    const gfx::Font& font = gfx::font8x16();
    i32 w = gfx::textWidth(font, dc.style, label);
    // Centred by the measured width because the font is proportional; a button 16 pixels high puts
    // the text at row 0.
    gfx::drawText(dc, Point{i16((width() - w) / 2), i16((height() - 16) / 2)}, font, label);
}

// Switches the global keys off while a name is typed, so that letters go into the text.
// editingEnded() puts the switch back.
void NameEditField::editingStarted() {
    // Saved before the toolkit's own switch, put back after it.
    if (!holding_) {
        // holding_ guards the saved value: a second start without an end would otherwise save the
        // 0 set below, and the global keys would stay off for good.
        savedKeys_ = app().globalKeysEnabled;
        holding_ = true;
    }
    before_ = text();
    app().globalKeysEnabled = 0;
    gui::EditField::editingStarted();
}

void NameEditField::editingEnded() {
    gui::EditField::editingEnded();
    if (holding_) {
        app().globalKeysEnabled = savedKeys_;
        holding_ = false;
    }
    if (before_ != text()) markModified();
}

// While editing, the toolkit draws the field. Otherwise the text is drawn plainly over a filled
// background, which also covers the list row beneath it.
void NameEditField::paint(Point origin, Rect clip) {
    if (editing()) {
        gui::EditField::paint(origin, clip);
        return;
    }
    gfx::DrawContext dc = gui::context(origin, 10, 63, gfx::kTextProportional);
    gfx::fillRect(dc, Point{0, 0}, Point{i16(width() - 1), i16(height() - 1)});
    gfx::drawText(dc, Point{2, i16(textTop())}, *font, text());
}

void FrameBox::paint(Point origin, Rect) {
    gfx::DrawContext dc = gui::context(origin, 61, colour);
    gfx::frameRect(dc, Point{0, 0}, Point{i16(width() - 1), i16(height() - 1)});
}

// Writes three characters and the terminator, which fill the buffer exactly. Note 49 gives name 49
// % 12 = 1 and octave 49 / 12 = 4. Values outside the note range become dots, except NOTE_OFF,
// which is tested first and has its own sign.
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
    explicit SampleList(InstrumentEditorWindow* editor)
        : gui::ListView(Rect{8, 8, 259, 105}, kListRows, kListRow), editor(editor) {}
    void paintItem(Point rowOrigin, i32 index) override {
        kvb::Instrument* instrument = editor->boundInstrument();
        // The instrument is looked up again at each paint, so a row left over from a longer list
        // draws nothing instead of reading past the samples.
        if (!instrument || index >= instrument->sampleCount) return;
        gfx::DrawContext dc = gui::context(rowOrigin, 48, 63, 0);
        const gfx::Font& font = gfx::font8x14();
        gfx::drawTextF(dc, Point{2, 0}, font, "%02i", int(index));
        dc.style = gfx::kTextProportional;
        gfx::drawText(dc, Point{24, 0}, font, instrument->samples[index].name);
    }
    void select(i32 index) override {
        gui::ListView::select(index);
        // Rebinds only when the selection really moves, since rebindSample() repaints the whole
        // window and ends an edit of the name. rebind() sets the list's selected field directly
        // and so does not come through here.
        if (selected >= 0 && selected != editor->selectedSample) {
            editor->selectedSample = selected;
            editor->rebindSample();
        }
    }
    InstrumentEditorWindow* editor = nullptr;
};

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
        // Puts the field among the displays of the link, as the number fields are, because the
        // arrows beside it change the same value.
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

// Runs its own input loop until a note key, Esc or another mouse press arrives, and returns only
// then. The value is stored through the link, so the limits and the pitch computation of the
// sample link apply.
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
    for (;;) {
        gui::MouseEvent e;
        bool cancelled = false;
        // Takes the whole mouse queue in each round. Releases and moves are dropped; a press of
        // any of the three buttons cancels.
        while (gui::input().takeMouseEvent(e))
            if (e.flags & (gui::kLeftPress | gui::kRightPress | gui::kMiddlePress))
                cancelled = true;
        if (cancelled) break;
        int key = readNoteKey();
        // Cancel is tested before the note range. A negative result other than cancel means no
        // usable key yet, and the loop goes on.
        if (key == kNoteKeyCancel) break;
        if (key >= 0) {
            note = key;
            break;
        }
        // Keeps the rest of the desktop running during the wait.
        if (desktop()) desktop()->updatePass();
        gui::input().idle();
    }
    app().globalKeysEnabled = wasGlobal;
    waiting = false;
    // The desktop ran during the wait, so the sample may have gone since the press; it is looked
    // up again before the note is stored. A cancelled wait leaves note at -1 and stores nothing.
    if (note >= 0 && note < kvb::NOTE_COUNT && editor->boundSample()) link->set(note);
    repaint();
    // A press that cancelled is not passed on: wait for its release.
    while (gui::input().mouseState().buttons & (gui::kLeftButton | gui::kRightButton))
        gui::input().idle();
}

// ---- the window ------------------------------------------------------------------

InstrumentEditorWindow::InstrumentEditorWindow(Rect rect)
    : TrackerWindow(rect, "Instrument editor", kCloseBox, kKindInstrumentEditor) {
    // The window's own records get defaults before any control is built, so they hold valid values
    // from the start.
    kvb::setInstrumentDefaults(dummyInstrument_);
    kvb::setSampleDefaults(dummySample_);
    g_editor = this;
    buildSamplePart();
    buildKeyboard(*this);
    // The panel must exist before its pages are filled and before the tab headers, which take a
    // pointer to it.
    pages = new gui::TabPanel(Rect{8, 236, 445, 351});
    static const char* const kPages[] = {"Volume", "Panning", "Misc", "Wave"};
    static const Rect kTabs[] = {Rect{8, 218, 63, 236}, Rect{64, 218, 127, 236},
                                 Rect{128, 218, 191, 236}, Rect{192, 218, 247, 236}};
    for (int i = 0; i < 4; ++i) {
        // The page order must match kPages and kTabs, because header i is tied to page i below.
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
        add(new gui::TabHeader(kTabs[i], kPages[i], pages, i));
    forget();
}

// Unregisters the window so that a new editor can be created, and frees what the window's own
// instrument record holds.
InstrumentEditorWindow::~InstrumentEditorWindow() {
    if (g_editor == this) g_editor = nullptr;
    kvb::freeInstrumentContents(dummyInstrument_);
}

// links_ owns each link through a unique_ptr, so the returned pointer stays valid when the vector
// grows. Controls keep this plain pointer and must not outlive the window's links.
FieldLink* InstrumentEditorWindow::link(i32 minimum, i32 maximum, std::function<i32()> read,
                                        std::function<void(i32)> write) {
    links_.push_back(
        std::make_unique<FieldLink>(minimum, maximum, std::move(read), std::move(write)));
    return links_.back().get();
}

// Makes a link for one integer field, chosen by member pointer. The field is looked up at each
// read and write, so the link follows a change of instrument without being rebuilt. A write with
// no instrument bound is ignored; otherwise the value is clamped, stored and marked before the
// optional after step runs.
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

// Works as instrumentLink() does, for the selected sample. With limits 0 to 64, a write of 70
// stores 64.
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

// Finds the selected sample afresh from its index and returns null when there is no instrument, no
// sample array or an index out of range. The result points into the array, so fetch it again after
// the array is resized.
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

// Plain widgets have only the state bit, while controls carry a second flag of their own. Both
// must change together or a control would be half disabled.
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

// Creates the upper part of the window. Controls passed to needsInstrument() or needsSample() are
// later switched on and off by rebind() and rebindSample().
void InstrumentEditorWindow::buildSamplePart() {
    // frame and list, bar and arrows
    add(new FrameBox(Rect{7, 7, 260, 106}));
    sampleList = put(new SampleList(this));
    gui::ListScrollBar* bar = sampleList->makeScrollBar(Rect{260, 8, 277, 69});
    add(bar);
    FieldLink* firstLink = link(
        0, 0, [this] { return sampleList->first; },
        [this](i32 v) {
            // The last full page is the limit: with 10 samples the top row can be at most 3, and
            // with 7 or fewer it stays 0.
            i32 top = std::clamp(v, 0, std::max(0, sampleList->count - kListRows));
            if (top == sampleList->first) return;
            sampleList->first = top;
            sampleList->bar->repaintBar();
            sampleList->repaintList();
            // The name field lies over the selected row, so it has to move or hide when the list
            // scrolls.
            rebindSample();
        });
    firstLink->minimum = 0;
    firstLink->maximum = 100;
    add(new gui::RepeatButton(Rect{260, 70, 277, 87}, Dir::Up, firstLink));
    add(new gui::RepeatButton(Rect{260, 88, 277, 105}, Dir::Down, firstLink));
    needsInstrument(put(new ActionButton(Rect{8, 106, 39, 123}, "Add", [this] {
        kvb::Instrument* i = boundInstrument();
        // A hundred samples have the indexes 00 to 99, which fit the two digits the list draws.
        if (!i || i->sampleCount >= 100) return;
        if (!kvb::resizeSamples(*i, i->sampleCount + 1)) return;
        markModified();
        rebind();
    })));
    needsInstrument(put(new ActionButton(Rect{40, 106, 71, 123}, "Sub", [this] {
        kvb::Instrument* i = boundInstrument();
        if (!i || i->sampleCount == 0) return;
        // Undo is dropped before the array shrinks, so that it cannot refer to a sample that is
        // gone.
        waveEdit.forgetUndo();
        if (!kvb::resizeSamples(*i, i->sampleCount - 1)) return;
        markModified();
        // Brings the selection back into range. With sample 2 of three selected, two remain and
        // the selection becomes 1; at zero samples the list has no selection and the sample
        // controls are disabled.
        rebind();
    })));

    // The settings: label, field, arrows.
    struct Row {
        i16 y;
        const char* label;
    };
    static const Row kLabels[] = {{8, "Default volume"}, {24, "Base volume"}, {48, "Base note"},
                                  {64, "Base freq"},     {88, "Length"},      {104, "Loop"},
                                  {120, "Begin"},        {136, "End"}};
    // A label that would reach its value box (at 390) moves left to keep a gap.
    for (const Row& r : kLabels) {
        // A label up to 100 pixels wide starts at 286. One of 110 starts at 276 and so still ends
        // at 386.
        gui::i32 width = gfx::textWidth(gfx::font8x16(), gfx::kTextProportional, r.label);
        add(new gui::Label(Point{i16(std::min<gui::i32>(286, 390 - 4 - width)), r.y}, r.label));
    }

    auto arrows = [this](i16 y, FieldLink* l) {
        needsSample(put(new gui::RepeatButton(Rect{414, y, 429, i16(y + 15)}, Dir::Down, l)));
        needsSample(put(new gui::RepeatButton(Rect{430, y, 445, i16(y + 15)}, Dir::Up, l)));
    };
    // A number that is changed with the arrows alone; the field lambda below makes one that can
    // also be typed.
    auto display = [this, &arrows](i16 y, FieldLink* l, const char* format) {
        auto* d = put(new gui::NumberDisplay(Rect{390, y, 413, i16(y + 15)}, l, format));
        l->shows.push_back(d);
        needsSample(d);
        arrows(y, l);
    };
    auto field = [this, &arrows](Rect r, FieldLink* l, const char* format, bool withArrows) {
        auto* f = put(new gui::NumberField(r, l, l->minimum, l->maximum, format));
        l->shows.push_back(f);
        needsSample(f);
        if (withArrows) arrows(r.y1, l);
        return f;
    };

    display(8, sampleLink(0, 64, &kvb::Sample::defaultVolume), "%2i");
    display(24, sampleLink(0, 64, &kvb::Sample::baseVolume), "%2i");

    // The pitch data is derived from the base note and base frequency, so both links compute it
    // again after each change.
    auto pitch = [this] { kvb::computePitchData(sample()); };
    FieldLink* note = sampleLink(0, kvb::NOTE_COUNT - 1, &kvb::Sample::baseNote, pitch);
    needsSample(put(new BaseNoteField(Rect{376, 48, 413, 63}, this, note)));
    arrows(48, note);
    field(Rect{358, 64, 413, 79}, sampleLink(1, 999999, &kvb::Sample::baseFrequency, pitch), "%6i",
          true);

    // Lengths and loop points are shown and typed in frames.
    FieldLink* length =
        link(0, INT_MAX, [this] { return i32(sample().length / unitOf(sample())); }, {});
    gui::NumberField* lengthField = field(Rect{334, 88, 413, 103}, length, "%9i", false);
    lengthField->state |= gui::Widget::kDisabled;
    lengthShown = lengthField;

    FieldLink* mode = link(
        0, 2, [this] { return sample().loopMode; },
        [this](i32 v) {
            if (!boundSample()) return;
            kvb::setSampleLoopMode(sample(), v);
            markModified();
        });
    static const char* const kModes[] = {"Off", "->", "<->"};
    for (int m = 0; m < 3; ++m)
        needsSample(put(new ChoiceButton(Rect{i16(334 + 38 * m), 104, i16(334 + 38 * m + 37), 119},
                                         mode, m, kModes[m])));

    FieldLink* begin = link(
        0, INT_MAX, [this] { return i32(sample().loopBegin / unitOf(sample())); },
        [this](i32 v) {
            if (!boundSample()) return;
            kvb::Sample& s = sample();
            // Frames become bytes here. INT_MAX frames of two bytes still fit in 32 bits, and the
            // result is held at the loop end: with an end of 2000 bytes, typing 1200 frames of a
            // 16-bit sample gives 2400 and stores 2000.
            u32 bytes = u32(std::max(v, 0)) * unitOf(s);
            kvb::setSampleLoop(s, std::min(bytes, s.loopEnd), s.loopEnd);
            markModified();
        });
    FieldLink* end = link(
        0, INT_MAX, [this] { return i32(sample().loopEnd / unitOf(sample())); },
        [this](i32 v) {
            if (!boundSample()) return;
            kvb::Sample& s = sample();
            // The end is limited to the sample's length first and then raised to the loop begin,
            // so begin never passes end. With length 5000 and begin 800 bytes, typing 100 frames
            // of an 8-bit sample stores 800.
            u64 bytes = u64(std::max(v, 0)) * unitOf(s);
            u32 limit = s.length;
            u32 e = u32(std::min<u64>(bytes, limit));
            kvb::setSampleLoop(s, s.loopBegin, std::max(e, s.loopBegin));
            markModified();
        });
    gui::NumberField* beginField = field(Rect{334, 120, 413, 135}, begin, "%9i", true);
    gui::NumberField* endField = field(Rect{334, 136, 413, 151}, end, "%9i", true);
    // Each loop point may move the other.
    begin->shows.push_back(endField);
    end->shows.push_back(beginField);
    loopBeginLink = begin;
    loopEndLink = end;

    // Panning.
    add(new gui::Label(Point{8, 136}, "Panning"));
    FieldLink* pan = sampleLink(-64, 64, &kvb::Sample::panning);
    needsSample(put(new gui::RepeatButton(Rect{72, 136, 87, 151}, Dir::Left, pan)));
    needsSample(put(new gui::RepeatButton(Rect{88, 136, 103, 151}, Dir::Right, pan)));
    needsSample(put(new LinkSlider(Rect{104, 136, 263, 151}, pan, 32)));

    nameField = put(new SampleNameField(emptyName_));
    needsSample(nameField);
}

// Lays the name field over the selected row, or hides it when there is no sample or its row is
// scrolled out of view.
void InstrumentEditorWindow::placeNameField() {
    kvb::Sample* s = boundSample();
    int row = selectedSample - sampleList->first;
    bool show = s && row >= 0 && row < kListRows;
    // Editing ends before the buffer changes, so that text typed for one sample does not go on
    // into another.
    if (nameField->editing()) nameField->endEditing();
    if (!show) {
        nameField->state |= gui::Widget::kHidden | gui::Widget::kDisabled;
        // The hidden field gets the window's own empty buffer, so it holds no pointer into a
        // sample.
        nameField->capacity = 0;
        nameField->setBuffer(emptyName_);
        return;
    }
    nameField->state &= u8(~(gui::Widget::kHidden | gui::Widget::kDisabled));
    // Row 3 gives y = 8 + 42 = 50 and a bottom of 63, the same pixels as the list row.
    i16 y = i16(8 + row * kListRow);
    nameField->rect = Rect{30, y, 255, i16(y + kListRow - 1)};
    nameField->capacity = 28;
    nameField->setBuffer(s->name);
}

// Brings the list, the selection and the enabled state in line with the current instrument. The
// selection is clamped before the scroll position, which depends on it, and rebindSample() comes
// last because it uses both.
void InstrumentEditorWindow::rebind() {
    kvb::Instrument* i = boundInstrument();
    // A new song may reuse the old records' addresses: undo ends with it.
    if (i != lastInstrument_ || app().songGeneration != shownGeneration_) {
        waveEdit.forgetUndo();
        lastInstrument_ = i;
        // Makes rebindSample() take the next sample as a new one even when its address is the same
        // as before.
        lastSample_ = nullptr;
    }
    shownInstrument_ = app().currentInstrument;
    shownGeneration_ = app().songGeneration;
    const int count = i ? i->sampleCount : 0;
    selectedSample = std::clamp(selectedSample, 0, std::max(0, count - 1));
    sampleList->setCount(count);
    sampleList->selected = count > 0 ? selectedSample : -1;
    if (count > 0 &&
        (selectedSample < sampleList->first || selectedSample >= sampleList->first + kListRows))
        sampleList->first =
            std::clamp(selectedSample - kListRows + 1, 0, std::max(0, count - kListRows));
    // Needed also when the selection is in view, because the list may have shrunk: a top of 5 with
    // 8 samples left becomes 1.
    sampleList->first = std::clamp(sampleList->first, 0, std::max(0, count - kListRows));
    setEnabled(instrumentControls_, i != nullptr);
    rebindSample();
}

void InstrumentEditorWindow::rebindSample() {
    kvb::Sample* s = boundSample();
    if (s != lastSample_) {
        waveEdit.forgetUndo();
        lastSample_ = s;
    }
    setEnabled(sampleControls_, s != nullptr);
    // The length field is among the sample controls, so setEnabled() has just switched it on; it
    // must be disabled again each time.
    lengthShown->state |= gui::Widget::kDisabled;
    placeNameField();
    for (auto& f : bindingResets)
        f();
    repaint();
}

// Compares addresses, not text. The show rule must stay the same as in placeNameField(), or
// paint() would place the field again every time.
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

// Compares two remembered numbers and rebinds only on a difference. Changes within the same
// instrument are not noticed here and need refreshInstrumentEditor().
void InstrumentEditorWindow::update() {
    if (app().currentInstrument != shownInstrument_ || app().songGeneration != shownGeneration_)
        rebind();
}

// Returns null while an editor is already open.
gui::WindowBase* createInstrumentEditor(Rect rect) {
    if (g_editor) return nullptr;
    return new InstrumentEditorWindow(rect);
}

void refreshInstrumentEditor() {
    if (g_editor) g_editor->rebind();
}

gui::WindowBase* instrumentEditor() {
    return g_editor;
}

} // namespace zk
