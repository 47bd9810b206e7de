/*
 * Tests how the desktop stacks, moves, resizes, closes and repaints windows, and how modal dialogs
 * run on top of them. Small subclasses of windows, dialogs and buttons report the calls they get
 * through references to data held by the test, because the desktop deletes the windows it is
 * given. For ordinary windows input is queued and then pumped. For a modal dialog it has to be
 * queued in full beforehand, with delays, since runModal returns only when the dialog is closed.
 * In the pixel checks 10 is the bare desktop, 61 the window face and 28 an active title.
 */
#include "GuiFixture.h"

#include "gui/Button.h"
#include "gui/Dialog.h"
#include "gui/Label.h"
#include "gui/MessageBox.h"
#include "gui/NumberDisplay.h"
#include "gui/NumberField.h"

#include <vector>

using namespace guitest;
using gui::Window;

namespace {

// What a test learns about a window without touching it, which also works after the window is
// deleted.
struct Log {
    std::vector<u16> events;
    int updates = 0;
    int deleted = 0;
};

// A window that records the mouse events it receives.
class RecordingWindow : public Window {
  public:
    // With closable set to false the window refuses to be closed through canClose.
    RecordingWindow(Rect r, u8 style, Log& log, bool closable = true)
        : Window(r, "Test", style), log_(log), closable_(closable) {}
    // Counting here shows that a closed window is really deleted, and only once.
    ~RecordingWindow() override { ++log_.deleted; }
    // The event is noted first and then handed to the base class, so the window goes on behaving
    // like an ordinary one.
    bool mouseEvent(Point p, const gui::MouseEvent& e, Point origin) override {
        log_.events.push_back(e.flags);
        return Window::mouseEvent(p, e, origin);
    }
    bool canClose() override { return closable_; }

  private:
    Log& log_;
    bool closable_;
};

// A window whose update paints its whole client area in one colour.
class PaintingWindow : public Window {
  public:
    PaintingWindow(Rect r, u8 colour) : Window(r, "Paint", 0), colour_(colour) {}
    // Answering true is what gets the window its update calls in the update pass.
    bool wantsUpdate() override { return true; }
    void update() override {
        // The context starts at the client's origin, so the points are client coordinates. The
        // window takes no account of others above it; keeping the paint out of them is up to the
        // pass.
        gfx::DrawContext dc = gui::context(clientOrigin(), colour_);
        gfx::fillRect(dc, Point{0, 0}, Point{clientWidth(), clientHeight()});
    }

  private:
    u8 colour_;
};

// A window that counts the update calls it gets.
class UpdatingWindow : public Window {
  public:
    UpdatingWindow(Rect r, Log& log) : Window(r, "Updating", 0), log_(log) {}
    bool wantsUpdate() override { return true; }
    void update() override { ++log_.updates; }

  private:
    Log& log_;
};

class CountingButton : public gui::Button {
  public:
    // The counter belongs to the test and must outlive the button.
    CountingButton(Rect r, int& count) : Button(r, "Go"), count_(count) {}
    void action() override { ++count_; }

