#include "sound/MixerInterpolation.h"

#include <cmath>
#include <cstring>

namespace kvb {

namespace {

const char* const kNames[MIX_INTERPOLATIONS] = {"nearest", "linear", "cubic", "sinc"};

// The modified Bessel function I0 by its series (the library's general one
// costs more than the whole table is worth).
double besselI0(double x) {
    double sum = 1, term = 1;
    for (int k = 1; k < 40; ++k) {
        term *= (x / (2 * k)) * (x / (2 * k));
        sum += term;
        if (term < sum * 1e-17) break;
    }
    return sum;
}

// Kaiser window of the given shape over the kernel's half-width.
double kaiser(double t, double halfWidth, double beta) {
    const double r = t / halfWidth;
    if (r <= -1 || r >= 1) return 0;
    return besselI0(beta * std::sqrt(1 - r * r)) / besselI0(beta);
}

// Rows of weights by phase, taken at each phase's middle so that rounding
// the fraction down errs by half a phase at most either way.
template <int Taps> struct WeightTable {
    alignas(32) float w[PHASES * Taps] = {};
    template <typename Weight> explicit WeightTable(Weight weight) {
        for (int p = 0; p < PHASES; ++p) {
            const double f = (p + 0.5) / PHASES;
            double row[Taps], sum = 0;
            for (int k = 0; k < Taps; ++k)
                sum += row[k] = weight(k, f);
            for (int k = 0; k < Taps; ++k)
                w[p * Taps + k] = float(row[k] / sum);
        }
    }
};

// Catmull-Rom: through the two middle values with the slopes of their
// neighbours; taps at -1..+2.
double cubicWeight(int k, double x) {
    switch (k) {
    case 0:
        return 0.5 * (-x + 2 * x * x - x * x * x);
    case 1:
        return 0.5 * (2 - 5 * x * x + 3 * x * x * x);
    case 2:
        return 0.5 * (x + 4 * x * x - 3 * x * x * x);
    default:
        return 0.5 * (-x * x + x * x * x);
    }
}

// A Kaiser-windowed sinc over 8 taps at -3..+4.
double sincWeight(int k, double f) {
    constexpr double kPi = 3.14159265358979323846;
    constexpr double kBeta = 7.0;
    const double t = (k - 3) - f;
    const double s = t == 0 ? 1.0 : std::sin(kPi * t) / (kPi * t);
    return s * kaiser(t, SINC_TAPS / 2.0, kBeta);
}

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

const float* interpolationWeights(int mode) {
    if (mode == MIX_CUBIC) {
        static const WeightTable<CUBIC_TAPS> cubic(cubicWeight);
        return cubic.w;
    }
    if (mode == MIX_SINC) {
        static const WeightTable<SINC_TAPS> sinc(sincWeight);
        return sinc.w;
    }
    return nullptr;
}

} // namespace kvb
