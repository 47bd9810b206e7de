/*
 * Shows the song's instruments as numbered rows and lays one edit field over the current
 * instrument's row, so that its name is typed in place. The first row shown is kept in `top`,
 * which the scroll bar, the arrow buttons and the range check share. The window polls: update()
 * compares the song generation and the current instrument with the copies it remembers, then
 * repaints the window or just the two rows concerned. Commands that change the list end in
 * rebuild(), which makes the remembered generation stale. The name field points into an instrument
 * record, so it has to be placed anew whenever records may have changed.
 */
#include "tracker/instruments/InstrumentList.h"

#include "gfx/DrawContext.h"
#include "gui/Desktop.h"
#include "gui/EditField.h"
#include "gui/RepeatButton.h"
#include "gui/ScrollBar.h"
#include "sound/Player.h"
#include "sound/SampleEditing.h"
#include "sound/SampleStorage.h"
#include "tracker/common/AppState.h"
#include "tracker/common/MainPanel.h"
#include "tracker/common/TrackerWindow.h"
#include "tracker/instruments/InstrumentEditor.h"
#include "tracker/instruments/InstrumentEditorControls.h"

#include <algorithm>

namespace zk {

namespace {

using gui::i16;
using gui::i32;
using gui::Point;
using gui::Rect;
using gui::u8;

constexpr i16 kRowHeight = 14;
constexpr i16 kRowsTop = 18;  // client y of the first row
constexpr i16 kNameLeft = 32; // the name column, to
constexpr i16 kNameRight = 289;
constexpr i16 kBarLeft = 291;

class InstrumentListWindow;

// The rows: numbers and names, and the press that chooses an instrument.
class InstrumentRows : public gui::Widget {
  public:
    InstrumentRows(Rect rect, InstrumentListWindow* owner)
        : gui::Widget(rect, gui::kLeftPress), owner(owner) {}
    void paint(Point origin, Rect clip) override;
    void mouseEvent(Point point, const gui::MouseEvent& event, Point origin) override;
    // Repaints one row (0-based visible row) on its own.
    void paintRow(int row);
    void drawRow(Point origin, int row);
    InstrumentListWindow* owner = nullptr;
};

// The name of the current instrument, typed over its row.
class NameField : public NameEditField {
  public:
    explicit NameField(char* empty)
        : NameEditField(Rect{kNameLeft, kRowsTop, kNameRight, i16(kRowsTop + kRowHeight - 1)},
                        empty, 0, gfx::font8x14()) {}
};

// The value behind the two arrow buttons. Steps go through setTop, so the bar, the rows and the
// name field follow, and the limits are applied there once more.
class TopLink : public gui::ValueLink {
  public:
    explicit TopLink(InstrumentListWindow* owner)
        : gui::ValueLink(nullptr, 0, 0, 1), owner(owner) {}
    i32 get() override;
    void set(i32 v) override;
    InstrumentListWindow* owner = nullptr;
};

// This bar is handed the address of `top` itself, so its moves do not pass through setTop;
// scrolled() has to see to the repainting.
class RowsBar : public gui::ScrollBar {
  public:
    RowsBar(Rect rect, i32* top, InstrumentListWindow* owner)
        : gui::ScrollBar(rect, top, 0, 0, 1), owner(owner) {}
    void scrolled() override;
    InstrumentListWindow* owner = nullptr;
};

class InstrumentListWindow : public TrackerWindow {
  public:
    explicit InstrumentListWindow(Rect rect)
        : TrackerWindow(rect, "Instrument list", kCloseBox | kHeightResizable, kKindInstrumentList),
          topLink(this) {
        minHeight = 48 + kRowHeight;
        // Remembering the state at opening keeps the first update from taking it for a change.
        shownCurrent = app().currentInstrument;
        listGeneration = app().songGeneration;
        struct Button {
            const char* name;
            Rect place;
            void (InstrumentListWindow::*action)();
        };
        // The buttons of the top row; the rows and their bar follow the height.
        // clang-format off
        static const Button kButtons[] = {
            // name   place               action
            {"Add",   {0, 0, 31, 17},     &InstrumentListWindow::addInstrument},
            {"Sub",   {32, 0, 63, 17},    &InstrumentListWindow::subInstrument},
            {"Clear", {64, 0, 111, 17},   &InstrumentListWindow::clearInstrument},
            {"Edit",  {269, 0, 308, 17},  &InstrumentListWindow::openEditor},
        };
        // clang-format on
        for (const Button& b : kButtons)
            add(new ActionButton(b.place, b.name, [this, a = b.action] { (this->*a)(); }));
        add(rows = new InstrumentRows(Rect{0, kRowsTop, kNameRight, kRowsTop}, this));
        add(bar = new RowsBar(Rect{kBarLeft, kRowsTop, 308, kRowsTop}, &top, this));
        add(up = new gui::RepeatButton(Rect{kBarLeft, 0, 308, 0}, gui::RepeatButton::Direction::Up,
                                       &topLink));
        add(down = new gui::RepeatButton(Rect{kBarLeft, 0, 308, 0},
                                         gui::RepeatButton::Direction::Down, &topLink));
        add(name = new NameField(emptyName));
        // Last, because layout sets the rectangles of the rows, bar, arrows and name field, which
        // must all exist by then. The heights given above are placeholders.
        layout();
    }

