#include "host/AudioOutput.h"

#include <cstdlib>

namespace host {

std::unique_ptr<AudioOutput> openAudioOutput(const std::string& spec, std::string* error) {
    if (spec.empty() || spec == "sdl") return makeSdlAudio(error);
    if (spec == "null") return makeNullAudio();
    if (spec.rfind("wav:", 0) == 0 && spec.size() > 4) return makeWavAudio(spec.substr(4), error);
    if (error) *error = "unknown audio output \"" + spec + "\" (sdl, wav:FILE or null)";
    return nullptr;
}

std::unique_ptr<AudioOutput> openAudioFromEnvironment(std::string* error) {
    const char* spec = std::getenv("ZK_AUDIO");
    return openAudioOutput(spec ? spec : "sdl", error);
}

} // namespace host
