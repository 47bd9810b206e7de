// How the software mixer reads a sample between its values: the nearest
// value (the default, and what the Sound Blaster path plays), a straight
// line between two, a 4-point cubic, or an 8-tap windowed sinc. The three
// smooth kinds take a few values before and after the position (its taps);
// at a loop join and a ping-pong turn those are the values the voice plays
// there, taken from inside the sample.
#pragma once

#include "pc/Types.h"

namespace kvb {

enum MixerInterpolation : pc::u8 {
    MIX_NEAREST = 0,
    MIX_LINEAR = 1,
    MIX_CUBIC = 2,
    MIX_SINC = 3,
};
constexpr int MIX_INTERPOLATIONS = 4;

// "nearest", "linear", "cubic", "sinc"; null out of range.
const char* interpolationName(int mode);
// The mode of a name, -1 when there is none.
int interpolationByName(const char* name);

// Taps before and after the value at the position.
template <int Mode> struct InterpolationTaps;
template <> struct InterpolationTaps<MIX_NEAREST> {
    static constexpr int before = 0, after = 0;
};
template <> struct InterpolationTaps<MIX_LINEAR> {
    static constexpr int before = 0, after = 1;
};
template <> struct InterpolationTaps<MIX_CUBIC> {
    static constexpr int before = 1, after = 2;
};
template <> struct InterpolationTaps<MIX_SINC> {
    static constexpr int before = 3, after = 4;
};

constexpr int SINC_TAPS = 8;
constexpr int SINC_PHASE_BITS = 10;
constexpr int SINC_PHASES = 1 << SINC_PHASE_BITS;
// SINC_PHASES rows of SINC_TAPS weights for the values at -3..+4 from the
// position, by the top bits of its fraction; each row sums to 1.
const float* sincWeights();

// The value at a fraction between the taps, read(i) giving the value i
// places from the position's (16-bit scale); `sinc` is sincWeights().
template <int Mode, typename Read>
[[gnu::always_inline]] inline float interpolate(const Read& read, pc::u32 fraction, const float* sinc) {
    if constexpr (Mode == MIX_NEAREST) {
        (void)fraction, (void)sinc;
        return read(0);
    } else if constexpr (Mode == MIX_LINEAR) {
        (void)sinc;
        const float x = float(fraction) * (1.0f / 4294967296.0f);
        const float a = read(0);
        return a + (read(1) - a) * x;
    } else if constexpr (Mode == MIX_CUBIC) {
        // Catmull-Rom: through both middle values with the slopes of their
        // neighbours.
        (void)sinc;
        const float x = float(fraction) * (1.0f / 4294967296.0f);
        const float p0 = read(-1), p1 = read(0), p2 = read(1), p3 = read(2);
        return p1 + 0.5f * x *
                        (p2 - p0 + x * (2.0f * p0 - 5.0f * p1 + 4.0f * p2 - p3 + x * (3.0f * (p1 - p2) + p3 - p0)));
    } else {
        const float* w = sinc + (fraction >> (32 - SINC_PHASE_BITS)) * SINC_TAPS;
        float sum = 0;
        for (int k = 0; k < SINC_TAPS; ++k) sum += w[k] * read(k - 3);
        return sum;
    }
}

} // namespace kvb
