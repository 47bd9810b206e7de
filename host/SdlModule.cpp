#include "host/SdlModule.h"

#include "host/ProgramPath.h"

#include <dlfcn.h>
#include <mutex>

namespace host {

namespace {

struct Loaded {
    void* handle = nullptr;
    std::string error;
};

// Beside the program (bin/ of the build), in bin/ below it (the test
// programs), in lib/zktrack/ of the prefix an installed program runs from,
// else by name: a program linked with the module finds the copy it already
// has.
Loaded& module() {
    static Loaded loaded;
    static std::once_flag once;
    std::call_once(once, [] {
        std::string dir = programDirectory();
        std::string tried;
        for (const std::string& candidate :
             {dir + "/" + kSdlModuleName, dir + "/bin/" + kSdlModuleName,
              dir + "/../lib/zktrack/" + kSdlModuleName, std::string(kSdlModuleName)}) {
            // Bound at once: what it needs of the program is either there
            // or said now, not when a window first takes a key.
            loaded.handle = ::dlopen(candidate.c_str(), RTLD_NOW | RTLD_LOCAL);
            if (loaded.handle) return;
            const char* why = ::dlerror();
            if (tried.empty() && why) tried = why;
        }
        loaded.error =
            "cannot load the SDL module: " + (tried.empty() ? std::string(kSdlModuleName) : tried);
    });
    return loaded;
}

void* entry(const char* name, std::string& error) {
    Loaded& m = module();
    if (!m.handle) {
        error = m.error;
        return nullptr;
    }
    void* symbol = ::dlsym(m.handle, name);
    if (!symbol) error = std::string("the SDL module has no ") + name;
    return symbol;
}

} // namespace

std::unique_ptr<Video> openSdlWindow(const VideoDevices& devices, const std::string& title,
                                     std::string& error) {
    auto open = reinterpret_cast<OpenWindowEntry>(entry(kOpenWindowEntry, error));
    if (!open) return nullptr;
    return std::unique_ptr<Video>(open(&devices, title.c_str(), &error));
}

std::unique_ptr<AudioOutput> openSdlAudio(std::string* error) {
    std::string why;
    auto open = reinterpret_cast<OpenSdlAudioEntry>(entry(kOpenSdlAudioEntry, why));
    if (!open) {
        if (error) *error = why;
        return nullptr;
    }
    return std::unique_ptr<AudioOutput>(open(error));
}

} // namespace host