  private:
    int& count_;
};

// The logs outlive the windows, which the desktop deletes at tear-down.
struct Desktops : GuiFixture {
    Log logs[4];
};

TEST_F(Desktops, RightPressOnALowerWindowRaisesAndDeliversItMiddlePressDoesNot) {
    Log& low = logs[0];
    Log& high = logs[1];
    auto* lower = new RecordingWindow(Rect{50, 50, 300, 250}, 0, low);
    auto* upper = new RecordingWindow(Rect{200, 100, 450, 300}, 0, high);
    desktop->insert(lower);
    desktop->insert(upper);

    // The point (80, 200) is inside the lower window and left of the upper one, which starts at
    // column 200. A middle press there neither raises the window nor reaches it.
    press(80, 200, gfx::kMiddleButton);
    pump();
    EXPECT_EQ(desktop->top, upper);
    EXPECT_TRUE(low.events.empty());

    press(80, 200, gfx::kRightButton);
    pump();
    EXPECT_EQ(desktop->top, lower);
    ASSERT_FALSE(low.events.empty());
    // The press that raises the window must also be the first event it receives, not be used up by
    // the raising.
    EXPECT_TRUE(low.events.front() & gui::kRightPress);
    // The raised window's title is active, the other's not.
    EXPECT_EQ(pixel(lower->rect.x1 + 30, lower->rect.y1 + 8), 28);
    // This point is at column 400, beyond the lower window's right edge at 300, so it still shows
    // the other title after the raise.
    EXPECT_EQ(pixel(upper->rect.x1 + 200, upper->rect.y1 + 12), 61);
}

TEST_F(Desktops, APressInTheFrameCornerResizesOnlyResizableWindows) {
    // Each drag goes 20 pixels left and 15 up. From the top-left corner that moves x1 from 100 to
    // 80 and y1 from 100 to 85; from the bottom-right it moves x2 to 380 and y2 to 335. A side the
    // style does not free stays where it was.
    struct Case {
        u8 style;
        Point grab; // relative to the window
        Rect expected;
    } cases[] = {
        // 10 pixels down the left frame: the top-left corner zone.
        {Window::kWidthResizable | Window::kHeightResizable, {3, 10}, {80, 85, 400, 350}},
        // The same on the right side of the bottom frame: bottom-right.
        {Window::kWidthResizable | Window::kHeightResizable, {297, 247}, {100, 100, 380, 335}},
        {Window::kWidthResizable, {3, 10}, {80, 100, 400, 350}},
        {0, {3, 10}, {100, 100, 400, 350}},
    };
    for (const Case& c : cases) {
        Log& log = logs[0];
        auto* w = new RecordingWindow(Rect{100, 100, 400, 350}, c.style, log);
        // The minimum lies well below the smallest result, 281 by 236, so it plays no part in
        // these cases.
        w->minWidth = 100;
        w->minHeight = 80;
        desktop->insert(w);
        int x = 100 + c.grab.x, y = 100 + c.grab.y;
        drag(x, y, x - 20, y - 15);
        pump(150 * kMs);
        EXPECT_EQ(w->rect, c.expected) << "style " << int(c.style);
        desktop->closeTop();
    }
}

TEST_F(Desktops, AnOutlineResizeAppliesTheRectangleAtTheRelease) {
    // Without live resizing the window keeps its rectangle during the drag and takes the new one
    // when the button is released.
    desktop->options.liveResize = false;
    Log& log = logs[0];
    auto* w = new RecordingWindow(Rect{100, 100, 400, 350},
                                  Window::kWidthResizable | Window::kHeightResizable, log);
    w->minWidth = 100;
    w->minHeight = 80;
    desktop->insert(w);
    // Past the minimum: the rectangle stops at the minimum size, the right edge stays.
    drag(103, 110, 390, 330);
    pump(150 * kMs);
    // The drag would put the left edge at 387 and the top at 320. Edges are inclusive, so a width
    // of 100 ending at 400 starts at 301 and a height of 80 ending at 350 starts at 271.
    EXPECT_EQ(w->rect, (Rect{301, 271, 400, 350}));
    EXPECT_EQ(pixel(150, 150), 10) << "the old area is repainted";
    EXPECT_NE(pixel(301 + 50, 271 + 50), 63) << "no outline is left behind";
}

TEST_F(Desktops, HoveringTheFrameShowsTheResizeCursorsAndTheArrowInside) {
    auto* w = new Window(Rect{100, 100, 400, 350}, "Hover",
                         Window::kWidthResizable | Window::kHeightResizable);
    desktop->insert(w);
    // The cases run in order with one pointer. The right edge comes up again just before the last
    // one, so that leaving the window really has to change the shape back.
    struct Case {
        int x, y;
        gui::CursorShape shape;
    } cases[] = {
        {102, 102, gui::CursorShape::ResizeTopLeft},
        {398, 102, gui::CursorShape::ResizeTopRight},
        {102, 348, gui::CursorShape::ResizeBottomLeft},
        {398, 348, gui::CursorShape::ResizeBottomRight},
        {250, 102, gui::CursorShape::ResizeTop},
        {250, 348, gui::CursorShape::ResizeBottom},
        {102, 200, gui::CursorShape::ResizeLeft},
        {398, 200, gui::CursorShape::ResizeRight},
        {250, 200, gui::CursorShape::Arrow},
        {398, 200, gui::CursorShape::ResizeRight},
        {500, 200, gui::CursorShape::Arrow}, // leaving the window puts the arrow back
    };
    for (const Case& c : cases) {
        pc.moveMouse(c.x, c.y);
        pump(10 * kMs);
        EXPECT_EQ(gui::input().cursor(), c.shape) << c.x << "," << c.y;
    }
}

TEST_F(Desktops, TheCloseBoxTakesItsPressInsteadOfAMove) {
    Log& log = logs[0];
    auto* w = new RecordingWindow(Rect{100, 100, 400, 300}, Window::kCloseBox, log);
    desktop->insert(w);
    // The box is 18 pixels square and starts 6 pixels in from the window's corner, at (106, 106),
    // so this click is inside it.
    click(112, 112);
    EXPECT_EQ(desktop->top, nullptr);
    EXPECT_EQ(log.deleted, 1);
    // The closed window's area shows the desktop again.
    EXPECT_EQ(pixel(250, 200), 10);
}

TEST_F(Desktops, DraggingTheTitleBarMovesTheWindowAndKeepsItOnScreen) {
    // Moving the whole window and moving an outline have to end in the same place with the same
    // pixels.
    for (bool opaque : {true, false}) {
        Log& log = logs[0];
        desktop->options.opaqueMove = opaque;
        auto* w = new RecordingWindow(Rect{100, 100, 300, 250}, 0, log);
        desktop->insert(w);
        // The cursor must be visible for the check after the drag, which looks for its overlay in
        // the top two bits of the pixel.
        gfx::showCursor();
        drag(150, 110, 190, 150);
        pump(150 * kMs);
        EXPECT_EQ(w->rect, (Rect{140, 140, 340, 290})) << opaque;
        // The cursor's outline is overlaid at the pointer (its hot spot) again.
        EXPECT_NE(gfx::Screen::surface()->pixel(190, 150) & 0xC0, 0) << opaque;
        // Hidden again so that the next pixels are those of the windows and the desktop, without
        // the overlay.
        gfx::hideCursor();
        // This point was inside the window before the move and is outside it now that it starts at
        // 140.
        EXPECT_EQ(pixel(120, 120), 10) << "the uncovered area is repainted";
        EXPECT_EQ(pixel(200, 148), 28) << "the title moved along";
        // The pointer travels 200 left and 150 up from a window at (140, 140), which would give
        // (-60, -10). The window is held at the screen's corner instead.
        drag(200, 150, 0, 0);
        pump(150 * kMs);
        EXPECT_EQ(w->position, (Point{0, 0})) << opaque;
        desktop->closeTop();
    }
}

TEST_F(Desktops, AltF3ClosesTheActiveWindowUnlessItRefuses) {
    Log& kept = logs[0];
    Log& closed = logs[1];
    desktop->insert(new RecordingWindow(Rect{10, 10, 200, 200}, 0, closed));
    // Inserted last, so this is the active window and the first Alt+F3 goes to it. Its canClose
    // answers false, and the key must not pass on to the window below.
    desktop->insert(new RecordingWindow(Rect{50, 50, 300, 300}, 0, kept, false));
    pc.tapKeyWith(pc::KeyboardBios::kAlt, kScanF3);
    pump();
    EXPECT_EQ(desktop->windowCount(), 2);
    EXPECT_EQ(kept.deleted, 0);

    // Alt+Tab brings the one below up; Alt+F3 then closes it.
    pc.tapKeyWith(pc::KeyboardBios::kAlt, kScanTab);
    pump();
    // Alt+Tab changes the order only. Both windows have to be there still, or the next key would
    // prove nothing.
    ASSERT_EQ(desktop->windowCount(), 2);
    EXPECT_EQ(closed.deleted, 0);
    pc.tapKeyWith(pc::KeyboardBios::kAlt, kScanF3);
    pump();
    EXPECT_EQ(desktop->windowCount(), 1);
    EXPECT_EQ(closed.deleted, 1);
}

TEST_F(Desktops, AButtonActsOnlyWhenReleasedInside) {
    int count = 0;
    auto* w = new Window(Rect{100, 100, 400, 300}, "Buttons", 0);
    w->add(new CountingButton(Rect{20, 20, 99, 38}, count));
    desktop->insert(w);
    // Client (40, 28) is inside the button, which covers 20 to 99 across and 20 to 38 down.
    Point b = w->clientOrigin() + Point{40, 28};
    click(b.x, b.y);
    EXPECT_EQ(count, 1);
    // Pressed inside, released outside.
    drag(b.x, b.y, b.x + 150, b.y + 80);
    pump(150 * kMs);
    EXPECT_EQ(count, 1);
}

TEST_F(Desktops, CoveredWindowsNeverPaintOverWindowsAboveThemInTheUpdatePass) {
    // Windows are inserted from the bottom up. The second lies entirely under the third, so its
    // colour 20 must not appear anywhere, while the first is only partly under the fourth.
    auto* lower = new PaintingWindow(Rect{50, 50, 350, 300}, 36);
    auto* hidden = new PaintingWindow(Rect{420, 320, 500, 400}, 20);
    auto* cover = new Window(Rect{400, 300, 600, 450}, "Cover", 0);
    auto* upper = new Window(Rect{200, 150, 500, 400}, "Upper", 0);
    desktop->insert(lower);
    desktop->insert(hidden);
    desktop->insert(cover);
    desktop->insert(upper);
    desktop->updatePass();
    EXPECT_EQ(pixel(100, 100), 36) << "the visible part is updated";
    // This point is in both the lower and the upper window. The lower one paints its whole client
    // area, so only clipping in the pass keeps the 61 of the window above.
    EXPECT_EQ(pixel(300, 250), 61) << "the part under the upper window is not";
    EXPECT_EQ(pixel(450, 350), 61) << "a fully covered window is skipped";
    // Column 210 is within the upper window's columns, but row 120 is above its top at 150. The
    // lower window is visible there and has to be painted.
    EXPECT_EQ(pixel(210, 120), 36) << "visible to the right of the cover's reach";
}

// A dialog that records where it was placed.
class PlacedDialog : public gui::Dialog {
  public:
    // The rectangle is written into the test's variable, so it can be read after runModal without
    // going back to the dialog.
    explicit PlacedDialog(Rect& where) : Dialog("Dialog"), where_(where) {}
    void placed(Rect r) override { where_ = r; }

