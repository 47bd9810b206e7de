/*
 * Drives the single controls with simulated mouse and keyboard input and checks the bound values,
 * the state of the controls and the pixels they draw. A shared fixture creates one window; a test
 * adds its controls, shows the window and from then on leaves it to the desktop. Input is queued
 * with delays and takes effect when the fixture pumps it, so checks come after a pump or a click
 * helper. Tests that run a table of cases with windows of their own close each window before the
 * next case, and the fixture's window then stays unshown.
 */
#include "GuiFixture.h"

#include "gui/CheckBox.h"
#include "gui/EditField.h"
#include "gui/Label.h"
#include "gui/NumberField.h"
#include "gui/RadioButton.h"
#include "gui/RadioGroup.h"
#include "gui/RepeatButton.h"
#include "gui/TabHeader.h"
#include "gui/TabPanel.h"
#include "gui/TextField.h"
#include "gui/ToggleButton.h"

#include "pc/Platform.h"

#include <cstring>
#include <vector>

using namespace guitest;

namespace {

// These are the scan codes of the PC keyboard, one per key and not per character, so the keyboard
// layer still has to turn them into text.
constexpr u8 kScanA = 0x1E, kScanB = 0x30, kScanX = 0x2D;
constexpr u8 kScan0 = 0x0B, kScan4 = 0x05, kScan7 = 0x08;
// The cursor and Delete codes are shared with the numeric pad. The tests send them with the
// extended flag set to mean the separate keys, while Backspace goes without it.
constexpr u8 kScanLeft = 0x4B, kScanRight = 0x4D, kScanBackspace = 0x0E, kScanDelete = 0x53;

// Fixture with one window whose owner changes: the fixture until show(), the desktop afterwards.
struct Controls : GuiFixture {
    gui::Window* window = nullptr;
    void SetUp() override {
        GuiFixture::SetUp();
        window = new gui::Window(Rect{40, 40, 600, 440}, "Controls", 0);
    }
    void TearDown() override {
        // Deleting a window that was shown would free it twice. This runs before the base
        // tear-down, while the fixture's surroundings still exist.
        if (!shown) delete window; // the desktop owns it once shown
        GuiFixture::TearDown();
    }
    // Call this once the controls have been added. After it the window must not be deleted by the
    // test, only closed through the desktop.
    void show() {
        desktop->insert(window);
        shown = true;
    }
    // This stays true after a test closes the window, so tear-down does not touch the pointer that
    // is left.
    bool shown = false;
    // Screen point of a client position.
    Point at(int x, int y) const { return window->clientOrigin() + Point{i16(x), i16(y)}; }
    // Takes client coordinates, so a test can use the same numbers it gave to the control's
    // rectangle.
    void clickAt(int x, int y) {
        Point p = at(x, y);
        click(p.x, p.y);
    }
    // Keys typed one after another, then handed to the desktop.
    void type(std::initializer_list<std::pair<u8, bool>> keys) {
        // The name before the double colon is looked up among namespaces and types only, so it
        // means the namespace, while the one before a dot below is the simulated machine.
        pc::Time delay = 5 * kMs;
        for (auto [scan, extended] : keys) {
            pc.tapKey(scan, extended, 0, delay);
            // The keys follow each other at 5 ms, 10 ms and so on. The pump afterwards runs 20 ms
            // beyond the next free slot, so the last key has been handled when this returns.
            delay += 5 * kMs;
        }
        pump(delay + 20 * kMs);
    }
};

TEST_F(Controls, AFullTextFieldRefusesCharactersButStillMovesTheCursor) {
    // Eight characters and the terminator fill the array, and the limit of 8 given to the field
    // counts the characters only.
    char text[9] = "abcdefgh";
    auto* field = new gui::TextField(Rect{10, 10, 200, 25}, text, 8);
    window->add(field);
    show();
    clickAt(150, 15); // past the end: the cursor goes to the end
    ASSERT_TRUE(field->editing());
    EXPECT_EQ(field->cursor, 8);
    // X finds the text full and changes nothing. The arrows then take the cursor from 8 to 7, to 6
    // and back to 7.
    type({{kScanX, false}, {kScanLeft, true}, {kScanLeft, true}, {kScanRight, true}});
    EXPECT_STREQ(text, "abcdefgh");
    EXPECT_EQ(field->cursor, 7);
    // Backspace removes the g and leaves the cursor at 6, X goes in there and moves it to 7, and
    // Delete takes the h behind it. One character had to go before X could be accepted.
    type({{kScanBackspace, false}, {kScanX, false}, {kScanDelete, true}});
    EXPECT_STREQ(text, "abcdefx");
    EXPECT_EQ(field->cursor, 7);
}

TEST_F(Controls, SelectOnFocusMakesTheFirstKeyReplaceTheText) {
    struct Case {
        bool selectOnFocus;
        const char* expected;
    } cases[] = {{true, "b"}, {false, "oldb"}};
    for (const Case& c : cases) {
        char text[16] = "old";
        auto* field = new gui::TextField(Rect{10, 10, 200, 25}, text, 15, gfx::font8x16(),
                                         gfx::kTextProportional, c.selectOnFocus);
        auto* w = new gui::Window(Rect{40, 40, 400, 200}, "Field", 0);
        w->add(field);
        desktop->insert(w);
        // This point is inside the field but right of the short text, so without a selection the
        // cursor lands at the end and the key is appended, giving "oldb".
        Point p = w->clientOrigin() + Point{180, 15};
        click(p.x, p.y);
        // The selection is pending from the click until the first key uses it up.
        EXPECT_EQ(field->selectPending, c.selectOnFocus);
        if (c.selectOnFocus) {
            // The selection mark is drawn behind the text.
            EXPECT_EQ(pixel(w->clientOrigin().x + 10 + 3, w->clientOrigin().y + 10), 10);
        }
        type({{kScanB, false}});
        EXPECT_STREQ(text, c.expected);
        // The text array belongs to this pass of the loop, so the window whose field points to it
        // has to be closed before the pass ends.
        desktop->closeTop();
    }
}

TEST_F(Controls, ANumberFieldKeepsItsValueWhenTheTypedNumberIsOutOfRange) {
    gui::i32 value = 12;
    gui::ValueLink link(&value, 1, 32);
    auto* field = new gui::NumberField(Rect{10, 10, 100, 25}, &link, 1, 32);
    // This field has no text buffer and no room for characters; it is there only to take the focus
    // away from the number field.
    auto* other = new gui::TextField(Rect{10, 40, 100, 55}, nullptr, 0);
    window->add(field);
    window->add(other);
    show();
    // Select-on-focus: the typed digits replace the shown value.
    clickAt(20, 15);
    // This types 40, which is above the limit of 32. Enter ends the edit without storing it, and
    // the display goes back to the 12 still held.
    type({{kScan4, false}, {kScan0, false}, {kScanEnter, false}});
    EXPECT_EQ(value, 12);
    EXPECT_STREQ(field->display, "12");
    clickAt(20, 15);
    type({{kScan7, false}, {kScanEnter, false}});
    EXPECT_EQ(value, 7);
    // Losing the focus ends editing too.
    clickAt(20, 15);
    // A letter makes no number, so the edit ended by the click below has nothing to store and the
    // 7 must survive.
    type({{kScanA, false}});
    clickAt(20, 45);
    EXPECT_FALSE(field->editing());
    EXPECT_EQ(value, 7);
    EXPECT_STREQ(field->display, "7");
}

// Records the BIOS tick of every step.
class TickButton : public gui::RepeatButton {
  public:
    // The results go into variables of the test, by reference, so they can be read without going
    // through the button. They must outlive its use.
    TickButton(Rect r, std::vector<pc::u32>& ticks, int& ended)
        : RepeatButton(r, Direction::Up), ticks_(ticks), ended_(ended) {}
    void action() override { ticks_.push_back(pc::peekBiosTicks()); }
    void stepsEnded() override { ++ended_; }

