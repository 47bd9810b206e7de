// Offline rendering to a WAV file, in virtual time: straight from the mixer,
// or through a card's whole path (driver, DSP, DMA, the virtual card).
#pragma once

#include "Options.h"
#include "sound/Module.h"
#include "sound/SongLength.h"

namespace zkplay {

int renderWithMixer(const Options& options, kvb::Module& module, const kvb::SongLength& length);
int renderWithCard(const Options& options, kvb::Module& module, const kvb::SongLength& length);

} // namespace zkplay
