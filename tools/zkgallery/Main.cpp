// zkgallery: brings up the virtual PC and the screen and shows a page of what
// the drawing layer (and later the toolkit) can do, in the window or, with
// --screenshot, headless: draws the page, saves the frame buffer as PNG, exits.
//
//   zkgallery [--page NAME] [--mode 0x100|0x101|0x103|0x105|0x106]
//             [--vbe12] [--nolfb] [--screenshot OUT.png] [--list] [--dir DIR]
// --dir sets the DOS current directory (the pages that list files show it).
#include "Pages.h"

#include "gfx/DrawContext.h"
#include "gfx/InputPump.h"
#include "gfx/Keyboard.h"
#include "gfx/Mouse.h"
#include "gfx/Screen.h"
#include "host/Headless.h"
#include "host/Video.h"
#include "host/VideoPc.h"
#include "pc/Dos.h"
#include "pc/Keyboard.h"
#include "pc/KeyboardBios.h"
#include "pc/MouseDriver.h"
#include "pc/Platform.h"
#include "pc/SvgaCard.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

namespace {

// Shows one gallery page on an emulated PC, either in a window or drawn once into a PNG file. main
// parses the options, answers --list before any machine exists, looks up the page and picks one of
// the two ways. Both bring up the machine first, then enter the directory, start the screen and
// draw, since the later steps work on that machine. A page without its own interaction gets a
// Reporter, which shows input events until Escape is pressed or the window is closed.
struct Options {
    std::string page = "primitives";
    unsigned mode = 0x101;
    bool vbe12 = false;
    bool noLinear = false;
    std::string screenshot;
    bool list = false;
    std::string dir;
};

void usage() {
    std::fprintf(stderr, "usage: zkgallery [--page NAME] [--mode 0x100|0x101|0x103|0x105|0x106] "
                         "[--vbe12] [--nolfb]\n"
                         "                 [--screenshot OUT.png] [--list] [--dir DIR]\n");
}

// Stops at the first unknown option, missing value or malformed mode and returns false, with the
// options read so far left in o.
bool parse(int argc, char** argv, Options& o) {
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        // Takes the next argument whatever it looks like, and moves the loop's index past it.
        auto value = [&](std::string& out) {
            if (i + 1 >= argc) return false;
            out = argv[++i];
            return true;
        };
        std::string v;
        if (a == "--page") {
            if (!value(o.page)) return false;
        } else if (a == "--mode") {
            if (!value(v)) return false;
            char* end = nullptr;
            // Base 0 accepts both forms, so 0x101 and 257 select the same mode.
            o.mode = unsigned(std::strtoul(v.c_str(), &end, 0));
            // Characters left over after the number make the mode invalid, as in 0x101z.
            if (!end || *end) return false;
        } else if (a == "--screenshot") {
            if (!value(o.screenshot)) return false;
        } else if (a == "--vbe12") {
            o.vbe12 = true;
        } else if (a == "--nolfb") {
            o.noLinear = true;
        } else if (a == "--dir") {
            if (!value(o.dir)) return false;
        } else if (a == "--list") {
            o.list = true;
        } else {
            return false;
        }
    }
    return true;
}

// An empty name keeps the current directory and counts as success.
bool enterDirectory(const Options& o) {
    if (o.dir.empty() || pc::dos::changeDirectory(o.dir)) return true;
    std::fprintf(stderr, "zkgallery: no directory %s\n", o.dir.c_str());
    return false;
}

bool startScreen(const Options& o) {
    // Set before the start, and on each call, so the choice is in place when the mode is brought
    // up.
    gfx::Screen::forbidLinearFrameBuffer(o.noLinear);
    if (gfx::Screen::start(gfx::u16(o.mode)) != 0) {
        std::fprintf(stderr, "Error : %s\n", gfx::Screen::errorText());
        return false;
    }
    return true;
}

// Reports the input on the bottom line; Escape leaves.
class Reporter : public gfx::InputReceiver {
  public:
    bool done = false;
    void mouseEvent(const gfx::MouseEvent& e) override {
        char text[96];
        std::snprintf(text, sizeof text, "mouse %4d,%4d  buttons %X  events %04X", e.x, e.y,
                      e.buttons, e.flags);
        show(text);
    }
    void keyEvent(gfx::u16 key) override {
        // Only sets a flag: the key is still shown, and the loop in interactive ends when it next
        // checks.
        if (key == gfx::kKeyEscape) done = true;
        char text[96];
        std::snprintf(text, sizeof text, "key %04X  shift flags %02X   (Esc leaves)", key,
                      gfx::shiftFlags());
        show(text);
    }

