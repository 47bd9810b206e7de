// The software mixer driven through its voice operations, rendering into
// plain memory.
#include "sound/Mixer.h"
#include "host/Headless.h"
#include "player/ModuleBuilder.h"
#include "sound/MixerLoopGuard.h"
#include "sound/Player.h"
#include "sound/SampleStorage.h"
#include "sound/SoundLibrary.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <vector>

using namespace kvb;

namespace {

// A sample in the library's storage (with its guard space).
struct TestSample {
    Sample s;
    TestSample(const std::vector<u8>& bytes, bool wide = false, u32 loopBegin = 0,
               u32 loopEnd = 0) {
        s.length = u32(bytes.size());
        EXPECT_EQ(allocateSample(&s, s.length), 0);
        if (!bytes.empty()) std::memcpy(s.data, bytes.data(), bytes.size());
        s.flags = wide ? SAMPLE_16BIT : 0;
        s.loopBegin = loopBegin;
        s.loopEnd = loopEnd;
        s.loopMode = loopEnd > loopBegin ? LOOP_FORWARD : LOOP_OFF;
        prepareLoopGuard(s);
    }
    ~TestSample() { freeSample(&s); }
};

std::vector<u8> constantBytes(u32 n, u8 value) {
    return std::vector<u8>(n, value);
}

int g_ticks = 0;
void countTick() {
    ++g_ticks;
}

std::function<void()> g_onTick;
void callbackTick() {
    if (g_onTick) g_onTick();
}

struct MixerFixture : ::testing::Test {
    host::PlainPc machine;
    void SetUp() override {
        machine.makeCurrent();
        ASSERT_TRUE(mixerAllocate());
        mixerReset();
        mixerSetMixFrequency(24000);
        mixerSetAmplification(128);
        mixerSetVoiceCount(1);
        mixerSetOutputFormat(true, false);
        g_ticks = 0;
        g_onTick = nullptr;
    }
    void TearDown() override { mixerSetTickHandler(nullptr); }

    // One voice playing `sample` at `hz`, full volume.
    void play(int voice, TestSample& t, i32 hz = 8363) {
        mixerStartVoice(voice, &t.s);
        mixerSetVoiceFrequency(voice, hz);
        mixerSetVoiceVolume(voice, 16384);
    }
    std::vector<u8> render(u32 bytes) {
        std::vector<u8> out(bytes);
        mixerRender(out.data(), bytes);
        return out;
    }
};

} // namespace

// Levels of one voice holding the value 127 at volume 64, amplification 128.
TEST_F(MixerFixture, OutputLevelsByPanningAndLayout) {
    struct Case {
        const char* what;
        bool stereo;
        int panning;
        bool surround;
        int left, right;
    } cases[] = {
        {"hard left", true, -64, false, 128 + 63, 128},
        {"hard right", true, 64, false, 128, 128 + 63},
        {"centred", true, 0, false, 159, 159},
        {"surround", true, 0, true, 191, 64},
        {"mono centred", false, 0, false, 191, 191},
        {"mono surround", false, 0, true, 191, 191},
    };
    TestSample t(constantBytes(4000, 127));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        for (bool wide : {false, true}) {
            mixerSetOutputFormat(c.stereo, wide);
            play(0, t);
            mixerSetVoicePanning(0, c.panning);
            if (c.surround) mixerSetVoiceSurround(0, 1);
            std::vector<u8> out = render(64 * mixerFrameBytes());
            // 16-bit output carries the 8-bit level in its high byte.
            int step = wide ? 2 : 1, hi = wide ? 1 : 0;
            EXPECT_EQ(out[hi], c.left) << "16-bit " << wide;
            EXPECT_EQ(out[(c.stereo ? step : 0) + hi], c.right) << "16-bit " << wide;
        }
    }
}

// The output level is amplification x volume x value / 2^14 (8-bit scale).
TEST_F(MixerFixture, LevelFollowsAmplification) {
    TestSample t(constantBytes(4000, 100));
    mixerSetOutputFormat(true, false);
    for (u16 amp : {1, 32, 100, 128, 256, 300, 512}) {
        for (int count : {1, 32}) {
            mixerSetVoiceCount(count);
            mixerSetAmplification(amp);
            play(0, t);
            mixerSetVoicePanning(0, -64);
            std::vector<u8> out = render(8);
            int expected = std::min(255, 128 + int(amp * 64 * 100 / 16384));
            // Halving an odd factor may lose a last fraction of the level.
            EXPECT_NEAR(out[0], expected, amp % 2 ? 1 : 0)
                << "amplification " << amp << ", " << count << " voices";
        }
    }
}

TEST_F(MixerFixture, LevelDoesNotDependOnVoiceCount) {
    TestSample t(constantBytes(4000, 100));
    std::vector<u8> reference;
    for (int count : {1, 2, 5, 17, 32}) {
        mixerSetVoiceCount(count);
        play(0, t);
        std::vector<u8> out = render(32);
        if (reference.empty()) reference = out;
        EXPECT_EQ(out, reference) << count << " voices";
    }
}

