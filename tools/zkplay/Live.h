// Playing in real time through the virtual PC and the host's audio output.
#pragma once

#include "Options.h"
#include "sound/Module.h"
#include "sound/SongLength.h"

namespace zkplay {

int playLive(const Options& options, kvb::Module& module, const kvb::SongLength& length);

} // namespace zkplay
