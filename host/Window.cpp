/*
 * Shows the card's picture in an SDL window and passes the window's input on to the machine.
 * pump() drains the events, then, once a frame interval has passed, has pictureChanged() compare
 * card memory with shown_; either the differing rows or, through present(), the whole frame go
 * into pixels_, and show() scales them into the window surface. Keys and mouse events are
 * scheduled on the machine at its current time instead of being applied directly. placement_,
 * which show() keeps up to date, also maps mouse positions back to frame pixels, and forcePresent_
 * carries a window event's need for a redraw to the next comparison.
 */
#include "host/Window.h"

#include "host/Input.h"
#include "host/Png.h"

#include <SDL.h>

#include <algorithm>
#include <cstring>

namespace host {

namespace {
constexpr int kInitialScale = 2;
// This bounds one read of the queue, not the events handled: handleEvents() reads again until
// nothing is left.
constexpr int kEventBatch = 64;

// Window events after which the window surface needs the picture again.
bool needsPicture(Uint8 event) {
    switch (event) {
    case SDL_WINDOWEVENT_SHOWN:
    case SDL_WINDOWEVENT_EXPOSED:
    case SDL_WINDOWEVENT_RESIZED:
    case SDL_WINDOWEVENT_SIZE_CHANGED:
    case SDL_WINDOWEVENT_MAXIMIZED:
    case SDL_WINDOWEVENT_RESTORED:
        return true;
    default:
        return false;
    }
}
} // namespace

// Each failure leaves window_ null, which is what ok() tests and what makes the destructor do
// nothing, so a failing path here has to undo its own SDL set-up.
Window::Window(const VideoDevices& devices, const std::string& title) : devices_(devices) {
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
        error_ = SDL_GetError();
        return;
    }
    // On X11 the window surface goes out through shared memory a rectangle at
    // a time; the texture path that SDL may pick instead sends the whole
    // window through GL, which a software GL does slowly.
    if (const char* driver = SDL_GetCurrentVideoDriver(); driver && std::strcmp(driver, "x11") == 0)
        SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    // The size that sizedForWidth_ and sizedForHeight_ start with, so a first frame of 640 by 480
    // does not make fitNewMode() resize the window.
    int w = 640, h = 480;
    // Twice the mode's size where the desktop has room, else its size: a
    // window larger than the screen costs scaling work nobody sees.
    int scale = kInitialScale;
    SDL_Rect usable{};
    // The tighter direction decides, in whole steps: 1366 by 728 usable gives min(2, 1) = 1, and
    // 1920 by 1040 gives min(3, 2) = 2. A desktop smaller than the mode gives 0, which the clamp
    // raises to 1.
    if (SDL_GetDisplayUsableBounds(0, &usable) == 0 && usable.w > 0 && usable.h > 0)
        scale = std::clamp(std::min(usable.w / w, usable.h / h), 1, kInitialScale);
    window_ = SDL_CreateWindow(title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                               w * scale, h * scale, SDL_WINDOW_RESIZABLE);
    // Kept so that fitNewMode() can tell a window still at the size given here from one resized
    // since.
    sizeGivenWidth_ = w * scale;
    sizeGivenHeight_ = h * scale;
    // Asking for the surface already here makes a window that cannot be drawn into fail in the
    // constructor. The error text is copied before the clean-up calls, which could replace it.
    if (!window_ || !SDL_GetWindowSurface(window_)) {
        error_ = SDL_GetError();
        if (window_) SDL_DestroyWindow(window_);
        window_ = nullptr;
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
        return;
    }
    // A rate of 0 means that SDL does not know it; the default interval then stays. 60 Hz gives
    // 16,666,666 ns.
    SDL_DisplayMode mode;
    if (SDL_GetCurrentDisplayMode(0, &mode) == 0 && mode.refresh_rate > 0)
        frameInterval_ = std::chrono::nanoseconds(1'000'000'000 / mode.refresh_rate);
    SDL_ShowCursor(SDL_DISABLE); // the program draws its own
    // Without text input on, SDL sends no SDL_TEXTINPUT events, and handleEvents() would have no
    // character to give with a key.
    SDL_StartTextInput();
}

// Measures the display the window is on, or the first one when SDL cannot tell. On false, width
// and height are left as they were.
bool Window::displaySize(int& width, int& height) const {
    if (!window_) return false;
    int display = SDL_GetWindowDisplayIndex(window_);
    SDL_Rect usable{};
    if (SDL_GetDisplayUsableBounds(display < 0 ? 0 : display, &usable) != 0 || usable.w <= 0 ||
        usable.h <= 0)
        return false;
    width = usable.w;
    height = usable.h;
    return true;
}

Window::~Window() {
    if (window_) {
        SDL_DestroyWindow(window_);
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
        // The last SDL user gives the library's own state back too.
        if (SDL_WasInit(SDL_INIT_EVERYTHING) == 0) SDL_Quit();
    }
}

// A key without a set-1 code is dropped together with its character. The scheduled call holds
// copies and the keyboard's pointer, not this window, so the keyboard must still exist when the
// call runs.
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
    // SDL_PeepEvents() does not collect input from the system itself, so without this call the
    // loop would find only what was queued before.
    SDL_PumpEvents();
    SDL_Event events[kEventBatch];
    int n = 0;
    while ((n = SDL_PeepEvents(events, kEventBatch, SDL_GETEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT)) >
           0) {
        for (int i = 0; i < n; ++i) {
            const SDL_Event& e = events[i];
            switch (e.type) {
            case SDL_QUIT:
                // quit_ stays set once the first request has come, while the count goes back to 0
                // in takeCloseRequests().
                quit_ = true;
                ++closeRequests_;
                break;
            case SDL_DROPFILE:
                // SDL leaves the name to the receiver of the event: it is copied into the queue
                // and then freed with SDL's own function.
                if (e.drop.file) {
                    dropped_.emplace_back(e.drop.file);
                    SDL_free(e.drop.file);
                }
                break;
            case SDL_WINDOWEVENT:
                windowEvent(e.window.event, e.window.data1, e.window.data2);
                break;
            case SDL_KEYDOWN:
            case SDL_KEYUP: {
                pc::u8 character = 0;
                // The layout's character comes as the text event right after the key.
                if (e.type == SDL_KEYDOWN && i + 1 < n && events[i + 1].type == SDL_TEXTINPUT) {
                    character = utf8ToCp437(events[i + 1].text.text);
                    // The text event is used up with its key. One that does not directly follow a
                    // key press reaches the default case and is ignored.
                    ++i;
                }
                // The window has first claim on the key; only what windowKey() declines reaches
                // the keyboard.
                if (!windowKey(e.key.keysym.scancode, e.type == SDL_KEYDOWN,
                               (e.key.keysym.mod & KMOD_ALT) != 0))
                    sendKey(e.key.keysym.scancode, e.type == SDL_KEYDOWN, character);
                break;
            }
            case SDL_MOUSEMOTION:
                // Until a picture has been placed, its width is 0 and there is nothing to map a
                // position to.
                if (devices_.mouse && placement_.width > 0) {
                    pc::MouseDriver* m = devices_.mouse;
                    int x = 0, y = 0;
                    windowToFrame(placement_, e.motion.x, e.motion.y, x, y);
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
                // The driver is given the state of all three buttons, not the single change: left
                // held is 1, right pressed as well makes 3, and releasing left leaves 2.
                buttons_ = e.type == SDL_MOUSEBUTTONDOWN ? pc::u16(buttons_ | bit)
                                                         : pc::u16(buttons_ & ~bit);
                pc::MouseDriver* m = devices_.mouse;
                pc::u16 b = buttons_;
                devices_.machine->schedule(devices_.machine->now(), [m, b] { m->hostButtons(b); });
                break;
            }
            case SDL_MOUSEWHEEL: {
                // The DOS wheel counts steps toward the user as positive.
                int steps = e.wheel.direction == SDL_MOUSEWHEEL_FLIPPED ? e.wheel.y : -e.wheel.y;
                if (!steps || !devices_.mouse) break;
                pc::MouseDriver* m = devices_.mouse;
                devices_.machine->schedule(devices_.machine->now(),
                                           [m, steps] { m->hostWheel(steps); });
                break;
            }
            default:
                break;
            }
        }
    }
}

