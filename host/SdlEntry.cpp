// The entry points of the SDL module (see host/SdlModule.h): the only names
// the rest of the program looks up in it.
#include "host/SdlModule.h"
#include "host/Window.h"

extern "C" {

__attribute__((visibility("default"))) host::Video*
zkHostOpenWindow(const host::VideoDevices* devices, const char* title, std::string* error) {
    auto window = std::make_unique<host::Window>(*devices, title);
    if (!window->ok()) {
        if (error) *error = "cannot open the window: " + window->error();
        return nullptr;
    }
    return window.release();
}

__attribute__((visibility("default"))) host::AudioOutput* zkHostOpenSdlAudio(std::string* error) {
    return host::makeSdlAudio(error).release();
}

} // extern "C"
