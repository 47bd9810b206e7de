/*
 * Checks scroll bars, list views, popup menus and menu buttons on the headless PC, either by
 * calling them directly or by injecting mouse and key input. Lists holds a window that a test
 * fills and then shows, and Menus adds a menu list and a log of the labels chosen. Input is
 * scheduled with delays from the present: tests on the desktop queue it and then pump, while
 * runPopup returns only when the menu has closed, so its input must be queued before the call.
 * Expected positions come from 16-pixel rows, 8-pixel separators and rectangles that include their
 * last pixel.
 */
#include "GuiFixture.h"

#include "gui/ListView.h"
#include "gui/MenuButton.h"
#include "gui/PopupMenu.h"
#include "gui/ScrollBar.h"

#include "gfx/Font.h"

#include <string>
#include <vector>

using namespace guitest;
using gui::i32;

namespace {

constexpr u8 kScanUp = 0x48, kScanDown = 0x50;

// A test adds its controls to the window and then calls show(). Tests that leave the window hidden
// keep the desktop's top null, which the popup tests rely on when they check that nothing remains
// open.
struct Lists : GuiFixture {
    gui::Window* window = nullptr;
    void SetUp() override {
        GuiFixture::SetUp();
        window = new gui::Window(Rect{40, 40, 600, 440}, "Lists", 0);
    }
    void TearDown() override {
        if (!shown) delete window; // the desktop owns it once shown
        GuiFixture::TearDown();
    }
    void show() {
        desktop->insert(window);
        shown = true;
    }
    bool shown = false;
    Point at(int x, int y) const { return window->clientOrigin() + Point{i16(x), i16(y)}; }
};

TEST_F(Lists, ThumbLengthShowsThePageAgainstTheRange) {
    // The length is page * track / (maximum - minimum + page), held to at least 8 pixels. For 5 to
    // 15 with a page of 10 on 124 pixels that is 10 * 124 / 20 = 62.
    struct Case {
        i32 track, minimum, maximum, page, length;
    } cases[] = {
        {100, 0, 0, 10, 100}, // the page covers the whole range
        {100, 0, 1000, 1, 8}, // never below 8 pixels
        {100, 0, 30, 10, 25}, // 10 * 100 / 40
        {124, 5, 15, 10, 62}, // the minimum does not count twice
    };
    for (const Case& c : cases) {
        i32 pos = c.minimum;
        // The bar gets the address of pos, so the later change to the maximum moves the thumb
        // without another call. The last row is track - 1 because the rectangle includes it.
        gui::ScrollBar bar(Rect{0, 0, 17, i16(c.track - 1)}, &pos, c.minimum, c.maximum, c.page);
        EXPECT_EQ(bar.thumbLength(), c.length) << c.maximum << " " << c.page;
        pos = c.maximum;
        EXPECT_EQ(bar.thumbOffset(), c.track - c.length);
    }
}

TEST_F(Lists, PressesOnTheTrackMoveByAPageAndTheThumbDrags) {
    i32 pos = 3;
    auto* bar = new gui::ScrollBar(Rect{10, 10, 27, 209}, &pos, 0, 100, 10);
    window->add(bar);
    show();
    // Thumb: 10 * 200 / 110 = 18 pixels at offset 182 * 3 / 100 = 5.
    ASSERT_EQ(bar->thumbOffset(), 5);
    // Offset 1 on the track lies above the thumb, which starts at 5. A page of 10 up from 3 would
    // give -7, so pos stops at 0.
    Point above = at(15, 11);
    click(above.x, above.y);
    EXPECT_EQ(pos, 0);
    // Offset 140 is far below the 18-pixel thumb, now at the top, so one page takes pos from 0 to
    // 10. The thumb then covers offsets 18 to 35 and leaves this pixel showing the track.
    Point below = at(15, 150);
    click(below.x, below.y);
    EXPECT_EQ(pos, 10);
    EXPECT_EQ(pixel(below.x, below.y), 58) << "track";
    // Dragging the thumb to the bottom reaches the maximum.
    Point thumb = at(15, 10 + bar->thumbOffset() + 5);
    // The thumb is gripped 5 pixels below its top and has 164 pixels left to travel, so a move of
    // 300 must be cut off at the end. drag() only schedules its events, the last after 60 ms; the
    // pump that follows delivers them.
    drag(thumb.x, thumb.y, thumb.x, thumb.y + 300);
    pump(150 * kMs);
    EXPECT_EQ(pos, 100);
    EXPECT_EQ(bar->thumbOffset(), 200 - bar->thumbLength());
}

TEST_F(Lists, ListKeysMoveTheSelectionAndCountAsHandled) {
    // A key the list knows counts as handled even when the selection cannot move, as with Down on
    // the last item or End in an empty list, where -1 stands for no selection. Letters and Left
    // are refused and change nothing.
    struct Case {
        i32 items, selected;
        u16 key;
        bool handled;
        i32 expected;
    } cases[] = {
        {5, 0, gui::kKeyPageDown, true, 4},   {5, 0, gui::kKeyUp, true, 0},
        {5, 2, gui::kKeyUp, true, 1},         {5, 4, gui::kKeyDown, true, 4},
        {5, 3, gui::kKeyHome, true, 0},       {5, 1, gui::kKeyEnd, true, 4},
        {5, 4, gui::kKeyPageUp, true, 0},     {0, -1, gui::kKeyEnd, true, -1},
        {0, -1, gui::kKeyPageDown, true, -1}, {5, 2, 'a', false, 2},
        {5, 2, gui::kKeyLeft, false, 2},      {30, 0, gui::kKeyPageDown, true, 10},
    };
    for (const Case& c : cases) {
        // 160 pixels hold ten rows of 16, so Page Down from item 0 of 30 lands on 10, while with 5
        // items it stops at 4.
        gui::ListView list(Rect{0, 0, 99, 159}, 10);
        list.setCount(c.items);
        list.selected = c.selected;
        EXPECT_EQ(list.keyEvent(c.key, Point{}), c.handled) << std::hex << c.key;
        EXPECT_EQ(list.selected, c.expected) << std::hex << c.key;
    }
}

TEST_F(Lists, SelectingOutsideTheWindowScrollsTheListThroughItsBar) {
    auto* list = new gui::ListView(Rect{10, 10, 209, 169}, 10);
    list->setCount(50);
    window->add(list);
    window->add(list->makeScrollBar(Rect{210, 10, 227, 169}));
    list->setCount(50);
    show();
    struct Case {
        i32 index, first;
    } cases[] = {{5, 0}, {25, 16}, {20, 16}, {3, 3}, {49, 40}, {60, 40}};
    // The cases share one list and build on each other. Selecting 25 makes it the last of ten
    // rows, so first becomes 25 - 9 = 16; 20 is then already in view and scrolls nothing. Index 60
    // is cut to 49, the last item.
    for (const Case& c : cases) {
        list->select(c.index);
        EXPECT_EQ(list->first, c.first) << c.index;
    }
    EXPECT_EQ(list->selected, 49);
    // The highlight is a raised panel in colour 10 on the last row.
    Point row = at(100, 10 + 9 * 16 + 8);
    EXPECT_EQ(pixel(row.x, row.y), 10);
    Point plain = at(100, 10 + 8);
    EXPECT_EQ(pixel(plain.x, plain.y), 48);
}

// An item that records being chosen and where the popup stood when drawn.
class Item : public gui::MenuItem {
  public:
    // The log is kept by reference and where by pointer, so both must outlive the item. A null
    // where records nothing.
    Item(const char* label, std::vector<std::string>& log, Rect* where = nullptr, u8 flags = 0)
        : MenuItem(label, flags), log_(log), where_(where) {}
    void choose() override { log_.push_back(label); }
    void prepare() override {
        // While the menu is being drawn the popup is the desktop's top window, so this is its
        // rectangle on the screen.
        if (where_) *where_ = gui::Desktop::current()->top->rect;
    }

