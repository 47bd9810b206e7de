// Row timing of songs read from MOD, S3M and XM: pattern loops as each
// format's own player keeps them, pattern delays in whole rows, F from 20h a
// tempo, S3M's fine pattern delay. The song-length pass and the playing agree
// on every case; our own songs keep their rules.
//
// The expected rows were counted by hand and agree with what openmpt123
// reports for the same songs written as MOD, S3M and XM files.
#include "player/PlayerTestSupport.h"

#include "sound/SongLength.h"
#include "sound/Tempo.h"

#include <functional>
#include <set>

using namespace zktest;
using namespace kvb;

namespace {

constexpr u64 kTick125 = 2982952 / 125;

struct TimingCase {
    const char* name;
    int rows; // rows of each pattern
    int speed;
    std::function<void(ModuleBuilder&)> build;
    u32 rowsPlayed[kFormats];
    u32 ticks[kFormats];
    u64 counts[kFormats]; // 0: ticks x a tick at tempo 125
};

void loop(ModuleBuilder& b, int row, int track, int count, int pattern = 0) {
    b.right(pattern, row, track, FX_EXTENDED, 0x60 | count);
}
void twoPatterns(ModuleBuilder& b) {
    b.addPattern(16);
    b.order({0, 1});
}

const TimingCase kCases[] = {
    {"two loops end on one row",
     64,
     1,
     [](ModuleBuilder& b) {
         loop(b, 3, 0, 1);
         loop(b, 3, 1, 1);
     },
     // Scream Tracker 3 counts one loop for the song: the second channel
     // ends what the first begins, and the song repeats for ever.
     {68, 68, 4, 68},
     {68, 68, 4, 68},
     {}},
    {"a second loop end without a new start",
     64,
     1,
     [](ModuleBuilder& b) {
         loop(b, 0, 0, 0);
         loop(b, 3, 0, 1);
         loop(b, 5, 0, 1);
     },
     // ProTracker and FastTracker 2 go back to row 0 for ever; Scream
     // Tracker 3 starts the next loop after the row that ended the first.
     {10, 10, 70, 10},
     {10, 10, 70, 10},
     {}},
    {"nested loops on two channels",
     64,
     1,
     [](ModuleBuilder& b) {
         loop(b, 0, 0, 0);
         loop(b, 2, 1, 0);
         loop(b, 3, 1, 1);
         loop(b, 5, 0, 1);
     },
     {74, 74, 68, 74},
     {74, 74, 68, 74},
     {}},
    {"the pattern after a loop",
     8,
     1,
     [](ModuleBuilder& b) {
         b.addPattern(8);
         b.order({0, 1});
         loop(b, 4, 0, 0);
         loop(b, 6, 0, 1);
     },
     // FastTracker 2 starts the next pattern at the row its loop went back to.
     {19, 19, 19, 15},
     {19, 19, 19, 15},
     {}},
    // Jumps and breaks with loops, in two patterns of 16 rows.
    {"a break inside a loop's rows",
     16,
     1,
     [](ModuleBuilder& b) {
         twoPatterns(b);
         loop(b, 0, 0, 0);
         b.right(0, 2, 1, FX_PATTERN_BREAK, 0x04);
         loop(b, 5, 0, 1);
     },
     {15, 15, 15, 15},
     {15, 15, 15, 15},
     {}},
    {"a break on the row that loops",
     16,
     1,
     [](ModuleBuilder& b) {
         twoPatterns(b);
         loop(b, 0, 0, 0);
         loop(b, 3, 0, 2);
         b.right(0, 3, 1, FX_PATTERN_BREAK, 0x00);
     },
     // ProTracker and Scream Tracker 3 loop first; FastTracker 2 leaves the
     // pattern each time, and its counter sends play round the song three times.
     {28, 28, 28, 60},
     {28, 28, 28, 60},
     {}},
    {"a break to row 5 on the row that loops",
     16,
     1,
     [](ModuleBuilder& b) {
         twoPatterns(b);
         loop(b, 1, 0, 0);
         loop(b, 3, 0, 1);
         b.right(0, 3, 1, FX_PATTERN_BREAK, 0x05);
     },
     // Our own rules let the break choose the loop's row.
     {46, 18, 18, 30},
     {46, 18, 18, 30},
     {}},
    {"a jump on the row that loops, on a later track",
     16,
     1,
     [](ModuleBuilder& b) {
         twoPatterns(b);
         loop(b, 3, 0, 1);
         b.right(0, 3, 1, FX_POSITION_JUMP, 1);
     },
     {40, 24, 24, 40},
     {40, 24, 24, 40},
     {}},
    {"a jump on the row that loops, on an earlier track",
     16,
     1,
     [](ModuleBuilder& b) {
         twoPatterns(b);
         loop(b, 3, 1, 1);
         b.right(0, 3, 0, FX_POSITION_JUMP, 1);
     },
     {24, 24, 24, 40},
     {24, 24, 24, 40},
     {}},
    {"a loop after a jump keeps its start row",
     16,
     1,
     [](ModuleBuilder& b) {
         twoPatterns(b);
         loop(b, 1, 0, 0);
         b.right(0, 2, 1, FX_POSITION_JUMP, 1);
         loop(b, 3, 0, 1, 1);
     },
     // Scream Tracker 3 starts each pattern with its loop at row 0.
     {22, 22, 23, 22},
     {22, 22, 23, 22},
     {}},
    {"a loop end in the next pattern",
     16,
     1,
     [](ModuleBuilder& b) {
         twoPatterns(b);
         loop(b, 2, 0, 0);
         b.right(0, 6, 1, FX_PATTERN_BREAK, 0x00);
         loop(b, 1, 0, 1, 1);
     },
     {46, 46, 25, 44},
     {46, 46, 25, 44},
     {}},
    {"pattern delay EE2",
     8,
     3,
     [](ModuleBuilder& b) { b.right(0, 0, 0, FX_EXTENDED, 0xE2); },
     // Three rows of 3 ticks, where our own rules make it 2 x (3 + 1).
     {8, 8, 8, 8},
     {29, 30, 30, 30},
     {}},
    {"F20",
     8,
     3,
     [](ModuleBuilder& b) { b.right(0, 0, 0, FX_SPEED_TEMPO, 0x20); },
     // A tempo of 32 in the formats, a speed of 32 by our own rules. The
     // row's first tick keeps the tempo it began with.
     {8, 8, 8, 8},
     {256, 24, 24, 24},
     {256 * kTick125, kTick125 + 23 * (2982952 / 32), kTick125 + 23 * (2982952 / 32),
      kTick125 + 23 * (2982952 / 32)}},
    {"F10",
     8,
     3,
     [](ModuleBuilder& b) { b.right(0, 0, 0, FX_SPEED_TEMPO, 0x10); },
     // A speed, except in S3M, whose tempo command ignores it.
     {8, 8, 8, 8},
     {128, 128, 24, 128},
     {}},
    {"fine pattern delay S64",
     64,
     1,
     [](ModuleBuilder& b) { b.right(0, 0, 0, FX_EXTENDED, 0xF4); },
     // S6x as the S3M reader gives it: four ticks more, in S3M songs only.
     {64, 64, 64, 64},
     {64, 64, 68, 64},
     {}},
};

} // namespace

