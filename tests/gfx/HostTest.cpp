/*
 * Tests the host side of the virtual PC: SDL keys and text turned into scan codes and code page
 * 437, frames turned into PNG and 32-bit pixels, and a real SDL window around them. Drawing goes
 * through the gfx calls into the card's memory, and the tests read it back from the rendered frame
 * or the window's surface. Input takes the other way: events pushed on SDL's queue are taken by
 * the window's pump, then the machine must run before the program side is asked for keys or mouse
 * events. The window fixtures build on each other, and each tears down its own part before its
 * base.
 */
#include "GfxFixture.h"

#include "gfx/DrawContext.h"
#include "gfx/Keyboard.h"
#include "gfx/Palette.h"
#include "host/Input.h"
#include "host/Png.h"
#include "host/VideoFrame.h"
#include "host/Window.h"

#include <SDL.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <thread>

#include <unistd.h>

namespace {

using gfxtest::GfxTest;

// Several pairs share a scan code and differ only in the extended flag: Return and keypad Enter
// are both 0x1C, the right arrow and keypad 6 both 0x4D. Checking the code alone would miss a
// mix-up.
TEST(HostKeys, PhysicalKeysBecomeSet1ScanCodes) {
    const struct {
        int sdl;
        pc::u8 scan;
        bool extended;
    } keys[] = {
        {SDL_SCANCODE_A, 0x1E, false},      {SDL_SCANCODE_Q, 0x10, false},
        {SDL_SCANCODE_Z, 0x2C, false},      {SDL_SCANCODE_1, 0x02, false},
        {SDL_SCANCODE_RETURN, 0x1C, false}, {SDL_SCANCODE_KP_ENTER, 0x1C, true},
        {SDL_SCANCODE_RIGHT, 0x4D, true},   {SDL_SCANCODE_KP_6, 0x4D, false},
        {SDL_SCANCODE_F11, 0x57, false},    {SDL_SCANCODE_RCTRL, 0x1D, true},
        {SDL_SCANCODE_LSHIFT, 0x2A, false}, {SDL_SCANCODE_NONUSBACKSLASH, 0x56, false},
        {SDL_SCANCODE_DELETE, 0x53, true},  {SDL_SCANCODE_KP_DIVIDE, 0x35, true},
    };
    for (auto k : keys) {
        pc::u8 scan = 0;
        bool extended = false;
        ASSERT_TRUE(host::set1ScanCode(k.sdl, scan, extended)) << k.sdl;
        EXPECT_EQ(scan, k.scan) << k.sdl;
        EXPECT_EQ(extended, k.extended) << k.sdl;
    }
    // A key without an entry must be refused by the return value.
    pc::u8 scan = 0;
    bool extended = false;
    EXPECT_FALSE(host::set1ScanCode(SDL_SCANCODE_AUDIOPLAY, scan, extended));
}

// Zero stands for no character: the euro sign is not in the code page, "\xC3" is a sequence cut
// short, and the empty string and the delete character give nothing to type either.
TEST(HostKeys, CharactersBecomeCodePage437) {
    const struct {
        const char* utf8;
        pc::u8 cp437;
    } chars[] = {{"a", 'a'},
                 {"~", '~'},
                 {"\xC3\xA9", 0x82},
                 {"\xC3\x9F", 0xE1},
                 {"\xE2\x96\x88", 0xDB},
                 {"\xE2\x82\xAC", 0},
                 {"\xC3", 0},
                 {"", 0},
                 {"\x7F", 0}};
    for (auto c : chars)
        EXPECT_EQ(host::utf8ToCp437(c.utf8), c.cp437) << c.utf8;
}

TEST_F(GfxTest, PngOfTheFrameBufferAndNoFileOnFailure) {
    ASSERT_EQ(gfx::Screen::start(0x100), 0);
    gfx::DrawContext dc;
    dc.fill = 28;
    gfx::fillRect(dc, {0, 0}, {639, 399});
    // The process number keeps test runs side by side from writing the same file.
    std::string path = ::testing::TempDir() + "zk_frame_" + std::to_string(::getpid()) + ".png";
    ASSERT_TRUE(pc_->savePng(path));
    std::ifstream in(path, std::ios::binary);
    char sig[8] = {};
    in.read(sig, 8);
    // The first signature byte is not a letter, so the name starts at the second.
    EXPECT_EQ(std::string(sig + 1, 3), "PNG");
    std::remove(path.c_str());
    EXPECT_FALSE(pc_->savePng("/nonexistent-dir/x.png"));
    std::ifstream none("/nonexistent-dir/x.png.part");
    EXPECT_FALSE(none.good());

    int w = 0, h = 0;
    // Three bytes a pixel: the first three are the top left pixel, which the fill covered.
    auto rgb = pc_->frameRgb(w, h);
    ASSERT_EQ(w, 640);
    ASSERT_EQ(h, 400);
    gfx::Rgb c = gfx::guiColour(3, 4);
    // The DAC holds 6 bits: the picture shows the colour within that precision.
    EXPECT_NEAR(rgb[0], c.r, 4);
    EXPECT_NEAR(rgb[1], c.g, 4);
    EXPECT_NEAR(rgb[2], c.b, 4);
}

TEST_F(GfxTest, ChangedRowsRefreshAnEarlierFrame) {
    ASSERT_EQ(gfx::Screen::start(0x101), 0);
    gfx::DrawContext dc;
    dc.fill = 20;
    gfx::fillRect(dc, {0, 0}, {639, 479});
    // This buffer is kept across the change, standing for a picture already on display that is to
    // be patched rather than rendered anew.
    std::vector<pc::u32> shown;
    int w = 0, h = 0;
    host::renderFrame32(pc_->card(), shown, w, h);
    ASSERT_EQ(w * h, 640 * 480);

    dc.fill = 45;
    gfx::fillRect(dc, {10, 300}, {20, 302});
    pc_->card().sync();
    // Both row numbers are inclusive, so 300 to 302 covers exactly the rows of the rectangle just
    // drawn. Comparing with a full render shows that the patched rows are right and the others
    // untouched.
    ASSERT_TRUE(host::renderRows32(pc_->card(), shown, 300, 302));
    std::vector<pc::u32> fresh;
    host::renderFrame32(pc_->card(), fresh, w, h);
    EXPECT_TRUE(shown == fresh);

    // Rows outside the frame, or a frame of another mode, change nothing.
    EXPECT_FALSE(host::renderRows32(pc_->card(), shown, 470, 480));
    // A range whose end lies before its start is refused as well.
    EXPECT_FALSE(host::renderRows32(pc_->card(), shown, 5, 4));
    // The size fits 640 x 400, not the current 640 x 480. The value 7 is there to show any write
    // into the buffer.
    std::vector<pc::u32> small(640 * 400, 7);
    EXPECT_FALSE(host::renderRows32(pc_->card(), small, 0, 0));
    EXPECT_EQ(small[0], 7u);
}

// The window on SDL's off-screen display with the software renderer: the same
// code as on a desktop, without a display, and no GL driver loaded (whose
// allocations outlive the process under the leak checker).
class WindowTest : public GfxTest {
  protected:
    void SetUp() override {
        GfxTest::SetUp();
        // The value is copied before the variable is removed, as the pointer from getenv may not
        // outlive that.
        if (const char* d = std::getenv("DISPLAY")) display_ = d;
        unsetenv("DISPLAY");
        // These must be set before a window is created, because SDL reads them when it starts its
        // video and renderer.
        setenv("SDL_VIDEODRIVER", "offscreen", 1);
        setenv("SDL_RENDER_DRIVER", "software", 1);
        setenv("SDL_FRAMEBUFFER_ACCELERATION", "0", 1);
    }
    void TearDown() override {
        unsetenv("SDL_VIDEODRIVER");
        unsetenv("SDL_RENDER_DRIVER");
        unsetenv("SDL_FRAMEBUFFER_ACCELERATION");
        // An empty string means there was no display to put back, so the variable stays unset.
        if (!display_.empty()) setenv("DISPLAY", display_.c_str(), 1);
        GfxTest::TearDown();
    }
    std::string display_;
};

TEST_F(WindowTest, ShowsThePictureAndTakesKeysAndMouse) {
    ASSERT_EQ(gfx::Screen::start(0x100), 0);
    gfx::DrawContext dc;
    dc.fill = 36;
    gfx::fillRect(dc, {0, 0}, {639, 399});
    ASSERT_TRUE(gfx::detectMouse());
    gfx::setMouseLimits({0, 0}, {639, 399});
    gfx::installMouseHandler(gfx::kAllMouseEvents);

    host::Window window({&pc_->machine(), &pc_->card(), &pc_->mouse(), &pc_->keyboard()}, "test");
    if (!window.ok()) GTEST_SKIP() << "no video: " << window.error();
    window.present();
    // The newest SDL window is ours. At 1280 x 1000 the 640 x 400 picture is
    // twice its size, 100 rows below the window's top.
    SDL_Window* sdl = nullptr;
    // SDL numbers its windows upwards, so the last one found has the highest number and is the
    // newest.
    for (Uint32 id = 1; id < 256; ++id)
        if (SDL_Window* w = SDL_GetWindowFromID(id)) sdl = w;
    ASSERT_NE(sdl, nullptr);
    SDL_SetWindowSize(sdl, 1280, 1000);
    // The new size is taken in first, so that the mouse position below is converted with the
    // doubled picture.
    window.pump();

    SDL_Event e{};
    e.type = SDL_KEYDOWN;
    e.key.keysym.scancode = SDL_SCANCODE_Q;
    SDL_PushEvent(&e);
    SDL_Event t{};
    t.type = SDL_TEXTINPUT;
    std::snprintf(t.text.text, sizeof t.text.text, "%s", "\xC3\xA9"); // the layout types an e acute
    SDL_PushEvent(&t);
    SDL_Event up{};
    up.type = SDL_KEYUP;
    up.key.keysym.scancode = SDL_SCANCODE_Q;
    SDL_PushEvent(&up);
    SDL_Event m{};
    m.type = SDL_MOUSEMOTION;
    m.motion.windowID = SDL_GetWindowID(sdl);
    // Window x 247 is frame x 247 / 2 = 123, and window y 191 is frame y (191 - 100) / 2 = 45. The
    // extra 1 picks the second pixel of each doubled pair, which must round down to the same frame
    // pixel.
    m.motion.x = 2 * 123 + 1;
    m.motion.y = 100 + 2 * 45 + 1;
    SDL_PushEvent(&m);
    // This event carries no position of its own; the press is still expected at 123, 45, where the
    // motion left the pointer.
    SDL_Event b{};
    b.type = SDL_MOUSEBUTTONDOWN;
    b.button.button = SDL_BUTTON_LEFT;
    SDL_PushEvent(&b);
    window.pump();
    // Pumping only hands the input to the devices; the machine has to run for the program side to
    // receive it.
    pc_->run(20 * pc::kMillisecond);

    ASSERT_TRUE(gfx::keyAvailable());
    EXPECT_EQ(gfx::readKeyCode(), 0x82); // the character from the layout, the scan code of Q
    std::vector<gfx::MouseEvent> events;
    gfx::MouseEvent ev;
    while (gfx::pollMouse()) {
        gfx::nextMouseEvent(ev);
        events.push_back(ev);
    }
    // A real display may add motion of its own pointer: look for ours.
    bool moved = false, pressed = false;
    for (const gfx::MouseEvent& me : events) {
        if (me.x == 123 && me.y == 45) {
            // Motion and press may come in one event or in two, so the flags are gathered over all
            // events at the spot.
            moved = moved || (me.flags & gfx::kMouseMoved);
            pressed = pressed || (me.flags & gfx::kLeftPressed);
        }
    }
    EXPECT_TRUE(moved);
    EXPECT_TRUE(pressed);

    // What the window shows follows the frame buffer, including rows changed
    // after the first picture.
    auto shownAt = [sdl](double fx, double fy) {
        // The surface is asked for at each look, since SDL drops the old one when the window
        // changes size.
        SDL_Surface* s = SDL_GetWindowSurface(sdl);
        EXPECT_NE(s, nullptr);
        if (!s) return -1;
        int x = int(s->w * fx), y = int(s->h * fy);
        pc::u32 v = 0;
        std::memcpy(&v, static_cast<const pc::u8*>(s->pixels) + y * s->pitch + x * 4, 4);
        Uint8 r = 0, g = 0, b = 0;
        SDL_GetRGB(v, s->format, &r, &g, &b);
        // Packed as 0xRRGGBB to compare with dacColour; the -1 above can equal no colour.
        return int(r) << 16 | int(g) << 8 | b;
    };
    auto dacColour = [this](int index) {
        const auto& dac = pc_->card().dac();
        // Widens 6 bits to 8 by repeating the top bits at the bottom, so that 63 becomes 252 | 3 =
        // 255 and 32 becomes 128 | 2 = 130.
        auto widen = [](int v) { return (v << 2) | (v >> 4); };
        return widen(dac[index * 3]) << 16 | widen(dac[index * 3 + 1]) << 8 |
               widen(dac[index * 3 + 2]);
    };
    std::this_thread::sleep_for(std::chrono::milliseconds(40)); // a display frame later
    window.pump();
    EXPECT_EQ(shownAt(0.5, 0.5), dacColour(36));
    dc.fill = 12;
    gfx::fillRect(dc, {0, 200}, {639, 399});
    std::this_thread::sleep_for(std::chrono::milliseconds(40)); // a display frame later
    window.pump();
    // In a window 1000 high, 0.3 is row 300, or frame row 100, above the new fill; 0.7 is row 700,
    // or frame row 300, inside it.
    EXPECT_EQ(shownAt(0.5, 0.3), dacColour(36));
    EXPECT_EQ(shownAt(0.5, 0.7), dacColour(12));

    SDL_Event q{};
    q.type = SDL_QUIT;
    SDL_PushEvent(&q);
    window.pump();
    EXPECT_TRUE(window.quitRequested());
}

// A window showing a 640 x 400 mode, for what it takes for itself and what
// it leaves alone.
class HostWindow : public WindowTest {
  protected:
    // A failed assertion or a skip in here keeps the test body from running, so the tests may use
    // window_ and sdl_ without checking them.
    void SetUp() override {
        WindowTest::SetUp();
        ASSERT_EQ(gfx::Screen::start(0x100), 0);
        gfx::DrawContext dc;
        dc.fill = 36;
        gfx::fillRect(dc, {0, 0}, {639, 399});
        window_ = std::make_unique<host::Window>(
            host::VideoDevices{&pc_->machine(), &pc_->card(), &pc_->mouse(), &pc_->keyboard()},
            "test");
        if (!window_->ok()) GTEST_SKIP() << "no video: " << window_->error();
        window_->present();
        for (Uint32 id = 1; id < 256; ++id)
            if (SDL_Window* w = SDL_GetWindowFromID(id)) sdl_ = w;
        ASSERT_NE(sdl_, nullptr);
    }
    void TearDown() override {
        // The window holds pointers to the devices of pc_, so it must go before the base class
        // destroys the machine.
        window_.reset();
        WindowTest::TearDown();
    }
    // Only queues the event; nothing sees it before the next pump. The modifiers are passed in
    // because pushed events don't change SDL's own record of the keys held.
    void key(SDL_Scancode scancode, bool down, Uint16 mod) {
        SDL_Event e{};
        e.type = down ? SDL_KEYDOWN : SDL_KEYUP;
        e.key.keysym.scancode = scancode;
        e.key.keysym.mod = mod;
        SDL_PushEvent(&e);
    }
    // A display frame later, so that the window looks at the picture again.
    void nextFrame() {
        std::this_thread::sleep_for(std::chrono::milliseconds(40));
        window_->pump();
        pc_->run(20 * pc::kMillisecond);
    }
    pc::u32* surfacePixel(int x, int y) {
        SDL_Surface* s = SDL_GetWindowSurface(sdl_);
        // The pitch counts bytes, so the row is found on a byte pointer before the column is added
        // in 32-bit pixels.
        return reinterpret_cast<pc::u32*>(static_cast<pc::u8*>(s->pixels) + y * s->pitch) + x;
    }

