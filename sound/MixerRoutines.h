// The mixer's inner loops: one table look-up and one addition per voice,
// output channel and frame, no interpolation, no bounds checks. The position
// is 32.32 fixed point whose fraction carries into the integer part; reads
// past the end within one chunk land in the sample's guard bytes.
//
// Six variants (stereo, mono, surround; 8-bit or 16-bit data), chosen when a
// voice changes. Each mixes up to MIX_GROUP voices of its kind in one pass
// over the accumulator, so that an entry is loaded and stored once for the
// group rather than once per voice; integer sums do not depend on the order
// of their terms, so the result is the same as one voice after the other.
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
    const u8* data = nullptr;  // start of the sample data
    pc::u64 position = 0;      // (value index << 32) | fraction
    pc::u64 step = 0;          // the same fixed point
    const i32* rowA = nullptr; // mono: the volume's rows
    const i32* rowB = nullptr;
    const MixPair* pairA = nullptr; // stereo and surround
    const MixPair* pairB = nullptr;
};

// Voices mixed in one pass at most: more would not stay in the registers.
constexpr int MIX_GROUP = 2;

// How a pass meets the accumulator: adding to what it holds, or, as the
// first pass over a chunk, writing the silence level plus its voices (the
// entries need no filling beforehand).
struct MixBase {
    bool fresh = false;
    i32 silence = 0;
};

// Mixes `frames` frames of `count` (1..MIX_GROUP) voices of the routine's
// kind into out, and moves each run's position on.
using MixRoutine = void (*)(MixRun* runs, int count, i32* out, int frames, MixBase base);

namespace detail {

// Everything of a pass is inlined into one function (always_inline below):
// a voice's state left in an object whose address is passed on would be
// reloaded after every store to the accumulator, which might alias it.

template <bool Wide, typename T>
[[gnu::always_inline]] inline T lookUp(const u8* data, pc::u32 index, const T* a, const T* b) {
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

// One voice in the loop. Its constants live in this local object, not in
// the caller's record: stores to the accumulator could otherwise alias them
// and force a reload on every frame.
template <MixLayout L, bool Wide> struct Voice {
    using Entry = std::conditional_t<L == MixLayout::Mono, i32, MixPair>;

    const u8* data = nullptr;
    const Entry* a = nullptr;
    const Entry* b = nullptr;
    pc::u64 position = 0;
    pc::u64 step = 0;

    [[gnu::always_inline]] inline void load(const MixRun& run) {
        data = run.data;
        if constexpr (L == MixLayout::Mono) {
            a = run.rowA;
            b = run.rowB;
        } else {
            a = run.pairA;
            b = run.pairB;
        }
        position = run.position;
        step = run.step;
    }
    [[gnu::always_inline]] inline void store(MixRun& run) const { run.position = position; }

    [[gnu::always_inline]] inline Entry value() const {
        return lookUp<Wide>(data, pc::u32(position >> 32), a, b);
    }
    [[gnu::always_inline]] inline void advance() { position += step; }
};

template <MixLayout L, bool Wide, int N, bool Fresh> struct Group {
    using V = Voice<L, Wide>;
    using Entry = typename V::Entry;
    static constexpr int width = L == MixLayout::Mono ? 1 : 2;

    V voices[N] = {};
    Entry silence = {};

    // Stereo: L += A[left], R += A[right]; surround: L += A[vol], R -= A[vol].
    // The pair table holds both sides.
    template <std::size_t... I>
    [[gnu::always_inline]] inline void frame(i32* out, std::index_sequence<I...>) {
        Entry sum = silence;
        if constexpr (!Fresh) std::memcpy(&sum, out, sizeof sum);
        // Every read first, then every step on.
        ((sum += voices[I].value()), ...);
        std::memcpy(out, &sum, sizeof sum);
        (voices[I].advance(), ...);
    }
    template <std::size_t... F>
    [[gnu::always_inline]] inline void block(i32* out, std::index_sequence<F...>) {
        (frame(out + F * width, std::make_index_sequence<N>{}), ...);
    }

    [[gnu::always_inline]] inline void run(MixRun* runs, i32* out, int frames) {
        for (int i = 0; i < N; ++i)
            voices[i].load(runs[i]);
        // Unrolled by fewer frames the more voices a frame holds.
        constexpr int unroll = 32 / N;
        for (; frames >= unroll; frames -= unroll) {
            block(out, std::make_index_sequence<unroll>{});
            out += unroll * width;
        }
        for (; frames > 0; --frames) {
            frame(out, std::make_index_sequence<N>{});
            out += width;
        }
        for (int i = 0; i < N; ++i)
            voices[i].store(runs[i]);
    }
};

template <MixLayout L, bool Wide, int N, bool Fresh>
void mixGroup(MixRun* runs, i32* out, int frames, i32 silence) {
    Group<L, Wide, N, Fresh> g;
    g.silence = typename Group<L, Wide, N, Fresh>::Entry{} + silence;
    g.run(runs, out, frames);
}

template <MixLayout L, bool Wide, int N>
void mixFresh(MixRun* runs, i32* out, int frames, MixBase base) {
    if (base.fresh)
        mixGroup<L, Wide, N, true>(runs, out, frames, base.silence);
    else
        mixGroup<L, Wide, N, false>(runs, out, frames, 0);
}

template <MixLayout L, bool Wide, std::size_t... N>
void mixCount(MixRun* runs, int count, i32* out, int frames, MixBase base,
              std::index_sequence<N...>) {
    // count is 1..MIX_GROUP: exactly one of these runs.
    (void)((count == int(N + 1) ? (mixFresh<L, Wide, int(N + 1)>(runs, out, frames, base), true)
                                : false) ||
           ...);
}

} // namespace detail

template <MixLayout L, bool Wide>
void mixRoutine(MixRun* runs, int count, i32* out, int frames, MixBase base) {
    detail::mixCount<L, Wide>(runs, count, out, frames, base,
                              std::make_index_sequence<MIX_GROUP>{});
}

} // namespace kvb