TEST(FormatTiming, LengthAndPlayingFollowTheFormatsPlayers) {
    for (const TimingCase& c : kCases) {
        for (int f = 0; f < kFormats; ++f) {
            SCOPED_TRACE(std::string(c.name) + ", " + kFormatNames[f]);
            PlayerHarness h;
            ModuleBuilder b(4, c.rows);
            b.addInstrument();
            b.speed(c.speed).note(0, 0, 0, 48);
            c.build(b);
            b.module().flags |= kFormatFlags[f];
            const SongLength length = measureSongLength(b.module());
            EXPECT_TRUE(length.complete);
            EXPECT_EQ(length.rows, c.rowsPlayed[f]);
            EXPECT_EQ(length.ticks, c.ticks[f]);
            EXPECT_EQ(length.counts, c.counts[f] ? c.counts[f] : c.ticks[f] * kTick125);

            // Played for as many ticks, the song reads those rows; the next
            // row read is one it has read before.
            h.start(b.module());
            h.runTicks(int(length.ticks) + 1);
            std::vector<std::pair<int, int>> rows = h.rowsPlayed();
            ASSERT_EQ(rows.size(), size_t(length.rows) + 1);
            const std::set<std::pair<int, int>> before(rows.begin(), rows.end() - 1);
            EXPECT_EQ(before.count(rows.back()), 1u);
            EXPECT_TRUE(h.frame(length.ticks).rowTick);
        }
    }
}

// Note delay, retrigger and note cut count their ticks again on each
// repetition of a delayed row, as FastTracker 2 and Scream Tracker 3 do.
TEST(FormatTiming, ARepeatedRowActsAgain) {
    struct Case {
        const char* name;
        int parameter;                 // of the E command beside EE1
        std::vector<int> nativeStarts; // ticks of row 1 at which the note starts
        std::vector<int> formatStarts;
    };
    const Case cases[] = {
        {"note delay ED1", 0xD1, {1}, {1, 4}},
        {"retrigger E92", 0x92, {0, 2}, {0, 2, 5}},
    };
    for (const Case& c : cases) {
        for (int f : {Native, Mod, S3m, Xm}) {
            SCOPED_TRACE(std::string(c.name) + ", " + kFormatNames[f]);
            PlayerHarness h;
            ModuleBuilder b(4, 64);
            b.addInstrument();
            b.speed(3).note(0, 1, 0, 48).left(0, 1, 0, FX_EXTENDED, c.parameter);
            b.right(0, 1, 0, FX_EXTENDED, 0xE1);
            b.module().flags |= kFormatFlags[f];
            h.start(b.module());
            const int rowTicks = f == Native ? 4 : 6;
            h.runTicks(3 + rowTicks + 1);
            std::vector<int> starts;
            for (int t = 0; t < rowTicks; ++t)
                if (h.voice(size_t(3 + t), 0).starts) starts.push_back(t);
            EXPECT_EQ(starts, f == Native ? c.nativeStarts : c.formatStarts);
            EXPECT_TRUE(h.frame(size_t(3 + rowTicks)).rowTick);
        }
    }
}

