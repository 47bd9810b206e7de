#include "sound/MixerInterpolation.h"

#include <cmath>
#include <cstring>

namespace kvb {

namespace {

const char* const kNames[MIX_INTERPOLATIONS] = {"nearest", "linear", "cubic", "sinc"};

// Kaiser window of the given shape over the kernel's half-width.
double kaiser(double t, double halfWidth, double beta) {
    const double r = t / halfWidth;
    if (r <= -1 || r >= 1) return 0;
    return std::cyl_bessel_i(0.0, beta * std::sqrt(1 - r * r)) / std::cyl_bessel_i(0.0, beta);
}

struct SincTable {
    float w[SINC_PHASES * SINC_TAPS] = {};
    SincTable() {
        constexpr double kPi = 3.14159265358979323846;
        constexpr double kBeta = 7.0;
        for (int p = 0; p < SINC_PHASES; ++p) {
            // The phase's middle, so that the rounding down of the fraction
            // errs by half a phase at most either way.
            const double f = (p + 0.5) / SINC_PHASES;
            double row[SINC_TAPS], sum = 0;
            for (int k = 0; k < SINC_TAPS; ++k) {
                const double t = (k - 3) - f;
                const double s = t == 0 ? 1.0 : std::sin(kPi * t) / (kPi * t);
                row[k] = s * kaiser(t, SINC_TAPS / 2.0, kBeta);
                sum += row[k];
            }
            for (int k = 0; k < SINC_TAPS; ++k) w[p * SINC_TAPS + k] = float(row[k] / sum);
        }
    }
};

} // namespace

const char* interpolationName(int mode) {
    return mode >= 0 && mode < MIX_INTERPOLATIONS ? kNames[mode] : nullptr;
}

int interpolationByName(const char* name) {
    if (!name) return -1;
    for (int m = 0; m < MIX_INTERPOLATIONS; ++m)
        if (std::strcmp(name, kNames[m]) == 0) return m;
    return -1;
}

const float* sincWeights() {
    static const SincTable table;
    return table.w;
}

} // namespace kvb