  private:
    std::vector<pc::u32>& ticks_;
    int& ended_;
};

TEST_F(Controls, ARepeatButtonStepsAtOnceThenAfterSixTicksThenEveryTick) {
    std::vector<pc::u32> ticks;
    int ended = 0;
    window->add(new TickButton(Rect{10, 10, 27, 27}, ticks, ended));
    show();
    Point p = at(15, 15);
    // A BIOS tick is about 55 ms, so the button is held for 660 ms. Steps are expected at the
    // press, six ticks later and then at each tick up to the release.
    press(p.x, p.y, gfx::kLeftButton, 12 * 55 * kMs); // about twelve ticks
    pump(50 * kMs);
    // Four steps are the least that give the first long gap and two short ones to compare.
    ASSERT_GE(ticks.size(), 4u);
    EXPECT_EQ(ticks[1] - ticks[0], 6u);
    for (std::size_t i = 2; i < ticks.size(); ++i)
        EXPECT_EQ(ticks[i] - ticks[i - 1], 1u) << i;
    // The release reports the end of the steps once for the whole hold, not once per step.
    EXPECT_EQ(ended, 1);

    // Leaving the button ends the steps for good, coming back does not resume.
    ticks.clear();
    pc.moveMouse(p.x, p.y);
    // The press at 2 ms gives one step. The pointer leaves at 100 ms, well before the six ticks
    // (about 330 ms) are over, and is back at 200 ms. The button stays down until 900 ms, long
    // enough for further steps to show if coming back resumed them.
    pc.pressButtons(gfx::kLeftButton, 2 * kMs);
    pc.moveMouse(p.x + 100, p.y, 100 * kMs);
    pc.moveMouse(p.x, p.y, 200 * kMs);
    pc.pressButtons(0, 900 * kMs);
    pump(1000 * kMs);
    EXPECT_EQ(ticks.size(), 1u);
    // The counter runs on from the first half: one end for that hold and one for this.
    EXPECT_EQ(ended, 2);
}

TEST_F(Controls, RepeatButtonsStepALinkedValueWithinItsRange) {
    gui::i32 value = 2;
    gui::ValueLink link(&value, 1, 3);
    window->add(
        new gui::RepeatButton(Rect{10, 10, 27, 27}, gui::RepeatButton::Direction::Down, &link));
    window->add(
        new gui::RepeatButton(Rect{40, 10, 57, 27}, gui::RepeatButton::Direction::Up, &link));
    show();
    // The value carries over from case to case: 2 goes down to 1 and stays there at the lower
    // limit, then up to 2 and 3 and stays there at the upper one. The x position chooses the
    // button, 15 for down and 45 for up.
    struct Case {
        int x;
        gui::i32 expected;
    } cases[] = {{15, 1}, {15, 1}, {45, 2}, {45, 3}, {45, 3}};
    for (const Case& c : cases) {
        clickAt(c.x, 15);
        EXPECT_EQ(value, c.expected) << c.x;
    }
}

TEST_F(Controls, RadioButtonsSelectTheHeldValueAndSetTheChosenOne) {
    gui::i32 value = 20;
    // The buttons point to this group, which lives on the stack, while the window would last until
    // tear-down. That is why the window is closed at the end of the test.
    gui::RadioGroup group(&value);
    auto* a = new gui::RadioButton(&group, 10, Point{10, 10}, "Ten");
    auto* b = new gui::RadioButton(&group, 20, Point{10, 30}, "Twenty");
    auto* c = new gui::RadioButton(&group, 30, Point{10, 50}, "Thirty");
    window->add(a);
    window->add(b);
    window->add(c);
    show();
    // No click has happened yet: the held value of 20 alone decides that the second button is the
    // selected one.
    EXPECT_EQ(group.selected, b);
    Point centreB = at(10 + 8, 30 + 7), centreC = at(10 + 8, 50 + 7);
    EXPECT_EQ(pixel(centreB.x, centreB.y), 48);
    EXPECT_EQ(pixel(centreC.x, centreC.y), 61);
    // The click lands 12 pixels right of the mark's centre, so hitting the mark itself is not
    // needed. It must set the value, fill the new mark and clear the old one.
    clickAt(30, 55);
    EXPECT_EQ(value, 30);
    EXPECT_EQ(group.selected, c);
    EXPECT_EQ(pixel(centreB.x, centreB.y), 61);
    EXPECT_EQ(pixel(centreC.x, centreC.y), 48);
    desktop->closeTop(); // the buttons go before their group
}

class Refusing : public gui::CheckBox {
  public:
    using CheckBox::CheckBox;
    // The argument is the value the box would take. Returning false leaves the flag and the
    // drawing as they are.
    bool changing(u8 v) override { return v == 1; } // may be set, never cleared
};

class OneWayToggle : public gui::ToggleButton {
  public:
    using ToggleButton::ToggleButton;
    // The same veto for a toggle: the new state is passed in, and only a change to 1 is let
    // through.
    bool toggled(u8 s) override { return s == 1; }
};

TEST_F(Controls, CheckBoxesAndTogglesAskBeforeTheyChange) {
    u8 flag = 0;
    window->add(new Refusing(&flag, Point{10, 10}, "Flag"));
    auto* toggle = new OneWayToggle(Rect{10, 40, 40, 60});
    window->add(toggle);
    show();
    Point mark = at(10 + 8, 10 + 7 + 2);
    EXPECT_EQ(pixel(mark.x, mark.y), 61);
    clickAt(12, 12);
    EXPECT_EQ(flag, 1);
    EXPECT_EQ(pixel(mark.x, mark.y), 48) << "the check mark is drawn";
    // This click asks to go from 1 to 0, which the box refuses, so the flag stays set.
    clickAt(12, 12);
    EXPECT_EQ(flag, 1);
    clickAt(20, 50);
    EXPECT_EQ(toggle->state, 1);
    clickAt(20, 50);
    EXPECT_EQ(toggle->state, 1);
    // Setting the state from code is not held back by the veto: toggled(0) would answer false, yet
    // the state becomes 0.
    toggle->setState(0);
    EXPECT_EQ(toggle->state, 0);
}

TEST_F(Controls, AnEditFieldTurnsTheGlobalKeysOffWhileItEdits) {
    u8 globalKeys = 1;
    // The pointer is static and so shared by all edit fields. Through it a field writes 0 when an
    // edit begins and 1 when it ends.
    gui::EditField::globalKeys = &globalKeys;
    char a[16] = "one", b[16] = "two";
    auto* first = new gui::EditField(Rect{10, 10, 200, 25}, a, 15);
    auto* second = new gui::EditField(Rect{10, 40, 200, 55}, b, 15);
    window->add(first);
    window->add(second);
    show();
    clickAt(20, 15);
    EXPECT_EQ(globalKeys, 0);
    type({{kScanEnter, false}});
    EXPECT_EQ(globalKeys, 1);
    // Esc ends an edit too, so a dialog's Esc is not swallowed for good.
    clickAt(20, 15);
    EXPECT_TRUE(first->editing());
    type({{kScanEscape, false}});
    EXPECT_FALSE(first->editing());
    EXPECT_EQ(globalKeys, 1);
    clickAt(20, 45);
    EXPECT_EQ(globalKeys, 0);
    // The order inside the focus change matters. If the first field wrote its 0 before the second
    // wrote its 1, the keys would be on in the middle of an edit.
    clickAt(20, 15); // the focus moves: the second ends, the first begins
    EXPECT_EQ(globalKeys, 0);
    EXPECT_FALSE(second->editing());
    // No key or focus change ends this edit, so taking down the field has to turn the keys back
    // on.
    desktop->closeTop(); // destroyed while editing
    EXPECT_EQ(globalKeys, 1);
    // The flag is a local variable, and a field in a later test would otherwise write through a
    // pointer to it after it is gone.
    gui::EditField::globalKeys = nullptr;
}

TEST_F(Controls, TheCurrentTabMergesWithThePanelWhicheverWasAddedFirst) {
    // The headers end on row 30 and the panel begins there, so both draw that row. Trying both
    // orders shows that the result does not depend on which is added first.
    for (bool headersFirst : {false, true}) {
        auto* w = new gui::Window(Rect{100, 60, 500, 400}, "Tabs", 0);
        auto* panel = new gui::TabPanel(Rect{10, 30, 300, 200});
        // The headers are given their page numbers before the panel has any pages.
        auto* one = new gui::TabHeader(Rect{10, 10, 79, 30}, "One", panel, 0);
        auto* two = new gui::TabHeader(Rect{80, 10, 149, 30}, "Two", panel, 1);
        panel->addPage();
        panel->addPage();
        if (!headersFirst) w->add(panel);
        w->add(one);
        w->add(two);
        if (headersFirst) w->add(panel);
        desktop->insert(w);
        // The panel's top row: the face colour under the current tab, the
        // panel's light edge under the other one.
        Point o = w->clientOrigin();
        // Column 40 lies under the first header (10 to 79) and column 110 under the second (80 to
        // 149). Page 0 is the current one without a click.
        EXPECT_EQ(pixel(o.x + 40, o.y + 30), 61) << headersFirst;
        EXPECT_EQ(pixel(o.x + 110, o.y + 30), 63) << headersFirst;
        desktop->closeTop();
    }
}

TEST_F(Controls, ATabHeaderShowsItsPageAndThePanelRoutesToIt) {
    auto* panel = new gui::TabPanel(Rect{10, 30, 300, 200});
    auto* one = new gui::TabHeader(Rect{10, 10, 79, 30}, "One", panel, 0);
    auto* two = new gui::TabHeader(Rect{80, 10, 149, 30}, "Two", panel, 1);
    u8 onFirst = 0, onSecond = 0;
    // Both check boxes sit at the same place on their pages, so one click position serves for both
    // and the flags tell which page received it. On the panel at (10, 30) that place is client
    // (30, 50).
    panel->addPage()->add(new gui::CheckBox(&onFirst, Point{20, 20}, "First"));
    panel->addPage()->add(new gui::CheckBox(&onSecond, Point{20, 20}, "Second"));
    window->add(panel);
    window->add(one);
    window->add(two);
    show();
    EXPECT_TRUE(one->current());
    clickAt(35, 55);
    EXPECT_EQ(onFirst, 1);
    clickAt(100, 20);
    EXPECT_TRUE(two->current());
    EXPECT_EQ(panel->currentPage, 1);
    clickAt(35, 55);
    EXPECT_EQ(onSecond, 1);
    // Had the hidden page received the last click as well, its box would have been switched back
    // to 0.
    EXPECT_EQ(onFirst, 1);
    // The current tab merges with the page: its bottom row is the face colour.
    Point bottom = at(115, 30);
    EXPECT_EQ(pixel(bottom.x, bottom.y), 61);
}

// Keys with the modifiers held around them, typed into an edit field.
struct EditKey {
    // Zero means a plain tap with nothing held.
    u8 modifiers;
    u8 scan;
    bool extended;
};
constexpr u8 kShift = pc::KeyboardBios::kLeftShift, kCtrlKey = pc::KeyboardBios::kCtrl;
constexpr u8 kScanHome = 0x47, kScanEnd = 0x4F;

TEST_F(Controls, AnEditFieldTakesHomeEndAndSelectionsThatTypingReplaces) {
    const EditKey home{0, kScanHome, true}, end{0, kScanEnd, true};
    const EditKey shiftHome{kShift, kScanHome, true}, shiftEnd{kShift, kScanEnd, true};
    const EditKey shiftLeft{kShift, kScanLeft, true}, right{0, kScanRight, true};
    const EditKey ctrlA{kCtrlKey, kScanA, false}, x{0, kScanX, false}, b{0, kScanB, false};
    const EditKey backspace{0, kScanBackspace, false}, del{0, kScanDelete, true};
    // Each case starts with "hello" and the cursor at 5. For Shift+End, Home and Right put the
    // cursor at 1, the selection covers "ello", and x replaces it: "hx" with the cursor at 2.
    struct Case {
        const char* what;
        std::vector<EditKey> keys;
        const char* expected;
        int cursor;
    } cases[] = {
        {"Home, then a key", {home, x}, "xhello", 1},
        {"End after Home", {home, end, x}, "hellox", 6},
        {"Shift+Home selects back to the start", {shiftHome, x}, "x", 1},
        {"Shift+End selects to the end", {home, right, shiftEnd, x}, "hx", 2},
        {"Backspace removes the selection", {home, shiftEnd, backspace}, "", 0},
        {"Delete removes the selection", {shiftLeft, shiftLeft, del}, "hel", 3},
        {"Ctrl+A selects everything", {ctrlA, b}, "b", 1},
        {"an arrow drops the selection at its end", {ctrlA, right, x}, "hellox", 6},
        {"an arrow without Shift drops it at its start",
         {home, shiftEnd, EditKey{0, kScanLeft, true}, x},
         "xhello",
         1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        char text[16] = "hello";
        auto* field = new gui::EditField(Rect{10, 10, 200, 25}, text, 15);
        auto* w = new gui::Window(Rect{40, 40, 400, 200}, "Field", 0);
        w->add(field);
        desktop->insert(w);
        Point p = w->clientOrigin() + Point{180, 15};
        click(p.x, p.y); // past the end: the cursor at the end
        ASSERT_TRUE(field->editing());
        pc::Time delay = 5 * kMs;
        for (const EditKey& k : c.keys) {
            if (k.modifiers)
                pc.tapKeyWith(k.modifiers, k.scan, k.extended, delay);
            else
                pc.tapKey(k.scan, k.extended, 0, delay);
            // The strokes are 40 ms apart because one with a modifier is a press, a tap and a
            // release, and the next key must not fall into it.
            delay += 40 * kMs;
        }
        pump(delay + 20 * kMs);
        EXPECT_STREQ(text, c.expected);
        EXPECT_EQ(field->cursor, c.cursor);
        // Typing, deleting and plain arrows each have to leave no selection behind.
        EXPECT_FALSE(field->hasSelection());
        desktop->closeTop();
    }
}

TEST_F(Controls, ALongTextScrollsInsideItsFieldAndNeverDrawsOutside) {
    char text[96] = "";
    auto* field = new gui::EditField(Rect{60, 10, 160, 25}, text, 95);
    window->add(field);
    show();
    // The field's corners in screen coordinates, since pixels are read from the screen.
    Rect box = Rect{i16(at(60, 10).x), i16(at(60, 10).y), i16(at(160, 25).x), i16(at(160, 25).y)};
    // The columns beside the field, as they are before any text.
    auto around = [&] {
        // Takes 40 columns on each side and two extra rows above and below, so text running out of
        // the box on either side changes the result.
        std::vector<u8> v;
        for (int y = box.y1 - 2; y <= box.y2 + 2; ++y)
            for (int dx = 1; dx <= 40; ++dx) {
                v.push_back(pixel(box.x1 - dx, y));
                v.push_back(pixel(box.x2 + dx, y));
            }
        return v;
    };
    std::vector<u8> before = around();
    // The caret's column inside the box holds the text colour from top to bottom.
    auto caretShown = [&] {
        // The cursor's offset is measured from the start of the text, so the part scrolled out on
        // the left is taken off. A caret on or beyond the box's edge counts as not shown.
        int x = box.x1 + field->cursorX - field->scroll;
        if (x <= box.x1 || x >= box.x2) return false;
        for (int y = box.y1 + (field->height() - 16) / 2;
             y < box.y1 + (field->height() - 16) / 2 + 16; ++y)
            if (pixel(x, y) != 63) return false;
        return true;
    };
    // 75 wide letters are far more than a box of about 100 pixels can show, yet leave room for one
    // more within the limit of 95.
    field->setText(std::string(75, 'W').c_str());
    EXPECT_EQ(around(), before) << "shown from its start, cut at the box";
    clickAt(150, 15);
    ASSERT_TRUE(field->editing());
    // End and the letter are queued 15 ms apart, so the letter is appended after the cursor has
    // reached the end and the view has to follow it.
    pc.tapKey(kScanEnd, true, 0, 5 * kMs);
    pc.tapKey(kScanX, false, 0, 20 * kMs);
    pump(60 * kMs);
    EXPECT_EQ(std::string(text), std::string(75, 'W') + "x");
    EXPECT_GT(field->scroll, 0) << "the end of the text in view";
    EXPECT_TRUE(caretShown());
    EXPECT_EQ(around(), before);
    // Going back to the start has to undo the scrolling completely, not just bring the cursor into
    // view.
    pc.tapKey(kScanHome, true, 0, 5 * kMs);
    pump(40 * kMs);
    EXPECT_EQ(field->scroll, 0);
    EXPECT_TRUE(caretShown());
    EXPECT_EQ(around(), before);
    pc.tapKey(kScanEnter, false, 0, 5 * kMs);
    pump(40 * kMs);
    EXPECT_EQ(around(), before) << "and nothing is left behind when the edit ends";
}

} // namespace