// shown_ is brought up to date here, before anything is drawn, so the caller must draw what is
// returned: the next call will not report it again. Outside graphics mode the size is 0 and no
// bytes are compared; a redraw then comes from the generation, a change of size or forcePresent_.
Window::Change Window::pictureChanged() {
    pc::SvgaCard& card = *devices_.card;
    card.sync();
    int rows = card.graphicsMode() ? card.height() : 0;
    std::size_t stride = card.graphicsMode() ? std::size_t(card.bytesPerScanLine()) : 0;
    std::size_t size = stride * std::size_t(rows);
    const pc::u8* mem = card.memory();
    Change change;
    // The size test also guarantees that the comparison below reads equally long buffers.
    if (card.generation() != shownGeneration_ || shown_.size() != size || forcePresent_) {
        // New mode or palette, or a window that lost its picture: everything
        // is converted again.
        shown_.assign(mem, mem + size);
        shownGeneration_ = card.generation();
        change.whole = true;
    } else if (size != 0 && std::memcmp(shown_.data(), mem, size) != 0) {
        // Only the rows that differ are converted and shown.
        int first = 0, last = rows - 1;
        // Neither loop needs a bound, because the comparison above found at least one differing
        // row. If rows 100 and 120 differ, the range is 100 to 120, and the equal rows between
        // them are copied and drawn too.
        while (std::memcmp(shown_.data() + first * stride, mem + first * stride, stride) == 0)
            ++first;
        while (std::memcmp(shown_.data() + last * stride, mem + last * stride, stride) == 0)
            --last;
        std::memcpy(shown_.data() + first * stride, mem + first * stride,
                    std::size_t(last - first + 1) * stride);
        change.first = first;
        change.last = last;
    }
    forcePresent_ = false;
    return change;
}

