// Fixed tables of the player's pitch and waveform arithmetic.
#pragma once

#include <cstdint>

namespace kvb {

// The four modulation waveforms, 64 signed entries each (index = position & 63).
constexpr int kWaveformLength = 64;
const std::int32_t* sineWave();
const std::int32_t* rampDownWave();
const std::int32_t* rampUpWave();
const std::int32_t* squareWave();

// Periodic-mode finetune factors (16384 = unchanged) for the 16 finetune steps;
// step 8 is the neutral one.
const std::int32_t* finetuneFactors();

} // namespace kvb
