// A virtual PC with the SVGA card, mouse and keyboard, and the program-side
// state of the screen, mouse and keyboard reset for it.
#pragma once

#include "gfx/Keyboard.h"
#include "gfx/Mouse.h"
#include "gfx/Screen.h"
#include "host/Headless.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace gfxtest {

inline host::HeadlessPc::Options cardOptions(pc::u16 version, bool linear, bool pm = true) {
    host::HeadlessPc::Options o;
    o.card.vbeVersion = version;
    o.card.linearFrameBuffer = linear;
    o.card.protectedModeInterface = pm;
    return o;
}

class GfxTest : public ::testing::Test {
  protected:
    void SetUp() override { makePc(host::HeadlessPc::Options{}); }
    void TearDown() override {
        gfx::Screen::stop();
        gfx::Screen::setConsole(nullptr);
        gfx::Screen::forbidLinearFrameBuffer(false);
        pc_.reset();
    }
    void makePc(const host::HeadlessPc::Options& options) {
        if (pc_) gfx::Screen::stop();
        pc_.reset();
        pc_ = std::make_unique<host::HeadlessPc>(options);
        gfx::Screen::resetRun();
        gfx::Screen::setConsole([this](const char* text) { console_ += text; });
        gfx::resetMouse();
        gfx::resetKeyboard();
    }
    // The frame buffer as the card holds it (after the windows are synced).
    const pc::u8* vram() {
        pc_->card().sync();
        return pc_->card().memory();
    }

    std::unique_ptr<host::HeadlessPc> pc_;
    std::string console_;
};

} // namespace gfxtest