    std::unique_ptr<host::Window> window_;
    SDL_Window* sdl_ = nullptr;
};

TEST_F(HostWindow, AltEnterTogglesFullScreenAndNeverReachesTheProgram) {
    ASSERT_FALSE(window_->fullScreen());
    key(SDL_SCANCODE_LALT, true, KMOD_NONE);
    key(SDL_SCANCODE_RETURN, true, KMOD_LALT);
    // If the repeat toggled too, the window would be back to its normal size and the check below
    // would fail.
    key(SDL_SCANCODE_RETURN, true, KMOD_LALT); // the key repeats while held
    key(SDL_SCANCODE_LALT, false, KMOD_NONE);
    // This release carries no Alt, yet it belongs to the press the window took and must be kept
    // from the program as well.
    key(SDL_SCANCODE_RETURN, false, KMOD_NONE); // released after Alt
    nextFrame();
    EXPECT_TRUE(window_->fullScreen());
    EXPECT_NE(SDL_GetWindowFlags(sdl_) & SDL_WINDOW_FULLSCREEN_DESKTOP, 0u);
    EXPECT_FALSE(gfx::keyAvailable()) << "Enter reached the program";

    // Enter alone is the program's.
    key(SDL_SCANCODE_RETURN, true, KMOD_NONE);
    key(SDL_SCANCODE_RETURN, false, KMOD_NONE);
    nextFrame();
    ASSERT_TRUE(gfx::keyAvailable());
    EXPECT_EQ(gfx::readKeyCode(), gfx::kKeyEnter);
    EXPECT_TRUE(window_->fullScreen());

    // The keypad's Enter with the right Alt counts too, and the second toggle leaves full screen.
    key(SDL_SCANCODE_KP_ENTER, true, KMOD_RALT);
    key(SDL_SCANCODE_KP_ENTER, false, KMOD_RALT);
    nextFrame();
    EXPECT_FALSE(window_->fullScreen());
    EXPECT_EQ(SDL_GetWindowFlags(sdl_) & SDL_WINDOW_FULLSCREEN_DESKTOP, 0u);
    EXPECT_FALSE(gfx::keyAvailable());
}

TEST_F(HostWindow, OnlyChangedRowsAreDrawnAgainAndNothingWhileThePictureStands) {
    SDL_SetWindowSize(sdl_, 1280, 1000); // the picture at twice its size, from row 100
    nextFrame();
    SDL_Surface* s = SDL_GetWindowSurface(sdl_);
    ASSERT_EQ(s->w, 1280);
    ASSERT_EQ(s->h, 1000);
    // Window row 500 is frame row (500 - 100) / 2 = 200, in the picture; row 50 lies in the border
    // above it.
    const pc::u32 shown = *surfacePixel(640, 500);
    const pc::u32 border = *surfacePixel(640, 50);
    EXPECT_NE(shown, border);

    // Marks in the window's own pixels stay while the picture does not change.
    const pc::u32 mark = ~shown & 0x00FFFFFFu;
    *surfacePixel(10, 110) = mark; // frame row 5
    *surfacePixel(10, 900) = mark; // the border below the picture
    nextFrame();
    EXPECT_EQ(*surfacePixel(10, 110), mark);

    // A change of frame rows 300..301 redraws window rows 700..703 alone.
    gfx::DrawContext dc;
    dc.fill = 12;
    gfx::fillRect(dc, {0, 300}, {639, 301});
    nextFrame();
    EXPECT_EQ(*surfacePixel(10, 110), mark);
    EXPECT_EQ(*surfacePixel(10, 900), mark);
    // Rows 699 and 704 are the neighbours just outside the redrawn band and must keep the old
    // colour; 700 and 703 are its two ends.
    EXPECT_EQ(*surfacePixel(640, 699), shown);
    EXPECT_NE(*surfacePixel(640, 700), shown);
    EXPECT_EQ(*surfacePixel(640, 703), *surfacePixel(640, 700));
    EXPECT_EQ(*surfacePixel(640, 704), shown);

    // A new palette draws everything again.
    const pc::u8 grey[3] = {32, 32, 32};
    // Port 0x3C8 selects the palette entry to write and three writes to 0x3C9 give its red, green
    // and blue. Entry 36 is the one on show, so its pixels change colour while the frame buffer
    // stays as it is.
    pc_->machine().out8(0x3C8, 36);
    for (pc::u8 v : grey)
        pc_->machine().out8(0x3C9, v);
    nextFrame();
    EXPECT_NE(*surfacePixel(10, 110), mark);
    EXPECT_NE(*surfacePixel(640, 500), shown);
    // The mark in the border is gone too, so the redraw covers the whole window and not just the
    // picture.
    EXPECT_EQ(*surfacePixel(10, 900), border);
}

} // namespace
