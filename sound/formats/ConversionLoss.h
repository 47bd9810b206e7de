// What a save in another format cannot hold of a song, counted by kind: told
// by the command-line converter and by the tracker before it saves.
#pragma once

#include "sound/Module.h"

#include <string>
#include <vector>

namespace kvb {

struct Loss {
    std::string what; // "MOD holds one effect column: %u commands of the second column dropped"
    unsigned count = 0;
};

// The kinds with a count above zero, for FORMAT_MOD or FORMAT_XM (ZKM holds everything).
std::vector<Loss> conversionLosses(const Module& module, u8 format);
// The line a loss is told in.
std::string lossText(const Loss& loss);

} // namespace kvb