void Window::pump() {
    handleEvents();
    auto now = std::chrono::steady_clock::now();
    // Returning before pictureChanged() leaves shown_ alone, so a change made in the meantime is
    // still found by a later call. Events have been handled by then, whatever the interval.
    if (now - lastFrame_ < frameInterval_) return;
    lastFrame_ = now;
    Change change = pictureChanged();
    // Rendering single rows builds on a frame already in pixels_; without one, or when
    // renderRows32() declines, the whole frame is made.
    if (change.whole || pixels_.empty()) {
        present();
    } else if (change.first >= 0) {
        if (renderRows32(*devices_.card, pixels_, change.first, change.last))
            show(change.first, change.last, false);
        else
            present();
    }
}

void Window::wait(pc::Time timeout) {
    // With a null event SDL leaves what arrived in the queue, where handleEvents() finds it. The
    // wait is in milliseconds and at least 1, so a timeout of 0 still yields briefly instead of
    // spinning.
    SDL_WaitEventTimeout(nullptr, int(std::max<pc::Time>(timeout / pc::kMillisecond, 1)));
}

void Window::fitNewMode() {
    if (frameWidth_ == sizedForWidth_ && frameHeight_ == sizedForHeight_) return;
    // Noted before the test for a resized window, so each new frame size is judged once: a mode
    // set in full screen does not resize the window later, when full screen ends.
    sizedForWidth_ = frameWidth_;
    sizedForHeight_ = frameHeight_;
    int w = 0, h = 0;
    SDL_GetWindowSize(window_, &w, &h);
    // Any size other than the one last given counts as the user's choice and is kept.
    if (fullScreen_ || w != sizeGivenWidth_ || h != sizeGivenHeight_) return;
    // As at the start: twice the mode where the desktop has room, else its size.
    int scale = kInitialScale;
    SDL_Rect usable{};
    if (SDL_GetDisplayUsableBounds(std::max(SDL_GetWindowDisplayIndex(window_), 0), &usable) == 0 &&
        usable.w > 0 && usable.h > 0)
        scale =
            std::clamp(std::min(usable.w / frameWidth_, usable.h / frameHeight_), 1, kInitialScale);
    sizeGivenWidth_ = frameWidth_ * scale;
    sizeGivenHeight_ = frameHeight_ * scale;
    SDL_SetWindowSize(window_, sizeGivenWidth_, sizeGivenHeight_);
    SDL_SetWindowPosition(window_, SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED);
}

