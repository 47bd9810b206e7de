// zkplay's command line.
#pragma once

#include "pc/Types.h"

#include <string>
#include <vector>

namespace zkplay {

enum class Mode { Play, Render, Info, Convert, Help, Version };

// Where the sound comes from: the mixer rendering directly (offline only),
// a card through its driver, or the silent device.
enum class Device { Auto, Mixer, None, SoundBlaster, Gus, InterWave };

struct Options {
    Mode mode = Mode::Play;
    std::vector<std::string> files;
    std::string output;    // --render OUT (a name, a pattern with %s / %n, or -), --convert OUT
    std::string outputDir; // -o DIR
    Device device = Device::Auto;
    bool deviceGiven = false;
    unsigned rate = 44100;
    bool mono = false;
    bool eightBit = false;
    unsigned amplification = 128;
    double seconds = 0; // 0: until the song ends
    bool raw = false;   // headerless s16le (or the layout asked for) instead of WAV
    bool force = false; // an existing output may be replaced
    bool quiet = false;
    bool json = false;
    bool shuffle = false;
    unsigned loops = 1;   // times the song plays; 0 = for ever
    unsigned subSong = 0; // 1-based; 0 = the main sequence
    int startPosition = -1;
    pc::u32 mutedTracks = 0; // bit n = track n + 1
    unsigned jobs = 0;       // --render in at most this many parts at once; 0 = one per processor
    int interpolation = 0; // how the program's mixer reads between values (kvb::MixerInterpolation)
    bool ramp = false;     // the mixer ramps volumes on note starts, stops and changes
};

constexpr double kMaxSeconds = 24 * 3600;
constexpr unsigned kMostJobs = 16;

// False with a message when the arguments do not make sense.
bool parseOptions(int argc, char** argv, Options& options, std::string& error);
const char* usageText();
// The keys of live play, for the h key.
const char* keysText();
const char* versionText();
const char* deviceName(Device device);
// "auto, mixer, none, sb, gus, interwave": the names --device takes.
std::string deviceNames();
// The name of the render output of files[index] (the pattern's %s and %n
// filled in; an input whose name an earlier one already gave gets -2, -3...).
std::string renderName(const Options& options, std::size_t index);
// Whether a name has a module's or an instrument's extension.
bool isModuleName(const std::string& name);
// False with a message when an output would be written over an input, or a
// render over anything named as a module.
bool checkOutputs(const Options& options, std::string& error);

} // namespace zkplay
