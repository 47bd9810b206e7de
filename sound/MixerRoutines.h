// The mixer's inner loops: one table look-up and one addition per voice,
// output channel and frame, no interpolation, no bounds checks. The position
// is 32.32 fixed point whose fraction carries into the integer part; reads
// past the end within one chunk land in the sample's guard bytes.
//
// Six variants (stereo, mono, surround; 8-bit or 16-bit data), each unrolled
// by 32 frames with a frame-by-frame tail, chosen when a voice changes.
#pragma once

#include "sound/MixerTables.h"

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <type_traits>
#include <utility>

namespace kvb {

enum class MixLayout { Stereo, Mono, Surround };

// Both sides of one table entry, added to a left-right pair of the
// accumulator at once (a 64-bit vector where the compiler has one).
using MixPair = i32 __attribute__((vector_size(8)));

// A voice's rows of the volume tables laid side by side: for stereo the
// entries of its left and right volumes, for surround the entry of its
// volume and its negation. Rebuilt when those volumes change.
struct MixPairTable {
    int left = -1, right = -1; // the volumes it was built for
    bool wide = false;         // b holds the low-byte entries too
    MixPair a[MIXER_COLUMNS] = {};
    MixPair b[MIXER_COLUMNS] = {};
};

// What a routine needs of a voice: its data, where it is and how it moves,
// and its table rows.
struct MixRun {
    const u8* data = nullptr; // start of the sample data
    pc::u64 position = 0;     // (value index << 32) | fraction
    pc::u64 step = 0;         // the same fixed point
    const i32* rowA = nullptr; // mono: the volume's rows
    const i32* rowB = nullptr;
    const MixPair* pairA = nullptr; // stereo and surround
    const MixPair* pairB = nullptr;
};

using MixRoutine = void (*)(MixRun& run, i32* out, int frames);

namespace detail {

template <bool Wide, typename T> inline T lookUp(const u8* data, pc::u32 index, const T* a, const T* b) {
    if constexpr (Wide) {
        const u8* p = data + std::size_t(index) * 2;
        if constexpr (std::endian::native == std::endian::little) {
            // One load for both bytes of the little-endian value.
            std::uint16_t w;
            std::memcpy(&w, p, 2);
            return a[w >> 8] + b[w & 0xFF];
        } else {
            return a[p[1]] + b[p[0]];
        }
    } else {
        return a[data[index]];
    }
}

// The loop's constants live in this local object, not in the caller's
// record: stores to the accumulator could otherwise alias them and force a
// reload on every frame.
template <MixLayout L, bool Wide> struct Frame {
    static constexpr int width = L == MixLayout::Mono ? 1 : 2;
    using Entry = std::conditional_t<L == MixLayout::Mono, i32, MixPair>;

    const u8* data;
    pc::u64 step;
    const Entry* a;
    const Entry* b;

    inline void mix(pc::u64& pos, i32* out) const {
        pc::u32 index = pc::u32(pos >> 32);
        if constexpr (L == MixLayout::Mono) {
            out[0] += lookUp<Wide>(data, index, a, b);
        } else {
            // Stereo: L += A[left], R += A[right]; surround: L += A[vol],
            // R -= A[vol]. The pair table holds both sides.
            MixPair v = lookUp<Wide>(data, index, a, b);
            MixPair sum;
            std::memcpy(&sum, out, sizeof sum);
            sum += v;
            std::memcpy(out, &sum, sizeof sum);
        }
        pos += step;
    }

    template <std::size_t... I> inline void block(pc::u64& pos, i32* out, std::index_sequence<I...>) const {
        (mix(pos, out + I * width), ...);
    }
};

} // namespace detail

template <MixLayout L, bool Wide> void mixRoutine(MixRun& run, i32* out, int frames) {
    using F = detail::Frame<L, Wide>;
    F f;
    f.data = run.data;
    f.step = run.step;
    if constexpr (L == MixLayout::Mono) {
        f.a = run.rowA;
        f.b = run.rowB;
    } else {
        f.a = run.pairA;
        f.b = run.pairB;
    }
    constexpr int kUnroll = 32;
    pc::u64 pos = run.position;
    for (; frames >= kUnroll; frames -= kUnroll) {
        f.block(pos, out, std::make_index_sequence<kUnroll>{});
        out += kUnroll * F::width;
    }
    for (; frames > 0; --frames) {
        f.mix(pos, out);
        out += F::width;
    }
    run.position = pos;
}

} // namespace kvb
