#include "host/Window.h"

#include "host/Input.h"
#include "host/Png.h"
#include "host/VideoFrame.h"

#include <SDL.h>

#include <algorithm>
#include <cstring>

namespace host {

namespace {
constexpr int kInitialScale = 2;
constexpr int kEventBatch = 64;
} // namespace

Window::Window(const VideoDevices& devices, const std::string& title) : devices_(devices) {
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
        error_ = SDL_GetError();
        return;
    }
    SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "0");
    int w = 640, h = 480;
    // Twice the mode's size where the desktop has room, else its size: a
    // window larger than the screen costs scaling work nobody sees.
    int scale = kInitialScale;
    SDL_Rect usable{};
    if (SDL_GetDisplayUsableBounds(0, &usable) == 0 && usable.w > 0 && usable.h > 0)
        scale = std::clamp(std::min(usable.w / w, usable.h / h), 1, kInitialScale);
    window_ = SDL_CreateWindow(title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                               w * scale, h * scale, SDL_WINDOW_RESIZABLE);
    if (!window_) {
        error_ = SDL_GetError();
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
        return;
    }
    // No vsync: presenting must never hold the CPU for a display period.
    renderer_ = SDL_CreateRenderer(window_, -1, SDL_RENDERER_ACCELERATED);
    if (!renderer_) renderer_ = SDL_CreateRenderer(window_, -1, SDL_RENDERER_SOFTWARE);
    if (!renderer_) {
        error_ = SDL_GetError();
        SDL_DestroyWindow(window_);
        window_ = nullptr;
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
        return;
    }
    SDL_DisplayMode mode;
    if (SDL_GetCurrentDisplayMode(0, &mode) == 0 && mode.refresh_rate > 0)
        frameInterval_ = std::chrono::nanoseconds(1'000'000'000 / mode.refresh_rate);
    SDL_ShowCursor(SDL_DISABLE); // the program draws its own
    SDL_StartTextInput();
}

Window::~Window() {
    if (texture_) SDL_DestroyTexture(texture_);
    if (renderer_) SDL_DestroyRenderer(renderer_);
    if (window_) {
        SDL_DestroyWindow(window_);
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
        // The last SDL user gives the library's own state back too.
        if (SDL_WasInit(SDL_INIT_EVERYTHING) == 0) SDL_Quit();
    }
}

void Window::sendKey(int sdlScancode, bool down, pc::u8 character) {
    pc::u8 scan = 0;
    bool extended = false;
    if (!devices_.keyboard || !set1ScanCode(sdlScancode, scan, extended)) return;
    pc::KeyboardController* kb = devices_.keyboard;
    devices_.machine->schedule(devices_.machine->now(), [kb, scan, extended, down, character] {
        kb->hostKey(scan, extended, down, character);
    });
}

void Window::handleEvents() {
    SDL_PumpEvents();
    SDL_Event events[kEventBatch];
    int n = 0;
    while ((n = SDL_PeepEvents(events, kEventBatch, SDL_GETEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT)) >
           0) {
        for (int i = 0; i < n; ++i) {
            const SDL_Event& e = events[i];
            switch (e.type) {
            case SDL_QUIT:
                quit_ = true;
                ++closeRequests_;
                break;
            case SDL_WINDOWEVENT:
                forcePresent_ = true; // exposed, resized, restored
                break;
            case SDL_KEYDOWN:
            case SDL_KEYUP: {
                pc::u8 character = 0;
                // The layout's character comes as the text event right after the key.
                if (e.type == SDL_KEYDOWN && i + 1 < n && events[i + 1].type == SDL_TEXTINPUT) {
                    character = utf8ToCp437(events[i + 1].text.text);
                    ++i;
                }
                sendKey(e.key.keysym.scancode, e.type == SDL_KEYDOWN, character);
                break;
            }
            case SDL_MOUSEMOTION:
                if (devices_.mouse && textureWidth_ > 0) {
                    pc::MouseDriver* m = devices_.mouse;
                    int x = std::clamp(e.motion.x, 0, textureWidth_ - 1),
                        y = std::clamp(e.motion.y, 0, textureHeight_ - 1);
                    devices_.machine->schedule(devices_.machine->now(),
                                               [m, x, y] { m->hostMove(x, y); });
                }
                break;
            case SDL_MOUSEBUTTONDOWN:
            case SDL_MOUSEBUTTONUP: {
                pc::u16 bit = e.button.button == SDL_BUTTON_LEFT     ? 1
                              : e.button.button == SDL_BUTTON_RIGHT  ? 2
                              : e.button.button == SDL_BUTTON_MIDDLE ? 4
                                                                     : 0;
                if (!bit || !devices_.mouse) break;
                buttons_ = e.type == SDL_MOUSEBUTTONDOWN ? pc::u16(buttons_ | bit)
                                                         : pc::u16(buttons_ & ~bit);
                pc::MouseDriver* m = devices_.mouse;
                pc::u16 b = buttons_;
                devices_.machine->schedule(devices_.machine->now(), [m, b] { m->hostButtons(b); });
                break;
            }
            default:
                break;
            }
        }
    }
}

