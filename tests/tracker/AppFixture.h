// A started tracker in the test process: a headless PC in virtual time with
// the silent sound device, the screen in 640x480, the desktop with its main
// menu, the main window, an empty song and the default key map, as start-up
// leaves them (without the welcome boxes). Helpers inject keys and mouse
// events through the virtual keyboard controller and mouse and run the main
// loop's passes, so tests see exactly what the program does for a person.
#pragma once

#include "gfx/Keyboard.h"
#include "gfx/Mouse.h"
#include "gfx/Screen.h"
#include "gfx/Surface.h"
#include "gui/EditField.h"
#include "gui/Input.h"
#include "host/Headless.h"
#include "sound/MixerLoopGuard.h"
#include "sound/Player.h"
#include "sound/SoundLibrary.h"
#include "tracker/common/AppState.h"
#include "tracker/common/ProgramTexts.h"
#include "tracker/frame/MainWindow.h"
#include "tracker/frame/ProgramEntry.h"
#include "tracker/frame/TrackerDesktop.h"
#include "tracker/song/ModuleFiles.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace apptest {

using gui::i16;
using gui::Point;
using gui::Rect;
using gui::u16;
using gui::u8;

constexpr pc::Time kMs = pc::kMillisecond;

// Set-1 scan codes used by the tests.
constexpr u8 kScanEscape = 0x01, kScanEnter = 0x1C, kScanSpace = 0x39, kScanBackspace = 0x0E,
             kScanTab = 0x0F;
constexpr u8 kScanF1 = 0x3B; // F1..F10: 0x3B..0x44
constexpr u8 kScanF11 = 0x57, kScanF12 = 0x58;
constexpr u8 kScanUp = 0x48, kScanDown = 0x50, kScanLeft = 0x4B,
             kScanRight = 0x4D; // with the 0xE0 prefix
constexpr u8 kScanInsert = 0x52, kScanDelete = 0x53, kScanHome = 0x47, kScanEnd = 0x4F;
constexpr u8 kScanPageUp = 0x49, kScanPageDown = 0x51;

// The user's cache and data folders in a temporary folder of the test's own
// for as long as it lives: the title caches and rescue copies a test makes
// reach neither the real user's folders nor a run beside it.
class PrivateUserFolders {
  public:
    PrivateUserFolders() {
        std::string name = (std::filesystem::temp_directory_path() / "ZVXXXXXX").string();
        if (::mkdtemp(name.data())) root_ = name;
        for (const char* v : {"XDG_CACHE_HOME", "XDG_DATA_HOME"}) {
            const char* was = std::getenv(v);
            saved_.push_back({v, was != nullptr, was ? was : ""});
        }
        if (root_.empty()) return;
        ::setenv("XDG_CACHE_HOME", (root_ + "/cache").c_str(), 1);
        ::setenv("XDG_DATA_HOME", (root_ + "/data").c_str(), 1);
    }
    ~PrivateUserFolders() {
        for (const Saved& s : saved_) {
            if (s.had)
                ::setenv(s.name, s.value.c_str(), 1);
            else
                ::unsetenv(s.name);
        }
        std::error_code ec;
        if (!root_.empty()) std::filesystem::remove_all(root_, ec);
    }
    PrivateUserFolders(const PrivateUserFolders&) = delete;
    PrivateUserFolders& operator=(const PrivateUserFolders&) = delete;

  private:
    struct Saved {
        const char* name;
        bool had;
        std::string value;
    };
    std::string root_;
    std::vector<Saved> saved_;
};

struct AppFixture : ::testing::Test {
    // Made before and undone after everything else of the fixture.
    PrivateUserFolders userFolders;
    host::HeadlessPc pc;

    void SetUp() override {
        gfx::Screen::resetRun();
        gfx::Screen::setConsole([](const char*) {});
        gfx::resetMouse();
        gfx::resetKeyboard();
        kvb::resetDeviceTables();
        kvb::resetPlayer();
        kvb::installLoopGuard();
        ASSERT_EQ(kvb::initSound(0), kvb::DEVICE_OK);
        zk::restoreTexts();
        zk::AppState& a = zk::app();
        a.reset();
        a.desktop = new zk::TrackerDesktop(Rect{0, 0, 639, 479});
        gui::EditField::globalKeys = &a.globalKeysEnabled;
        ASSERT_EQ(zk::startGraphics(), 0);
        gfx::setCursor(&gfx::cursorImage(gfx::CursorKind::Arrow));
        gfx::showCursor();
        ASSERT_TRUE(zk::createSong());
        kvb::preparePlay(zk::song());
        if (kvb::soundDevice.startOutput) kvb::soundDevice.startOutput();
        a.mainWindow = new zk::MainWindow();
        a.desktop->insert(a.mainWindow);
        zk::resetKeyMap();
        a.globalKeysEnabled = 1;
        pc.moveMouse(320, 300);
        pump(20 * kMs);
    }

    void TearDown() override {
        if (::testing::Test::HasFailure()) {
            const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
            pc.savePng(std::string("/tmp/app-") + info->test_suite_name() + "-" + info->name() +
                       ".png");
        }
        zk::AppState& a = zk::app();
        zk::song().isPlaying ? kvb::stop(zk::song()) : void();
        if (kvb::soundDevice.stopOutput) kvb::soundDevice.stopOutput();
        gui::Desktop* d = a.desktop;
        a.desktop = nullptr;
        a.mainWindow = nullptr;
        delete d;
        gfx::removeMouseHandler();
        gfx::Screen::stop();
        kvb::shutdownSound();
        zk::destroySong();
        gui::EditField::globalKeys = nullptr;
        a.reset();
    }

    // Runs the main loop's passes for `duration` of machine time: input to the
    // desktop, two update passes, an idle turn.
    void pump(pc::Time duration = 100 * kMs) {
        gui::Desktop& d = *zk::app().desktop;
        pc::Time end = pc.now() + duration;
        while (pc.now() < end) {
            gui::MouseEvent e;
            while (gui::input().takeMouseEvent(e))
                d.mouseEvent(e);
            while (gui::input().keyAvailable())
                d.keyEvent(gui::input().readKey());
            d.updatePass();
            d.updatePass();
            gui::input().idle();
        }
    }

    // A key by scan code (with its 0xE0 prefix when extended), then the loop.
    void key(u8 scan, bool extended = false) {
        pc.tapKey(scan, extended);
        pump(50 * kMs);
    }
    // The same with modifiers held (host::HeadlessPc / pc::KeyboardBios bits).
    void keyWith(u8 modifiers, u8 scan, bool extended = false) {
        pc.tapKeyWith(modifiers, scan, extended);
        pump(50 * kMs);
    }
    // A left click (or the given buttons) at a screen point.
    void click(int x, int y, u16 buttons = gfx::kLeftButton) {
        pc.moveMouse(x, y);
        pc.pressButtons(buttons, 2 * kMs);
        pc.pressButtons(0, 40 * kMs);
        pump(100 * kMs);
    }

    static u8 pixel(int x, int y) { return u8(gfx::Screen::surface()->pixel(x, y) & 0x3F); }
};

} // namespace apptest