    void adjustSize(i16& width, i16& height) override {
        // Rounds down to whole rows: 200 gives (200 - 48) / 14 = 10 rows, so 10 * 14 + 48 = 188.
        // Anything under 62 comes out as 48 here; minHeight is what asks for one row.
        height = i16(std::max<int>(0, (height - 48) / kRowHeight) * kRowHeight + 48);
    }
    void placed(Rect r) override {
        gui::Window::placed(r);
        layout();
    }

    void paint(Point origin, Rect clip) override {
        // A new song may have freed the name the field shows before the next
        // idle step places it again.
        kvb::Instrument* current = currentInstrumentRecord();
        if (name->buffer != emptyName && (!current || name->buffer != current->name)) {
            name->setBuffer(emptyName);
            name->capacity = 0;
            name->state |= gui::Widget::kHidden | gui::Widget::kDisabled;
        }
        TrackerWindow::paint(origin, clip);
    }

    bool wantsUpdate() override { return true; }
    void update() override {
        // Before any row is drawn, so that the field has let go of a record that is gone and
        // already stands on the new current row when the rows below it are repainted.
        placeNameField();
        if (app().songGeneration != listGeneration) {
            listGeneration = app().songGeneration;
            shownCurrent = app().currentInstrument;
            setRange();
            repaint();
            // The whole window is due for repainting, so the two single rows need no drawing of
            // their own.
            return;
        }
        if (app().currentInstrument != shownCurrent) {
            int old = shownCurrent;
            shownCurrent = app().currentInstrument;
            repaintInstrument(old);
            repaintInstrument(shownCurrent);
        }
    }

    // Undoes adjustSize: a height of 188 gives 141 / 14 = 10 rows. Never negative, so loops over
    // the rows simply do nothing in a tiny window.
    int visibleRows() const { return std::max(0, (height() - 47) / kRowHeight); }

    // Everything drawn again on the next update (the list changed).
    void rebuild() {
        placeNameField();
        // The complement can never equal the generation itself, so the next update is sure to take
        // the full path: new range, then a repaint of everything.
        listGeneration = ~app().songGeneration;
        refreshInstrumentEditor();
        if (app().mainWindow) app().mainWindow->invalidate();
    }

    void setTop(i32 v) {
        v = std::clamp(v, 0, maxTop());
        if (v == top) return;
        top = v;
        bar->repaintBar();
        rows->repaint();
        placeNameField();
    }

    // Takes an instrument number (1-based) and ignores one scrolled out of sight. Drawing the row
    // paints over the name field, so the field is repainted after it when the row is the current
    // one.
    void repaintInstrument(int n) {
        int row = n - 1 - top;
        if (row >= 0 && row < visibleRows()) rows->paintRow(row);
        if (n == app().currentInstrument && !name->hidden()) name->repaint();
    }