void Window::present() {
    // Counted as a frame also when called from outside pump(), which then waits a full interval
    // before it compares again.
    lastFrame_ = std::chrono::steady_clock::now();
    renderFrame32(*devices_.card, pixels_, frameWidth_, frameHeight_);
    if (frameWidth_ <= 0 || frameHeight_ <= 0) return;
    // Comes before show(), which fetches the surface, because a resize makes the previous surface
    // invalid.
    fitNewMode();
    show(0, frameHeight_ - 1, true);
}

void Window::show(int first, int last, bool whole) {
    SDL_Surface* surface = SDL_GetWindowSurface(window_); // a new one after a resize
    if (!surface || surface->w <= 0 || surface->h <= 0) return;
    Placement placement = placeInAspect(frameWidth_, frameHeight_, surface->w, surface->h);
    if (placement.x != placement_.x || placement.y != placement_.y ||
        placement.width != placement_.width || placement.height != placement_.height ||
        placement.frameWidth != placement_.frameWidth ||
        placement.frameHeight != placement_.frameHeight) {
        // Once the picture has moved or changed size, a few new rows would leave the rest at the
        // old place, so everything is drawn again.
        placement_ = placement;
        whole = true;
    }
    if (whole) {
        first = 0;
        last = frameHeight_ - 1;
        // Beside a picture that does not fill the window (full screen on a
        // wider display) lies the screen's border, in its colour.
        const pc::u32 border = borderColour32(*devices_.card);
        SDL_FillRect(
            surface, nullptr,
            SDL_MapRGB(surface->format, pc::u8(border >> 16), pc::u8(border >> 8), pc::u8(border)));
    }
    if (SDL_MUSTLOCK(surface) && SDL_LockSurface(surface) != 0) return;
    // 32-bit RGB surfaces take our pixels as they are; others through a
    // conversion of the rows that changed.
    const pc::u32 format = surface->format->format;
    // The two formats have the colours in the same bits and differ only in the use of the top
    // byte.
    const bool direct = format == SDL_PIXELFORMAT_RGB888 || format == SDL_PIXELFORMAT_ARGB8888;
    pc::u32* target = nullptr;
    std::size_t pitch = 0;
    if (direct) {
        target = static_cast<pc::u32*>(surface->pixels);
        // Counted in pixels, while SDL's pitch is in bytes: 5120 becomes 1280.
        pitch = std::size_t(surface->pitch) / 4;
    } else {
        // As large as the whole surface, so that a window position means the same in both buffers
        // and scaleRows() needs no second case.
        converted_.resize(std::size_t(surface->w) * std::size_t(surface->h));
        target = converted_.data();
        pitch = std::size_t(surface->w);
    }
    // An empty range to begin with: if scaleRows() leaves it so, nothing is converted or sent to
    // the display.
    int top = 0, bottom = -1;
    scaleRows(pixels_, placement_, target, pitch, first, last, top, bottom);
    if (!direct && top <= bottom) {
        // Both sides start at the picture's left edge in row top: with top 10, x 80 and a surface
        // 1280 wide, that is pixel 10 * 1280 + 80 = 12880 of converted_.
        SDL_ConvertPixels(placement_.width, bottom - top + 1, SDL_PIXELFORMAT_ARGB8888,
                          converted_.data() + std::size_t(top) * pitch + std::size_t(placement_.x),
                          int(pitch * 4), format,
                          static_cast<pc::u8*>(surface->pixels) +
                              std::size_t(top) * surface->pitch +
                              std::size_t(placement_.x) * surface->format->BytesPerPixel,
                          surface->pitch);
    }
    if (SDL_MUSTLOCK(surface)) SDL_UnlockSurface(surface);
    if (whole) {
        SDL_UpdateWindowSurface(window_);
    } else if (top <= bottom) {
        // As wide as the picture, not the window: the border beside it has not changed.
        SDL_Rect rows{placement_.x, top, placement_.width, bottom - top + 1};
        SDL_UpdateWindowSurfaceRects(window_, &rows, 1);
    }
}

