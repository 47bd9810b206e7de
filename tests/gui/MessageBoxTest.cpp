/*
 * Checks message boxes on the headless screen: first the computed layout, then boxes that are
 * really opened and answered by injected keys and mouse buttons. messageBox returns only when the
 * box is closed, so each answer is scheduled before the call, with delays that let the box open
 * first. The result is the button's number counted from 1, or 0 for Esc and the close box. Since
 * the box is centred on the pointer, tests that click put the pointer at (320, 240) beforehand to
 * know where the buttons will be.
 */
#include "GuiFixture.h"

#include "gui/MessageBox.h"

#include "gfx/Font.h"

#include <string>
#include <vector>

using namespace guitest;

namespace {

using MessageBoxes = GuiFixture;

TEST_F(MessageBoxes, LayoutFollowsTheLinesAndTheButtons) {
    gui::i32 longLine = gfx::textWidth(gfx::font8x16(), gfx::kTextProportional,
                                       "A much longer line of text than the buttons need, surely");
    gui::i32 breakLine =
        gfx::textWidth(gfx::font8x16(), gfx::kTextProportional, "Ends with a break");
    struct Case {
        const char* text;
        const char* buttons;
        int lines;
        // Buttons are 80 wide with 16 between them, and the wider of text and button row gets 16
        // on each side: three buttons give 3 * 80 + 2 * 16 + 32 = 304. Each line adds 16 to
        // buttonY, which starts at 32, and the height is 35 more. A closing line break counts as a
        // further, empty line.
        gui::i32 width, height, buttonY, firstX;
    } cases[] = {
        {"", "OK", 0, 112, 67, 32, 16},
        {"Short", "OK", 1, 112, 83, 48, 16},
        {"One\nTwo\nThree", "OK", 3, 112, 115, 80, 16},
        {"Quit?", "Yes,No,Cancel", 1, 304, 83, 48, 16},
        {"A much longer line of text than the buttons need, surely", "Yes,No", 1, longLine + 32, 83,
         48, (longLine - 176) / 2 + 16},
        {"Ends with a break\n", "OK", 2, breakLine + 32, 99, 64, (breakLine - 80) / 2 + 16},
    };
    for (const Case& c : cases) {
        gui::MessageBoxLayout l = gui::messageBoxLayout(c.text, c.buttons);
        EXPECT_EQ(l.lines, c.lines) << c.text;
        EXPECT_EQ(l.clientWidth, c.width) << c.text;
        EXPECT_EQ(l.clientHeight, c.height) << c.text;
        EXPECT_EQ(l.buttonY, c.buttonY) << c.text;
        EXPECT_EQ(l.firstButtonX, c.firstX) << c.text;
    }
}

TEST_F(MessageBoxes, ButtonsReturnTheirNumberAndEscReturnsZero) {
    // Centred on the pointer at (320, 240): 316 x 113 outside, client at (168, 208);
    // buttons at client x 16, 112, 208 and y 48.
    struct Case {
        int button; // 0: Esc
        int result;
    } cases[] = {{0, 0}, {1, 1}, {2, 2}, {3, 3}};
    for (const Case& c : cases) {
        // The case before left the pointer on a button, so it goes back to the centre, and the
        // move is drained before the box opens.
        pc.moveMouse(320, 240);
        pc.run(5 * kMs);
        drain();
        if (c.button == 0) {
            pc.tapKey(kScanEscape, false, 0, 20 * kMs);
        } else {
            // Buttons repeat every 96 pixels, and 40 and 9 lead inside one: button 2 is clicked at
            // (320, 265).
            int x = 168 + 16 + 96 * (c.button - 1) + 40, y = 208 + 48 + 9;
            pc.moveMouse(x, y, 10 * kMs);
            pc.pressButtons(gfx::kLeftButton, 20 * kMs);
            pc.pressButtons(0, 40 * kMs);
        }
        EXPECT_EQ(gui::messageBox("Warning", "Quit?", "Yes,No,Cancel"), c.result) << c.button;
        EXPECT_EQ(desktop->top, nullptr);
        // This point lay on the middle button while the box was open; 10 is the fixture's desktop
        // colour.
        EXPECT_EQ(pixel(300, 260), 10) << "the box's area is repainted";
    }
}

TEST_F(MessageBoxes, EnterAndSpacePressTheDefaultButton) {
    // scan code, default button asked for, result
    const struct {
        // Scan code 0x39 is the space bar.
        u8 scan;
        int defaultButton;
        // A default beyond the last button falls back to the last, so 9 of three gives 3.
        int result;
    } cases[] = {
        {kScanEnter, 1, 1}, {0x39, 1, 1}, {kScanEnter, 2, 2}, {0x39, 2, 2}, {kScanEnter, 9, 3}};
    for (const auto& c : cases) {
        pc.run(5 * kMs);
        drain();
        pc.tapKey(c.scan, false, 0, 20 * kMs);
        EXPECT_EQ(gui::messageBox("Delete", "Delete it?", "Yes,No,Cancel", c.defaultButton),
                  c.result)
            << int(c.scan) << " " << c.defaultButton;
        EXPECT_EQ(desktop->top, nullptr);
    }
}

TEST_F(MessageBoxes, TheKeyboardMovesBetweenTheButtonsAndLettersPressThem) {
    constexpr u8 kScanY = 0x15, kScanN = 0x31, kScanC = 0x2E, kScanO = 0x18, kScanQ = 0x10;
    constexpr u8 kScanLeft = 0x4B, kScanRight = 0x4D, kScanSpace = 0x39;
    struct Key {
        u8 scan;
        bool extended = false;
        u8 modifiers = 0;
    };
    const Key tab{kScanTab}, shiftTab{kScanTab, false, pc::KeyboardBios::kLeftShift};
    const Key left{kScanLeft, true}, right{kScanRight, true}, enter{kScanEnter}, space{kScanSpace};
    struct Case {
        const char* buttons;
        int defaultButton;
        // A letter presses its button at once, whichever is the default, while the arrows and Tab
        // only move and need Enter or Space. Movement wraps at both ends: from button 2 of three,
        // Right twice goes to 3 and then 1, and Shift+Tab from 1 goes to 3.
        std::vector<Key> keys;
        int result;
    } cases[] = {
        {"Yes,No,Cancel", 1, {{kScanY}}, 1},
        {"Yes,No,Cancel", 1, {{kScanN}}, 2},
        {"Yes,No,Cancel", 1, {{kScanC}}, 3},
        {"Yes,No,Cancel", 1, {{kScanEscape}}, 0},
        {"Yes,No,Cancel", 1, {{kScanQ}, {kScanEscape}}, 0}, // no button starts with Q
        {"OK,Cancel", 2, {{kScanO}}, 1},
        {"Yes,No,Cancel", 1, {tab, enter}, 2},
        {"Yes,No,Cancel", 1, {tab, tab, tab, space}, 1}, // round again
        {"Yes,No,Cancel", 1, {shiftTab, enter}, 3},
        {"Yes,No,Cancel", 2, {right, right, enter}, 1},
        {"Yes,No", 2, {left, enter}, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.buttons) + " " + std::to_string(c.result));
        pc.run(5 * kMs);
        drain();
        pc::Time at = 20 * kMs;
        for (const Key& k : c.keys) {
            if (k.modifiers)
                pc.tapKeyWith(k.modifiers, k.scan, k.extended, at);
            else
                pc.tapKey(k.scan, k.extended, 0, at);
            // Spaces the keys 30 ms apart, so each is handled before the next arrives.
            at += 30 * kMs;
        }
        EXPECT_EQ(gui::messageBox("Warning", "Current song will be lost !\nSave ?", c.buttons,
                                  c.defaultButton),
                  c.result);
        EXPECT_EQ(desktop->top, nullptr);
    }
}

TEST_F(MessageBoxes, TheCloseBoxReturnsZero) {
    pc.moveMouse(320, 240);
    pc.run(5 * kMs);
    drain();
    // The close box sits at the client's (0, -18): screen (168..185, 190..207).
    pc.moveMouse(175, 198, 10 * kMs);
    // The press waits until the pointer has moved at 10 ms, which itself comes after the box has
    // opened; an earlier move would have shifted the box along with the pointer.
    pc.pressButtons(gfx::kLeftButton, 20 * kMs);
    pc.pressButtons(0, 40 * kMs);
    EXPECT_EQ(gui::messageBox("Error", "Quit?", "Yes,No,Cancel"), 0);
}

} // namespace