  private:
    Rect& where_;
};

TEST_F(Desktops, ModalDialogsLieOnTheScreenAndEscReturnsZero) {
    struct Case {
        int x, y;
    } cases[] = {{639, 479}, {0, 0}, {320, 240}};
    for (const Case& c : cases) {
        Rect where{};
        // The dialog opens around the pointer, so the move has to be processed before it is
        // created.
        pc.moveMouse(c.x, c.y);
        pc.run(5 * kMs);
        drain();
        // Queued ahead of time because the next call does not return until something closes the
        // dialog.
        pc.tapKey(kScanEscape, false, 0, 20 * kMs);
        int result = gui::runModal(new PlacedDialog(where), 300, 200);
        EXPECT_EQ(result, 0);
        // The frame adds 6 pixels on each side, and 24 above and 6 below: 300 by 200 inside
        // becomes 312 by 230 outside.
        EXPECT_EQ(where.width(), 312);
        EXPECT_EQ(where.height(), 230);
        EXPECT_GE(where.x1, 0);
        EXPECT_GE(where.y1, 0);
        EXPECT_LE(where.x2, 639);
        EXPECT_LE(where.y2, 479);
        // Only in the middle of the screen is there room to centre the dialog exactly, at 320 -
        // 156 = 164. At the two corners it is pushed back inside.
        if (c.x == 320) {
            EXPECT_EQ(where.x1, 320 - 312 / 2);
        }
        EXPECT_EQ(desktop->top, nullptr);
    }
}

// A dialog opens with its first field taking the keys (a number field's
// value typed over), unless it gave the keyboard to a field itself.
TEST_F(Desktops, ADialogsFirstFieldHasTheKeyboardAsItOpens) {
    struct Case {
        const char* what;
        bool firstDisabled; // the first field takes no input: the next one has the keys
        bool chosen;        // the dialog gave the second field the keyboard itself
        int first, second;  // the values after "42" Enter
    } cases[] = {
        {"the first field", false, false, 42, 5},
        {"a disabled field passed over", true, false, 7, 42},
        {"the dialog's own choice", false, true, 7, 42},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        gui::i32 a = 7, b = 5;
        // The range is wide enough to accept 742, so digits added to the old value instead of
        // replacing it would show up in the result.
        gui::ValueLink first(&a, 0, 999), second(&b, 0, 999);
        auto* dialog = new gui::Dialog("Numbers");
        // The label comes first among the children but takes no keys, so the first field is not
        // simply the first child.
        dialog->add(new gui::Label(Point{8, 8}, "Number"));
        auto* one = new gui::NumberField(Rect{80, 8, 120, 23}, &first, 0, 999);
        if (c.firstDisabled) one->state |= gui::Widget::kDisabled;
        dialog->add(one);
        auto* two = new gui::NumberField(Rect{80, 32, 120, 47}, &second, 0, 999);
        dialog->add(two);
        if (c.chosen) {
            // Two steps are needed to choose a field: naming it as the focused child and letting
            // it take the keyboard.
            dialog->children.focused = two;
            two->takeKeyboard();
        }
        // The keys are spaced out so that Enter ends the edit and stores 42 before Esc arrives to
        // close the dialog.
        pc.tapKey(0x05, false, '4', 20 * kMs);
        pc.tapKey(0x03, false, '2', 40 * kMs);
        pc.tapKey(kScanEnter, false, 0, 60 * kMs);
        pc.tapKey(kScanEscape, false, 0, 80 * kMs);
        EXPECT_EQ(gui::runModal(dialog, 200, 100), 0);
        // The field that did not have the keyboard must keep its starting value, 7 or 5.
        EXPECT_EQ(a, c.first);
        EXPECT_EQ(b, c.second);
    }
}

TEST_F(Desktops, AModalDialogKeepsTheUpdatePassRunning) {
    Log& log = logs[0];
    desktop->insert(new UpdatingWindow(Rect{0, 0, 200, 150}, log));
    // With the pointer here the dialog, 212 by 130 outside, starts at about (294, 235). It does
    // not cover the updating window, which the pass could otherwise skip.
    pc.moveMouse(400, 300);
    pc.run(5 * kMs);
    drain();
    pc.tapKey(kScanEscape, false, 0, 50 * kMs);
    EXPECT_EQ(gui::runModal(new gui::Dialog("Modal"), 200, 100), 0);
    EXPECT_GT(log.updates, 0) << "windows below a dialog go on updating while it runs";
}

TEST_F(Desktops, ClosingAWindowRepaintsOnlyTheAreaItCovered) {
    auto* lower = new Window(Rect{50, 50, 300, 250}, "Lower", 0);
    desktop->insert(lower);
    desktop->insert(new Window(Rect{200, 100, 450, 300}, "Upper", 0));
    // Marks outside the closed window must survive its removal.
    gfx::DrawContext dc = gui::context(Point{}, 36);
    gfx::fillRect(dc, Point{80, 150}, Point{90, 160});
    gfx::fillRect(dc, Point{600, 400}, Point{610, 410});
    desktop->closeTop();
    EXPECT_EQ(desktop->top, lower);
    EXPECT_EQ(pixel(250, 200), 61) << "the lower window shows where it was covered";
    EXPECT_EQ(pixel(400, 280), 10) << "the background comes back beside it";
    EXPECT_EQ(pixel(85, 155), 36) << "pixels outside the closed window are left alone";
    EXPECT_EQ(pixel(605, 405), 36);
    // Row 58 is above the closed window's top at 100, so the title is not part of the uncovered
    // area and has to be redrawn because the window becomes active.
    EXPECT_EQ(pixel(lower->rect.x1 + 200, lower->rect.y1 + 8), 28) << "its title is active again";
}

TEST_F(Desktops, TheFrameShowsCornerNotchesOnResizableSidesAndACrossInTheCloseBox) {
    constexpr u8 kDark = 59, kLight = 63, kFace = 61;
    struct Case {
        u8 style;
        // A window that can only change its width has its notches on the top and bottom edges,
        // where they mark off the corner zones. Those on the sides come with a changeable height.
        bool notchedTopBottom, notchedSides;
    } cases[] = {
        {Window::kCloseBox | Window::kWidthResizable | Window::kHeightResizable, true, true},
        {Window::kCloseBox | Window::kWidthResizable, true, false},
        {Window::kCloseBox, false, false},
    };
    for (const Case& c : cases) {
        auto* w = new Window(Rect{100, 100, 399, 349}, "Frame", c.style);
        desktop->insert(w);
        int x1 = 100, y1 = 100, x2 = 399, y2 = 349;
        // On the bottom edge near the left corner, and on the left edge near the bottom.
        EXPECT_EQ(pixel(x1 + 23, y2 - 2), c.notchedTopBottom ? kDark : kFace) << int(c.style);
        // A notch is a dark pixel with a light one next to it. On a side that cannot be resized
        // both places show the plain face.
        EXPECT_EQ(pixel(x1 + 24, y2 - 2), c.notchedTopBottom ? kLight : kFace) << int(c.style);
        EXPECT_EQ(pixel(x2 - 23, y1 + 2), c.notchedTopBottom ? kDark : kFace) << int(c.style);
        EXPECT_EQ(pixel(x1 + 2, y2 - 23), c.notchedSides ? kDark : kFace) << int(c.style);
        EXPECT_EQ(pixel(x1 + 2, y2 - 24), c.notchedSides ? kLight : kFace) << int(c.style);
        // The close box at the client's (0,-18): raised, with both diagonals in black.
        Point box = w->clientOrigin() + Point{0, -18};
        // The client starts 6 pixels in and 24 down, so a box 18 pixels above it begins 6 pixels
        // below the window's top.
        EXPECT_EQ(Point(w->clientOrigin() - w->position), (Point{6, 24}));
        EXPECT_EQ(pixel(box.x, box.y), kLight);
        EXPECT_EQ(pixel(box.x + 17, box.y + 17), kDark);
        // Seven steps draw a cross from 5 to 11 in both directions. The second diagonal mirrors
        // the first at column 8: for i = 5 it is at 11, for i = 11 at 5.
        for (int i = 5; i <= 11; ++i) {
            EXPECT_EQ(pixel(box.x + i, box.y + i), 48) << i;
            EXPECT_EQ(pixel(box.x + 16 - i, box.y + i), 48) << i;
        }
        // Between the two arms in the top row of the cross, so a filled square would fail here.
        EXPECT_EQ(pixel(box.x + 8, box.y + 5), kFace);
        desktop->closeTop();
    }
}

// A dialog button that asks a question in a message box of its own.
class AskingButton : public gui::Button {
  public:
    AskingButton(Rect r, int& answer) : Button(r, "Ask"), answer_(answer) {}
    // The message box runs its own modal loop inside this call, so the outer dialog's loop waits
    // in the middle of handling the button.
    void action() override { answer_ = gui::messageBox("Warning", "Sure?", "Yes,No"); }