  private:
    std::vector<std::string>& log_;
    Rect* where_;
};

struct Menus : Lists {
    std::vector<std::string> chosen;
    Rect where{};
    // Declared after chosen and where, which its items point into, so it is destroyed before them.
    std::unique_ptr<gui::MenuList> items = std::make_unique<gui::MenuList>();
    gui::MenuList& list() { return *items; }
    void fill(bool firstDisabled) {
        items = std::make_unique<gui::MenuList>();
        gui::MenuList& list = *items;
        list.append(new Item("Open", chosen, &where, firstDisabled ? gui::MenuItem::kDisabled : 0));
        list.append(gui::MenuItem::separator());
        list.append(new Item("Save", chosen));
        list.append(new Item("Disabled", chosen, nullptr, gui::MenuItem::kDisabled));
        list.append(new Item("Quit", chosen));
    }
};

TEST_F(Menus, MenuSizeSumsItemsAndSeparators) {
    fill(false);
    Point size = gui::menuSize(list());
    // Four items of 16 pixels, one separator of 8 and one more pixel: 73.
    EXPECT_EQ(size.y, 4 * 16 + 8 + 1);
    i32 widest = gfx::textWidth(gfx::font8x16(), gfx::kTextProportional, "Disabled");
    EXPECT_EQ(size.x, widest + 31);
}

TEST_F(Menus, KeyboardMenusStartAtTheFirstEnabledItemAndSkipTheRest) {
    struct Case {
        bool firstDisabled;
        std::vector<u8> keys;
        const char* expected;
    } cases[] = {
        {false, {}, "Open"},
        {true, {}, "Save"},
        {false, {kScanDown}, "Save"},
        {false, {kScanDown, kScanDown}, "Quit"},
        {false, {kScanDown, kScanDown, kScanDown, kScanUp}, "Save"},
    };
    // Down passes over the separator from Open to Save and over the disabled item from Save to
    // Quit. A third Down stays on Quit instead of going round, so Up then leads back to Save.
    for (const Case& c : cases) {
        chosen.clear();
        fill(c.firstDisabled);
        // The keys go in 5 ms apart with Enter last, so that each arrives in order while runPopup
        // is waiting.
        pc::Time delay = 5 * kMs;
        for (u8 scan : c.keys) {
            pc.tapKey(scan, scan != 0x01, 0, delay);
            delay += 5 * kMs;
        }
        pc.tapKey(kScanEnter, false, 0, delay);
        gui::MenuItem* item = gui::runPopup(list(), Point{100, 100});
        ASSERT_NE(item, nullptr);
        EXPECT_EQ(item->label, c.expected);
        EXPECT_EQ(chosen, std::vector<std::string>{c.expected});
        EXPECT_EQ(desktop->top, nullptr) << "the popup is gone";
    }
}

TEST_F(Menus, EscClosesAKeyboardMenu) {
    fill(false);
    pc.tapKey(gui::u8(0x01), false, 0, 5 * kMs);
    EXPECT_EQ(gui::runPopup(list(), Point{100, 100}), nullptr);
    EXPECT_TRUE(chosen.empty());
    EXPECT_EQ(desktop->top, nullptr);
}

TEST_F(Menus, APlainClickLeavesTheMenuOpenForTheKeyboard) {
    // Pressed and released without moving, even over an item: the menu
    // stays, its first item highlighted, and Enter chooses.
    fill(false);
    pc.moveMouse(110, 100 + 16 + 8 + 5);
    pc.pressButtons(gfx::kLeftButton);
    pc.run(5 * kMs);
    // Dropping the queued press while the button stays down lets the menu open as if that press
    // had already been used to open it.
    drain();
    pc.pressButtons(0, 30 * kMs);
    pc.tapKey(kScanDown, true, 0, 60 * kMs);
    pc.tapKey(kScanEnter, false, 0, 90 * kMs);
    gui::MenuItem* item = gui::runPopup(list(), Point{100, 100});
    ASSERT_NE(item, nullptr);
    // The pointer rests over Save all along. Had the highlight followed it, Down would have led to
    // Quit.
    EXPECT_EQ(item->label, "Save") << "the keyboard moved from the first item";
}

TEST_F(Menus, APopupNearTheCornerIsShiftedOntoTheScreen) {
    fill(false);
    pc.tapKey(kScanEnter, false, 0, 5 * kMs);
    gui::runPopup(list(), Point{630, 470});
    Point size = gui::menuSize(list());
    // Both far edges end on the last pixel of the screen; with a height of 73 the top is 480 - 73
    // = 407.
    EXPECT_EQ(where, (Rect{i16(640 - size.x), i16(480 - size.y), 639, 479}));
}

TEST_F(Menus, AHeldButtonTracksAndTheReleaseChooses) {
    fill(false);
    // Opened by a press: the item under the pointer at the release is chosen.
    pc.moveMouse(105, 105);
    pc.pressButtons(gfx::kLeftButton);
    pc.run(5 * kMs);
    drain();
    pc.moveMouse(110, 100 + 16 + 8 + 5, 20 * kMs); // over "Save"
    pc.pressButtons(0, 40 * kMs);
    EXPECT_EQ(gui::runPopup(list(), Point{100, 100})->label, "Save");
    // Released over the disabled item: nothing.
    pc.pressButtons(gfx::kLeftButton);
    pc.run(5 * kMs);
    drain();
    // Rows start at 0 for Open, 24 for Save and 40 for the disabled item, so 45 is 5 pixels into
    // the last of these.
    pc.moveMouse(110, 100 + 2 * 16 + 8 + 5, 20 * kMs);
    pc.pressButtons(0, 40 * kMs);
    EXPECT_EQ(gui::runPopup(list(), Point{100, 100}), nullptr);
    // The log is not cleared between the two halves, so a single entry shows that the second
    // release added nothing.
    EXPECT_EQ(chosen, std::vector<std::string>{"Save"});
}

TEST_F(Menus, AMenuButtonOpensItsListBelowItself) {
    auto* menu = new gui::MenuList();
    menu->append(new Item("First", chosen, &where));
    menu->append(new Item("Second", chosen));
    auto* button = new gui::MenuButton(Rect{10, 10, 89, 28}, "Menu", menu);
    window->add(button);
    show();
    Point p = at(20, 15);
    pc.moveMouse(p.x, p.y);
    pc.pressButtons(gfx::kLeftButton, 2 * kMs);
    // The popup starts 3 pixels below the button's last row, 28, and 16 + 8 more is the middle of
    // its second item.
    pc.moveMouse(p.x, at(0, 28 + 3 + 16 + 8).y, 20 * kMs);
    pc.pressButtons(0, 40 * kMs);
    pump();
    EXPECT_EQ(where.x1, at(10, 0).x);
    EXPECT_EQ(where.y1, at(0, 28 + 3).y);
    EXPECT_EQ(chosen, std::vector<std::string>{"Second"});
    EXPECT_EQ(desktop->top, window);
    // A plain click on the button leaves its menu open for the keyboard.
    chosen.clear();
    pc.moveMouse(p.x, p.y);
    pc.pressButtons(gfx::kLeftButton, 2 * kMs);
    pc.pressButtons(0, 30 * kMs);
    pc.tapKey(kScanDown, true, 0, 60 * kMs);
    pc.tapKey(kScanEnter, false, 0, 90 * kMs);
    pump(200 * kMs);
    EXPECT_EQ(chosen, std::vector<std::string>{"Second"});
    EXPECT_EQ(desktop->top, window);
}

} // namespace
