// The inner loops and the conversions are the hottest code of the program:
// GCC's -O2 leaves their simple loops scalar, so this file asks for more.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC optimize("O3")
#endif

#include "sound/Mixer.h"

#include "pc/Platform.h"
#include "sound/MixerLoopGuard.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <new>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace kvb {

namespace {

void noTick() {}

constexpr int MIX_ROUTINE_KINDS = 6;
constexpr int kBlock = 16;

// Voices of one routine waiting to be mixed in one pass.
struct MixBatch {
    MixRoutine routine = nullptr;
    int count = 0;
    int voices[MIX_GROUP] = {};
    MixRun runs[MIX_GROUP];
    pc::u64 starts[MIX_GROUP] = {}; // where each run began (ping-pong voices move on from it)
};

// A voice's gains on the smooth path (accumulator units per 16-bit value),
// moving towards those of its volumes when it ramps.
struct SmoothGains {
    float left = 0, right = 0; // right negated for surround; mono uses left
    float targetLeft = 0, targetRight = 0;
    float fromLeft = 0, fromRight = 0; // where the ramp began
    float stepLeft = 0, stepRight = 0;
    int rampFrames = 0; // frames of the ramp still to go
    int rampLength = 0;
    bool live = false; // has sounded since its start (a new note ramps up from silence)

    // The gains `frames` frames further on. Each frame's gain is worked out
    // from the ramp's start, not summed, so skipping frames gives exactly
    // what mixing them gives.
    void advance(int frames) {
        if (rampFrames <= 0) return;
        rampFrames = frames >= rampFrames ? 0 : rampFrames - frames;
        if (rampFrames == 0) {
            left = targetLeft;
            right = targetRight;
            return;
        }
        const float k = float(rampLength - rampFrames);
        left = fromLeft + stepLeft * k;
        right = fromRight + stepRight * k;
    }
    void rampTo(float l, float r, int frames) {
        fromLeft = left;
        fromRight = right;
        targetLeft = l;
        targetRight = r;
        stepLeft = (l - left) / float(frames);
        stepRight = (r - right) / float(frames);
        rampFrames = rampLength = frames;
    }
};

// A voice that was stopped or replaced while it sounded, fading out over
// a ramp so that it ends without a click.
struct FadingVoice {
    MixerVoice voice;
    const u8* start = nullptr;
    SmoothGains gains;
    bool on = false;
};

struct MixerState {
    u16 mixFrequency = MIXER_DEFAULT_FREQUENCY;
    u16 amplification = MIXER_DEFAULT_AMPLIFICATION;
    int voiceCount = 0;
    MixerTables* tables = nullptr;
    i32 samplesPerTick = MIXER_DEFAULT_FREQUENCY / 50;
    i32 framesUntilTick = 0;
    int tempo = 0;
    TickHandler tickHandler = noTick;
    i32* accumulator = nullptr;

    bool stereo = false;
    bool sixteenBit = false;
    u16 signFlip = 0; // 0x8000 / 0x80: signed output for files that want it
    pc::u64 framesRendered = 0;

    MixerVoice voices[MAX_VOICES];
    MixerVoiceSide sides[MAX_VOICES];
    MixPairTable* pairs = nullptr;       // one per voice, with the tables
    MixBatch batches[MIX_ROUTINE_KINDS]; // a chunk's passes being gathered

    u8 interpolation = MIX_NEAREST;
    bool ramping = false;
    SmoothGains gains[MAX_VOICES];
    FadingVoice fading[MAX_VOICES];

