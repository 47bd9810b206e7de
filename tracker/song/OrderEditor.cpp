/*
 * Edits a song's order list through plain functions on a Module, then shows and drives them in a
 * window. Each button handler takes an InterruptGuard, calls one of those functions at the
 * player's current position, and only on success marks the song modified and sets a flag. The
 * periodic update() reads that flag, the position count, the song generation and the player's
 * position, and from them relays out, scrolls and moves the highlight. The editing functions take
 * no guard of their own, so a caller must hold one while the player may be running.
 */
#include "tracker/song/OrderEditor.h"

#include "gui/Button.h"
#include "gui/CommandButton.h"
#include "gui/Label.h"
#include "gui/RepeatButton.h"

#include "gfx/DrawContext.h"
#include "gfx/Font.h"
#include "pc/Platform.h"
#include "sound/Player.h"
#include "tracker/common/AppState.h"

#include <algorithm>

namespace zk {

using gui::i16;
using gui::Point;
using gui::Rect;
using kvb::Module;
using kvb::u16;
using kvb::u32;

namespace {

// A pattern without rows counts as empty. Otherwise one differing field in one event is enough to
// keep it. The note is compared with that of a default event, so this code need not know which
// value stands for no note.
bool patternEmpty(const Module& m, const kvb::Pattern& p) {
    if (!kvb::hasRows(p)) return true;
    kvb::PatternRowsVisit visit(m, p);
    if (!visit.rows()) return false; // unknown without memory: kept
    const kvb::PatternEvent none{};
    // lastRow is an index, so a pattern with lastRow 63 in a song 8 tracks wide has 64 * 8 = 512
    // events to look at.
    u32 count = (u32(p.lastRow) + 1) * m.patternWidth;
    for (u32 i = 0; i < count; ++i) {
        const kvb::PatternEvent& e = visit.rows()[i];
        if (e.note != none.note || e.instrument || e.rightCommand || e.leftCommand ||
            e.rightParameter || e.leftParameter)
            return false;
    }
    return true;
}

// Pattern lengths stay within 1 to 256 rows, so lastRow, one less, lies in 0 to 255 and never
// wraps below zero.
int clampRows(int rows) {
    return std::clamp(rows, 1, 256);
}

// Makes the patterns up to number `last` exist, new ones empty.
bool ensurePatterns(Module& m, int last, int rows) {
    // The old count is kept because resizing changes it. With 3 patterns and `last` 5, the table
    // grows to 6 and the loop fills in numbers 3, 4 and 5.
    u16 before = m.patternCount;
    if (last < before) return true;
    if (!kvb::resizePatterns(m, u16(last + 1))) return false;
    for (u32 i = before; i < m.patternCount; ++i) {
        kvb::Pattern& p = m.patterns[i];
        p.lastRow = u16(clampRows(rows) - 1);
        // Without memory for its events the pattern plays as empty rows.
        p.events = kvb::allocateEvents(u32(clampRows(rows)), m.patternWidth);
    }
    return true;
}

// A new order list with `pattern` at `at` and the old positions around it.
bool insertOrder(Module& m, u16 at, u16 pattern) {
    // The count is 16 bits wide and would wrap to 0 on one more position. This test and the
    // allocation come before any change, so a false result leaves the order list as it was.
    if (m.positionCount == 0xFFFF) return false;
    kvb::OrderEntry* orders = kvb::allocateOrders(u32(m.positionCount) + 1);
    if (!orders) return false;
    // `j` walks the old list and falls one behind `i` after the gap. With patterns 4, 5, 6 and
    // `at` 1, old entry 0 stays in place, the new one takes index 1, and old entries 1 and 2 move
    // to 2 and 3. `at` may equal the old count, which appends.
    for (u32 i = 0, j = 0; i < u32(m.positionCount) + 1; ++i) {
        if (i == at) {
            orders[i].pattern = pattern;
            continue;
        }
        orders[i] = m.orders[j++];
        // The play times cached from here on no longer hold.
        if (i > at) orders[i].startTime = 0;
    }
    // The old array goes only after its entries are copied. Until the pointer and the count are
    // both set, the list is inconsistent, which is why the handlers keep the player's interrupt
    // out.
    delete[] m.orders;
    m.orders = orders;
    ++m.positionCount;
    return true;
}

} // namespace

// Only the end of the table is cut, because orders refer to patterns by index and removing one
// from the middle would shift the numbers above it. If the highest used number is 4 and there are
// 9 patterns, 8 down to 5 are tried, and an event in 6 keeps 5 and 6.
void trimUnusedPatterns(Module& m) {
    int highest = -1;
    for (u32 i = 0; i < m.positionCount; ++i)
        highest = std::max(highest, int(m.orders[i].pattern));
    u16 count = m.patternCount;
    while (count > 0 && int(count) - 1 > highest && patternEmpty(m, m.patterns[count - 1]))
        --count;
    kvb::resizePatterns(m, count);
}

bool insertPosition(Module& m, u16 current, int newPatternRows) {
    // Pattern 0 must exist before an order entry refers to it, so it is made first.
    if (m.positionCount == 0) {
        if (!ensurePatterns(m, 0, newPatternRows)) return false;
        return insertOrder(m, 0, 0);
    }
    if (current >= m.positionCount) return false;
    // Both positions now share one pattern, so an edit to its events is heard at both.
    return insertOrder(m, u16(current + 1), m.orders[current].pattern);
}

bool copyPosition(Module& m, u16 current) {
    // With 999 patterns the copy gets number 999, the highest allowed; with 1000 the copy is
    // refused.
    if (current >= m.positionCount || m.patternCount > kMaxPatternNumber) return false;
    u16 source = m.orders[current].pattern;
    u16 number = m.patternCount;
    if (!kvb::resizePatterns(m, u16(number + 1))) return false;
    // References into the pattern table are taken only after the resize, which may move the table.
    kvb::Pattern& copy = m.patterns[number];
    // An order entry can name a pattern beyond the table. There is nothing to copy then, and the
    // new pattern stays as the resize made it.
    if (source < number) {
        const kvb::Pattern& from = m.patterns[source];
        copy.lastRow = from.lastRow;
        std::copy(std::begin(from.name), std::end(from.name), std::begin(copy.name));
        if (const kvb::PatternEvent* rows = kvb::patternRows(m, from)) {
            u32 count = (u32(from.lastRow) + 1) * m.patternWidth;
            copy.events = kvb::allocateEvents(u32(from.lastRow) + 1, m.patternWidth);
            if (copy.events) std::copy(rows, rows + count, copy.events);
        }
    }
    // Without an order entry the new pattern would be left over unused, so the table shrinks back
    // to its former size.
    if (!insertOrder(m, u16(current + 1), number)) {
        kvb::resizePatterns(m, number);
        return false;
    }
    return true;
}

bool deletePosition(Module& m, u16 current) {
    if (m.positionCount <= 1 || current >= m.positionCount) return false;
    // Later entries move down one place within the same array, and their cached start times are
    // cleared because they now begin earlier. Trimming follows the count change, so the removed
    // position no longer keeps its pattern in use.
    for (u32 i = current; i + 1 < m.positionCount; ++i) {
        m.orders[i] = m.orders[i + 1];
        m.orders[i].startTime = 0;
    }
    --m.positionCount;
    trimUnusedPatterns(m);
    return true;
}

bool setPatternNumber(Module& m, u16 position, int pattern, int newPatternRows) {
    if (position >= m.positionCount || pattern < 0 || pattern > kMaxPatternNumber) return false;
    int old = m.orders[position].pattern;
    // The patterns are made before the entry changes, so a failure leaves the position on its old
    // number. Trimming on a lower number must come after the change instead, since until then the
    // old pattern still counts as used.
    if (pattern > old && !ensurePatterns(m, pattern, newPatternRows)) return false;
    m.orders[position].pattern = u16(pattern);
    if (pattern < old) trimUnusedPatterns(m);
    return true;
}

// ---- the window ------------------------------------------------------------------

namespace {

using OrderAction = void (OrderEditor::*)();

class OrderList final : public gui::Widget {
  public:
    OrderList(Rect r, OrderEditor* owner) : Widget(r, gui::kLeftPress), owner_(owner) {}
    void paint(Point origin, Rect clip) override { owner_->paintList(origin); }
    void mouseEvent(Point point, const gui::MouseEvent& event, Point origin) override {
        // With rows 14 pixels high, a press at y 30 gives row 2.
        if (event.flags & gui::kLeftPress) owner_->rowPressed(point.y / OrderEditor::kRowHeight);
    }