void Window::windowEvent(pc::u8 event, int width, int height) {
    if (!needsPicture(event)) return;
    // Nothing is drawn here; pictureChanged() turns the flag into a whole redraw at the next
    // frame.
    forcePresent_ = true;
    // Mouse motion later in the same batch already lands in the new place.
    if (event == SDL_WINDOWEVENT_SIZE_CHANGED)
        placement_ = placeInAspect(frameWidth_, frameHeight_, width, height);
}

// Alt+Enter down toggles and sets enterTaken_; repeats are then swallowed even if Alt has been let
// go, and so is the release, since the machine never saw the press. A plain Enter is declined
// throughout and goes to the keyboard.
bool Window::windowKey(int sdlScancode, bool down, bool alt) {
    if (sdlScancode != SDL_SCANCODE_RETURN && sdlScancode != SDL_SCANCODE_KP_ENTER) return false;
    if (down && (alt || enterTaken_)) {
        // Held down, the key repeats: one toggle per press.
        if (!enterTaken_) toggleFullScreen();
        enterTaken_ = true;
        return true;
    }
    if (!down && enterTaken_) {
        enterTaken_ = false;
        return true;
    }
    return false;
}

void Window::toggleFullScreen() {
    // The desktop's own mode: no mode switch, and the picture keeps its aspect
    // in the larger window as it does in a resized one.
    if (SDL_SetWindowFullscreen(window_, fullScreen_ ? 0 : SDL_WINDOW_FULLSCREEN_DESKTOP) == 0)
        fullScreen_ = !fullScreen_;
    forcePresent_ = true;
}

int Window::takeCloseRequests() {
    int n = closeRequests_;
    closeRequests_ = 0;
    return n;
}

void Window::setIcon(int size, const std::vector<pc::u8>& rgb) {
    // Three bytes a pixel without padding: a size of 32 needs 3072 bytes.
    if (!window_ || size <= 0 || rgb.size() < std::size_t(size) * std::size_t(size) * 3) return;
    // The surface borrows the caller's pixels instead of copying them. SDL makes its own copy for
    // the icon, so the surface can be freed right after.
    SDL_Surface* icon = SDL_CreateRGBSurfaceWithFormatFrom(
        const_cast<pc::u8*>(rgb.data()), size, size, 24, size * 3, SDL_PIXELFORMAT_RGB24);
    if (!icon) return;
    SDL_SetWindowIcon(window_, icon);
    SDL_FreeSurface(icon);
}

// Hands out one name a call, oldest first; path is untouched when none is waiting.
bool Window::takeDroppedFile(std::string& path) {
    if (dropped_.empty()) return false;
    path = std::move(dropped_.front());
    dropped_.pop_front();
    return true;
}

void Window::setTitle(const std::string& title) {
    if (window_) SDL_SetWindowTitle(window_, title.c_str());
}

bool Window::screenshot(const std::string& path) {
    std::vector<pc::u8> rgb;
    int w = 0, h = 0;
    // Rendered afresh from the card at the frame's own size, so neither the window's scaling nor
    // its border is in the picture, and pixels_ and shown_ stay as they are.
    renderFrame(*devices_.card, rgb, w, h);
    return writePng(path, w, h, rgb.data());
}

} // namespace host