    // The DMA buffer being filled.
    u8* buffer = nullptr;
    u32 bufferSize = 0;
    u32 lastWritten = 0;
    RemainingBytesFunction remaining = nullptr;
    bool busy = false;
};

MixerState g;

const MixerVoice kNoVoice{};
const MixerVoiceSide kNoSide{};

bool validVoice(int v) {
    return v >= 0 && v < MAX_VOICES;
}

// The 2048 guard bytes, in the voice's unit.
u32 guardUnits(const MixerVoice& v) {
    return v.sixteenBit ? LOOP_GUARD_BYTES / 2 : LOOP_GUARD_BYTES;
}

void chooseRoutine(int v) {
    g.voices[v].routine =
        mixerRoutineFor(g.stereo, g.sides[v].surround != 0, g.voices[v].sixteenBit != 0);
}

void updateSideVolumes(MixerVoice& v, int pan) {
    v.leftVolume = ((64 - pan) * v.volume) >> 7;
    v.rightVolume = ((pan + 64) * v.volume) >> 7;
}

void recomputeSamplesPerTick() {
    u32 f = std::max<u32>(g.mixFrequency, 1);
    i32 spt = g.tempo > 0 ? i32((f * 60 / u32(g.tempo)) / 24) : i32(f / 50);
    // A tick every frame at the least, so the render always moves on.
    g.samplesPerTick = std::max<i32>(spt, 1);
}

void forgetPairs() {
    if (g.pairs)
        for (int v = 0; v < MAX_VOICES; ++v)
            g.pairs[v].left = g.pairs[v].right = -1000;
}

void rebuildTables() {
    if (g.tables && g.voiceCount > 0) buildMixerTables(*g.tables, g.voiceCount, g.amplification);
    forgetPairs();
}

using SignedWide = __int128;

pc::u64 positionOf(const MixerVoice& v) {
    return (pc::u64(v.position) << 32) | v.positionFraction;
}
pc::u64 stepOf(const MixerVoice& v) {
    return (pc::u64(u32(v.step)) << 32) | v.stepFraction;
}

// A ping-pong loop is a cycle of twice its length: forwards from the loop
// begin B to just before the end E, then backwards from just before E down
// to B. A position anywhere (past E going forwards, below B going back,
// any number of turns on) is brought to its place in that cycle, so every
// read stays inside the loop.
void setPingPongPosition(MixerVoice& v, SignedWide p) {
    const SignedWide end = SignedWide(v.end) << 32;
    const SignedWide length = SignedWide(v.loopLength) << 32;
    const SignedWide begin = end - length;
    const bool inside = v.backwards ? p >= begin && p < end : p < end;
    if (!inside) {
        // Where the voice stands in the cycle, from the loop begin on.
        SignedWide u = v.backwards ? length + (end - 1 - p) : p - begin;
        u %= 2 * length;
        v.backwards = u >= length;
        v.wrapped = 1;
        p = v.backwards ? end - 1 - (u - length) : begin + u;
    }
    v.position = u32(pc::u64(p) >> 32);
    v.positionFraction = u32(pc::u64(p));
}

// Frames (at least 1, at most `frames`) a ping-pong voice plays before it
// turns: every read of them lies inside the loop.
int framesBeforeTurn(const MixerVoice& v, pc::u64 position, pc::u64 step, int frames) {
    if (step == 0) return frames;
    const pc::u64 end = pc::u64(v.end) << 32;
    const pc::u64 room =
        v.backwards ? position - ((pc::u64(v.end - v.loopLength)) << 32) : end - 1 - position;
    const pc::u64 last = room / step; // index of the last frame before the turn
    return last + 1 < pc::u64(frames) ? int(last + 1) : frames;
}

// A voice at or beyond its end: a loop goes back by whole loop lengths (a
// ping-pong loop turns), any other voice stops. Returns whether the voice
// still sounds.
bool applyEnd(MixerVoice& v) {
    if (v.pingPong) {
        setPingPongPosition(v, SignedWide(positionOf(v)));
        return true;
    }
    if (v.position < v.end) return true;
    if (v.looping && v.loopLength > 0) {
        u32 over = v.position - v.end;
        v.position -= (over / v.loopLength + 1) * v.loopLength;
        v.wrapped = 1;
        return true;
    }
    v.active = 0;
    return false;
}

// Frames (at least 1, at most `frames`) the voice can run before it would
// read beyond its end plus the guard: a step large enough to cross the whole
// guard within one chunk must not read outside the sample's storage.
int framesWithinGuard(const MixerVoice& v, bool guarded, pc::u64 position, pc::u64 step,
                      int frames) {
    if (step == 0) return frames;
    // Without a guard (a loop that ends before the data does) the chunk ends
    // at the loop end itself.
    unsigned __int128 limit = (unsigned __int128)(pc::u64(v.end) + (guarded ? guardUnits(v) : 0))
                              << 32;
    unsigned __int128 room = limit - 1 - position; // position < end << 32 here
    // Nearly always the whole chunk fits: a product tells, without a division.
    if (frames <= 1 || (unsigned __int128)step * unsigned(frames - 1) <= room) return frames;
    unsigned __int128 last = room / step; // index of the last frame that fits
    return last + 1 < (unsigned __int128)frames ? int(last + 1) : frames;
}

// Interleaves two rows (the second negated for surround) into pairs. A
// voice's volume can change every tick, so this runs often: four entries of
// each row at a time, the compilers leave the plain loop scalar.
using MixQuad = i32 __attribute__((vector_size(16)));
static_assert(MIXER_COLUMNS % 4 == 0);

template <bool Negate> void interleaveRows(MixPair* out, const i32* left, const i32* right) {
    for (int j = 0; j < MIXER_COLUMNS; j += 4) {
        MixQuad l, r;
        std::memcpy(&l, left + j, sizeof l);
        std::memcpy(&r, right + j, sizeof r);
        if constexpr (Negate) r = -r;
        MixQuad low = __builtin_shufflevector(l, r, 0, 4, 1, 5);
        MixQuad high = __builtin_shufflevector(l, r, 2, 6, 3, 7);
        std::memcpy(out + j, &low, sizeof low);
        std::memcpy(out + j + 2, &high, sizeof high);
    }
}

void interleave(MixPair* out, const i32* left, const i32* right, bool negate) {
    if (negate)
        interleaveRows<true>(out, left, right);
    else
        interleaveRows<false>(out, left, right);
}

// Only what the voice reads: the low-byte pairs serve 16-bit data alone.
void buildPairs(MixPairTable& pairs, const MixerTables& t, int left, int right, bool wide) {
    pairs.left = left;
    pairs.right = right;
    pairs.wide = wide;
    const bool surround = right < 0;
    const int other = surround ? left : right;
    interleave(pairs.a, t.rowA(left), t.rowA(other), surround);
    if (wide) interleave(pairs.b, t.rowB(left), t.rowB(other), surround);
}

// A voice whose table rows are all zero adds nothing: it only moves on, by
// exactly the frames it would have been mixed for.
bool isSilent(const MixerVoice& v, const MixerVoiceSide& side) {
    if (side.surround || !g.stereo) return v.volume == 0;
    return v.leftVolume == 0 && v.rightVolume == 0;
}

void skipVoice(MixerVoice& v, int frames) {
    if (v.pingPong) {
        SignedWide moved = SignedWide(stepOf(v)) * frames;
        setPingPongPosition(v, SignedWide(positionOf(v)) + (v.backwards ? -moved : moved));
        return;
    }
    unsigned __int128 p = ((unsigned __int128)v.position << 32) | v.positionFraction;
    unsigned __int128 step = ((unsigned __int128)u32(v.step) << 32) | v.stepFraction;
    p += step * unsigned(frames);
    unsigned __int128 end = (unsigned __int128)v.end << 32;
    if (p >= end) {
        if (!v.looping || v.loopLength == 0) {
            v.position = v.end;
            v.positionFraction = 0;
            v.active = 0;
            return;
        }
        // Back by whole loop lengths until below the end, as after mixing.
        unsigned __int128 loop = (unsigned __int128)v.loopLength << 32;
        p -= ((p - end) / loop + 1) * loop;
        v.wrapped = 1;
    }
    v.position = u32(p >> 32);
    v.positionFraction = u32(p);
}

// The routine's view of a voice: its data, step and table rows (the pair
// table of a stereo voice brought up to date). The position is set by the
// caller.
void prepareRun(int index, MixRun& run) {
    MixerVoice& v = g.voices[index];
    const MixerTables& t = *g.tables;
    run.data = g.sides[index].start;
    run.step = stepOf(v);
    if (!g.stereo) {
        run.rowA = t.rowA(v.volume);
        run.rowB = t.rowB(v.volume);
        return;
    }
    MixPairTable& pairs = g.pairs[index];
    bool surround = g.sides[index].surround != 0;
    // Surround is kept as a negative right volume: it cannot clash with stereo.
    int left = surround ? v.volume : v.leftVolume;
    int right = surround ? -1 - v.volume : v.rightVolume;
    bool wide = v.sixteenBit != 0;
    if (pairs.left != left || pairs.right != right || (wide && !pairs.wide))
        buildPairs(pairs, t, left, right, wide);
    run.pairA = pairs.a;
    run.pairB = pairs.b;
}

int outputWidth() {
    return g.stereo ? 2 : 1;
}

// A ping-pong voice, piece by piece between the turns; going back, the
// routine's step is the negated one (the position's arithmetic wraps).
void mixPingPong(MixerVoice& v, MixRun& run, i32* out, int frames) {
    const pc::u64 step = run.step;
    while (frames > 0) {
        const pc::u64 position = positionOf(v);
        int n = framesBeforeTurn(v, position, step, frames);
        run.position = position;
        run.step = v.backwards ? 0 - step : step;
        v.routine(&run, 1, out, n, MixBase{});
        SignedWide moved = SignedWide(step) * n;
        setPingPongPosition(v, SignedWide(position) + (v.backwards ? -moved : moved));
        out += n * outputWidth();
        frames -= n;
    }
}

// A voice alone, in pieces that each stay within its guard bytes.
void mixGuarded(int index, MixRun& run, i32* out, int frames) {
    MixerVoice& v = g.voices[index];
    while (frames > 0) {
        run.position = positionOf(v);
        int n = framesWithinGuard(v, g.sides[index].guarded != 0, run.position, run.step, frames);
        v.routine(&run, 1, out, n, MixBase{});
        v.position = u32(run.position >> 32);
        v.positionFraction = u32(run.position);
        out += n * outputWidth();
        frames -= n;
        if (!applyEnd(v)) return;
    }
}

// The accumulator entries of one chunk: they are filled with the silence
// level by the first pass over them, or before a voice is mixed alone.
struct ChunkTarget {
    i32* out = nullptr;
    int frames = 0;
    i32 silence = 0;
    bool fresh = true; // nothing written yet

