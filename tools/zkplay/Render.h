// Offline rendering to a WAV (or raw) file, in virtual time: straight from
// the mixer, or through a card's whole path (driver, DSP, DMA, the virtual card).
#pragma once

#include "Options.h"
#include "Output.h"
#include "Session.h"
#include "sound/Module.h"

namespace zkplay {

int renderWithMixer(const Options& options, kvb::Module& module, const Song& song,
                    const OutputTarget& target);
int renderWithCard(const Options& options, kvb::Module& module, const Song& song,
                   const OutputTarget& target);

} // namespace zkplay
