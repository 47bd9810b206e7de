// The SDL2 window: the current mode's pixels through the DAC, scaled with
// nearest filtering and kept in aspect, resizable; mouse positions mapped back
// to the mode's pixels; physical keys sent as set-1 scan codes with the
// layout's character.
#pragma once

#include "host/Video.h"

#include <chrono>
#include <vector>

struct SDL_Window;
struct SDL_Renderer;
struct SDL_Texture;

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
    void setTitle(const std::string& title) override;
    bool screenshot(const std::string& path) override;

  private:
    void handleEvents();
    void sendKey(int sdlScancode, bool down, pc::u8 character);
    // What a frame check found: the rows that differ from what is shown, or
    // the whole picture (new mode or palette), and whether to draw at all.
    struct Change {
        bool whole = false;
        bool redraw = false;
        int first = -1;
        int last = -1;
    };
    Change pictureChanged();
    void draw(); // the texture to the window, scaled in aspect

    VideoDevices devices_;
    std::string error_;
    SDL_Window* window_ = nullptr;
    SDL_Renderer* renderer_ = nullptr;
    SDL_Texture* texture_ = nullptr;
    int textureWidth_ = 0;
    int textureHeight_ = 0;
    std::vector<pc::u32> pixels_;
    // What was shown last: the visible bytes and the card's mode/palette count,
    // so that an unchanged picture costs only a comparison and a changed one
    // only its changed rows.
    std::vector<pc::u8> shown_;
    pc::u32 shownGeneration_ = 0;
    bool forcePresent_ = true;
    pc::u16 buttons_ = 0;
    bool quit_ = false;
    int closeRequests_ = 0;
    std::chrono::steady_clock::time_point lastFrame_{};
    std::chrono::nanoseconds frameInterval_{std::chrono::nanoseconds(16'666'667)};
};

} // namespace host
