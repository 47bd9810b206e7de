// The SDL2 side of the host layer lives in a module of its own
// (libzk_host_sdl.so beside the programs), loaded the first time a window or
// the SDL audio device is really opened. Programs that only read, render or
// convert files never pay for loading SDL and the libraries behind it.
#pragma once

#include "host/AudioOutput.h"
#include "host/Video.h"

#include <memory>
#include <string>

namespace host {

// The module's entry points, looked up by these names.
using OpenWindowEntry = Video* (*)(const VideoDevices* devices, const char* title,
                                   std::string* error);
using OpenSdlAudioEntry = AudioOutput* (*)(std::string* error);
constexpr const char* kOpenWindowEntry = "zkHostOpenWindow";
constexpr const char* kOpenSdlAudioEntry = "zkHostOpenSdlAudio";
constexpr const char* kSdlModuleName = "libzk_host_sdl.so";

// Null with `error` set when the module or the window cannot be had.
std::unique_ptr<Video> openSdlWindow(const VideoDevices& devices, const std::string& title,
                                     std::string& error);
std::unique_ptr<AudioOutput> openSdlAudio(std::string* error);

} // namespace host
