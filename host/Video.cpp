/*
 * Picks the window or the headless presenter from the environment and hooks the chosen one into
 * the machine. The callbacks keep a reference to the video, so detachVideo must run before it is
 * destroyed.
 */
#include "host/Video.h"

#include "host/HeadlessVideo.h"
#include "host/SdlModule.h"

#include <cstdlib>
#include <cstring>

namespace host {

std::unique_ptr<Video> openVideo(const VideoDevices& devices, const std::string& title,
                                 std::string& error) {
    const char* setting = std::getenv("ZK_VIDEO");
    bool haveDisplay = std::getenv("DISPLAY") || std::getenv("WAYLAND_DISPLAY");
    bool wantWindow = setting ? std::strcmp(setting, "window") == 0 : haveDisplay;
    // A misspelt value is an error; DISPLAY and WAYLAND_DISPLAY count only when ZK_VIDEO is unset.
    if (setting && !wantWindow && std::strcmp(setting, "headless") != 0) {
        error = std::string("ZK_VIDEO must be \"window\" or \"headless\", not \"") + setting + "\"";
        return nullptr;
    }
    if (!wantWindow) return std::make_unique<HeadlessVideo>(devices);
    return openSdlWindow(devices, title, error);
}

void attachVideo(pc::Machine& machine, Video& video) {
    machine.setHostPump([&video] { video.pump(); });
    // A headless video gets no wait callback, only the pump.
    if (std::strcmp(video.kind(), "window") == 0)
        machine.setHostWait([&video](pc::Time t) { video.wait(t); });
}

void detachVideo(pc::Machine& machine) {
    machine.setHostPump(nullptr);
    machine.setHostWait(nullptr);
}

} // namespace host
