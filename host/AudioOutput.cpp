/*
 * Picks an audio output from a setting string, which can come from the ZK_AUDIO environment
 * variable.
 */
#include "host/AudioOutput.h"

#include "host/SdlModule.h"

#include <cstdlib>

namespace host {

std::unique_ptr<AudioOutput> openAudioOutput(const std::string& setting, std::string* error) {
    if (setting.empty() || setting == "sdl") return openSdlAudio(error);
    if (setting == "null") return makeNullAudio();
    // Tests for the prefix only; a bare "wav:" without a path falls through to the error.
    if (setting.rfind("wav:", 0) == 0 && setting.size() > 4)
        return makeWavAudio(setting.substr(4), error);
    if (error) *error = "unknown audio output \"" + setting + "\" (sdl, wav:FILE or null)";
    return nullptr;
}

std::unique_ptr<AudioOutput> openAudioFromEnvironment(std::string* error) {
    const char* setting = std::getenv("ZK_AUDIO");
    return openAudioOutput(setting ? setting : "sdl", error);
}

} // namespace host
