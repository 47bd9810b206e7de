// The "Key map" page: key names, rebinding by capture with the mouse and
// with Enter, "Default key", "Default map" and its question, and a class
// change during a capture. The page is built into a window of the test's
// own, in the page's coordinates, as the Configuration window holds it.
#include "tracker/AppFixture.h"

#include "gfx/Font.h"
#include "gui/MessageBox.h"
#include "gui/Window.h"
#include "pc/KeyboardBios.h"
#include "tracker/common/KeyMap.h"
#include "tracker/settings/ConfigDialog.h"
#include "tracker/settings/ConfigPages.h"

#include <memory>
#include <string>
#include <vector>

namespace {

using namespace apptest;
using Bios = pc::KeyboardBios;

std::vector<std::string> g_boxes;
int g_answer = 1;
int recordBox(const char* title, const char* text, const char*) {
    g_boxes.push_back(std::string(title) + ": " + text);
    return g_answer;
}

constexpr int kGlobal = 0, kMove = 1, kEditor = 2, kBlock = 3;

struct KeyMapPage : AppFixture {
    gui::Window* window = nullptr;

    void SetUp() override {
        AppFixture::SetUp();
        window = new gui::Window(gui::Window::outerRect(Point{100, 120}, 408, 182), "Keys", 0);
        zk::buildKeyMapPage(window->children);
        zk::app().desktop->insert(window);
        g_boxes.clear();
        g_answer = 1;
        gui::setMessageBoxAnswer(recordBox);
        // While the Configuration window runs, keys are not notes.
        zk::app().globalKeysEnabled = 0;
        pump(20 * kMs);
    }
    void TearDown() override {
        gui::setMessageBoxAnswer(nullptr);
        AppFixture::TearDown();
    }

    void clickPage(int x, int y) {
        Point o = window->clientOrigin();
        click(o.x + x, o.y + y);
    }
    void chooseClass(int keyClass) { clickPage(24, 24 + 16 * keyClass + 7); }
    void clickRow(int row) { clickPage(200, 8 + 14 * row + 7); }
    void defaultKey() { clickPage(50, 137); }
    void defaultMap() { clickPage(50, 165); }

    // The pixels of a row's key column.
    std::vector<u8> keyColumn(int row) {
        Point o = window->clientOrigin();
        std::vector<u8> p;
        for (int y = 0; y < 14; ++y)
            for (int x = 104 + 160; x < 380; ++x)
                p.push_back(pixel(o.x + x, o.y + 8 + 14 * row + y));
        return p;
    }

