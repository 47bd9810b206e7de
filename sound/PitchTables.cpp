/*
 * Computes the waveforms and finetune factors once, when an accessor is first called, and hands
 * out pointers into that one static object.
 */
#include "sound/PitchTables.h"

#include <array>
#include <cmath>

namespace kvb {

namespace {

struct Tables {
    std::array<std::int32_t, kWaveformLength> sine{};
    std::array<std::int32_t, kWaveformLength> rampDown{};
    std::array<std::int32_t, kWaveformLength> rampUp{};
    std::array<std::int32_t, kWaveformLength> square{};
    std::array<std::int32_t, 16> finetune{};

    Tables() {
        const long double pi = 3.14159265358979323846264338327950288L;
        for (int i = 0; i < kWaveformLength; ++i) {
            // Truncating toward zero keeps both halves symmetric: entry 1 is 12.5 cut to 12, entry
            // 63 is -12.
            sine[i] = std::int32_t(std::trunc(128.0L * std::sin(2.0L * pi * i / 64.0L)));
            // Falls from 128 to -124 at entry 63; rampUp holds the same values in reverse.
            rampDown[i] = 128 - 4 * i;
            rampUp[i] = -124 + 4 * i;
            square[i] = i < 32 ? 128 : -128;
        }
        // A step is 1/96 octave: x = 0 gives 16384 x 2^(1/12) = 17358, x = 8 exactly 16384.
        for (int x = 0; x < 16; ++x)
            finetune[x] = std::int32_t(std::floor(16384.0L * std::exp2((8.0L - x) / 96.0L)));
    }
};

const Tables& tables() {
    static const Tables t;
    return t;
}

} // namespace

const std::int32_t* sineWave() {
    return tables().sine.data();
}
const std::int32_t* rampDownWave() {
    return tables().rampDown.data();
}
const std::int32_t* rampUpWave() {
    return tables().rampUp.data();
}
const std::int32_t* squareWave() {
    return tables().square.data();
}
const std::int32_t* finetuneFactors() {
    return tables().finetune.data();
}

} // namespace kvb