  private:
    int& answer_;
};

TEST_F(Desktops, NestedModalDialogsStackAndCloseInTurn) {
    // The start value differs from the 0 that Esc gives, so a message box that never ran is
    // noticed.
    int answer = -1;
    auto* outer = new gui::Dialog("Outer");
    outer->add(new AskingButton(Rect{20, 20, 99, 38}, answer));
    // Centred on (320, 240): 212 x 130 outside, so the client starts at (220, 199).
    pc.moveMouse(320, 240);
    pc.run(5 * kMs);
    drain();
    // This is client (40, 29) of the dialog, inside the button. The release at 40 ms opens the
    // message box, long before the first Esc at 200 ms.
    pc.moveMouse(260, 228, 10 * kMs);
    pc.pressButtons(gfx::kLeftButton, 15 * kMs);
    pc.pressButtons(0, 40 * kMs);
    // The first Esc closes the message box only; the second the dialog under it.
    pc.tapKey(kScanEscape, false, 0, 200 * kMs);
    pc.tapKey(kScanEscape, false, 0, 400 * kMs);
    int result = gui::runModal(outer, 200, 100);
    EXPECT_EQ(answer, 0) << "the message box ran and was closed by Esc";
    EXPECT_EQ(result, 0);
    EXPECT_EQ(desktop->top, nullptr);
    EXPECT_GE(pc.now(), 400 * kMs) << "the outer dialog waited for its own Esc";
}

TEST_F(Desktops, InsertGrowsATooSmallWindowLeftAndUp) {
    auto* w = new Window(Rect{300, 300, 350, 340}, "Small", 0);
    w->minWidth = 120;
    w->minHeight = 60;
    desktop->insert(w);
    // The right and bottom edges stay at 350 and 340. A width of 120 then starts at 231 and a
    // height of 60 at 281, both edges counted.
    EXPECT_EQ(w->rect, (Rect{231, 281, 350, 340}));
}

TEST_F(Desktops, AWidgetRepaintedInACoveredWindowStaysUnderTheWindowAbove) {
    gui::i32 value = 1;
    gui::RepaintingLink link(&value, 0, 999);
    auto* lower = new Window(Rect{50, 50, 350, 250}, "Lower", 0);
    // A wide display, half of it under the upper window.
    auto* display = new gui::NumberDisplay(Rect{10, 10, 289, 40}, &link, "%d");
    // The link repaints this widget when its value is set, so the display has to exist before it
    // can be named here.
    link.target = display;
    lower->add(display);
    desktop->insert(lower);
    auto* upper = new Window(Rect{200, 20, 500, 300}, "Upper", 0);
    desktop->insert(upper);
    Point inside = lower->clientOrigin() + Point{100, 20};
    Point covered = lower->clientOrigin() + Point{250, 20};
    // Taken from the upper window at a place where the display lies underneath, to compare with
    // after the repaint.
    gui::u8 before = pixel(covered.x, covered.y);
    gfx::DrawContext dc = gui::context(lower->clientOrigin(), 36);
    gfx::fillRect(dc, Point{50, 15}, Point{60, 25}); // a mark the repaint must clear
    // Setting the value repaints the display at once, outside any update pass, so the clipping to
    // the visible part has to happen for this single widget too.
    link.set(7);
    EXPECT_EQ(pixel(inside.x, inside.y), 48) << "the visible part is repainted";
    EXPECT_EQ(pixel(covered.x, covered.y), before) << "the covered part is left alone";
    EXPECT_EQ(pixel(lower->clientOrigin().x + 55, lower->clientOrigin().y + 20), 48);
}

// A window whose update first changes a display (which repaints itself),
// then paints its whole client area.
class ChangingWindow : public Window {
  public:
    ChangingWindow(Rect r, gui::RepaintingLink& link) : Window(r, "Changing", 0), link_(link) {}
    bool wantsUpdate() override { return true; }
    void update() override {
        // The change comes first on purpose: the display repaints itself in the middle of this
        // window's update. If that repaint lifted the limits set for the pass, the fill below
        // would run over the window above.
        link_.set(link_.get() + 1);
        gfx::DrawContext dc = gui::context(clientOrigin(), 36);
        // The fill starts at row 50, below the display, which ends at row 40.
        gfx::fillRect(dc, Point{0, 50}, Point{clientWidth(), clientHeight()});
    }

