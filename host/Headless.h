// A virtual PC for tests and off-screen runs: a machine in virtual time made
// current, the SVGA card with its VBE BIOS, the mouse with its driver and the
// keyboard with the BIOS keyboard. Input is injected at machine times and
// runs when the machine advances (run, or the program's own polling).
//
// Typical GUI test:
//     host::HeadlessPc pc;                 // or HeadlessPc(options) for a VBE 1.2 card
//     gfx::Screen::resetRun();             // new machine: read VBE information again
//     ASSERT_EQ(gfx::Screen::start(0x101), 0);
//     gfx::resetMouse(); gfx::detectMouse(); gfx::installMouseHandler(0x7F);
//     pc.moveMouse(100, 50); pc.pressButtons(gfx::kLeftButton); pc.run(10 * pc::kMillisecond);
//     pc.tapKey(0x1C);                     // Enter (scan code 0x1C), character from the BIOS table
//     pc.tapKey(0x3D, false, 0, pc::KeyboardBios::kAlt) ... see tapKeyWith
//     ... the desktop's loop takes the events ...
//     pc.savePng("failure.png");           // the frame buffer through the DAC
//     gfx::Screen::stop();
#pragma once

#include "pc/Keyboard.h"
#include "pc/KeyboardBios.h"
#include "pc/MouseDriver.h"
#include "pc/SvgaCard.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace pc {
class AudioSink;
class Dma;
class Dpmi;
class Pic;
class Pit;
} // namespace pc

namespace host {

// The machine platform calls go to (null if none), and making another one
// current, for code that holds its machines through PlainPc.
pc::Machine* currentMachine();
void makeCurrent(pc::Machine& machine);

// A machine in virtual time with nothing installed (current if no other is),
// held so that code using it (a test fixture) need not compile against
// pc/Machine.h. The calls are the machine's own, under its names.
class PlainPc {
  public:
    PlainPc();
    ~PlainPc();
    PlainPc(const PlainPc&) = delete;
    PlainPc& operator=(const PlainPc&) = delete;

    pc::Machine& machine() { return *machine_; }
    void makeCurrent();

    pc::Time now() const;
    void advance(pc::Time to);
    void advanceBy(pc::Time duration);
    // Runs fn at machine time `at` (never before now), as a device event.
    pc::EventId schedule(pc::Time at, std::function<void()> fn);
    // Virtual-time cost of one host file operation.
    void setFileYieldCost(pc::Time cost);

    pc::u8 peek8(pc::u32 address) const;
    void poke32(pc::u32 address, pc::u32 value);
    pc::u32 biosTicks() const;

    pc::InterruptHandler getVector(pc::u8 vector) const;
    // The handler the vector held when the machine started.
    pc::InterruptHandler biosVector(pc::u8 vector) const;
    // Hardware interrupts delivered on a line so far.
    pc::u64 irqCount(int irq) const;

    pc::Pit& pit();
    pc::Pic& pic();
    pc::Dma& dma();
    pc::Dpmi& dpmi();
    void setAudioSink(pc::AudioSink* sink);

  private:
    std::unique_ptr<pc::Machine> machine_;
};

// The machine with the card, mouse and keyboard installed, made current.
class HeadlessPc : public PlainPc {
  public:
    struct Options {
        pc::SvgaCard::Config card{};
        int mouseButtons = 3;
    };
    HeadlessPc() : HeadlessPc(Options{}) {}
    explicit HeadlessPc(const Options& options);
    ~HeadlessPc();
    HeadlessPc(const HeadlessPc&) = delete;
    HeadlessPc& operator=(const HeadlessPc&) = delete;

    pc::SvgaCard& card() { return *card_; }
    pc::MouseDriver& mouse() { return *mouse_; }
    pc::KeyboardController& keyboard() { return *keyboard_; }
    pc::KeyboardBios& keyboardBios() { return *bios_; }

    // Advances machine time, delivering what was injected.
    void run(pc::Time duration);

    // Input, scheduled `delay` after the current machine time.
    void moveMouse(int x, int y, pc::Time delay = 0);
    void pressButtons(pc::u16 buttons, pc::Time delay = 0); // the new button state
    // A key pressed and released by scan code (set 1); character 0 lets the
    // BIOS use its own table.
    void tapKey(pc::u8 scan, bool extended = false, pc::u8 character = 0, pc::Time delay = 0);
    // The same with modifiers held around it: kLeftShift, kCtrl, kAlt of
    // KeyboardBios.
    void tapKeyWith(pc::u8 modifiers, pc::u8 scan, bool extended = false, pc::Time delay = 0);

    // The visible picture as 8-bit RGB through the DAC (width * height * 3).
    std::vector<pc::u8> frameRgb(int& width, int& height);
    // Saves the frame buffer as PNG; false on failure.
    bool savePng(const std::string& path);

  private:
    std::unique_ptr<pc::SvgaCard> card_;
    std::unique_ptr<pc::MouseDriver> mouse_;
    std::unique_ptr<pc::KeyboardController> keyboard_;
    std::unique_ptr<pc::KeyboardBios> bios_;
};

} // namespace host
