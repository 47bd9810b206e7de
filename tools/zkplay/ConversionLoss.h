// What a conversion loses: the sound library's analysis, which the tracker shares.
#pragma once

#include "sound/formats/ConversionLoss.h"

namespace zkplay {

using kvb::conversionLosses;
using kvb::Loss;
using kvb::lossText;

} // namespace zkplay