    // Instruments scrolled off above, 0-based: visible row r shows instrument top + r + 1.
    i32 top = 0;
    int shownCurrent = 0;
    gui::u32 listGeneration = 0;
    TopLink topLink;
    InstrumentRows* rows = nullptr;
    RowsBar* bar = nullptr;
    gui::RepeatButton* up = nullptr;
    gui::RepeatButton* down = nullptr;
    NameField* name = nullptr;
    // What the field points at while it has no instrument. Its address also serves as the mark for
    // that state, so compare the pointer, not the text.
    char emptyName[1] = {};

  private:
    i32 maxTop() const { return std::max(0, int(song().instrumentCount) - visibleRows()); }

    // Call after the instrument count or the height changed. With 20 instruments and 8 rows the
    // limit is 12; when the list shrinks, `top` is pulled back so that no needless blank rows stay
    // at the end. The page stays at least 1 even with no row visible.
    void setRange() {
        i32 limit = maxTop();
        if (top > limit) top = limit;
        topLink.maximum = limit;
        bar->setRange(0, limit, std::max(1, visibleRows()));
    }

    // Stacks the right-hand column from the bottom: two arrows of 18 pixels each, and the bar in
    // what is left above them. Rectangles include their last pixel.
    void layout() {
        i16 h = clientHeight();
        rows->rect = Rect{0, kRowsTop, kNameRight, i16(std::max<int>(kRowsTop, h - 1))};
        bar->rect = Rect{kBarLeft, kRowsTop, 308, i16(std::max<int>(kRowsTop + 8, h - 37))};
        up->rect = Rect{kBarLeft, i16(h - 36), 308, i16(h - 19)};
        down->rect = Rect{kBarLeft, i16(h - 18), 308, i16(h - 1)};
        setRange();
        placeNameField();
    }

    // Brings the name field onto the current instrument's row, or hides it when there is no such
    // instrument or its row is scrolled away. Cheap when nothing changed, so it may be called on
    // every update. With current instrument 0 the row is negative and the field stays hidden.
    void placeNameField() {
        kvb::Instrument* instrument = currentInstrumentRecord();
        int row = app().currentInstrument - 1 - top;
        bool show = instrument && row >= 0 && row < visibleRows();
        Rect want{kNameLeft, i16(kRowsTop + row * kRowHeight), kNameRight,
                  i16(kRowsTop + row * kRowHeight + kRowHeight - 1)};
        char* buffer = instrument ? instrument->name : emptyName;
        // Place and buffer count only while the field is shown. The buffer is compared by address,
        // which catches another record in the same row.
        bool same =
            show == !name->hidden() && (!show || (want == name->rect && name->buffer == buffer));
        if (same) return;
        // Editing ends while the field still has its old buffer and place, before either is
        // replaced.
        if (name->editing()) name->endEditing();
        if (!name->hidden()) {
            name->state |= gui::Widget::kHidden | gui::Widget::kDisabled;
            // The row the field is leaving is found from its old rectangle, and redrawn so that
            // the plain name appears where the field was.
            int oldRow = (name->rect.y1 - kRowsTop) / kRowHeight;
            if (oldRow >= 0 && oldRow < visibleRows()) rows->paintRow(oldRow);
        }
        if (!show) {
            name->setBuffer(emptyName);
            name->capacity = 0;
            return;
        }
        name->rect = want;
        name->capacity = kvb::NAME_LENGTH;
        name->setBuffer(buffer);
        // Shown again only once rectangle, capacity and buffer all belong to the new instrument.
        name->state &= u8(~(gui::Widget::kHidden | gui::Widget::kDisabled));
        name->repaint();
    }

    void openEditor() { openKindWindow(kKindInstrumentEditor, createInstrumentEditor); }

    void addInstrument() {
        kvb::Module& m = song();
        // Instrument numbers end at 255, the same limit a press on the rows is clamped to.
        if (m.instrumentCount >= 255) return;
        if (!kvb::resizeInstruments(m, m.instrumentCount + 1)) return;
        markModified();
        rebuild();
    }