// A note cut, then a retrigger: the formats' players restart the sample
// silent; our own rules give it the channel's volume again.
TEST(FormatTiming, ARetriggerKeepsANoteCutSilent) {
    for (int f : {Native, Mod, S3m, Xm}) {
        SCOPED_TRACE(kFormatNames[f]);
        PlayerHarness h;
        ModuleBuilder b(4, 64);
        b.addInstrument(SampleShape{.defaultVolume = 40});
        b.speed(4).note(0, 0, 0, 48).left(0, 0, 0, FX_EXTENDED, 0xC1);
        b.left(0, 1, 0, FX_EXTENDED, 0x92);
        playAs(h, b, kFormatFlags[f], 8);
        EXPECT_EQ(h.voice(2, 0).volume, 0);
        EXPECT_EQ(h.voice(6, 0).starts, 1);
        EXPECT_EQ(h.voice(6, 0).volume, f == Native ? PlayerFixture::deviceVolume(40) : 0);
    }
}

TEST(FormatTiming, MeasuringStopsAtTheLimits) {
    struct Case {
        const char* name;
        int speed, patterns;
        u32 tickLimit;
        bool complete, beyond;
        u32 ticks;
    };
    const Case cases[] = {
        // 64 rows of 65535 ticks: 23.3 hours, measured a row at a time.
        {"speed 65535, one pattern", 65535, 1, SONG_LENGTH_TICK_LIMIT, true, false, 64u * 65535},
        {"speed 65535, two patterns", 65535, 2, SONG_LENGTH_TICK_LIMIT, false, true, 0},
        {"a tick limit in the middle of a row", 255, 1, 5000, false, false, 5000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PlayerHarness h;
        ModuleBuilder b(4, 64);
        for (int i = 1; i < c.patterns; ++i)
            b.addPattern(64);
        b.order(c.patterns == 1 ? std::initializer_list<u16>{0} : std::initializer_list<u16>{0, 1});
        b.speed(c.speed);
        b.module().flags |= MODULE_FORMAT_RULES | MODULE_FROM_XM;
        const SongLength length = measureSongLength(b.module(), c.tickLimit);
        EXPECT_EQ(length.complete, c.complete);
        EXPECT_EQ(length.beyondTimeLimit, c.beyond);
        const u64 row = u64(c.speed) * kTick125;
        if (c.beyond) {
            EXPECT_GE(length.counts, SONG_LENGTH_TIME_LIMIT);
            EXPECT_LT(length.counts, SONG_LENGTH_TIME_LIMIT + row);
        } else {
            EXPECT_EQ(length.ticks, c.ticks);
            EXPECT_EQ(length.counts, u64(c.ticks) * kTick125);
        }
    }
}

// A delayed note with a sample offset on a delayed row starts at the offset
// on each repetition.
TEST(FormatTiming, ARepeatedDelayedNoteStartsAtItsOffsetEachTime) {
    for (int f : {Mod, S3m, Xm}) {
        SCOPED_TRACE(kFormatNames[f]);
        PlayerHarness h;
        ModuleBuilder b(4, 64);
        b.addInstrument(SampleShape{.length = 4096, .loopEnd = 4096});
        b.speed(3).note(0, 0, 0, 48).left(0, 0, 0, FX_SAMPLE_OFFSET, 0x05);
        b.right(0, 0, 0, FX_EXTENDED, 0xD1).right(0, 0, 1, FX_EXTENDED, 0xE1);
        playAs(h, b, kFormatFlags[f], 7);
        std::vector<int> starts;
        for (int t = 0; t < 6; ++t) {
            const VoiceFrame& v = h.voice(size_t(t), 0);
            if (!v.starts) continue;
            starts.push_back(t);
            EXPECT_EQ(v.offsets, 1);
            EXPECT_EQ(v.offset, 0x500u);
        }
        EXPECT_EQ(starts, (std::vector<int>{1, 4}));
        EXPECT_TRUE(h.frame(6).rowTick);
    }
}
