// What a save in another format cannot hold of a song, counted by kind: told
// by the command-line converter and by the tracker before it saves.
#pragma once

#include "sound/Module.h"

#include <string>
#include <vector>

namespace kvb {

struct Loss {
    // "MOD holds 31 samples: %u {instrument|instruments} beyond them dropped":
    // the count at %u, and of each {one|many} the words that agree with it.
    std::string what;
    unsigned count = 0;
};

// The kinds with a count above zero, for FORMAT_MOD or FORMAT_XM (ZKM holds everything).
std::vector<Loss> conversionLosses(const Module& module, u8 format);
// The line a loss is told in.
std::string lossText(const Loss& loss);

} // namespace kvb
