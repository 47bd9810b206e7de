// The SDL2 window: the current mode's pixels through the DAC, scaled with
// nearest filtering and kept in aspect, resizable, full screen on Alt+Enter;
// mouse positions mapped back to the mode's pixels; physical keys sent as
// set-1 scan codes with the layout's character.
//
// It draws into the window's own surface with our scaling and hands the
// display only the window rows whose picture rows changed, at most at the
// display rate and nothing while the picture stands still: under a software
// X server a whole scaled frame per refresh costs more than the program.
#pragma once

#include "host/Video.h"
#include "host/VideoFrame.h"

#include <chrono>
#include <deque>
#include <string>
#include <vector>

struct SDL_Window;

namespace host {

class Window final : public Video {
  public:
    // Check ok() after construction; error() says why it failed.
    Window(const VideoDevices& devices, const std::string& title);
    ~Window() override;
    Window(const Window&) = delete;
    Window& operator=(const Window&) = delete;

    bool ok() const { return window_ != nullptr; }
    const std::string& error() const { return error_; }

    const char* kind() const override { return "window"; }
    void pump() override;
    void wait(pc::Time timeout) override;
    void present() override;
    bool quitRequested() const override { return quit_; }
    int takeCloseRequests() override;
    bool takeDroppedFile(std::string& path) override;
    void setIcon(int size, const std::vector<pc::u8>& rgb) override;
    void setTitle(const std::string& title) override;
    bool displaySize(int& width, int& height) const override;
    bool screenshot(const std::string& path) override;

    bool fullScreen() const { return fullScreen_; }

  private:
    void handleEvents();
    void sendKey(int sdlScancode, bool down, pc::u8 character);
    void windowEvent(pc::u8 event, int width, int height);
    // Alt+Enter belongs to the window: true when the key was that (or its
    // release or repeat) and must not reach the virtual keyboard.
    bool windowKey(int sdlScancode, bool down, bool alt);
    void toggleFullScreen();
    // What a frame check found: the rows that differ from what is shown, or
    // the whole picture (new mode or palette, or the window needs it again).
    struct Change {
        bool whole = false;
        int first = -1;
        int last = -1;
    };
    Change pictureChanged();
    // Frame rows first..last scaled into the window surface and shown; the
    // whole window (border included) when `whole`.
    void show(int first, int last, bool whole);

    VideoDevices devices_;
    std::string error_;
    SDL_Window* window_ = nullptr;
    // The frame in 32-bit pixels and where it sits in the window.
    std::vector<pc::u32> pixels_;
    int frameWidth_ = 0;
    int frameHeight_ = 0;
    Placement placement_;
    // Rows in the window's pixel format when it is not 32-bit RGB.
    std::vector<pc::u32> converted_;
    // What was shown last: the visible bytes and the card's mode/palette count,
    // so that an unchanged picture costs only a comparison and a changed one
    // only its changed rows.
    std::vector<pc::u8> shown_;
    pc::u32 shownGeneration_ = 0;
    bool forcePresent_ = true;
    // The frame size the window was last sized for, and the size given: a
    // new mode resizes a window that the user has left as it was.
    int sizedForWidth_ = 640, sizedForHeight_ = 480;
    int sizeGivenWidth_ = 0, sizeGivenHeight_ = 0;
    void fitNewMode();
    bool fullScreen_ = false;
    bool enterTaken_ = false; // the Enter of Alt+Enter is down
    pc::u16 buttons_ = 0;
    bool quit_ = false;
    int closeRequests_ = 0;
    std::deque<std::string> dropped_;
    std::chrono::steady_clock::time_point lastFrame_{};
    std::chrono::nanoseconds frameInterval_{std::chrono::nanoseconds(16'666'667)};
};

} // namespace host