    void fill() {
        if (!fresh) return;
        const int entries = frames * outputWidth();
        // Blocks of a fixed length, so the compiler can vectorise.
        int i = 0;
        for (; i + kBlock <= entries; i += kBlock)
            for (int k = 0; k < kBlock; ++k)
                out[i + k] = silence;
        for (; i < entries; ++i)
            out[i] = silence;
        fresh = false;
    }
};

void flushBatch(MixBatch& batch, ChunkTarget& target) {
    batch.routine(batch.runs, batch.count, target.out, target.frames,
                  MixBase{target.fresh, target.silence});
    target.fresh = false;
    for (int i = 0; i < batch.count; ++i) {
        MixerVoice& v = g.voices[batch.voices[i]];
        if (v.pingPong) {
            // Going back the routine's sum may have wrapped below zero: the
            // turn is taken from where the run began.
            SignedWide moved = SignedWide(stepOf(v)) * target.frames;
            setPingPongPosition(v, SignedWide(batch.starts[i]) + (v.backwards ? -moved : moved));
            continue;
        }
        v.position = u32(batch.runs[i].position >> 32);
        v.positionFraction = u32(batch.runs[i].position);
        applyEnd(v);
    }
    batch.count = 0;
}

// ---- the smooth path: interpolated reads, volume ramps -----------------------------

// A value of the data as stored (a signed byte, or a 16-bit value).
template <bool Wide> [[gnu::always_inline]] inline float rawValue(const u8* data, pc::i64 i) {
    if constexpr (Wide) {
        const u8* p = data + i * 2;
        return float(pc::i16(u16(p[0] | (p[1] << 8))));
    } else {
        return float(pc::i8(data[i]));
    }
}

// The values a voice plays around a position, by index: inside the data
// the data's own; beyond a loop's end (and before its begin once the voice
// has been round) the loop again, for a ping-pong loop mirrored; before
// the data start and after the end of a sample without loop, silence. So
// the taps at a join are what the voice plays there, and nothing outside
// the data is read.
template <bool Wide> struct PlayedValues {
    const u8* data = nullptr;
    pc::i64 begin = 0, end = 0, length = 0;
    bool looping = false, pingPong = false, wrapped = false;

    float at(pc::i64 i) const {
        if (looping && (i >= end || (wrapped && i < begin))) {
            pc::i64 j = i - begin;
            if (pingPong) {
                const pc::i64 cycle = 2 * length;
                j %= cycle;
                if (j < 0) j += cycle;
                return rawValue<Wide>(data, j < length ? begin + j : end - 1 - (j - length));
            }
            j %= length;
            if (j < 0) j += length;
            return rawValue<Wide>(data, begin + j);
        }
        if (i < 0 || i >= end) return 0;
        return rawValue<Wide>(data, i);
    }
};

// `frames` frames read straight from the data, every tap inside it, at
// fixed gains (already scaled to the data's values).
template <int Mode, bool Wide, bool Stereo>
[[gnu::always_inline]] inline void smoothFrames(const u8* data, pc::u64 p, pc::u64 step,
                                                pc::i64 shift, float left, float right, i32* out,
                                                int frames, const float* weights) {
#if defined(__SSE2__)
    if constexpr (Mode == MIX_CUBIC || Mode == MIX_SINC) {
        // Four frames at a time: their lanes transposed and summed in the
        // order a single frame sums them, so the values are the same
        // wherever a run begins.
        const __m128 gl = _mm_set1_ps(left), gr = _mm_set1_ps(right);
        for (; frames >= 4; frames -= 4, out += Stereo ? 8 : 4) {
            __m128 t[4];
            for (int k = 0; k < 4; ++k, p += step)
                t[k] = __m128(
                    weightedTaps<Mode, Wide>(data, pc::i64(p >> 32) + shift, u32(p), weights));
            const __m128 s01 = _mm_add_ps(_mm_unpacklo_ps(t[0], t[1]), _mm_unpackhi_ps(t[0], t[1]));
            const __m128 s23 = _mm_add_ps(_mm_unpacklo_ps(t[2], t[3]), _mm_unpackhi_ps(t[2], t[3]));
            const __m128 y = _mm_add_ps(_mm_movelh_ps(s01, s23), _mm_movehl_ps(s23, s01));
            __m128i* o = reinterpret_cast<__m128i*>(out);
            if constexpr (Stereo) {
                const __m128 l = _mm_mul_ps(y, gl), r = _mm_mul_ps(y, gr);
                _mm_storeu_si128(
                    o, _mm_add_epi32(_mm_loadu_si128(o), _mm_cvttps_epi32(_mm_unpacklo_ps(l, r))));
                _mm_storeu_si128(o + 1, _mm_add_epi32(_mm_loadu_si128(o + 1),
                                                      _mm_cvttps_epi32(_mm_unpackhi_ps(l, r))));
            } else {
                _mm_storeu_si128(
                    o, _mm_add_epi32(_mm_loadu_si128(o), _mm_cvttps_epi32(_mm_mul_ps(y, gl))));
            }
        }
    }
    if constexpr (Stereo) {
        // Both sides in one conversion.
        const __m128 gains = _mm_setr_ps(left, right, 0, 0);
        for (int f = 0; f < frames; ++f, p += step) {
            const float y =
                interpolateData<Mode, Wide>(data, pc::i64(p >> 32) + shift, u32(p), weights);
            const __m128i add = _mm_cvttps_epi32(_mm_mul_ps(_mm_set1_ps(y), gains));
            i32* o = out + 2 * f;
            _mm_storel_epi64(
                reinterpret_cast<__m128i*>(o),
                _mm_add_epi32(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(o)), add));
        }
        return;
    }
#endif
    for (int f = 0; f < frames; ++f, p += step) {
        const float y =
            interpolateData<Mode, Wide>(data, pc::i64(p >> 32) + shift, u32(p), weights);
        if constexpr (Stereo) {
            out[2 * f] += i32(y * left);
            out[2 * f + 1] += i32(y * right);
        } else {
            out[f] += i32(y * left);
        }
    }
}