TEST_F(MixerFixture, FullVolumeOnEveryVoiceClampsWithoutOverflow) {
    mixerSetVoiceCount(32);
    TestSample high(constantBytes(4000, 127));
    TestSample low(constantBytes(4000, 0x80)); // -128
    for (bool wide : {false, true}) {
        mixerSetOutputFormat(true, wide);
        for (TestSample* t : {&high, &low}) {
            for (int v = 0; v < 32; ++v)
                play(v, *t);
            std::vector<u8> out = render(16);
            u8 expected = t == &high ? 0xFF : 0x00;
            for (u8 b : out)
                EXPECT_EQ(b, expected);
        }
    }
}

// Every note at every mixing rate plays within 0.1 cent of the frequency
// it was given, measured by how far the voice moves in half a second.
TEST_F(MixerFixture, EveryNotePlaysInTuneAtEveryRate) {
    const u32 length = 1u << 20;
    TestSample plain(std::vector<u8>(length, 1));
    const u16 rates[] = {8000, 11025, 22050, 24000, 44100, 48000, 65535};
    for (u16 rate : rates) {
        mixerSetMixFrequency(rate);
        for (int note = 0; note < 120; note += 5) {
            // Equal temperament from 8363 Hz at C-4.
            const i32 hz = i32(std::lround(8363.0 * std::pow(2.0, (note - 48) / 12.0)));
            const u32 frames = rate / 2;
            if (pc::u64(hz) * frames / rate + 2 >= length) continue; // would run off the data
            play(0, plain, hz);
            mixerSkip(frames);
            const MixerVoice& v = mixerVoice(0);
            ASSERT_TRUE(v.active) << hz;
            const double moved = v.position + v.positionFraction / 4294967296.0;
            const double cents = 1200 * std::log2(moved / (double(hz) * frames / rate));
            EXPECT_LE(std::fabs(cents), 0.1)
                << "note " << note << " (" << hz << " Hz) at " << rate << " Hz";
        }
    }
    // Steps far beyond one value per frame are kept whole.
    struct Case {
        i32 hz;
        u16 mixRate;
        i32 whole; // values per frame
    } cases[] = {{2000000, 8000, 250}, {72024000, 24000, 3001}};
    for (const Case& c : cases) {
        mixerSetMixFrequency(c.mixRate);
        mixerSetVoiceFrequency(0, c.hz);
        EXPECT_EQ(mixerVoice(0).step, c.whole) << c.hz;
        EXPECT_EQ(mixerVoice(0).stepFraction, 0u) << c.hz;
    }
}

TEST_F(MixerFixture, SamplesPerTick) {
    struct Case {
        u16 rate;
        int tempo; // 0: none set yet
        i32 expected;
    } cases[] = {{24000, 125, 480}, {44100, 32, 3445}, {24000, 0, 480}, {44100, 0, 882}};
    for (const Case& c : cases) {
        mixerReset();
        mixerSetMixFrequency(c.rate);
        if (c.tempo) mixerSetTempo(c.tempo);
        EXPECT_EQ(mixerSamplesPerTick(), c.expected) << c.rate << " Hz, tempo " << c.tempo;
    }
}

// Ticks fall on exact frame counts, however the output is requested.
TEST_F(MixerFixture, TicksAreExactInSampleTime) {
    TestSample t(constantBytes(60000, 127), false, 0, 60000);
    play(0, t);
    mixerSetTempo(125); // a tick per 480 frames at 24000 Hz
    bool loud = false;
    g_onTick = [&] {
        loud = !loud;
        mixerSetVoiceVolume(0, loud ? 16384 : 0);
    };
    mixerSetTickHandler(callbackTick);
    mixerSetOutputFormat(false, false);
    std::vector<u8> out;
    const u32 pieces[] = {1, 479, 2, 1000, 64, 7, 3000, 331, 16};
    for (int round = 0; round < 3; ++round)
        for (u32 n : pieces) {
            std::vector<u8> part = render(n);
            out.insert(out.end(), part.begin(), part.end());
        }
    for (std::size_t f = 0; f < out.size(); ++f) {
        bool expectLoud = (f / 480) % 2 == 0;
        ASSERT_EQ(out[f] != 128, expectLoud) << "frame " << f;
    }
}

