// The mixer's inner loops: one table look-up and one addition per voice,
// output channel and frame, no interpolation, no bounds checks. The position
// is 32.32 fixed point whose fraction carries into the integer part; reads
// past the end within one chunk land in the sample's guard bytes.
//
// Six variants (stereo, mono, surround; 8-bit or 16-bit data), each unrolled
// by 32 frames with a frame-by-frame tail, chosen when a voice changes.
#pragma once

#include "sound/MixerTables.h"

#include <cstddef>
#include <utility>

namespace kvb {

enum class MixLayout { Stereo, Mono, Surround };

// What a routine needs of a voice: its data, where it is and how it moves,
// and its table rows.
struct MixRun {
    const u8* data = nullptr; // start of the sample data
    pc::u64 position = 0;     // (value index << 32) | fraction
    pc::u64 step = 0;         // the same fixed point
    const i32* leftA = nullptr;
    const i32* leftB = nullptr;
    const i32* rightA = nullptr;
    const i32* rightB = nullptr;
};

using MixRoutine = void (*)(MixRun& run, i32* out, int frames);

namespace detail {

template <bool Wide> inline i32 lookUp(const u8* data, pc::u32 index, const i32* a, const i32* b) {
    if constexpr (Wide) {
        const u8* p = data + std::size_t(index) * 2;
        return a[p[1]] + b[p[0]];
    } else {
        return a[data[index]];
    }
}

template <MixLayout L, bool Wide> struct Frame {
    static constexpr int width = L == MixLayout::Mono ? 1 : 2;

    static inline void mix(const MixRun& r, pc::u64& pos, i32* out) {
        pc::u32 index = pc::u32(pos >> 32);
        if constexpr (L == MixLayout::Stereo) {
            out[0] += lookUp<Wide>(r.data, index, r.leftA, r.leftB);
            out[1] += lookUp<Wide>(r.data, index, r.rightA, r.rightB);
        } else if constexpr (L == MixLayout::Mono) {
            out[0] += lookUp<Wide>(r.data, index, r.leftA, r.leftB);
        } else {
            i32 v = lookUp<Wide>(r.data, index, r.leftA, r.leftB);
            out[0] += v;
            out[1] -= v; // the right side inverted
        }
        pos += r.step;
    }

    template <std::size_t... I>
    static inline void block(const MixRun& r, pc::u64& pos, i32* out, std::index_sequence<I...>) {
        (mix(r, pos, out + I * width), ...);
    }
};

} // namespace detail

template <MixLayout L, bool Wide> void mixRoutine(MixRun& run, i32* out, int frames) {
    using F = detail::Frame<L, Wide>;
    constexpr int kUnroll = 32;
    pc::u64 pos = run.position;
    for (; frames >= kUnroll; frames -= kUnroll) {
        F::block(run, pos, out, std::make_index_sequence<kUnroll>{});
        out += kUnroll * F::width;
    }
    for (; frames > 0; --frames) {
        F::mix(run, pos, out);
        out += F::width;
    }
    run.position = pos;
}

} // namespace kvb