// `frames` frames of one voice through the interpolation `Mode`, its gains
// ramping as `gains` says; loops and turns are taken frame by frame.
// Returns false when the voice ended (a sample without loop ran out).
template <int Mode, bool Wide, bool Stereo>
bool smoothRun(MixerVoice& v, const u8* data, SmoothGains& gains, i32* out, int frames,
               const float* weights) {
    using Taps = InterpolationTaps<Mode>;
    PlayedValues<Wide> played;
    played.data = data;
    played.end = v.end;
    played.length = v.loopLength;
    played.begin = played.end - played.length;
    played.looping = v.looping && v.loopLength > 0;
    played.pingPong = played.looping && v.pingPong;
    played.wrapped = played.looping && v.wrapped;
    const pc::u64 step = stepOf(v);
    const pc::u64 endPosition = pc::u64(v.end) << 32;
    const pc::u64 loopBegin = pc::u64(played.begin) << 32;
    pc::u64 p = positionOf(v);
    bool back = played.pingPong && v.backwards;
    pc::i64 low = played.wrapped ? played.begin : 0; // first index read straight from the data
    const pc::i64 high = played.end;                 // first index past it
    // The gains are per 16-bit value: a byte counts 256 times as much.
    const float scale = Wide ? 1.0f : 256.0f;
    float left = gains.left * scale, right = gains.right * scale;
    int ramp = gains.rampFrames;
    bool sounding = true;
    // At the data's end, going forwards: false when the voice ends there,
    // else it goes on in its loop (wrapped, or turned back for ping-pong).
    auto passEnd = [&] {
        if (!played.looping) {
            sounding = false;
            return false;
        }
        played.wrapped = true;
        low = played.begin;
        if (played.pingPong) {
            v.backwards = 0;
            setPingPongPosition(v, SignedWide(p));
            p = positionOf(v);
            back = v.backwards != 0;
        } else {
            const pc::u64 loop = pc::u64(v.loopLength) << 32;
            p -= ((p - endPosition) / loop + 1) * loop;
        }
        return true;
    };
    for (int f = 0; f < frames; ++f) {
        // Forwards, without a ramp: the frames whose taps all lie in the
        // data before the end, in one plain run.
        if (!back && ramp == 0 && pc::i64(p >> 32) - Taps::before >= low) {
            const pc::i64 last = high - 1 - Taps::after; // the last index with all taps inside
            if (pc::i64(p >> 32) <= last) {
                const pc::u64 room = (pc::u64(last + 1) << 32) - p;
                const pc::u64 fit = step ? (room - 1) / step + 1 : pc::u64(frames);
                const int n = int(std::min<pc::u64>(fit, pc::u64(frames - f)));
                smoothFrames<Mode, Wide, Stereo>(data, p, step, 0, left, right,
                                                 out + f * (Stereo ? 2 : 1), n, weights);
                p += step * pc::u64(n);
                f += n - 1;
                if (p >= endPosition && !passEnd()) break;
                continue;
            }
        }
        // The same going back, down to the turn.
        if (back && ramp == 0) {
            const pc::i64 first = pc::i64(p >> 32) - 1;
            if (first + Taps::after < high && first - Taps::before >= low) {
                const pc::u64 lowest = pc::u64(low + Taps::before + 1)
                                       << 32; // the taps stay in from here up
                const pc::u64 fit = step ? (p - lowest) / step + 1 : pc::u64(frames);
                const int n = int(std::min<pc::u64>(fit, pc::u64(frames - f)));
                smoothFrames<Mode, Wide, Stereo>(data, p, 0 - step, -1, left, right,
                                                 out + f * (Stereo ? 2 : 1), n, weights);
                const SignedWide next = SignedWide(p) - SignedWide(step) * n;
                f += n - 1;
                if (next >= SignedWide(loopBegin)) {
                    p = pc::u64(next);
                } else {
                    v.backwards = 1;
                    setPingPongPosition(v, next);
                    p = positionOf(v);
                    back = v.backwards != 0;
                }
                continue;
            }
        }
        // Going back, a ping-pong voice reads one value lower: its turns
        // then mirror the loop about its first and last values' outer
        // edges, as the taps beyond them do, and the cycle plays whole.
        const pc::i64 i = pc::i64(p >> 32) - (back ? 1 : 0);
        const u32 fraction = u32(p);
        float y;
        if (i - Taps::before >= low && i + Taps::after < high)
            y = interpolateData<Mode, Wide>(data, i, fraction, weights);
        else
            y = interpolate<Mode>([&](int k) { return played.at(i + k); }, fraction, weights);
        if (ramp > 0) {
            gains.advance(1);
            left = gains.left * scale;
            right = gains.right * scale;
            ramp = gains.rampFrames;
        }
        if constexpr (Stereo) {
            out[2 * f] += i32(y * left);
            out[2 * f + 1] += i32(y * right);
        } else {
            out[f] += i32(y * left);
        }
        if (!back) {
            p += step;
            if (p < endPosition) continue;
            if (!passEnd()) break;
        } else if (p - loopBegin >= step) {
            p -= step;
        } else {
            v.backwards = 1;
            setPingPongPosition(v, SignedWide(p) - SignedWide(step));
            p = positionOf(v);
            back = v.backwards != 0;
        }
    }
    v.wrapped = played.wrapped;
    if (!sounding) {
        v.position = v.end;
        v.positionFraction = 0;
        v.active = 0;
        return false;
    }
    v.position = u32(p >> 32);
    v.positionFraction = u32(p);
    v.backwards = back;
    return true;
}

using SmoothRoutine = bool (*)(MixerVoice&, const u8*, SmoothGains&, i32*, int, const float*);