    // Where a row's key column shows white ink, and where a text drawn as the
    // rows draw it (8x16 font, one pixel up) has its ink.
    static constexpr int kColumnWidth = 380 - 104 - 160;
    std::vector<int> shownInk(int row) {
        std::vector<u8> p = keyColumn(row);
        std::vector<int> ink;
        for (std::size_t i = 0; i < p.size(); ++i)
            if (p[i] == 63) ink.push_back(int(i));
        return ink;
    }
    static std::vector<int> textInk(const char* text) {
        std::unique_ptr<gfx::MemorySurface> image = gfx::MemorySurface::create(kColumnWidth, 14);
        gfx::Surface* screen = gfx::drawSurface();
        gfx::setDrawSurface(image.get());
        gfx::DrawContext dc = gui::context(Point{0, 0}, 0, 63, gfx::kTextProportional);
        gfx::fillRect(dc, Point{0, 0}, Point{kColumnWidth - 1, 13});
        gfx::drawText(dc, Point{0, -1}, gfx::font8x16(), text);
        gfx::setDrawSurface(screen == gfx::Screen::surface() ? nullptr : screen);
        std::vector<int> ink;
        for (int y = 0; y < 14; ++y)
            for (int x = 0; x < kColumnWidth; ++x)
                if (image->pixel(x, y) == 63) ink.push_back(y * kColumnWidth + x);
        return ink;
    }
};

TEST(KeyNames, FollowTheNamingRules) {
    // code, name
    const struct {
        zk::KeyCode code;
        const char* name;
    } cases[] = {
        {525, "Shift+Enter"},
        {1, "Ctrl+'A'"},
        {288, "X32"},
        {27, "Esc"},
        {854, "Shift+F3"},
        {345, "F6"},
        {355, "Ctrl+F6"},
        {361, "Alt+F2"},
        {857, "Shift+F6"},
        {324, "F10"},
        {0, "Alt+  0"},
        {28, "Alt+ 28"},
        {256, "Alt+256"},
        {42, "'*'"},
        {512 + 97, "Shift+'a'"},
        {374, "Ctrl+Page down"},
        {520, "Shift+Backspace"},
        {386, "Alt+')'"},
        {376, "Alt+'1'"},
        {851, "Shift+Delete"},
        {300, "X44"},
        {26, "Ctrl+'Z'"},
        {390, "F12"},
        {369, "Alt+F10"},
    };
    for (const auto& c : cases) {
        char name[28];
        zk::keyName(name, c.code);
        EXPECT_STREQ(name, c.name) << "code " << c.code;
    }
}

TEST_F(KeyMapPage, AKeyPressedInCaptureModeBecomesTheBinding) {
    // class, row, modifiers, scan code, command of that row, code bound
    const struct {
        int keyClass, row;
        u8 modifiers, scan;
        int command;
        zk::KeyCode code;
    } cases[] = {
        {kEditor, 0, 0, kScanEscape, zk::kCmdUndo, 27},
        {kGlobal, 0, Bios::kCtrl, 0x1E, zk::kCmdMainMenu, 1},
        {kBlock, 1, Bios::kLeftShift, kScanEnter, zk::kCmdMarkBlockEnd, 525},
        {kMove, 8, Bios::kAlt, 0x20, zk::kCmdJumpToTrack, 288},
        {kGlobal, 11, 0, kScanEnter, zk::kCmdConfiguration, 13},
        {kEditor, 5, 0, 0x10, zk::kCmdDeletePreviousEvent, 'q'},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.command);
        zk::resetKeyMap();
        chooseClass(c.keyClass);
        clickRow(c.row);
        clickRow(c.row);
        keyWith(c.modifiers, c.scan);
        zk::KeyMap expected = zk::defaultKeyMap();
        expected.codes[std::size_t(c.command)] = c.code;
        EXPECT_EQ(zk::app().keyMap, expected);
        // The row shows the new key by its name.
        char name[28];
        zk::keyName(name, c.code);
        ASSERT_FALSE(textInk(name).empty());
        EXPECT_EQ(shownInk(c.row), textInk(name)) << name;
        // The capture is over: the next key moves the selection.
        key(kScanDown, true);
        EXPECT_EQ(zk::app().keyMap, expected);
    }
}

TEST_F(KeyMapPage, EscOnTwoCommandsLeavesBothOnEsc) {
    chooseClass(kEditor);
    clickRow(0);
    clickRow(0);
    key(kScanEscape);
    EXPECT_TRUE(zk::keyMatches(zk::kCmdUndo, 27));
    EXPECT_TRUE(zk::keyMatches(zk::kCmdMainMenu, 27));
    // The page is still there: Esc was the binding, not a close.
    EXPECT_EQ(zk::app().desktop->top, window);
}

TEST_F(KeyMapPage, EnterOnTheListStartsACaptureThatShowsPressKey) {
    clickRow(1); // "Load", selected
    const std::vector<u8> named = keyColumn(1), below = keyColumn(2);
    key(kScanEnter);
    const std::vector<u8> waiting = keyColumn(1);
    EXPECT_NE(waiting, named);
    key(0x58); // F12
    EXPECT_EQ(zk::app().keyMap[zk::kCmdLoad], 390);
    EXPECT_NE(keyColumn(1), waiting);
    EXPECT_NE(keyColumn(1), named);
    // Repainting the row leaves nothing of "Press key" in the next one.
    EXPECT_EQ(keyColumn(2), below);
    // Outside capture mode the list moves as a list does.
    key(kScanDown, true);
    key(kScanEnter);
    key(0x3B); // F1
    EXPECT_EQ(zk::app().keyMap[zk::kCmdSave], 315);
}