  private:
    void show(const char* text) {
        gfx::DrawContext dc;
        dc.fill = 48;
        dc.pen = 23;
        dc.style = gfx::kTextOpaque;
        // The strip is ten rows high, leaving one above and one below the 8-row font. With maxY at
        // 479 it starts at 470 and the text covers 471 to 478.
        gfx::i16 y = gfx::i16(gfx::Screen::maxY() - 9);
        // Clears the whole strip, so a shorter line leaves no remains of a longer one.
        gfx::fillRect(dc, {0, y}, {gfx::i16(gfx::Screen::maxX()), gfx::i16(gfx::Screen::maxY())});
        gfx::drawText(dc, {4, gfx::i16(y + 1)}, gfx::font8x8(), text);
    }
};

int screenshot(const Options& o, const gallery::Page& page) {
    host::HeadlessPc::Options po;
    if (o.vbe12) {
        // The major version is in the high byte and the minor in the low one: 1.2.
        po.card.vbeVersion = 0x0102;
    }
    host::HeadlessPc pc(po);
    if (!enterDirectory(o) || !startScreen(o)) return 1;
    page.draw();
    pc.run(10 * pc::kMillisecond);
    // The result is kept so that the screen is stopped whether or not the picture was saved.
    bool ok = pc.savePng(o.screenshot);
    gfx::Screen::stop();
    if (!ok) {
        std::fprintf(stderr, "zkgallery: cannot write %s\n", o.screenshot.c_str());
        return 1;
    }
    return 0;
}

int interactive(const Options& o, const gallery::Page& page) {
    pc::Machine machine(pc::ClockMode::Real);
    machine.makeCurrent();
    pc::SvgaCard::Config config;
    if (o.vbe12) config.vbeVersion = 0x0102;
    host::VideoPc display(machine, config);
    std::string error;
    if (!display.open("ZK Tracker gallery", error)) {
        std::fprintf(stderr, "zkgallery: %s\n", error.c_str());
        return 1;
    }
    host::Video* video = display.video();
    machine.startRealTime();
    int result = 0;
    // The directory is tried first, and a failure there skips the screen. Either failure still
    // reaches stopRealTime below.
    if (enterDirectory(o) && startScreen(o)) {
        gfx::detectMouse();
        // The limits depend on the resolution, so they are set once the screen has started.
        gfx::setMouseLimits({0, 0}, {gfx::i16(gfx::Screen::maxX()), gfx::i16(gfx::Screen::maxY())});
        gfx::installMouseHandler(gfx::kAllMouseEvents);
        page.draw();
        video->present();
        // A page with its own interact function runs its own loop and replaces the Reporter.
        if (page.interact) {
            page.interact(*video);
        } else {
            gfx::showCursor();
            Reporter reporter;
            // Ends on Escape or when the window is asked to close; each pass handles the input,
            // then idles.
            while (!reporter.done && !video->quitRequested()) {
                gfx::pumpInput(reporter);
                pc::idle();
            }
        }
        // Undone in reverse order: the mouse handler goes before the screen it was set up for.
        gfx::removeMouseHandler();
        gfx::Screen::stop();
    } else {
        result = 1;
    }
    machine.stopRealTime();
    return result;
}

} // namespace

int main(int argc, char** argv) {
    Options o;
    if (!parse(argc, argv, o)) {
        usage();
        return 1;
    }
    if (o.list) {
        for (const gallery::Page& p : gallery::pages())
            std::printf("%-12s %s\n", p.name, p.description);
        return 0;
    }
    const gallery::Page* page = gallery::findPage(o.page);
    if (!page) {
        std::fprintf(stderr, "zkgallery: no page \"%s\" (--list shows them)\n", o.page.c_str());
        return 1;
    }
    // A file name for the screenshot is what selects the run without a window.
    return o.screenshot.empty() ? interactive(o, *page) : screenshot(o, *page);
}