// A request beyond the accumulator is rendered in pieces with the same result.
TEST_F(MixerFixture, OneLargeRequestEqualsManySmallOnes) {
    std::vector<u8> bytes(30000);
    for (std::size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = u8(i * 37 + (i >> 7));
    TestSample t(bytes, false, 1000, 30000);
    auto run = [&](u32 request) {
        mixerReset();
        mixerSetMixFrequency(44100);
        mixerSetAmplification(128);
        mixerSetVoiceCount(1);
        mixerSetOutputFormat(true, true);
        play(0, t, 30000);
        mixerSetTempo(125);
        mixerSetTickHandler(countTick);
        std::vector<u8> out;
        const u32 total = 160000; // 40000 frames: 80000 entries
        while (out.size() < total) {
            std::vector<u8> part = render(std::min<u32>(request, total - u32(out.size())));
            out.insert(out.end(), part.begin(), part.end());
        }
        return out;
    };
    // Both loop kinds: the Sound Blaster fills its buffer in pieces of any size.
    for (i32 mode : {LOOP_FORWARD, LOOP_PINGPONG}) {
        SCOPED_TRACE(mode);
        t.s.loopMode = mode;
        g_ticks = 0;
        std::vector<u8> whole = run(160000);
        int ticks = g_ticks;
        g_ticks = 0;
        EXPECT_EQ(run(1024), whole);
        EXPECT_EQ(run(4 * 997), whole);
        EXPECT_EQ(g_ticks, 2 * ticks);
        EXPECT_GT(ticks, 0);
    }
}

// A ping-pong loop plays forwards to its end and backwards to its begin;
// each turn plays the value at the end again. Whatever the step, every read
// stays inside the loop (the bytes after an early loop end are never
// heard, and the sanitizer build checks the storage).
TEST_F(MixerFixture, PingPongLoopsTurnAtBothEnds) {
    // Value i of the data is 2 x i: at volume 64 it sounds as 128 + i.
    auto ramp = [](u32 values, bool wide, u8 after) {
        std::vector<u8> bytes;
        for (u32 i = 0; i < values; ++i) {
            u8 v = i < 10 ? u8(2 * i) : after;
            if (wide) bytes.push_back(0);
            bytes.push_back(v);
        }
        return bytes;
    };
    const int turns[] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 9, 8, 7, 6, 5,
                         4, 4, 5, 6, 7, 8, 9, 9, 8, 7, 6, 5, 4, 4, 5};
    struct Case {
        const char* what;
        bool wide;
        u32 values; // the loop is 4..10; values beyond hold 127
    };
    const Case cases[] = {
        {"8-bit", false, 10}, {"16-bit", true, 10}, {"loop ending early", false, 20}};
    mixerSetOutputFormat(false, false);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const u32 unit = c.wide ? 2 : 1;
        TestSample t(ramp(c.values, c.wide, 127), c.wide, 4 * unit, 10 * unit);
        t.s.loopMode = LOOP_PINGPONG;
        play(0, t, 24000); // one value per frame
        std::vector<u8> out = render(3000);
        for (std::size_t f = 0; f < std::size(turns); ++f)
            ASSERT_EQ(out[f], 128 + turns[f]) << "frame " << f;
        // Steps of several values, also larger than the loop itself.
        for (i32 hz : {24000 * 3 + 7000, 24000 * 7 + 123, 24000 * 1000 + 1}) {
            play(0, t, hz);
            out = render(3000);
            EXPECT_TRUE(mixerIsVoiceActive(0));
            for (std::size_t f = 1; f < out.size(); ++f)
                ASSERT_TRUE(out[f] >= 128 && out[f] <= 128 + 9) << f;
            // Past the first turn only the loop sounds.
            for (std::size_t f = 100; f < out.size(); ++f)
                ASSERT_GE(out[f], 128 + 4) << hz << " frame " << f;
        }
    }
}

// Pieces of one frame each: every turn falls on a piece's end, also the one
// at a loop that begins at the first value, where going back the next
// position lies below the data. Two voices play alike, in one pass.
TEST_F(MixerFixture, PingPongTurnsBetweenPieces) {
    std::vector<u8> bytes;
    for (int i = 0; i < 10; ++i)
        bytes.push_back(u8(2 * i));
    TestSample t(bytes, false, 0, 10);
    t.s.loopMode = LOOP_PINGPONG;
    mixerSetOutputFormat(false, false);
    mixerSetVoiceCount(2);
    play(0, t, 24000);
    play(1, t, 24000);
    // Value i sounds as 128 + i from each voice.
    for (int f = 0; f < 60; ++f) {
        int u = f % 20, value = u < 10 ? u : 19 - u;
        ASSERT_EQ(render(1)[0], 128 + 2 * value) << "frame " << f;
        // Between pieces a voice stands inside its loop (the scopes show it).
        for (int v = 0; v < 2; ++v) {
            ASSERT_TRUE(mixerIsVoiceActive(v));
            ASSERT_LT(mixerVoice(v).position, 10u) << "frame " << f;
        }
    }
}

