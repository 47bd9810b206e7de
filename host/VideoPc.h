// The display side of a virtual PC for a program: the SVGA card, the mouse
// with its driver, the keyboard with the BIOS keyboard, and the presenter
// (window or headless, by ZK_VIDEO) attached to the machine. The tracker and
// the gallery create one after the machine and before starting real time.
//
//     pc::Machine machine(pc::ClockMode::Real);
//     machine.makeCurrent();
//     host::VideoPc display(machine);
//     if (!display.open("ZK Tracker", error)) ...
//     machine.startRealTime();
//     ... gfx::Screen::start(mode) ...
//     machine.stopRealTime();   // before the VideoPc goes
#pragma once

#include "host/Video.h"
#include "pc/Keyboard.h"
#include "pc/KeyboardBios.h"
#include "pc/MouseDriver.h"
#include "pc/SvgaCard.h"

#include <memory>
#include <string>

namespace host {

class VideoPc {
  public:
    explicit VideoPc(pc::Machine& machine,
                     const pc::SvgaCard::Config& card = pc::SvgaCard::Config{});
    ~VideoPc();
    VideoPc(const VideoPc&) = delete;
    VideoPc& operator=(const VideoPc&) = delete;

    // Opens the presenter and hands it to the machine; false with `error` set.
    bool open(const std::string& title, std::string& error);

    pc::SvgaCard& card() { return card_; }
    pc::MouseDriver& mouse() { return mouse_; }
    pc::KeyboardController& keyboard() { return keyboard_; }
    // Null before open.
    Video* video() { return video_.get(); }

  private:
    pc::Machine& machine_;
    pc::SvgaCard card_;
    pc::MouseDriver mouse_;
    pc::KeyboardController keyboard_;
    pc::KeyboardBios bios_;
    std::unique_ptr<Video> video_;
};

} // namespace host