template <int Mode> SmoothRoutine smoothRoutineOf(bool wide, bool stereo) {
    if (wide) return stereo ? smoothRun<Mode, true, true> : smoothRun<Mode, true, false>;
    return stereo ? smoothRun<Mode, false, true> : smoothRun<Mode, false, false>;
}

SmoothRoutine smoothRoutine(int mode, bool wide, bool stereo) {
    switch (mode) {
    case MIX_LINEAR:
        return smoothRoutineOf<MIX_LINEAR>(wide, stereo);
    case MIX_CUBIC:
        return smoothRoutineOf<MIX_CUBIC>(wide, stereo);
    case MIX_SINC:
        return smoothRoutineOf<MIX_SINC>(wide, stereo);
    default:
        return smoothRoutineOf<MIX_NEAREST>(wide, stereo);
    }
}

int rampFrames() {
    return std::max(1, int(g.mixFrequency) / 500);
} // 2 ms

// The gains of a voice's volumes: a 16-bit value v adds v x vol x c / 256,
// as the volume tables add it.
void targetGains(const MixerVoice& v, const MixerVoiceSide& side, float unit, float& left,
                 float& right) {
    if (!g.stereo) {
        left = float(v.volume) * unit;
        right = 0;
    } else if (side.surround) {
        left = float(v.volume) * unit;
        right = -left;
    } else {
        left = float(v.leftVolume) * unit;
        right = float(v.rightVolume) * unit;
    }
}

// Sets where the gains go; with ramps they get there over a ramp's frames.
void aimGains(SmoothGains& s, float left, float right) {
    if (!g.ramping) {
        s.left = s.targetLeft = left;
        s.right = s.targetRight = right;
        s.rampFrames = 0;
        s.live = true;
        return;
    }
    if (!s.live) {
        s.left = s.right = 0;
        s.targetLeft = s.targetRight = 0;
        s.rampFrames = 0;
        s.live = true;
    }
    if (left == s.targetLeft && right == s.targetRight &&
        (s.rampFrames > 0 || (s.left == left && s.right == right)))
        return;
    s.rampTo(left, right, rampFrames());
}

// With ramps, a voice that sounds and is stopped or given a new note fades
// out from where it is instead of ending at once.
void fadeOut(int index) {
    MixerVoice& v = g.voices[index];
    SmoothGains& s = g.gains[index];
    if (!g.ramping || !v.active || !s.live || (s.left == 0 && s.right == 0 && s.rampFrames == 0))
        return;
    FadingVoice& f = g.fading[index];
    f.voice = v;
    f.start = g.sides[index].start;
    f.gains = s;
    f.gains.rampTo(0, 0, rampFrames());
    f.on = true;
}

// A chunk on the smooth path: every voice alone, then the fading ones.
void mixSmoothChunk(i32* out, int frames, i32 silence) {
    const int entries = frames * outputWidth();
    for (int i = 0; i < entries; ++i)
        out[i] = silence;
    const float unit =
        float(mixerScale(std::max(g.voiceCount, 1), g.amplification).factor) / 256.0f;
    const float* weights = interpolationWeights(g.interpolation);
    for (int index = 0; index < g.voiceCount; ++index) {
        MixerVoice& v = g.voices[index];
        if (!v.active || !v.routine || !applyEnd(v)) continue;
        SmoothGains& s = g.gains[index];
        float left, right;
        targetGains(v, g.sides[index], unit, left, right);
        aimGains(s, left, right);
        if (s.rampFrames == 0 && s.left == 0 && s.right == 0) {
            skipVoice(v, frames);
            continue;
        }
        smoothRoutine(g.interpolation, v.sixteenBit != 0, g.stereo)(v, g.sides[index].start, s, out,
                                                                    frames, weights);
    }
    for (FadingVoice& f : g.fading) {
        if (!f.on) continue;
        const int n = std::min(frames, f.gains.rampFrames);
        if (n > 0 && applyEnd(f.voice))
            smoothRoutine(g.interpolation, f.voice.sixteenBit != 0,
                          g.stereo)(f.voice, f.start, f.gains, out, n, weights);
        f.on = f.voice.active && f.gains.rampFrames > 0;
    }
}

// One chunk (no tick inside it) of every active voice. A voice first goes
// back into its loop or stops if it stands at its end; after the chunk it
// does so again.
void mixChunk(i32* out, int frames, i32 silence) {
    if (g.interpolation != MIX_NEAREST || g.ramping) {
        mixSmoothChunk(out, frames, silence);
        return;
    }
    ChunkTarget target{out, frames, silence};
    MixBatch* batches = g.batches;
    int batchCount = 0;
    for (int index = 0; index < g.voiceCount; ++index) {
        MixerVoice& v = g.voices[index];
        if (!v.active || !v.routine || !applyEnd(v)) continue;
        if (isSilent(v, g.sides[index])) {
            skipVoice(v, frames);
            continue;
        }
        MixRun run;
        prepareRun(index, run);
        run.position = positionOf(v);
        int k = 0;
        while (k < batchCount && batches[k].routine != v.routine)
            ++k;
        // Only a voice that plays the whole chunk within its guard, or a
        // ping-pong voice that does not turn in it, joins a pass (there is
        // one batch per routine: the last test never fails).
        const bool alone = k == batchCount && batchCount == MIX_ROUTINE_KINDS;
        if (v.pingPong) {
            if (alone || framesBeforeTurn(v, run.position, run.step, frames) < frames) {
                target.fill();
                mixPingPong(v, run, out, frames);
                continue;
            }
            if (v.backwards) run.step = 0 - run.step;
        } else if (alone || framesWithinGuard(v, g.sides[index].guarded != 0, run.position,
                                              run.step, frames) < frames) {
            target.fill();
            mixGuarded(index, run, out, frames);
            continue;
        }
        if (k == batchCount) {
            batches[k].routine = v.routine;
            batches[k].count = 0;
            ++batchCount;
        }
        MixBatch& batch = batches[k];
        batch.voices[batch.count] = index;
        batch.starts[batch.count] = run.position;
        batch.runs[batch.count] = run;
        if (++batch.count == MIX_GROUP) flushBatch(batch, target);
    }
    for (int k = 0; k < batchCount; ++k)
        if (batches[k].count) flushBatch(batches[k], target);
    target.fill();
}

inline u16 toWord(i32 v) {
    return u16(v < 0 ? 0 : v > 65535 ? 65535 : v);
}
inline u8 toByte(i32 v) {
    return u8(v < 0 ? 0 : v > 255 ? 255 : v);
}
// A little-endian word, whatever the host.
inline void putWord(u8* at, u16 w) {
    if constexpr (std::endian::native == std::endian::little) {
        std::memcpy(at, &w, 2);
    } else {
        at[0] = u8(w);
        at[1] = u8(w >> 8);
    }
}