    void subInstrument() {
        kvb::Module& m = song();
        if (m.instrumentCount == 0) return;
        // The field may be editing the very record that is about to be freed.
        if (name->editing()) name->endEditing();
        // Frees the last instrument's samples and tables after its voices stopped.
        if (!kvb::resizeInstruments(m, m.instrumentCount - 1)) return;
        markModified();
        rebuild();
    }

    // Resets the current instrument but keeps its record and number. Voices are stopped both by
    // instrument and by sample before the contents are freed, since they could otherwise go on
    // playing freed samples; the defaults are set after that.
    void clearInstrument() {
        kvb::Instrument* instrument = currentInstrumentRecord();
        if (!instrument) return;
        if (name->editing()) name->endEditing();
        kvb::stopInstrumentVoices(instrument);
        kvb::stopInstrumentSampleVoices(*instrument);
        kvb::freeInstrumentContents(*instrument);
        kvb::setInstrumentDefaults(*instrument);
        kvb::fitDeviceMemory();
        markModified();
        rebuild();
    }
};

void InstrumentRows::paint(Point origin, Rect) {
    for (int row = 0; row < owner->visibleRows(); ++row)
        drawRow(origin, row);
}

// Draws outside the normal paint pass, so it opens and closes the desktop's drawing itself. Does
// nothing while the widget is in no window or there is no surface to draw on.
void InstrumentRows::paintRow(int row) {
    gui::WindowBase* w = window();
    if (!w || !w->desktop || !gfx::drawSurface()) return;
    w->desktop->beginDraw(w);
    drawRow(screenOrigin(), row);
    w->desktop->endDraw();
}

// Expects drawing to be under way already: either the window's paint or paintRow's bracket. `row`
// counts from the top visible row; with top 5, row 3 is instrument 9, found at index 8.
void InstrumentRows::drawRow(Point origin, int row) {
    const kvb::Module& m = song();
    const int n = owner->top + row + 1;
    const i16 y = i16(row * kRowHeight);
    const gfx::Font& font = gfx::font8x14();
    gfx::DrawContext dc = gui::context(origin, 61, 63, gfx::kTextOpaque);
    gfx::fillRect(dc, Point{0, y}, Point{i16(kNameLeft - 1), i16(y + kRowHeight - 1)});
    if (n > m.instrumentCount) {
        // Blanks drawn opaque wipe a number left here from before the list shrank or scrolled.
        gfx::drawText(dc, Point{4, y}, font, "   ");
        dc.fill = 61;
        gfx::fillRect(dc, Point{kNameLeft, y}, Point{kNameRight, i16(y + kRowHeight - 1)});
    } else {
        const kvb::Instrument& instrument = m.instruments[n - 1];
        // The number is dimmed for an instrument without samples.
        dc.pen = instrument.sampleCount > 0 ? 63 : 58;
        gfx::drawTextF(dc, Point{4, y}, font, "%3i", n);
        dc.fill = n == app().currentInstrument ? 10 : 48;
        dc.pen = 63;
        gfx::fillRect(dc, Point{kNameLeft, y}, Point{kNameRight, i16(y + kRowHeight - 1)});
        dc.style = gfx::kTextProportional;
        gfx::drawText(dc, Point{34, y}, font, instrument.name);
    }
}

void InstrumentRows::mouseEvent(Point point, const gui::MouseEvent& event, Point) {
    if (!(event.flags & gui::kLeftPress)) return;
    // Numbers beyond the song's instruments are taken too: notes then play nothing.
    int n = point.y / kRowHeight + owner->top + 1;
    // A press at y 30 with top 5 gives 30 / 14 + 5 + 1 = 8. Nothing is repainted here: the
    // window's update sees the new current instrument and redraws the old and new rows.
    app().instrumentLink.set(std::clamp(n, 0, 255));
}

i32 TopLink::get() {
    return owner->top;
}
void TopLink::set(i32 v) {
    owner->setTop(v);
}

// The field is drawn after the rows, which would cover it; the next update moves it to its row's
// new place.
void RowsBar::scrolled() {
    owner->rows->repaint();
    owner->name->repaint();
}

} // namespace

gui::WindowBase* createInstrumentList(Rect rect) {
    return new InstrumentListWindow(rect);
}

} // namespace zk