  private:
    OrderEditor* owner_;
};

class OrderBar final : public gui::ScrollBar {
  public:
    // Holds the address of the window's list pointer and reads it at each scroll, so the bar
    // follows whatever list the window has then.
    OrderBar(Rect r, gui::i32* position, gui::Widget** list)
        : ScrollBar(r, position, 0, 0, 1), list_(list) {}
    void scrolled() override {
        if (*list_) (*list_)->repaint();
    }

  private:
    gui::Widget** list_;
};

constexpr gui::u8 kStyle = gui::Window::kCloseBox | gui::Window::kWidthResizable |
                           gui::Window::kHeightResizable | gui::Window::kTitleActive;
constexpr i16 kMinimumClientWidth = 94; // the three buttons

} // namespace

OrderEditor::OrderEditor(Rect rect) : TrackerWindow(rect, "Order", kStyle, kKindOrder) {
    minWidth = i16(kMinimumClientWidth + 2 * kFrame);
    minHeight = i16(kMinimumRows * kRowHeight + kClientExtra + 30);
    enum class Kind : gui::u8 { Button, Down, Up, Label };
    struct Control {
        const char* name;
        Kind kind;
        Rect place;
        OrderAction action;
    };
    // The fixed controls; the list and its bar follow the window's size.
    // clang-format off
    static const Control kControls[] = {
        // name   kind          place             action
        {"Ins",   Kind::Button, {0, 0, 27, 17},   &OrderEditor::insertPressed},
        {"Del",   Kind::Button, {28, 0, 55, 17},  &OrderEditor::deletePressed},
        {"Copy",  Kind::Button, {56, 0, 93, 17},  &OrderEditor::copyPressed},
        {nullptr, Kind::Down,   {36, 18, 55, 35}, nullptr},
        {nullptr, Kind::Up,     {56, 18, 75, 35}, nullptr},
        {"Pos",   Kind::Label,  {6, 20, 6, 20},   nullptr},
    };
    // clang-format on
    for (const Control& c : kControls) {
        switch (c.kind) {
        case Kind::Button:
            add(new gui::CommandButton(c.place, c.name, [this, a = c.action] { (this->*a)(); }));
            break;
        case Kind::Down:
            add(new gui::RepeatButton(c.place, gui::RepeatButton::Direction::Down, &patternLink_));
            break;
        case Kind::Up:
            add(new gui::RepeatButton(c.place, gui::RepeatButton::Direction::Up, &patternLink_));
            break;
        case Kind::Label:
            add(new gui::Label(Point{c.place.x1, c.place.y1}, c.name, gfx::font8x14(), 0));
            break;
        }
    }
    // The list, the bar and its arrows start with placeholder rectangles. layout() uses all four
    // pointers, so it runs only at the end, once they are set.
    list_ = new OrderList(Rect{0, kListTop, 0, kListTop}, this);
    add(list_);
    bar_ = new OrderBar(Rect{0, 18, 0, 18}, &first_, &list_);
    add(bar_);
    scrollUp_ =
        new gui::RepeatButton(Rect{0, 0, 0, 0}, gui::RepeatButton::Direction::Up, &scrollLink_);
    scrollDown_ =
        new gui::RepeatButton(Rect{0, 0, 0, 0}, gui::RepeatButton::Direction::Down, &scrollLink_);
    add(scrollUp_);
    add(scrollDown_);
    generation_ = app().songGeneration;
    layout();
}

int OrderEditor::visibleRows() const {
    return std::max<int>(kMinimumRows, (clientHeight() - kClientExtra) / kRowHeight);
}

int OrderEditor::maxFirst() const {
    // With 20 positions and 8 visible rows the last possible first row is 12; a list that fits
    // gives 0.
    return std::max(0, int(song().positionCount) - visibleRows());
}

void OrderEditor::adjustSize(i16& width, i16& height) {
    // Whole rows only: the outer height is rows x 14 + 67.
    int rows = std::max<int>(kMinimumRows, (height - kClientExtra - 30) / kRowHeight);
    // A requested height of 125 leaves 58 for rows, which is 4 whole rows, and becomes 4 * 14 + 67
    // = 123.
    height = i16(rows * kRowHeight + kClientExtra + 30);
    width = std::max(width, minWidth);
}

void OrderEditor::placed(Rect rect) {
    TrackerWindow::placed(rect);
    layout();
}

void OrderEditor::layout() {
    i16 w = clientWidth(), h = clientHeight();
    list_->rect = Rect{0, kListTop, i16(w - 19), i16(h - 1)};
    bar_->rect = Rect{i16(w - 18), 18, i16(w - 1), i16(h - 37)};
    scrollUp_->rect = Rect{i16(w - 18), i16(h - 36), i16(w - 1), i16(h - 19)};
    scrollDown_->rect = Rect{i16(w - 18), i16(h - 18), i16(w - 1), i16(h - 1)};
    // A taller window or a shorter list lowers the limit, so the first row is clamped before the
    // bar takes its range.
    first_ = std::clamp(first_, 0, maxFirst());
    bar_->setRange(0, maxFirst(), visibleRows());
    // The arrows work on the negated first row: from first row 3 the value is -3, and a step up to
    // -2 shows row 2 first.
    scrollLink_.minimum = -maxFirst();
    scrollLink_.maximum = 0;
}

void OrderEditor::scrollTo(int first) {
    first = std::clamp(first, 0, maxFirst());
    if (first == first_) return;
    first_ = first;
    bar_->repaint();
    list_->repaint();
}

void OrderEditor::rebind() {
    // Recording the count stops update() from rebinding again. It starts at -1, which no song has,
    // so the first update() always lays the list out.
    shownCount_ = song().positionCount;
    layout();
    bar_->repaint();
    list_->repaint();
}

void OrderEditor::update() {
    if (generation_ != app().songGeneration) {
        // Another song: nothing of the old highlight holds.
        generation_ = app().songGeneration;
        // The highlight is only cleared here; the next update() finds the playing position and
        // scrolls to it.
        highlight_ = -1;
        rebind();
        return;
    }
    // Positions added or removed elsewhere (the pattern editor) count too.
    if (listChanged_ || shownCount_ != song().positionCount) {
        listChanged_ = false;
        rebind();
    }
    const Module& m = song();
    int current = kvb::currentPosition();
    // The player's position can lie outside the list, as in an empty song, and then no row is
    // highlighted.
    int wanted = current < m.positionCount ? current : -1;
    if (wanted == highlight_) return;
    int rows = visibleRows();
    // Scrolls just far enough to show the row: with 10 rows from 0, position 12 makes 3 the first
    // row, so 12 is the last one visible.
    if (wanted >= 0 && wanted < first_)
        scrollTo(wanted);
    else if (wanted >= first_ + rows)
        scrollTo(wanted - rows + 1);
    highlight_ = wanted;
    list_->repaint();
}

void OrderEditor::paintList(Point origin) {
    const Module& m = song();
    const gfx::Font& font = gfx::font8x14();
    gfx::DrawContext face = gui::context(origin, 61, 48, gfx::kTextOpaque);
    gfx::fillRect(face, Point{0, 0}, Point{i16(list_->width() - 1), i16(list_->height() - 1)});
    for (int k = 0; k < visibleRows(); ++k) {
        int position = first_ + k;
        bool exists = position < m.positionCount;
        i16 y = i16(k * kRowHeight);
        gfx::DrawContext column =
            gui::context(origin, position == highlight_ && exists ? 10 : 48, 63, 0);
        gfx::fillRect(column, Point{36, y}, Point{75, i16(y + kRowHeight - 1)});
        // Rows past the end of the list still get their column background, but no numbers.
        if (!exists) continue;
        gfx::drawTextF(face, Point{6, y}, font, "%3i", position);
        gfx::drawTextF(column, Point{44, y}, font, "%3i", int(m.orders[position].pattern));
    }
}

void OrderEditor::rowPressed(int row) {
    int position = first_ + row;
    if (row < 0 || row >= visibleRows() || position >= song().positionCount) return;
    kvb::setPosition(u16(position));
}

void OrderEditor::insertPressed() {
    Module& m = song();
    bool wasEmpty = m.positionCount == 0;
    bool done;
    {
        pc::InterruptGuard guard; // the player walks the order list
        done = insertPosition(m, kvb::currentPosition(), app().config.newPatternRows);
        // The first position of an empty song has no predecessor to play from, so the player is
        // put on it explicitly, still under the guard.
        if (done && wasEmpty) kvb::setPosition(0);
    }
    if (!done) return;
    markModified();
    // The flag catches what the count misses: an insert and a delete between two updates leave the
    // count equal though the entries may differ.
    listChanged_ = true;
}

void OrderEditor::copyPressed() {
    bool done;
    {
        pc::InterruptGuard guard;
        done = copyPosition(song(), kvb::currentPosition());
    }
    if (!done) return;
    markModified();
    listChanged_ = true;
}

void OrderEditor::deletePressed() {
    Module& m = song();
    {
        pc::InterruptGuard guard;
        u16 current = kvb::currentPosition();
        // The early return also leaves the guard's scope, so interrupts are released on this path
        // too. Past it at least one position remains, so the count less one cannot wrap.
        if (!deletePosition(m, current)) return;
        // Past the end now: the last position; either way the player starts
        // the position it is on again, as its pattern may have changed.
        kvb::setPosition(std::min<u16>(current, u16(m.positionCount - 1)));
    }
    markModified();
    listChanged_ = true;
}

gui::i32 OrderEditor::PatternLink::get() {
    const Module& m = song();
    u16 current = kvb::currentPosition();
    return current < m.positionCount ? m.orders[current].pattern : 0;
}

void OrderEditor::PatternLink::set(gui::i32 v) {
    Module& m = song();
    {
        pc::InterruptGuard guard;
        u16 current = kvb::currentPosition();
        if (!setPatternNumber(m, current, v, app().config.newPatternRows)) return;
        // The new pattern plays from its first row.
        kvb::setPosition(current);
    }
    markModified();
    // The number of positions has not changed, so update() would not notice this edit and the list
    // is repainted here.
    owner_->list_->repaint();
}

gui::WindowBase* createOrderEditor(Rect rect) {
    return new OrderEditor(rect);
}

} // namespace zk
