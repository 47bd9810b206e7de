// The program's command line: an argument made wholly of options holds one
// or more (every '/' starts one, so /S1/A220 holds two); any other argument
// is a module path, and the first one names the module to load.
#pragma once

#include "pc/Types.h"
#include "sound/SoundDevice.h"

namespace zk {

constexpr int OPTION_VALUE_LENGTH = 11; // characters kept of an option's value
constexpr int ARGUMENT_LENGTH = 1023;   // characters kept of a file argument (host paths are long)

class CommandLine {
  public:
    CommandLine(int count, char** arguments) : count_(count), arguments_(arguments) {}

    // Some '/' in some argument (from argument 1 on) is followed by `name`,
    // compared case-insensitively over the length of `name`.
    bool hasOption(const char* name) const;
    // The text after the option's name (one ':' or '=' skipped) up to the next
    // '/' or the end of the argument, cut to 11 characters. The buffer holds
    // OPTION_VALUE_LENGTH + 1 bytes. False (and an empty value) when absent.
    bool getOptionValue(const char* name, char* buffer) const;
    // The next argument that is not made of options; empty when none is
    // left. The buffer holds ARGUMENT_LENGTH + 1 bytes.
    void nextArgument(char* buffer);

    int count() const { return count_; }
    char** arguments() const { return arguments_; }

  private:
    const char* find(const char* name) const;

    int count_ = 0;
    char** arguments_ = nullptr;
    int position_ = 1;
};

// True when the whole argument has the form of options ("/S1", "/S2/A240",
// "/HELP"); a host path such as "/music/song.xm" has not.
bool isSwitchArgument(const char* argument);

// Optional blanks, an optional sign and decimal digits; no digits give 0.
int readDecimal(const char* text);
// Hexadecimal digits up to the first other character.
pc::u32 readHexadecimal(const char* text);

// "A", "I", "D", "B" and "T" into the device settings; absent options leave
// their setting alone, a buffer size outside 256..32768 is ignored.
void readDeviceOptions(const CommandLine& line, kvb::DeviceSettings& settings);
// "/S" initialises that device, otherwise the library detects one.
bool initSoundFromOptions(const CommandLine& line);

} // namespace zk