  private:
    gui::RepaintingLink& link_;
};

// A widget drawing itself in the midst of its window's update pass, or of a
// paint of an uncovered area: what the window draws afterwards still stays
// under the window above.
TEST_F(Desktops, AWidgetDrawnWithinAPassLeavesTheRestOfThePassLimited) {
    gui::i32 value = 1;
    gui::RepaintingLink link(&value, 0, 999);
    auto* lower = new ChangingWindow(Rect{50, 50, 350, 300}, link);
    auto* display = new gui::NumberDisplay(Rect{10, 10, 100, 40}, &link, "%d");
    link.target = display;
    lower->add(display);
    desktop->insert(lower);
    auto* upper = new Window(Rect{200, 150, 500, 400}, "Upper", 0);
    desktop->insert(upper);
    // The point is in both windows, so it shows the upper one, and its colour has to survive both
    // rounds.
    const u8 covered = pixel(300, 250);
    desktop->updatePass();
    EXPECT_EQ(pixel(100, 200), 36) << "the visible part is painted";
    EXPECT_EQ(pixel(300, 250), covered) << "the part under the upper window is not";
    // The second round redraws the whole screen area first and then runs another pass, which
    // changes the display once more.
    desktop->redrawArea(Point{0, 0}, Rect{0, 0, 639, 479});
    desktop->updatePass();
    EXPECT_EQ(pixel(300, 250), covered);
}

TEST_F(Desktops, ASmallerScreenPullsWindowsBackInside) {
    auto* w = new Window(Rect{500, 380, 630, 470}, "Edge", 0);
    desktop->insert(w);
    desktop->setSize(640, 400);
    // The window is 91 rows high and the last row is now 399, so it moves up to 309. Its columns
    // still fit and stay the same.
    EXPECT_EQ(w->rect, (Rect{500, 309, 630, 399}));
    desktop->setSize(100, 100);
    // At 131 columns the window is wider than the screen and goes to column 0. Its 91 rows still
    // fit, ending at row 99, which puts the top at 9.
    EXPECT_EQ(w->position, (Point{0, 9})) << "too wide: kept at the left edge";
}

} // namespace
