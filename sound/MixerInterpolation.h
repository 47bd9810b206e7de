// How the software mixer reads a sample between its values: the nearest
// value (the default, and what the Sound Blaster path plays), a straight
// line between two, a 4-point cubic, or an 8-tap windowed sinc. The three
// smooth kinds take a few values before and after the position (its taps);
// at a loop join and a ping-pong turn those are the values the voice plays
// there, taken from inside the sample.
#pragma once

#include "pc/Types.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include <bit>
#include <cstring>
#include <type_traits>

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
template <> struct InterpolationTaps<MIX_NEAREST> { static constexpr int before = 0, after = 0; };
template <> struct InterpolationTaps<MIX_LINEAR> { static constexpr int before = 0, after = 1; };
template <> struct InterpolationTaps<MIX_CUBIC> { static constexpr int before = 1, after = 2; };
template <> struct InterpolationTaps<MIX_SINC> { static constexpr int before = 3, after = 4; };

constexpr int SINC_TAPS = 8;
constexpr int CUBIC_TAPS = 4;
constexpr int PHASE_BITS = 10;
constexpr int PHASES = 1 << PHASE_BITS;
// For the cubic and the sinc: PHASES rows of weights for the values from
// `before` places ahead of the position on, by the top bits of its
// fraction; each row sums to 1. Null for the other modes.
const float* interpolationWeights(int mode);

// The value at a fraction between the taps, read(i) giving the value i
// places from the position's; `weights` is interpolationWeights(Mode).
template <int Mode, typename Read>
[[gnu::always_inline]] inline float interpolate(const Read& read, pc::u32 fraction,
                                                const float* weights) {
    if constexpr (Mode == MIX_NEAREST) {
        (void)fraction, (void)weights;
        return read(0);
    } else if constexpr (Mode == MIX_LINEAR) {
        (void)weights;
        const float x = float(fraction) * (1.0f / 4294967296.0f);
        const float a = read(0);
        return a + (read(1) - a) * x;
    } else {
        constexpr int taps = Mode == MIX_CUBIC ? CUBIC_TAPS : SINC_TAPS;
        const float* w = weights + (fraction >> (32 - PHASE_BITS)) * taps;
        float sum = 0;
        for (int k = 0; k < taps; ++k)
            sum += w[k] * read(k - InterpolationTaps<Mode>::before);
        return sum;
    }
}

namespace detail {

using Floats4 = float __attribute__((vector_size(16)));
using Bytes4 = signed char __attribute__((vector_size(4)));
using Shorts4 = short __attribute__((vector_size(8)));

// Four values from p as floats.
template <bool Wide> [[gnu::always_inline]] inline Floats4 loadFour(const pc::u8* p) {
#if defined(__SSE2__)
    // The compilers widen one value at a time; unpacking each value into
    // the top of a 32-bit lane and shifting it down signed does all four.
    if constexpr (Wide) {
        const __m128i v = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(p));
        return Floats4(_mm_cvtepi32_ps(_mm_srai_epi32(_mm_unpacklo_epi16(v, v), 16)));
    } else {
        pc::u32 bytes;
        __builtin_memcpy(&bytes, p, 4);
        const __m128i b = _mm_cvtsi32_si128(int(bytes));
        const __m128i w = _mm_unpacklo_epi8(b, b);
        return Floats4(_mm_cvtepi32_ps(_mm_srai_epi32(_mm_unpacklo_epi16(w, w), 24)));
    }
#endif
    if constexpr (Wide) {
        Shorts4 v; // little-endian 16-bit values, as the samples are kept
        __builtin_memcpy(&v, p, sizeof v);
        return __builtin_convertvector(v, Floats4);
    } else {
        Bytes4 v;
        __builtin_memcpy(&v, p, sizeof v);
        return __builtin_convertvector(v, Floats4);
    }
}

[[gnu::always_inline]] inline Floats4 weightsAt(const float* w) {
    Floats4 v;
    __builtin_memcpy(&v, w, sizeof v);
    return v;
}

} // namespace detail

// The weighted taps of the cubic or the sinc straight from the data, in
// four lanes; their sum, (lane 0 + lane 2) + (lane 1 + lane 3), is the value.
template <int Mode, bool Wide>
[[gnu::always_inline]] inline detail::Floats4 weightedTaps(const pc::u8* data, pc::i64 index,
                                                           pc::u32 fraction, const float* weights) {
    constexpr int unit = Wide ? 2 : 1;
    constexpr int taps = Mode == MIX_CUBIC ? CUBIC_TAPS : SINC_TAPS;
    const pc::u8* p = data + (index - InterpolationTaps<Mode>::before) * unit;
    const float* w = weights + (fraction >> (32 - PHASE_BITS)) * taps;
    detail::Floats4 sum = detail::loadFour<Wide>(p) * detail::weightsAt(w);
    if constexpr (taps == 8) sum += detail::loadFour<Wide>(p + 4 * unit) * detail::weightsAt(w + 4);
    return sum;
}

// interpolate() straight from the data, all taps inside it: the values as
// stored (signed bytes, or 16-bit values), `index` the position's.
template <int Mode, bool Wide>
[[gnu::always_inline]] inline float interpolateData(const pc::u8* data, pc::i64 index,
                                                    pc::u32 fraction, const float* weights) {
    constexpr int unit = Wide ? 2 : 1;
    auto at = [&](pc::i64 i) -> float {
        if constexpr (Wide) {
            const pc::u8* p = data + i * 2;
            return float(pc::i16(pc::u16(p[0] | (p[1] << 8))));
        } else {
            return float(pc::i8(data[i]));
        }
    };
    if constexpr (Mode == MIX_NEAREST || Mode == MIX_LINEAR ||
                  (Wide && std::endian::native != std::endian::little)) {
        return interpolate<Mode>([&](int k) { return at(index + k); }, fraction, weights);
    } else {
        (void)unit;
        const detail::Floats4 sum = weightedTaps<Mode, Wide>(data, index, fraction, weights);
        return (sum[0] + sum[2]) + (sum[1] + sum[3]);
    }
}

} // namespace kvb