// 16-bit output: each entry >> (shift - 8), limited to 0..65535, its bits
// xor `flip`, one little-endian word per entry.
void convertToWords(u8* dest, const i32* acc, int entries, int shift, u16 flip) {
    int i = 0;
    // With many voices at a high amplification the shift can fall below 8.
    if (shift < 8) {
        const int up = 8 - shift;
        for (; i < entries; ++i)
            putWord(dest + 2 * i,
                    u16(std::clamp<pc::i64>(pc::i64(acc[i]) * (1 << up), 0, 65535) ^ flip));
        return;
    }
    const int down = shift - 8;
#if defined(__SSE2__)
    // The packing instruction limits to the signed 16-bit range; less half
    // the range first, that is 0..65535 with the top bit flipped (flipped
    // back with the sign). The subtraction cannot overflow once shifted.
    if (down > 0) {
        const __m128i count = _mm_cvtsi32_si128(down);
        const __m128i half = _mm_set1_epi32(32768);
        const __m128i bits = _mm_set1_epi16(pc::i16(0x8000 ^ flip));
        for (; i + 8 <= entries; i += 8) {
            __m128i low = _mm_loadu_si128(reinterpret_cast<const __m128i*>(acc + i));
            __m128i high = _mm_loadu_si128(reinterpret_cast<const __m128i*>(acc + i + 4));
            low = _mm_sub_epi32(_mm_sra_epi32(low, count), half);
            high = _mm_sub_epi32(_mm_sra_epi32(high, count), half);
            __m128i words = _mm_xor_si128(_mm_packs_epi32(low, high), bits);
            _mm_storeu_si128(reinterpret_cast<__m128i*>(dest + 2 * i), words);
        }
    }
#endif
    for (; i + kBlock <= entries; i += kBlock)
        for (int k = 0; k < kBlock; ++k)
            putWord(dest + 2 * (i + k), u16(toWord(acc[i + k] >> down) ^ flip));
    for (; i < entries; ++i)
        putWord(dest + 2 * i, u16(toWord(acc[i] >> down) ^ flip));
}

// 8-bit output: each entry >> shift, limited to 0..255, xor `flip`.
void convertToBytes(u8* dest, const i32* acc, int entries, int shift, u8 flip) {
    int i = 0;
#if defined(__SSE2__)
    // Limited to the signed 16-bit range and then to 0..255: the same as
    // limiting to 0..255 at once.
    const __m128i count = _mm_cvtsi32_si128(shift);
    const __m128i bits = _mm_set1_epi8(pc::i8(flip));
    for (; i + 16 <= entries; i += 16) {
        __m128i v[4];
        for (int k = 0; k < 4; ++k)
            v[k] = _mm_sra_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(acc + i + 4 * k)),
                                 count);
        __m128i bytes = _mm_packus_epi16(_mm_packs_epi32(v[0], v[1]), _mm_packs_epi32(v[2], v[3]));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(dest + i), _mm_xor_si128(bytes, bits));
    }
#endif
    for (; i < entries; ++i)
        dest[i] = u8(toByte(acc[i] >> shift) ^ flip);
}

// One piece that fits the accumulator: `frames` frames into dest.
void renderPiece(u8* dest, int frames) {
    const int width = g.stereo ? 2 : 1;
    const int entries = frames * width;
    const int shift = g.tables->shift;
    const i32 silence = i32(128u << shift);
    i32* acc = g.accumulator;
    int done = 0;
    while (done < frames) {
        if (g.framesUntilTick == 0) {
            g.tickHandler();
            g.framesUntilTick = g.samplesPerTick;
        }
        int n = std::min(frames - done, int(g.framesUntilTick));
        g.framesUntilTick -= n;
        mixChunk(acc + done * width, n, silence);
        done += n;
        g.framesRendered += pc::u64(n);
    }

    if (g.sixteenBit)
        convertToWords(dest, acc, entries, shift, g.signFlip);
    else
        convertToBytes(dest, acc, entries, shift, u8(g.signFlip >> 8));
}

} // namespace

// ---- buffers -------------------------------------------------------------------

bool mixerAllocate() {
    installLoopGuard();
    if (!g.tables) g.tables = new (std::nothrow) MixerTables;
    if (!g.accumulator) g.accumulator = new (std::nothrow) i32[MIXER_ACCUMULATOR_SIZE];
    if (!g.pairs) g.pairs = new (std::nothrow) MixPairTable[MAX_VOICES];
    if (!g.tables || !g.accumulator || !g.pairs) {
        mixerRelease();
        return false;
    }
    if (g.voiceCount > 0)
        rebuildTables();
    else
        buildMixerTables(*g.tables, 1, g.amplification);
    forgetPairs();
    return true;
}

void mixerRelease() {
    delete g.tables;
    g.tables = nullptr;
    delete[] g.accumulator;
    g.accumulator = nullptr;
    delete[] g.pairs;
    g.pairs = nullptr;
}

bool mixerAllocated() {
    return g.tables && g.accumulator && g.pairs;
}

void mixerReset() {
    MixerTables* tables = g.tables;
    i32* accumulator = g.accumulator;
    MixPairTable* pairs = g.pairs;
    g = MixerState{};
    g.tables = tables;
    g.accumulator = accumulator;
    g.pairs = pairs;
    for (int v = 0; v < MAX_VOICES; ++v)
        chooseRoutine(v);
    if (g.tables) buildMixerTables(*g.tables, 1, g.amplification);
    forgetPairs();
}

// ---- operations of the device table ---------------------------------------------

struct MixerSavedState {
    MixerState state;
};

MixerSavedState* mixerSaveState() {
    return new (std::nothrow) MixerSavedState{g};
}

void mixerRestoreState(MixerSavedState* saved) {
    if (!saved) return;
    MixerTables* tables = g.tables;
    i32* accumulator = g.accumulator;
    MixPairTable* pairs = g.pairs;
    g = saved->state;
    g.tables = tables;
    g.accumulator = accumulator;
    g.pairs = pairs;
    rebuildTables();
    delete saved;
}

u16 mixerGetMixFrequency() {
    return g.mixFrequency;
}

void mixerSetMixFrequency(u16 hz) {
    g.mixFrequency = hz;
    recomputeSamplesPerTick();
}

void mixerSetAmplification(u16 amplification) {
    g.amplification = amplification;
    rebuildTables();
}

