// The host end of the cards' sound, chosen by ZK_AUDIO: "sdl" (the audio
// device, the default), "wav:FILE" (a 16-bit stereo WAV file at the rate of
// the first card that plays) or "null" (nothing).
#pragma once

#include "pc/AudioSink.h"

#include <memory>
#include <string>

namespace host {

class AudioOutput : public pc::AudioSink {
  public:
    ~AudioOutput() override = default;
    // Finishes the output (a WAV file gets its header); false if it failed.
    // `heard` is how long the machine played into it: a recording that no
    // card played into is that much silence, so one asked for is always made.
    virtual bool close(pc::Time heard = 0) { return true; }
    virtual const char* kind() const = 0;
};

// Null and an error text when the setting names nothing known or the output
// cannot be opened.
std::unique_ptr<AudioOutput> openAudioOutput(const std::string& setting, std::string* error);
// ZK_AUDIO, or "sdl" when it is not set.
std::unique_ptr<AudioOutput> openAudioFromEnvironment(std::string* error);

std::unique_ptr<AudioOutput> makeNullAudio();
std::unique_ptr<AudioOutput> makeWavAudio(const std::string& path, std::string* error);
std::unique_ptr<AudioOutput> makeSdlAudio(std::string* error);

} // namespace host