TEST_F(KeyMapPage, DefaultKeyAndDefaultMapGiveTheOriginalKeysBack) {
    // Unchanged: no question.
    defaultMap();
    EXPECT_TRUE(g_boxes.empty());

    chooseClass(kEditor);
    clickRow(0);
    clickRow(0);
    key(kScanEscape);
    clickRow(1);
    clickRow(1);
    key(0x10);
    ASSERT_EQ(zk::app().keyMap[zk::kCmdUndo], 27);
    clickRow(0);
    defaultKey();
    EXPECT_EQ(zk::app().keyMap[zk::kCmdUndo], 520);
    EXPECT_EQ(zk::app().keyMap[zk::kCmdKeyOff], 'q');

    g_answer = 2; // "No"
    defaultMap();
    ASSERT_EQ(g_boxes.size(), 1u);
    EXPECT_EQ(g_boxes[0], "Warning: Replace with default key map ?");
    EXPECT_TRUE(zk::keyMapDiffers());
    g_answer = 1; // "Yes"
    defaultMap();
    EXPECT_EQ(g_boxes.size(), 2u);
    EXPECT_FALSE(zk::keyMapDiffers());
}

TEST_F(KeyMapPage, AClassChosenDuringACaptureShowsItsListAndTheNextKeyEndsTheCapture) {
    clickRow(2); // "Save"
    clickRow(2);
    const std::vector<u8> globalRow = keyColumn(0);
    chooseClass(kBlock);
    EXPECT_NE(keyColumn(0), globalRow);
    key(0x10); // 'q'
    EXPECT_EQ(zk::app().keyMap[zk::kCmdSave], 287);
    EXPECT_EQ(zk::app().keyMap[zk::kCmdMarkBlockBegin], 'q');
    key(0x10);
    zk::KeyMap expected = zk::defaultKeyMap();
    expected.codes[zk::kCmdMarkBlockBegin] = 'q';
    EXPECT_EQ(zk::app().keyMap, expected);
}

TEST_F(AppFixture, InTheConfigurationWindowEscIsCapturedAndThenClosesIt) {
    // The window is 408 x 229 inside, centred on the pointer: client origin
    // (116, 195); the page lies 18 below the tabs, "Key map" at x 160..223.
    pc.moveMouse(320, 300);
    pump(10 * kMs);
    const int cx = 320 - 210 + 6, cy = 300 - 129 + 24;
    auto clickAt = [&](int x, int y, pc::Time at) {
        pc.moveMouse(x, y, at);
        pc.pressButtons(gfx::kLeftButton, at + 5 * kMs);
        pc.pressButtons(0, at + 30 * kMs);
    };
    const int rowY = cy + 18 + 8 + 14 * 3 + 7; // "Help"
    clickAt(cx + 190, cy + 8, 50 * kMs);
    clickAt(cx + 200, rowY, 150 * kMs);
    clickAt(cx + 200, rowY, 250 * kMs);
    pc.tapKey(kScanEscape, false, 0, 350 * kMs); // the binding
    pc.tapKey(kScanEscape, false, 0, 450 * kMs); // closes the window
    zk::openConfigDialog();
    EXPECT_EQ(zk::app().keyMap[zk::kCmdHelp], 27);
    EXPECT_EQ(zk::app().desktop->top, zk::app().mainWindow);

    // Alt+F3, which closes a window, is captured too; then it closes the window.
    pc.moveMouse(320, 300);
    pump(10 * kMs);
    clickAt(cx + 190, cy + 8, 50 * kMs);
    clickAt(cx + 200, rowY, 150 * kMs);
    clickAt(cx + 200, rowY, 250 * kMs);
    pc.tapKeyWith(Bios::kAlt, kScanF1 + 2, false, 350 * kMs);
    pc.tapKeyWith(Bios::kAlt, kScanF1 + 2, false, 450 * kMs);
    zk::openConfigDialog();
    EXPECT_EQ(zk::app().keyMap[zk::kCmdHelp], zk::keyCodeOf(gui::kKeyAltF3));
    EXPECT_EQ(zk::app().desktop->top, zk::app().mainWindow);
    zk::resetKeyMap();
}

} // namespace
