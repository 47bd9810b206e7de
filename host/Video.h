// The screen of the virtual PC on the host: a window (SDL2) or nothing
// (headless), chosen by ZK_VIDEO ("window" or "headless"; without it, the
// window when a display is there). Both can save the frame buffer as PNG.
//
// attachVideo hands the presenter to the machine: at every idle poll and
// present yield (CPU held) it takes host input and refreshes the picture at
// the display rate; while the program idles in real time it sleeps on host
// events.
#pragma once

#include "pc/Keyboard.h"
#include "pc/Machine.h"
#include "pc/MouseDriver.h"
#include "pc/SvgaCard.h"

#include <memory>
#include <string>
#include <vector>

namespace host {

class Video {
  public:
    virtual ~Video() = default;
    virtual const char* kind() const = 0;
    // Takes host input and refreshes the picture when a frame is due.
    virtual void pump() = 0;
    // Sleeps until host input comes or the time passes (CPU released).
    virtual void wait(pc::Time timeout) = 0;
    // Shows the current picture now.
    virtual void present() = 0;
    // True once the user closed the window.
    virtual bool quitRequested() const = 0;
    // Clicks on the window's close button since the last call.
    virtual int takeCloseRequests() { return 0; }
    // A file dropped on the window since the last call: true with its host
    // path, one file a call.
    virtual bool takeDroppedFile(std::string& path) { return false; }
    // The window's icon, size * size RGB triplets (nothing without a window).
    virtual void setIcon(int size, const std::vector<pc::u8>& rgb) {}
    // The window's title (nothing without a window).
    virtual void setTitle(const std::string& title) {}
    // The room the display offers a window, in pixels; false without one.
    virtual bool displaySize(int& width, int& height) const { return false; }
    // The frame buffer through the DAC as PNG.
    virtual bool screenshot(const std::string& path) = 0;
};

struct VideoDevices {
    pc::Machine* machine = nullptr;
    pc::SvgaCard* card = nullptr;
    pc::MouseDriver* mouse = nullptr;           // may be null
    pc::KeyboardController* keyboard = nullptr; // may be null
};

// Null with `error` set if the asked-for window cannot open.
std::unique_ptr<Video> openVideo(const VideoDevices& devices, const std::string& title,
                                 std::string& error);
void attachVideo(pc::Machine& machine, Video& video);
void detachVideo(pc::Machine& machine);

} // namespace host