Window::Change Window::pictureChanged() {
    pc::SvgaCard& card = *devices_.card;
    card.sync();
    int rows = card.graphicsMode() ? card.height() : 0;
    std::size_t stride = card.graphicsMode() ? std::size_t(card.bytesPerScanLine()) : 0;
    std::size_t size = stride * std::size_t(rows);
    const pc::u8* mem = card.memory();
    Change change;
    if (card.generation() != shownGeneration_ || shown_.size() != size) {
        // New mode or palette: everything is converted again.
        shown_.assign(mem, mem + size);
        shownGeneration_ = card.generation();
        change.whole = true;
    } else if (size != 0 && std::memcmp(shown_.data(), mem, size) != 0) {
        // Only the rows that differ are converted and uploaded.
        int first = 0, last = rows - 1;
        while (std::memcmp(shown_.data() + first * stride, mem + first * stride, stride) == 0)
            ++first;
        while (std::memcmp(shown_.data() + last * stride, mem + last * stride, stride) == 0)
            --last;
        std::memcpy(shown_.data() + first * stride, mem + first * stride,
                    std::size_t(last - first + 1) * stride);
        change.first = first;
        change.last = last;
    }
    change.redraw = change.whole || change.first >= 0 || forcePresent_;
    forcePresent_ = false;
    return change;
}

void Window::pump() {
    handleEvents();
    auto now = std::chrono::steady_clock::now();
    if (now - lastFrame_ < frameInterval_) return;
    lastFrame_ = now;
    Change change = pictureChanged();
    if (change.whole || !texture_) {
        present();
        return;
    }
    if (change.first >= 0 && renderRows32(*devices_.card, pixels_, change.first, change.last)) {
        SDL_Rect rows{0, change.first, textureWidth_, change.last - change.first + 1};
        SDL_UpdateTexture(texture_, &rows,
                          pixels_.data() + std::size_t(change.first) * textureWidth_,
                          textureWidth_ * 4);
    } else if (change.first >= 0) {
        present();
        return;
    }
    if (change.redraw) draw();
}

void Window::wait(pc::Time timeout) {
    SDL_WaitEventTimeout(nullptr, int(std::max<pc::Time>(timeout / pc::kMillisecond, 1)));
}

void Window::present() {
    lastFrame_ = std::chrono::steady_clock::now();
    int w = 0, h = 0;
    renderFrame32(*devices_.card, pixels_, w, h);
    if (w <= 0 || h <= 0) return;
    if (!texture_ || w != textureWidth_ || h != textureHeight_) {
        if (texture_) SDL_DestroyTexture(texture_);
        texture_ = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_ARGB8888,
                                     SDL_TEXTUREACCESS_STREAMING, w, h);
        textureWidth_ = w;
        textureHeight_ = h;
        // Logical size: scaled in aspect, and mouse positions come back in mode pixels.
        SDL_RenderSetLogicalSize(renderer_, w, h);
    }
    if (!texture_) return;
    SDL_UpdateTexture(texture_, nullptr, pixels_.data(), w * 4);
    draw();
}

void Window::draw() {
    SDL_SetRenderDrawColor(renderer_, 0, 0, 0, 255);
    SDL_RenderClear(renderer_);
    SDL_RenderCopy(renderer_, texture_, nullptr, nullptr);
    SDL_RenderPresent(renderer_);
}

int Window::takeCloseRequests() {
    int n = closeRequests_;
    closeRequests_ = 0;
    return n;
}

void Window::setTitle(const std::string& title) {
    if (window_) SDL_SetWindowTitle(window_, title.c_str());
}

bool Window::screenshot(const std::string& path) {
    std::vector<pc::u8> rgb;
    int w = 0, h = 0;
    renderFrame(*devices_.card, rgb, w, h);
    return writePng(path, w, h, rgb.data());
}

} // namespace host