// A song's sample plays its loop the way the sample says, through the
// player as through the voice operations.
TEST_F(MixerFixture, SongsPlayTheirSamplesLoopModes) {
    for (i32 mode : {LOOP_FORWARD, LOOP_PINGPONG}) {
        SCOPED_TRACE(mode);
        resetSoundLibrary();
        ASSERT_EQ(initSound(0), DEVICE_OK);
        installMixerOperations();
        mixerReset();
        mixerSetMixFrequency(24000);
        mixerSetOutputFormat(true, true);
        {
            zktest::ModuleBuilder b(1, 64);
            b.addInstrument({.length = 400, .loopMode = mode, .loopBegin = 100, .loopEnd = 400});
            b.note(0, 0, 0, 60, 1);
            preparePlay(b.module());
            kvb::play(b.module());
            bool wentBack = false;
            for (int piece = 0; piece < 100; ++piece) {
                render(400);
                wentBack |= mixerVoice(0).backwards != 0;
            }
            EXPECT_TRUE(mixerIsVoiceActive(0));
            EXPECT_EQ(wentBack, mode == LOOP_PINGPONG);
            kvb::stop(b.module());
        }
        resetSampleRegistry();
    }
    resetDeviceTables();
}

// A voice too quiet to be heard still moves through its ping-pong loop as
// a sounding one does.
TEST_F(MixerFixture, SilentPingPongVoiceMovesOnAlike) {
    std::vector<u8> bytes(1000);
    for (std::size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = u8(i * 7);
    TestSample t(bytes, false, 100, 900);
    t.s.loopMode = LOOP_PINGPONG;
    for (int frames : {500, 3001, 24007}) {
        SCOPED_TRACE(frames);
        play(0, t, 41234);
        render(u32(frames) * 2);
        MixerVoice heard = mixerVoice(0);
        play(0, t, 41234);
        mixerSetVoiceVolume(0, 0);
        render(u32(frames) * 2);
        EXPECT_EQ(mixerVoice(0).position, heard.position);
        EXPECT_EQ(mixerVoice(0).positionFraction, heard.positionFraction);
        EXPECT_EQ(mixerVoice(0).backwards, heard.backwards);
    }
}

TEST_F(MixerFixture, SampleWithoutLoopStopsAtItsEnd) {
    TestSample t(constantBytes(100, 127));
    mixerSetOutputFormat(false, false);
    play(0, t, 24000);                  // one value per frame
    std::vector<u8> out = render(1000); // one chunk, far past the end
    EXPECT_FALSE(mixerIsVoiceActive(0));
    for (int f = 0; f < 100; ++f)
        ASSERT_EQ(out[f], 191) << f;
    for (int f = 100; f < 1000; ++f)
        ASSERT_EQ(out[f], 128) << f; // the guard's zeros
}

// A step that crosses the whole guard within one chunk reads nothing outside
// the sample's storage (the sanitizer build checks the reads) and plays what
// an endless guard would have given.
TEST_F(MixerFixture, HugeStepStaysInsideTheStorage) {
    mixerSetOutputFormat(false, false);
    mixerSetTempo(32); // long chunks
    std::vector<u8> ramp(10);
    for (int i = 0; i < 10; ++i)
        ramp[i] = u8(i * 12);
    TestSample looped(ramp, false, 0, 10);
    // One value per frame, and 300 whole loops more per frame: the same sound.
    play(0, looped, 24000);
    std::vector<u8> slow = render(3000);
    play(0, looped, 24000 * 3001);
    std::vector<u8> fast = render(3000);
    EXPECT_EQ(fast, slow);
    EXPECT_TRUE(mixerIsVoiceActive(0));

    for (bool wide : {false, true}) {
        TestSample once(constantBytes(64, 100), wide);
        play(0, once, 24000 * 5000);
        std::vector<u8> out = render(3000);
        EXPECT_FALSE(mixerIsVoiceActive(0));
        for (int f = 1; f < 3000; ++f)
            ASSERT_EQ(out[f], 128) << f;
    }
}

TEST_F(MixerFixture, OffsetOnSixteenBitSampleStartsAtThatValue) {
    std::vector<u8> bytes(2000);
    for (std::size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = u8(i * 13 + 5);
    TestSample whole(bytes, true);
    const u32 offset = 600; // bytes: the 300th value
    TestSample tail(std::vector<u8>(bytes.begin() + offset, bytes.end()), true);
    mixerSetOutputFormat(true, true);
    play(0, tail, 10000);
    std::vector<u8> expected = render(400);
    play(0, whole, 10000);
    mixerSetVoiceOffset(0, offset);
    EXPECT_EQ(mixerGetVoicePosition(0), whole.s.data + offset);
    EXPECT_TRUE(mixerIsVoice16Bit(0));
    EXPECT_EQ(render(400), expected);
}

TEST_F(MixerFixture, OffsetBeyondTheEnd) {
    TestSample once(constantBytes(100, 50));
    play(0, once);
    mixerSetVoiceOffset(0, 5000);
    EXPECT_FALSE(mixerIsVoiceActive(0));
    EXPECT_LE(mixerGetVoicePosition(0), once.s.data + once.s.length);

    TestSample looped(constantBytes(100, 50), false, 20, 100);
    play(0, looped);
    mixerSetVoiceOffset(0, 5000); // 4980 past the loop begin: 20 + 4980 % 80
    EXPECT_TRUE(mixerIsVoiceActive(0));
    EXPECT_EQ(mixerGetVoicePosition(0), looped.s.data + 20 + (5000 - 20) % 80);
}

TEST_F(MixerFixture, VoiceQueries) {
    TestSample t(constantBytes(100, 1), true);
    play(0, t, 12345);
    mixerSetVoicePanning(0, -100);
    EXPECT_EQ(mixerGetVoicePanning(0), -64);
    EXPECT_EQ(mixerGetVoiceFrequency(0), 12345);
    EXPECT_EQ(mixerGetVoiceVolume(0), 64);
    mixerSetVoiceSurround(0, 1);
    EXPECT_EQ(mixerGetVoicePanning(0), -128);
    mixerSetVoiceVolume(0, 8192 - 129); // (x + 128) >> 8 = 31
    EXPECT_EQ(mixerGetVoiceVolume(0), 31);
    mixerSetVoiceVolume(0, 40000);
    EXPECT_EQ(mixerGetVoiceVolume(0), 64);
    TestSample empty(std::vector<u8>{});
    mixerStartVoice(0, &empty.s);
    EXPECT_FALSE(mixerIsVoiceActive(0));
}

// The guard after the data repeats a loop that ends there and is zeros
// otherwise; the sample's own bytes never change (a save writes them).
TEST(MixerLoopGuard, GuardFollowsTheDataAndLeavesItAlone) {
    std::vector<u8> bytes(5000);
    for (std::size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = u8(i * 3 + 1);
    struct Case {
        u32 begin, end;
        bool repeats; // the guard holds the loop
    } cases[] = {
        {0, 5000, true}, {4993, 5000, true}, {100, 107, false}, {1000, 4000, false}, {0, 0, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.begin) + ".." + std::to_string(c.end));
        Sample s;
        s.length = 5000;
        ASSERT_EQ(allocateSample(&s, s.length), 0);
        std::memcpy(s.data, bytes.data(), bytes.size());
        s.loopBegin = c.begin;
        s.loopEnd = c.end;
        s.loopMode = c.end > c.begin ? LOOP_FORWARD : LOOP_OFF;
        for (int round = 0; round < 2; ++round) {
            if (round == 0)
                prepareLoopGuard(s);
            else
                restoreLoopGuard(s);
            EXPECT_EQ(loopGuardCovers(s), c.repeats || c.end <= c.begin);
            EXPECT_EQ(std::memcmp(s.data, bytes.data(), bytes.size()), 0);
            for (u32 i = 0; i < LOOP_GUARD_BYTES; ++i) {
                u8 expected = c.repeats ? bytes[c.begin + i % (c.end - c.begin)] : 0;
                ASSERT_EQ(s.data[s.length + i], expected) << "guard byte " << i;
            }
        }
        freeSample(&s);
    }
}

// A loop that ends before the data: the voice plays the loop, never the
// bytes after it, however long the chunk.
TEST_F(MixerFixture, LoopEndingBeforeTheDataPlaysOnlyTheLoop) {
    std::vector<u8> bytes(400, 127);
    for (int i = 0; i < 40; ++i)
        bytes[i] = u8(i * 3);
    TestSample early(bytes, false, 10, 40);
    TestSample exact(std::vector<u8>(bytes.begin(), bytes.begin() + 40), false, 10, 40);
    mixerSetOutputFormat(false, false);
    mixerSetTempo(32);
    for (i32 hz : {24000, 24000 * 7 + 5000, 24000 * 333}) {
        play(0, exact, hz);
        std::vector<u8> expected = render(3000);
        play(0, early, hz);
        EXPECT_EQ(render(3000), expected) << hz;
    }
}

// ---- the buffer fill -------------------------------------------------------------

namespace {
u32 g_remaining = 0;
u32 remainingBytes() {
    return g_remaining;
}
} // namespace

TEST_F(MixerFixture, BufferFillFollowsThePlayPosition) {
    constexpr u32 kSize = 2048;
    struct Case {
        const char* what;
        u32 last;                   // where the previous fill ended
        u32 remaining;              // the channel's count now
        u32 from1, to1, from2, to2; // the bytes written
        u32 lastAfter;
    } cases[] = {
        {"ahead", 0, kSize - 300, 0, 300, 0, 0, 300},
        {"rounded down", 0, kSize - 303, 0, 300, 0, 0, 300},
        {"fewer than 64 wait", 0, kSize - 60, 0, 0, 0, 0, 0},
        {"exactly 64", 0, kSize - 64, 0, 64, 0, 0, 64},
        {"wrapped", 1000, kSize - 200, 1000, kSize, 0, 200, 200},
        {"wrapped to the start", 1000, kSize, 1000, kSize, 0, 0, 0},
        {"unchanged", 0, kSize, 0, 0, 0, 0, 0},
        {"outside the buffer", 1000, kSize + 10, 1000, kSize, 0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<u8> buffer(kSize, 0);
        mixerAttachBuffer(buffer.data(), kSize, remainingBytes);
        if (c.last) {
            g_remaining = kSize - c.last;
            mixerFillBuffer();
            ASSERT_EQ(mixerLastWritten(), c.last);
            std::fill(buffer.begin(), buffer.end(), 0);
        }
        g_remaining = c.remaining;
        mixerFillBuffer();
        EXPECT_EQ(mixerLastWritten(), c.lastAfter);
        for (u32 i = 0; i < kSize; ++i) {
            bool written = (i >= c.from1 && i < c.to1) || (i >= c.from2 && i < c.to2);
            ASSERT_EQ(buffer[i], written ? 128 : 0) << "byte " << i;
        }
        mixerDetachBuffer();
    }
}

namespace {

// The mixer written out plainly, one voice and one frame at a time, from the
// rules it follows: the volume tables' formulas, 32.32 stepping, forward
// loops and stops (the guard bytes read past an end hold the loop's bytes
// again, or zeros), ping-pong loops as a cycle of twice their length, the
// conversion of the accumulator. The real mixer,
// whatever it does to be fast, must give the same bytes.
struct PlainVoice {
    const Sample* sample = nullptr;
    bool active = false;
    pc::u64 position = 0; // value index << 32 | fraction
    pc::u64 step = 0;
    u32 end = 0, loopLength = 0;
    bool looping = false, wide = false, surround = false, pingPong = false;
    int volume = 0, panning = 0;

    // The value read at the position. A ping-pong position only grows: past
    // the loop end it counts on through the cycle, forwards from the loop
    // begin B to just before the end E, then back from just before E to B.
    u32 index() const {
        const pc::u64 e = pc::u64(end) << 32;
        if (!pingPong || position < e) return u32(position >> 32);
        const pc::u64 length = pc::u64(loopLength) << 32, b = e - length;
        pc::u64 u = (position - b) % (2 * length);
        return u32((u < length ? b + u : e - 1 - (u - length)) >> 32);
    }
};

struct PlainMixer {
    u16 rate = 24000;
    int voiceCount = 1;
    u16 amplification = 128;
    bool stereo = true, sixteenBit = true, signedOutput = false;
    PlainVoice voices[MAX_VOICES];

    void start(int v, const Sample& s) {
        PlainVoice& p = voices[v];
        p.sample = &s;
        p.wide = (s.flags & SAMPLE_16BIT) != 0;
        p.looping = s.loopMode != LOOP_OFF && s.loopEnd > s.loopBegin;
        p.end = p.looping ? s.loopEnd : s.length;
        p.loopLength = p.looping ? s.loopEnd - s.loopBegin : 0;
        if (p.wide) p.end /= 2, p.loopLength /= 2;
        p.pingPong = p.looping && s.loopMode == LOOP_PINGPONG;
        p.position = 0;
        p.active = true;
    }
    void offset(int v, u32 bytes) {
        PlainVoice& p = voices[v];
        p.position = pc::u64(p.wide ? bytes / 2 : bytes) << 32;
        settle(p);
    }
    void frequency(int v, i32 hz) { voices[v].step = (pc::u64(hz) << 32) / rate; }
    void volume(int v, int x) { voices[v].volume = std::clamp((x + 128) >> 8, 0, 64); }
    void settle(PlainVoice& p) {
        while (p.active && !p.pingPong && (p.position >> 32) >= p.end) {
            if (p.looping)
                p.position -= pc::u64(p.loopLength) << 32;
            else
                p.active = false;
        }
    }
    // What one voice adds at volume `vol` for the value at its position.
    pc::i64 level(const PlainVoice& p, int vol, i32 factor) const {
        const u8* d = p.sample->data;
        u32 at = p.index();
        if (!p.wide) return pc::i64(vol) * pc::i8(d[at]) * factor;
        u8 low = d[2 * at], high = d[2 * at + 1];
        return pc::i64(vol) * pc::i8(high) * factor + (pc::i64(vol) * low * factor) / 256;
    }
    // Adds one frame of every voice to the accumulator entries `acc`.
    void frame(pc::i64* acc, i32 factor) {
        for (int v = 0; v < voiceCount; ++v) {
            PlainVoice& p = voices[v];
            if (!p.active) continue;
            if (!stereo) {
                acc[0] += level(p, p.volume, factor);
            } else if (p.surround) {
                pc::i64 x = level(p, p.volume, factor);
                acc[0] += x;
                acc[1] -= x;
            } else {
                acc[0] += level(p, ((64 - p.panning) * p.volume) >> 7, factor);
                acc[1] += level(p, ((p.panning + 64) * p.volume) >> 7, factor);
            }
            p.position += p.step;
            settle(p);
        }
    }
    void convert(const pc::i64* acc, int entries, int shift, std::vector<u8>& out) const {
        for (int i = 0; i < entries; ++i) {
            if (sixteenBit) {
                u16 w = u16(std::clamp<pc::i64>(acc[i] >> (shift - 8), 0, 65535));
                if (signedOutput) w ^= 0x8000;
                out.push_back(u8(w));
                out.push_back(u8(w >> 8));
            } else {
                out.push_back(u8(std::clamp<pc::i64>(acc[i] >> shift, 0, 255)));
            }
        }
    }
};

// What happens on a tick, the same for the mixer and for the plain one:
// notes start (now and then at an offset), volumes, pannings, surround and
// pitches change, voices stop.
struct TickScript {
    const std::vector<const Sample*>& samples;
    int voices;
    pc::u64 seed = 0;

    u32 next(u32 n) {
        seed = seed * 6364136223846793005u + 1442695040888963407u;
        return u32(seed >> 33) % n;
    }
    template <typename Mixer> void tick(Mixer& m, int number) {
        seed = pc::u64(number) * 0x9E3779B97F4A7C15u;
        for (int v = 0; v < voices; ++v) {
            u32 what = next(16);
            if (number == 0 || what == 0) {
                const Sample& s = *samples[next(u32(samples.size()))];
                m.start(v, s);
                if (next(3) == 0) m.offset(v, next(s.length) & ~1u);
                // From far below the sample rate to well above it: large
                // steps run past the guard within one tick.
                m.frequency(v, i32(800 + next(150000)));
            }
            if (what == 1) m.frequency(v, i32(800 + next(40000)));
            if (what <= 4) m.volume(v, int(next(16385)));
            if (what == 5) m.panning(v, int(next(129)) - 64);
            if (what == 6) m.surround(v);
            if (what == 7 && next(4) == 0) m.stop(v);
        }
    }
};

// The mixer's voice operations under the script's names.
struct RealVoices {
    void start(int v, const Sample& s) { mixerStartVoice(v, const_cast<Sample*>(&s)); }
    void offset(int v, u32 bytes) { mixerSetVoiceOffset(v, bytes); }
    void frequency(int v, i32 hz) { mixerSetVoiceFrequency(v, hz); }
    void volume(int v, int x) { mixerSetVoiceVolume(v, x); }
    void panning(int v, int p) { mixerSetVoicePanning(v, p); }
    void surround(int v) { mixerSetVoiceSurround(v, 1); }
    void stop(int v) { mixerSetVoiceActive(v, 0); }
};

struct PlainVoices {
    PlainMixer& m;
    void start(int v, const Sample& s) { m.start(v, s); }
    void offset(int v, u32 bytes) { m.offset(v, bytes); }
    void frequency(int v, i32 hz) { m.frequency(v, hz); }
    void volume(int v, int x) { m.volume(v, x); }
    void panning(int v, int p) {
        m.voices[v].panning = p;
        m.voices[v].surround = false;
    }
    void surround(int v) {
        m.voices[v].surround = true;
        m.voices[v].panning = 0;
    }
    void stop(int v) { m.voices[v].active = false; }
};

TickScript* g_script = nullptr;
int g_scriptTicks = 0;
void scriptTick() {
    RealVoices real;
    g_script->tick(real, g_scriptTicks++);
}

} // namespace

TEST_F(MixerFixture, RenderEqualsThePlainMix) {
    // 8-bit and 16-bit, looping to the data end and ending; even loop points.
    std::vector<u8> wave(6000), wide(12000);
    for (std::size_t i = 0; i < wave.size(); ++i)
        wave[i] = u8(i * 7 + (i * i >> 9));
    for (std::size_t i = 0; i < wide.size(); ++i)
        wide[i] = u8(i * 13 + (i >> 3) * 5);
    TestSample loop8(wave, false, 1000, 6000),
        once8(std::vector<u8>(wave.begin(), wave.begin() + 3001));
    TestSample loop16(wide, true, 2000, 12000),
        once16(std::vector<u8>(wide.begin(), wide.begin() + 5000), true);
    TestSample tiny8(std::vector<u8>{0x7F, 0x80, 0x10, 0xF0}, false, 0, 4);
    // Ping-pong loops: one ending before the data does, one from the first
    // value (going back, a step runs below zero), a short one of 16-bit data.
    TestSample pong8(wave, false, 1000, 4000), pongFromStart(wave, false, 0, 2500),
        pong16(wide, true, 9000, 9600);
    for (TestSample* t : {&pong8, &pongFromStart, &pong16})
        t->s.loopMode = LOOP_PINGPONG;
    const std::vector<const Sample*> samples = {&loop8.s, &once8.s, &loop16.s,        &once16.s,
                                                &tiny8.s, &pong8.s, &pongFromStart.s, &pong16.s};

    struct Layout {
        bool stereo, sixteenBit, signedOutput;
    } layouts[] = {
        {true, true, true}, {true, false, false}, {false, true, false}, {false, false, false}};
    for (int voices : {1, 5, 12, 32}) {
        for (const Layout& layout : layouts) {
            for (u16 amp : {u16(128), u16(700)}) {
                SCOPED_TRACE(::testing::Message()
                             << voices << " voices, stereo " << layout.stereo << ", 16-bit "
                             << layout.sixteenBit << ", amp " << amp);
                TickScript script{samples, voices};
                mixerReset();
                mixerSetMixFrequency(24000);
                mixerSetAmplification(amp);
                mixerSetVoiceCount(voices);
                mixerSetOutputFormat(layout.stereo, layout.sixteenBit);
                mixerSetSignedOutput(layout.signedOutput);
                mixerSetTempo(150); // 400 frames a tick
                g_script = &script;
                g_scriptTicks = 0;
                mixerSetTickHandler(scriptTick);

                // Requests of every size, across the ticks.
                const int width = layout.stereo ? 2 : 1;
                int frames = 0;
                std::vector<u8> real;
                for (int round = 0; round < 3; ++round) {
                    for (u32 request : {1000u, 3u, 4000u, 777u}) {
                        std::vector<u8> part = render(request * mixerFrameBytes());
                        real.insert(real.end(), part.begin(), part.end());
                        frames += int(request);
                    }
                }
                mixerSetTickHandler(nullptr);

                PlainMixer plain;
                plain.voiceCount = voices;
                plain.amplification = amp;
                plain.stereo = layout.stereo;
                plain.sixteenBit = layout.sixteenBit;
                plain.signedOutput = layout.signedOutput;
                PlainVoices plainVoices{plain};
                const MixerScale scale = mixerScale(voices, amp);
                const i32 perTick = (24000 * 60 / 150) / 24;
                std::vector<pc::i64> acc(std::size_t(frames) * width, pc::i64(128) << scale.shift);
                for (int f = 0; f < frames; ++f) {
                    if (f % perTick == 0) script.tick(plainVoices, f / perTick);
                    plain.frame(acc.data() + std::size_t(f) * width, scale.factor);
                }
                std::vector<u8> expected;
                plain.convert(acc.data(), frames * width, scale.shift, expected);
                ASSERT_EQ(g_scriptTicks, (frames + perTick - 1) / perTick);
                for (std::size_t i = 0; i < expected.size(); ++i)
                    ASSERT_EQ(real[i], expected[i]) << "byte " << i << " of " << expected.size();
            }
        }
    }
}

// Moving on without output leaves the mixer where rendering would have: the
// frames after a skip are the frames after a render of the same length,
// for looping, ending, ping-pong and 16-bit voices started at any point,
// through ticks that change them, skipped in pieces of any size.
TEST_F(MixerFixture, SkipMovesOnAsRenderingDoes) {
    std::vector<u8> wave(6000), wide(12000);
    for (std::size_t i = 0; i < wave.size(); ++i)
        wave[i] = u8(i * 7 + (i * i >> 9));
    for (std::size_t i = 0; i < wide.size(); ++i)
        wide[i] = u8(i * 13 + (i >> 3) * 5);
    TestSample loop8(wave, false, 1000, 6000),
        once8(std::vector<u8>(wave.begin(), wave.begin() + 3001));
    TestSample loop16(wide, true, 2000, 12000), pong8(wave, false, 0, 2500),
        pong16(wide, true, 9000, 9600);
    pong8.s.loopMode = pong16.s.loopMode = LOOP_PINGPONG;
    const std::vector<const Sample*> samples = {&loop8.s, &once8.s, &loop16.s, &pong8.s, &pong16.s};
    const int voices = 12;
    // How the mixer reads between values and whether it ramps: interpolated
    // positions and ramps (and the voices fading out) move on alike too.
    struct Way {
        int interpolation;
        bool ramp;
    } ways[] = {{MIX_NEAREST, false}, {MIX_CUBIC, false}, {MIX_SINC, true}, {MIX_NEAREST, true}};
    Way way{};
    auto start = [&](TickScript& script) {
        mixerReset();
        mixerSetInterpolation(way.interpolation);
        mixerSetRamping(way.ramp);
        mixerSetMixFrequency(24000);
        mixerSetVoiceCount(voices);
        mixerSetOutputFormat(true, true);
        mixerSetTempo(150);
        g_script = &script;
        g_scriptTicks = 0;
        mixerSetTickHandler(scriptTick);
    };
    for (const Way& w : ways)
        for (u32 skipped : {0u, 1u, 399u, 400u, 4321u, 20000u}) {
            way = w;
            SCOPED_TRACE(std::string(interpolationName(w.interpolation)) +
                         (w.ramp ? " ramped, " : ", ") + std::to_string(skipped));
            TickScript rendered{samples, voices};
            start(rendered);
            render(skipped * mixerFrameBytes());
            std::vector<u8> expected = render(6000 * mixerFrameBytes());
            const int renderedTicks = g_scriptTicks;

            TickScript moved{samples, voices};
            start(moved);
            for (u32 done = 0, piece = 1; done < skipped; piece = piece * 5 % 997 + 1) {
                u32 n = std::min(piece, skipped - done);
                mixerSkip(n);
                done += n;
            }
            EXPECT_EQ(mixerFramesRendered(), skipped);
            std::vector<u8> after = render(6000 * mixerFrameBytes());
            EXPECT_EQ(g_scriptTicks, renderedTicks);
            ASSERT_EQ(after, expected);
        }
    mixerSetTickHandler(nullptr);
    mixerReset();
}