int mixerIsVoice16Bit(int voice) {
    return validVoice(voice) ? g.voices[voice].sixteenBit : 0;
}

void mixerSetVoiceSurround(int voice, int on) {
    if (!validVoice(voice)) return;
    MixerVoice& v = g.voices[voice];
    g.sides[voice].surround = on ? 1 : 0;
    g.sides[voice].panning = 0;
    v.leftVolume = v.rightVolume = (v.volume * 64) >> 7;
    chooseRoutine(voice);
}

void mixerSetOutputFormat(bool stereo, bool sixteenBit) {
    g.stereo = stereo;
    g.sixteenBit = sixteenBit;
    for (int v = 0; v < MAX_VOICES; ++v)
        chooseRoutine(v);
}

void mixerSetInterpolation(int mode) {
    g.interpolation = u8(mode >= 0 && mode < MIX_INTERPOLATIONS ? mode : MIX_NEAREST);
}
int mixerInterpolation() {
    return g.interpolation;
}
void mixerSetRamping(bool on) {
    g.ramping = on;
    for (FadingVoice& f : g.fading)
        f.on = false;
}
bool mixerRamping() {
    return g.ramping;
}
int mixerRampFrames() {
    return rampFrames();
}

void mixerSetSignedOutput(bool on) {
    g.signFlip = on ? 0x8000 : 0;
}

bool mixerStereo() {
    return g.stereo;
}
bool mixerSixteenBit() {
    return g.sixteenBit;
}
u32 mixerFrameBytes() {
    return (g.stereo ? 2u : 1u) * (g.sixteenBit ? 2u : 1u);
}

// ---- voice operations ------------------------------------------------------------

void mixerSetVoiceCount(int count) {
    count = std::clamp(count, 0, MAX_VOICES);
    for (int v = g.voiceCount; v < count; ++v)
        chooseRoutine(v);
    if (count != g.voiceCount) {
        g.voiceCount = count;
        rebuildTables();
    }
}

int mixerIsVoiceActive(int voice) {
    return validVoice(voice) ? g.voices[voice].active : 0;
}

const u8* mixerGetVoicePosition(int voice) {
    if (!validVoice(voice) || !g.sides[voice].start) return nullptr;
    const MixerVoice& v = g.voices[voice];
    return g.sides[voice].start + std::size_t(v.position) * (v.sixteenBit ? 2 : 1);
}

int mixerGetVoicePanning(int voice) {
    if (!validVoice(voice)) return 0;
    return g.sides[voice].surround ? -128 : g.sides[voice].panning;
}

i32 mixerGetVoiceFrequency(int voice) {
    return validVoice(voice) ? g.sides[voice].frequency : 0;
}

void mixerSetTickHandler(TickHandler handler) {
    g.tickHandler = handler ? handler : noTick;
}

void mixerSetTempo(int tempo) {
    if (tempo <= 0) return;
    g.tempo = tempo;
    recomputeSamplesPerTick();
}

int mixerGetVoiceVolume(int voice) {
    return validVoice(voice) ? g.voices[voice].volume : 0;
}

void mixerSetVoiceVolume(int voice, int volume) {
    if (!validVoice(voice)) return;
    MixerVoice& v = g.voices[voice];
    v.volume = std::clamp((volume + 128) >> 8, 0, 64);
    v.volumeCopy = v.volume;
    updateSideVolumes(v, g.sides[voice].panning);
}

void mixerSetVoicePanning(int voice, int panning) {
    if (!validVoice(voice)) return;
    int pan = std::clamp(panning, -64, 64);
    g.sides[voice].panning = i8(pan);
    g.sides[voice].surround = 0;
    updateSideVolumes(g.voices[voice], pan);
    chooseRoutine(voice);
}

void mixerSetVoiceFrequency(int voice, i32 hz) {
    if (!validVoice(voice)) return;
    g.sides[voice].frequency = hz;
    // 32.32 fixed point, like the position: a coarser fraction plays notes
    // flat by up to one part in its resolution (a 1 kHz voice at 44.1 kHz
    // by 19 cents with 12 bits).
    const pc::u64 step = hz > 0 ? (pc::u64(hz) << 32) / std::max<u16>(g.mixFrequency, 1) : 0;
    g.voices[voice].stepFraction = u32(step);
    g.voices[voice].step = i32(step >> 32);
}

void mixerStartVoice(int voice, Sample* sample) {
    if (!validVoice(voice)) return;
    MixerVoice& v = g.voices[voice];
    fadeOut(voice);
    g.gains[voice].live = false;
    if (!sample || !sample->data || sample->length == 0) {
        v.active = 0;
        return;
    }
    bool wide = (sample->flags & SAMPLE_16BIT) != 0;
    const LoopSpan span = loopSpan(*sample);
    g.sides[voice].start = sample->data;
    g.sides[voice].guarded = loopGuardCovers(*sample) ? 1 : 0;
    v.position = 0;
    v.positionFraction = 0;
    v.backwards = 0;
    v.wrapped = 0;
    v.end = span.end;
    v.loopLength = span.length;
    v.looping = span.looping ? 1 : 0;
    v.pingPong = span.pingPong ? 1 : 0;
    if (v.end == 0) { // a single byte of 16-bit data: no whole value to play
        v.active = 0;
        return;
    }
    if (v.sixteenBit != i32(wide)) {
        v.sixteenBit = wide;
        chooseRoutine(voice);
    }
    v.active = 1;
}

void mixerSetVoiceOffset(int voice, u32 bytes) {
    if (!validVoice(voice) || !g.sides[voice].start) return;
    MixerVoice& v = g.voices[voice];
    v.position = v.sixteenBit ? bytes / 2 : bytes;
    v.positionFraction = 0;
    v.backwards = 0; // an offset counts from the start, forwards
    v.wrapped = 0;
    // An offset past the end wraps into the loop or ends the voice now, so
    // that neither the render nor the scopes read beyond the data.
    if (v.active) applyEnd(v);
    if (v.position >= v.end) v.position = v.end;
}

void mixerSetVoiceActive(int voice, int on) {
    if (!validVoice(voice)) return;
    MixerVoice& v = g.voices[voice];
    if (on && !g.sides[voice].start) return; // nothing to play
    if (!on)
        fadeOut(voice);
    else if (!v.active)
        g.gains[voice].live = false; // resumes from silence
    v.active = on ? 1 : 0;
}

