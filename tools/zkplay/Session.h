// What every zkplay mode shares: loading the module with clear messages, the
// library settings from the options, the stop signals, and a tick handler
// that plays the song up to its length (as many times as asked) and then holds.
#pragma once

#include "Options.h"
#include "sound/Module.h"
#include "sound/SongLength.h"

#include <string>

namespace zkplay {

// The module, or null after saying why on stderr. A file that exists is
// opened as it is named (one without an extension by probing the formats);
// a name that does not exist and has no extension tries the format
// extensions, as the library does.
kvb::Module* loadModule(const std::string& file, kvb::u8* format);
const char* formatName(kvb::u8 format);

// Mixing rate and amplification into the library's device settings.
void applySettings(const Options& options);
// The output mode bits the options ask for.
kvb::u16 wantedOutputMode(const Options& options);

// Initialises the library with device `number` (0-3; -1 probes them all);
// false after a message that says which cards the machine has.
bool initCard(int number, Device device);

// What is played of a module: from where, for how long, how many times.
struct Song {
    kvb::u16 startPosition = 0;
    kvb::SongLength length;
    unsigned loops = 1; // 0 = for ever
};
// The sequence the options choose (--subsong, --start) with its length;
// false after a message when it does not exist.
bool chooseSong(const Options& options, const std::string& file, const kvb::Module& module,
                Song& song);

// Prepares the library's player for the song (start position, muted
// tracks) and installs the counting tick handler.
void startSong(const Options& options, kvb::Module& module, const Song& song);
// The player's tick, counted: after the song's ticks (0: none) the song
// starts again at its position while passes remain, then holds and
// songEnded() turns true; endFrame() is the mixer's frame count then.
void countingTick();
bool songEnded();
// True when the next tick would end the song.
bool atSongEnd();
kvb::u32 ticksPlayed();
void setTicksPlayed(kvb::u32 ticks);
pc::u64 endFrame();

// SIGINT and SIGTERM set a flag instead of ending the process, so that the
// terminal and unfinished files are put right first.
void catchStopSignals();
void releaseStopSignals();
int stopSignal(); // 0 while none came
// 130 or 143 after a signal, else `code`.
int exitCodeAfterSignal(int code);

// data/demo.zkm next to the build or the sources, or "".
std::string findDemo(const char* argv0);

} // namespace zkplay
