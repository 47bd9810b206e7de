// The software mixer's cost by voice count and output layout: the time per
// frame should grow linearly with the voices.
#include "pc/Machine.h"
#include "sound/Mixer.h"
#include "sound/MixerLoopGuard.h"
#include "sound/SampleStorage.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

namespace {

// Measures how long the software mixer takes to render one tick of looping voices. BenchSamples
// supplies an 8-bit and a 16-bit sample and frees them when a benchmark returns. Both benchmarks
// make a machine current, allocate and reset the mixer, choose the output format, start the voices
// and then render into the same buffer again and again. The mixer is set up through free functions
// rather than an object, so its settings are shared state and each run sets its own after the
// reset.
struct BenchSamples {
    kvb::Sample narrow, wide;
    BenchSamples() {
        make(narrow, false);
        make(wide, true);
    }
    ~BenchSamples() {
        kvb::freeSample(&narrow);
        kvb::freeSample(&wide);
    }
    static void make(kvb::Sample& s, bool sixteen) {
        s.length = 65536;
        kvb::allocateSample(&s, s.length);
        // Both samples receive the same bytes, and only the flag set below makes one 16-bit.
        // Negative sine values wrap to two's complement, so -100 is stored as 156.
        for (kvb::u32 i = 0; i < s.length; ++i)
            s.data[i] = kvb::u8(std::lround(100 * std::sin(i * 0.05)));
        s.flags = sixteen ? kvb::SAMPLE_16BIT : 0;
        s.loopMode = kvb::LOOP_FORWARD;
        s.loopBegin = 1024;
        s.loopEnd = s.length;
        kvb::prepareLoopGuard(s);
    }
};

// Arguments: voices, stereo, 16-bit samples, ping-pong loops (which should
// cost about what forward loops do). Voices of one routine are mixed in
// pairs: odd counts show what the one mixed alone costs.
void mixVoices(benchmark::State& state) {
    pc::Machine machine;
    machine.makeCurrent();
    // Declared after the machine, so the samples are freed while it still exists.
    BenchSamples samples;
    kvb::mixerAllocate();
    kvb::mixerReset();
    const int voices = int(state.range(0));
    const bool stereo = state.range(1) != 0;
    const bool wide = state.range(2) != 0;
    const kvb::i32 loopMode = state.range(3) != 0 ? kvb::LOOP_PINGPONG : kvb::LOOP_FORWARD;
    samples.narrow.loopMode = samples.wide.loopMode = loopMode;
    kvb::mixerSetMixFrequency(44100);
    kvb::mixerSetOutputFormat(stereo, true);
    kvb::mixerSetVoiceCount(voices);
    kvb::mixerSetTempo(125);
    for (int v = 0; v < voices; ++v) {
        kvb::mixerStartVoice(v, wide ? &samples.wide : &samples.narrow);
        kvb::mixerSetVoiceFrequency(v, 8000 + 731 * v);
        // Stays positive for the 32 voices used at most: voice 31 gets 16384 - 9300 = 7084.
        kvb::mixerSetVoiceVolume(v, 16384 - 300 * v);
        // Spreads the voices over -64 to 64: the first five land at -64, -27, 10, 47 and -45.
        kvb::mixerSetVoicePanning(v, (v * 37) % 129 - 64);
    }
    const kvb::u32 frames = 882; // one tick at 44100 Hz, tempo 125
    // The frame size depends on the output format, so it is asked only after that is set; 16-bit
    // stereo gives 882 * 4 = 3528 bytes.
    std::vector<kvb::u8> out(frames * kvb::mixerFrameBytes());
    for (auto _ : state) {
        kvb::mixerRender(out.data(), kvb::u32(out.size()));
        benchmark::DoNotOptimize(out.data());
    }
    state.SetItemsProcessed(state.iterations() * frames);
    // Inverting the rate gives seconds per voice and frame, which stays level if cost grows
    // linearly. With 16 voices an iteration covers 14112 voice-frames, so 100 microseconds would
    // show as about 7 ns.
    state.counters["s/voice-frame"] =
        benchmark::Counter(double(state.iterations()) * frames * voices,
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

// Arguments: interpolation (nearest, linear, cubic, sinc), 16-bit samples,
// ramps, ping-pong loops; 16 stereo voices.
void mixInterpolated(benchmark::State& state) {
    pc::Machine machine;
    machine.makeCurrent();
    BenchSamples samples;
    kvb::mixerAllocate();
    kvb::mixerReset();
    const int voices = 16;
    const bool wide = state.range(1) != 0;
    kvb::mixerSetInterpolation(int(state.range(0)));
    kvb::mixerSetRamping(state.range(2) != 0);
    samples.narrow.loopMode = samples.wide.loopMode =
        state.range(3) ? kvb::LOOP_PINGPONG : kvb::LOOP_FORWARD;
    kvb::mixerSetMixFrequency(44100);
    kvb::mixerSetOutputFormat(true, true);
    kvb::mixerSetVoiceCount(voices);
    kvb::mixerSetTempo(125);
    for (int v = 0; v < voices; ++v) {
        kvb::mixerStartVoice(v, wide ? &samples.wide : &samples.narrow);
        kvb::mixerSetVoiceFrequency(v, 8000 + 731 * v);
        kvb::mixerSetVoiceVolume(v, 16384 - 300 * v);
        kvb::mixerSetVoicePanning(v, (v * 37) % 129 - 64);
    }
    // One tick again: 44100 * 2.5 / 125.
    const kvb::u32 frames = 882;
    std::vector<kvb::u8> out(frames * kvb::mixerFrameBytes());
    for (auto _ : state) {
        kvb::mixerRender(out.data(), kvb::u32(out.size()));
        benchmark::DoNotOptimize(out.data());
    }
    state.SetItemsProcessed(state.iterations() * frames);
    state.counters["s/voice-frame"] =
        benchmark::Counter(double(state.iterations()) * frames * voices,
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    // Runs before samples is destroyed at the end of the function, since the voices were started
    // with pointers to it.
    kvb::mixerReset();
}

// The product gives 8 runs without ramps or ping-pong; the four single rows add one of these at a
// time, on 8-bit samples.
BENCHMARK(mixInterpolated)
    ->ArgNames({"interp", "wide", "ramp", "pingpong"})
    ->ArgsProduct({{0, 1, 2, 3}, {0, 1}, {0}, {0}})
    ->Args({0, 0, 1, 0})
    ->Args({3, 0, 1, 0})
    ->Args({2, 0, 0, 1})
    ->Args({3, 0, 0, 1})
    ->Unit(benchmark::kMicrosecond);

// The product gives 32 stereo runs, and the single rows add mono ones at 16 voices.
BENCHMARK(mixVoices)
    ->ArgNames({"voices", "stereo", "wide", "pingpong"})
    ->ArgsProduct({{1, 2, 3, 4, 8, 10, 16, 32}, {1}, {0, 1}, {0, 1}})
    ->Args({16, 0, 0, 0})
    ->Args({16, 0, 1, 0})
    ->Args({16, 0, 0, 1})
    ->Unit(benchmark::kMicrosecond);

} // namespace
