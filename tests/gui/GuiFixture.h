// A headless PC with the screen in 640x480, the mouse driver and the BIOS
// keyboard, and a desktop; helpers inject input and run the desktop's loop.
#pragma once

#include "gui/Desktop.h"
#include "gui/Input.h"
#include "gui/Window.h"

#include "gfx/DrawContext.h"
#include "gfx/Keyboard.h"
#include "gfx/Mouse.h"
#include "gfx/Screen.h"
#include "gfx/Surface.h"
#include "host/Headless.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace guitest {

using gui::i16;
using gui::Point;
using gui::Rect;
using gui::u16;
using gui::u8;

constexpr pc::Time kMs = pc::kMillisecond;

// Scan codes.
constexpr u8 kScanEscape = 0x01;
constexpr u8 kScanEnter = 0x1C;
constexpr u8 kScanF3 = 0x3D;
constexpr u8 kScanTab = 0x0F;

struct GuiFixture : ::testing::Test {
    host::HeadlessPc pc;
    std::unique_ptr<gui::Desktop> desktop;

    void SetUp() override {
        gfx::Screen::resetRun();
        gfx::Screen::setConsole([](const char*) {});
        ASSERT_EQ(gfx::Screen::start(0x101), 0);
        gfx::resetMouse();
        gfx::resetKeyboard();
        ASSERT_TRUE(gfx::detectMouse());
        gfx::setMouseLimits(Point{0, 0}, Point{i16(gfx::Screen::maxX()), i16(gfx::Screen::maxY())});
        gfx::installMouseHandler(0x7F);
        desktop = std::make_unique<gui::Desktop>(
            Rect{0, 0, i16(gfx::Screen::maxX()), i16(gfx::Screen::maxY())});
        desktop->background = 10;
        gfx::DrawContext dc;
        dc.fill = 10;
        gfx::fillRect(dc, Point{0, 0}, Point{desktop->screen.x2, desktop->screen.y2});
        pc.moveMouse(2, 2);
        pc.run(5 * kMs);
        drain();
    }
    void TearDown() override {
        if (::testing::Test::HasFailure()) {
            const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
            pc.savePng(std::string("/tmp/gui-") + info->test_suite_name() + "-" + info->name() +
                       ".png");
        }
        desktop.reset();
        gfx::removeMouseHandler();
        gfx::Screen::stop();
    }

    // Drops what is queued without handing it to the desktop.
    void drain() {
        gui::MouseEvent e;
        while (gui::input().takeMouseEvent(e)) {
        }
        while (gui::input().keyAvailable())
            gui::input().readKey();
    }

    // Lets injected input arrive and hands it to the desktop, as the main loop does.
    void pump(pc::Time duration = 100 * kMs) {
        pc::Time end = pc.now() + duration;
        while (pc.now() < end) {
            pc.run(kMs);
            gui::MouseEvent e;
            while (gui::input().takeMouseEvent(e))
                desktop->mouseEvent(e);
            while (gui::input().keyAvailable())
                desktop->keyEvent(gui::input().readKey());
        }
    }

    // A press at (x, y) released `hold` later, optionally moving to (tx, ty) between.
    void press(int x, int y, u16 buttons = gfx::kLeftButton, pc::Time hold = 30 * kMs) {
        pc.moveMouse(x, y);
        pc.pressButtons(buttons, 2 * kMs);
        pc.pressButtons(0, 2 * kMs + hold);
    }
    void drag(int x, int y, int tx, int ty) {
        pc.moveMouse(x, y);
        pc.pressButtons(gfx::kLeftButton, 2 * kMs);
        pc.moveMouse((x + tx) / 2, (y + ty) / 2, 20 * kMs);
        pc.moveMouse(tx, ty, 40 * kMs);
        pc.pressButtons(0, 60 * kMs);
    }
    void click(int x, int y) {
        press(x, y);
        pump();
    }

    static u8 pixel(int x, int y) { return u8(gfx::Screen::surface()->pixel(x, y) & 0x3F); }
};

} // namespace guitest