void installMixerOperations() {
    voiceOps.setVoiceCount = mixerSetVoiceCount;
    voiceOps.isVoiceActive = mixerIsVoiceActive;
    voiceOps.getVoicePosition = mixerGetVoicePosition;
    voiceOps.getVoicePanning = mixerGetVoicePanning;
    voiceOps.getVoiceFrequency = mixerGetVoiceFrequency;
    voiceOps.setTickHandler = mixerSetTickHandler;
    voiceOps.setTempo = mixerSetTempo;
    voiceOps.getVoiceVolume = mixerGetVoiceVolume;
    voiceOps.setVoiceVolume = mixerSetVoiceVolume;
    voiceOps.setVoicePanning = mixerSetVoicePanning;
    voiceOps.setVoiceFrequency = mixerSetVoiceFrequency;
    voiceOps.startVoice = mixerStartVoice;
    voiceOps.setVoiceOffset = mixerSetVoiceOffset;
    voiceOps.setVoiceActive = mixerSetVoiceActive;
    voiceOps.releaseDeviceSample = nullptr;
    voiceOps.uploadDeviceSample = nullptr;
    soundDevice.getMixFrequency = mixerGetMixFrequency;
    soundDevice.setMixFrequency = mixerSetMixFrequency;
    soundDevice.setAmplification = mixerSetAmplification;
    soundDevice.isVoice16Bit = mixerIsVoice16Bit;
    soundDevice.setVoiceSurround = mixerSetVoiceSurround;
}

// ---- rendering -------------------------------------------------------------------

void mixerRender(u8* dest, u32 bytes) {
    if (!dest || bytes == 0) return;
    if (!mixerAllocated()) {
        std::memset(dest, 128, bytes);
        return;
    }
    const u32 frameBytes = mixerFrameBytes();
    const u32 entryBytes = g.sixteenBit ? 2 : 1;
    // The accumulator holds one entry per 8-bit byte or 16-bit word.
    const u32 pieceBytes = MIXER_ACCUMULATOR_SIZE * entryBytes;
    u32 frames = bytes / frameBytes;
    while (frames > 0) {
        u32 n = std::min(frames, pieceBytes / frameBytes);
        renderPiece(dest, int(n));
        dest += n * frameBytes;
        frames -= n;
    }
    // A trailing partial frame is silence.
    u32 rest = bytes % frameBytes;
    for (u32 i = 0; i < rest; ++i)
        dest[i] = (g.sixteenBit && i % 2 == 0) ? 0 : 128;
}

void mixerSkip(u32 frames) {
    if (!mixerAllocated()) return;
    const bool smooth = g.interpolation != MIX_NEAREST || g.ramping;
    while (frames > 0) {
        if (g.framesUntilTick == 0) {
            g.tickHandler();
            g.framesUntilTick = g.samplesPerTick;
        }
        u32 n = std::min(frames, u32(g.framesUntilTick));
        g.framesUntilTick -= i32(n);
        // What mixChunk does to each voice, without the mixing.
        const float unit =
            float(mixerScale(std::max(g.voiceCount, 1), g.amplification).factor) / 256.0f;
        for (int index = 0; index < g.voiceCount; ++index) {
            MixerVoice& v = g.voices[index];
            if (!v.active || !v.routine || !applyEnd(v)) continue;
            if (smooth) {
                float left, right;
                targetGains(v, g.sides[index], unit, left, right);
                aimGains(g.gains[index], left, right);
                g.gains[index].advance(int(n));
            }
            skipVoice(v, int(n));
            applyEnd(v);
        }
        for (FadingVoice& f : g.fading) {
            if (!f.on) continue;
            const int m = std::min(int(n), f.gains.rampFrames);
            if (m > 0 && applyEnd(f.voice)) skipVoice(f.voice, m);
            f.gains.advance(m);
            f.on = f.voice.active && f.gains.rampFrames > 0;
        }
        g.framesRendered += n;
        frames -= n;
    }
}

void mixerAttachBuffer(u8* buffer, u32 size, RemainingBytesFunction remaining) {
    pc::InterruptGuard guard;
    g.buffer = buffer;
    g.bufferSize = size;
    g.remaining = remaining;
    g.lastWritten = 0;
}

void mixerDetachBuffer() {
    pc::InterruptGuard guard;
    g.buffer = nullptr;
    g.bufferSize = 0;
    g.remaining = nullptr;
    g.lastWritten = 0;
}

void mixerFillBuffer() {
    pc::InterruptGuard guard;
    if (g.busy || !g.buffer || !g.remaining) return;
    g.busy = true;
    u32 remaining = g.remaining();
    pc::i64 play = (pc::i64(g.bufferSize) - pc::i64(remaining)) & ~pc::i64(3);
    if (play < 0 || play >= pc::i64(g.bufferSize)) play = 0;
    u32 at = u32(play);
    if (at > g.lastWritten) {
        // Too little for a pass of its own: the next call takes it.
        if (at - g.lastWritten < MIXER_MIN_FILL) {
            g.busy = false;
            return;
        }
        mixerRender(g.buffer + g.lastWritten, at - g.lastWritten);
    } else if (at < g.lastWritten) {
        // The card wrapped round to the buffer start.
        mixerRender(g.buffer + g.lastWritten, g.bufferSize - g.lastWritten);
        mixerRender(g.buffer, at);
    }
    g.lastWritten = at;
    g.busy = false;
}

// ---- state for displays and tests --------------------------------------------------

const MixerVoice& mixerVoice(int voice) {
    return validVoice(voice) ? g.voices[voice] : kNoVoice;
}
const MixerVoiceSide& mixerVoiceSide(int voice) {
    return validVoice(voice) ? g.sides[voice] : kNoSide;
}
int mixerVoiceCount() {
    return g.voiceCount;
}
int mixerShift() {
    return g.tables ? g.tables->shift
                    : mixerScale(std::max(g.voiceCount, 1), g.amplification).shift;
}
i32 mixerSamplesPerTick() {
    return g.samplesPerTick;
}
i32 mixerFramesUntilTick() {
    return g.framesUntilTick;
}
u32 mixerLastWritten() {
    return g.lastWritten;
}
pc::u64 mixerFramesRendered() {
    return g.framesRendered;
}

MixRoutine mixerRoutineFor(bool stereo, bool surround, bool sixteenBit) {
    if (stereo && surround)
        return sixteenBit ? mixRoutine<MixLayout::Surround, true>
                          : mixRoutine<MixLayout::Surround, false>;
    if (stereo)
        return sixteenBit ? mixRoutine<MixLayout::Stereo, true>
                          : mixRoutine<MixLayout::Stereo, false>;
    return sixteenBit ? mixRoutine<MixLayout::Mono, true> : mixRoutine<MixLayout::Mono, false>;
}

} // namespace kvb
