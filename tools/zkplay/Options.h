// zkplay's command line.
#pragma once

#include <string>

namespace zkplay {

enum class Mode { Play, Render, Info, Convert, Help };

// Where the sound comes from: the mixer rendering directly (offline only),
// a card through its driver, or the silent device.
enum class Device { Auto, Mixer, None, SoundBlaster, Gus, InterWave };

struct Options {
    Mode mode = Mode::Play;
    std::string file;
    std::string output; // --render OUT.wav, --convert OUT
    Device device = Device::Auto;
    bool deviceGiven = false;
    unsigned rate = 44100;
    bool mono = false;
    bool eightBit = false;
    unsigned amplification = 128;
    double seconds = 0; // 0: until the song ends
};

// False with a message when the arguments do not make sense.
bool parseOptions(int argc, char** argv, Options& options, std::string& error);
const char* usageText();
const char* deviceName(Device device);

} // namespace zkplay
