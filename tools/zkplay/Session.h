// What every zkplay mode shares: loading the module with the library's
// messages, the library settings from the options, and a tick handler that
// plays the song up to its length and then holds.
#pragma once

#include "Options.h"
#include "sound/Module.h"

#include <string>

namespace zkplay {

// The module, or null after printing "Error while loading ..." on stderr.
kvb::Module* loadModule(const std::string& file, kvb::u8* format);
const char* formatName(kvb::u8 format);

// Mixing rate and amplification into the library's device settings.
void applySettings(const Options& options);
// The output mode bits the options ask for.
kvb::u16 wantedOutputMode(const Options& options);

// The player's tick, counted: after `limit` ticks (0: none) the song holds
// and songEnded() turns true; endFrame() is the mixer's frame count then.
void countTicks(kvb::u32 limit);
void countingTick();
bool songEnded();
kvb::u32 ticksPlayed();
pc::u64 endFrame();

// data/demo.zkm next to the build or the sources, or "".
std::string findDemo(const char* argv0);

} // namespace zkplay
