// Row processing: positions, breaks, jumps, note starts, key off, muting.
#include "player/PlayerTestSupport.h"

#include "sound/Tempo.h"

using namespace zktest;
using namespace kvb;

namespace {

using Rows = std::vector<std::pair<int, int>>;

// Builds small songs in memory, plays them for a counted number of ticks on the recording harness,
// then checks the rows read, the note starts and the values that reached the device. Results come
// either from the recorded frames or from the player's global state, which outlives a single call.
// Tick counts and speed belong together: at speed 1 each tick reads one row, so a frame index is
// also a count of rows. The harness has to exist before the builder and outlive it, because sample
// storage comes from the device the harness sets up; the table-driven cases keep that order by
// hand.
struct RowFixture : PlayerFixture {};

} // namespace

TEST_F(RowFixture, HandlersRunSpeedTicksPerRowStartingOnTheRowTick) {
    // The slide already acts on the row tick, so tick 0 shows 63 and tick 5 shows 58. The note on
    // row 1 brings the volume back to 64, and row 1 has no slide to lower it.
    b.speed(6).note(0, 0, 0, 48).left(0, 0, 0, FX_VOLUME_SLIDE, 0x01);
    b.note(0, 1, 0, 48);
    run(8);
    // Volume 64 falls by one on each of the row's six ticks.
    for (int t = 0; t < 6; ++t)
        EXPECT_EQ(h.voice(t, 0).volume, deviceVolume(63 - t)) << t;
    EXPECT_EQ(h.voice(6, 0).starts, 1);
    EXPECT_EQ(h.voice(6, 0).volume, deviceVolume(64));
    EXPECT_EQ(h.voice(0, 0).frequency, hzOfNote(48));
    // Eight ticks at speed 6 are one full row and the first two ticks of the next.
    EXPECT_EQ(h.rowLengths(), (std::vector<int>{6, 2}));
}

TEST_F(RowFixture, RightColumnActsSecondOnTheRowAndFirstOnEveryTick) {
    // Row action: C20 then C30 leaves 0x30.
    b.note(0, 0, 0, 48).left(0, 0, 0, FX_SET_VOLUME, 0x20).right(0, 0, 0, FX_SET_VOLUME, 0x30);
    // Ticks: the right tremolo (depth 1, speed 0: stays at its saved volume)
    // sets the volume, then the left slide adds one. Reversed, the tremolo
    // would wipe the slide out.
    int quiet = b.addInstrument(SampleShape{.defaultVolume = 32});
    // No speed is set here, so finding row 1 at ticks 6 to 11 relies on the module's default of
    // six. The tremolo puts back 32 on each tick before the slide adds one, which is why the
    // volume holds at 33 instead of climbing.
    b.note(0, 1, 1, 48, quiet).right(0, 1, 1, FX_TREMOLO, 0x01);
    b.left(0, 1, 1, FX_VOLUME_SLIDE, 0x10);
    run(12);
    EXPECT_EQ(h.voice(0, 0).volume, deviceVolume(0x30));
    EXPECT_EQ(player().channels[0].volume, 0x30);
    for (int t = 6; t < 12; ++t)
        EXPECT_EQ(h.voice(t, 1).volume, deviceVolume(33)) << t;
    // The displays: column 0 is the right slot, column 1 the left.
    EXPECT_EQ(slotCommand(1, 0), FX_TREMOLO);
    EXPECT_EQ(slotParameter(1, 0), 0x01);
    EXPECT_EQ(slotCommand(1, 1), FX_VOLUME_SLIDE);
    EXPECT_EQ(slotParameter(1, 1), 0x10);
    EXPECT_EQ(channelInstrument(1), quiet);
    EXPECT_EQ(channelNote(1), 48);
}

TEST(RowCases, BreaksJumpsAndWrapsChooseTheNextRow) {
    struct Case {
        const char* name;
        int command, parameter, row; // on pattern 0, track 0
        Rows expectFirstRowsOfNext;  // the first rows read after that row
    };
    const Case cases[] = {
        {"D32 is decimal", FX_PATTERN_BREAK, 0x32, 2, {{1, 32}, {1, 33}}},
        {"D1F reads 1 x 10 + 15", FX_PATTERN_BREAK, 0x1F, 2, {{1, 25}, {1, 26}}},
        {"break past the end takes the last row", FX_PATTERN_BREAK, 0x80, 2, {{1, 63}, {2, 0}}},
        {"jump to position 2", FX_POSITION_JUMP, 2, 1, {{2, 0}, {2, 1}}},
        {"jump beyond the order list wraps", FX_POSITION_JUMP, 9, 1, {{0, 0}, {0, 1}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh player and module for each case, so no position or channel state carries over.
        // The module is declared second and is therefore destroyed first, while its device still
        // exists.
        PlayerHarness harness;
        ModuleBuilder m(4, 64);
        m.addPattern(64);
        m.addPattern(64);
        m.order({0, 1, 2}).speed(1);
        m.left(0, c.row, 0, c.command, c.parameter);
        m.right(1, 63, 0, FX_PATTERN_BREAK, 0); // pattern 1 ends on its last row anyway
        harness.start(m.module());
        // At speed 1 this reads rows 0 to c.row and then two more. For a command on row 2, five
        // ticks run and entries 3 and 4 are the rows that follow it.
        harness.runTicks(c.row + 3);
        Rows rows = harness.rowsPlayed();
        Rows after(rows.begin() + c.row + 1, rows.begin() + c.row + 3);
        EXPECT_EQ(after, c.expectFirstRowsOfNext);
    }
}

TEST_F(RowFixture, TheSongWrapsToPositionZeroAfterTheLastPattern) {
    b.addPattern(2);
    // Both positions name the same two-row pattern, so the first number of each expected pair is
    // the position, not the pattern.
    b.order({1, 1}).speed(1);
    b.module().patterns[0].lastRow = 1; // events stay larger than needed
    run(6);
    EXPECT_EQ(h.rowsPlayed(), (Rows{{0, 0}, {0, 1}, {1, 0}, {1, 1}, {0, 0}, {0, 1}}));
}

TEST_F(RowFixture, LoopPatternKeepsThePositionButBreaksStillMove) {
    b.addPattern(4);
    b.order({0, 1}).speed(1);
    b.module().patterns[0].lastRow = 3;
    // Without pattern looping this break would lead to row 2 of position 1; here it gives (0, 2).
    // The jump on row 3 likewise ends at (0, 0) instead of position 1.
    b.left(0, 1, 0, FX_PATTERN_BREAK, 0x02);
    b.left(0, 3, 1, FX_POSITION_JUMP, 1);
    player().loopPattern = 1;
    run(8);
    // The flag lives in the global player, not in the module, so it is put back by hand.
    player().loopPattern = 0;
    EXPECT_EQ(h.rowsPlayed(),
              (Rows{{0, 0}, {0, 1}, {0, 2}, {0, 3}, {0, 0}, {0, 1}, {0, 2}, {0, 3}}));
}

TEST_F(RowFixture, SetPositionAndSetRowTakeEffectAtTheNextRow) {
    b.addPattern(64);
    b.order({0, 1}).speed(2);
    run(4);
    // Four ticks at speed 2 finish row 1 exactly, so the very next tick reads the new place.
    setPosition(1);
    h.runTicks(4);
    setRow(10);
    h.runTicks(4);
    EXPECT_EQ(h.rowsPlayed(), (Rows{{0, 0}, {0, 1}, {1, 0}, {1, 1}, {1, 10}, {1, 11}}));
}

TEST(RowCases, NoteStep) {
    // Row 0 starts note 48 of instrument 1 with volume C10; row 1 holds the case.
    const int other = 2, silent = 3;
    struct Case {
        const char* name;
        int note, instrument;
        bool startsAgain;
        int volumeAfter; // -1: the voice is stopped
    };
    const Case cases[] = {
        {"own instrument without note resets the volume", NOTE_NONE, 1, false, 64},
        {"another instrument without note does nothing", NOTE_NONE, other, false, 0x10},
        {"a note without instrument restarts the sample", 50, 0, true, 0x10},
        {"a note mapped to a sample without data silences", 48, silent, false, -1},
        {"an instrument number beyond the list silences", 48, 9, false, -1},
        {"a note past the top note is no note", 130, 1, false, 64},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PlayerHarness harness;
        ModuleBuilder m(4, 64);
        m.addInstrument();
        m.addInstrument();
        m.addInstrument(SampleShape{.withData = false});
        // Volume 0x10 differs from the sample's default of 64, so the result tells whether row 1
        // reset the volume or left it alone.
        m.speed(1).note(0, 0, 0, 48, 1).left(0, 0, 0, FX_SET_VOLUME, 0x10);
        m.event(0, 1, 0).note = u8(c.note);
        m.event(0, 1, 0).instrument = u8(c.instrument);
        harness.start(m.module());
        harness.runTicks(2);
        // Start counts are cleared after every frame, so frame 1 leaves out the start made by row
        // 0.
        EXPECT_EQ(harness.voice(1, 0).starts, c.startsAgain ? 1 : 0);
        if (c.volumeAfter < 0) {
            EXPECT_FALSE(harness.voice(1, 0).active);
            EXPECT_EQ(voiceSample(0), nullptr);
        } else {
            EXPECT_TRUE(harness.voice(1, 0).active);
            EXPECT_EQ(voiceVolume(0), c.volumeAfter);
        }
    }
}

TEST_F(RowFixture, MutedChannelsStartNoNotesButKeepTheirEffects) {
    b.speed(2).note(0, 0, 0, 48).left(0, 0, 0, FX_VOLUME_SLIDE, 0x01);
    b.note(0, 1, 0, 48).left(0, 1, 0, FX_VOLUME_SLIDE, 0x01);
    run(2);
    EXPECT_TRUE(h.voice(1, 0).active);
    setChannelEnabled(0, false);
    EXPECT_FALSE(voiceOps.isVoiceActive(0));
    // Row 1 holds a note with an instrument. Had it taken effect, the volume would have returned
    // to 64 and ended at 62 after two slides, not at 60.
    h.runTicks(2);
    setChannelEnabled(0, true);
    EXPECT_EQ(h.voice(2, 0).starts, 0);
    EXPECT_FALSE(h.voice(3, 0).active);
    // The slide went on through the muted row; the note did not restart it.
    EXPECT_EQ(voiceVolume(0), 64 - 4);
}

TEST_F(RowFixture, StopSilencesAndPlayGoesOnFromTheSamePlace) {
    b.speed(1).note(0, 0, 0, 48).note(0, 0, 1, 50).left(0, 0, 0, FX_VOLUME_SLIDE, 0x01);
    run(3);
    stop(b.module());
    EXPECT_EQ(b.module().isPlaying, 0);
    EXPECT_EQ(slotCommand(0, 1), 0);
    EXPECT_EQ(voiceSample(0), nullptr);
    EXPECT_EQ(voiceSample(1), nullptr);
    // Calls play directly, since the harness's start would prepare the module again. Rows 0 to 2
    // were read before the stop, so row 3 comes next, and it has no note to wake the voice.
    play(b.module());
    h.runTicks(1);
    EXPECT_FALSE(h.frames().back().voices[0].active);
    EXPECT_EQ(h.rowsPlayed().back(), (std::pair<int, int>{0, 3}));
}

TEST_F(RowFixture, PreparingAnEmptyModuleGivesOnePositionAndAnEmptyPattern) {
    // The builder adds a pattern and an order of its own, so a bare module is needed here.
    Module* m = createModule();
    ASSERT_NE(m, nullptr);
    preparePlay(*m);
    ASSERT_EQ(m->positionCount, 1);
    EXPECT_EQ(m->orders[0].pattern, 0);
    ASSERT_EQ(m->patternCount, 1);
    ASSERT_NE(m->patterns[0].events, nullptr);
    EXPECT_EQ(m->patterns[0].lastRow, 63);
    destroyModule(m);
    EXPECT_EQ(player().module, nullptr);
}

TEST_F(RowFixture, BothFrequencyModesGiveTheNotesTheirRates) {
    struct Case {
        u32 flags;
        int note;
        i32 hz; // worked out from the periods: 14318182 / p, or 8363 x 64 >> octaves
    };
    // In linear mode the shift changes by one per octave: 8363 x 64 is 535232, which gives 16726
    // at >> 5 and 4181 at >> 7.
    const Case cases[] = {
        {0, 48, 14318182 / 1712},
        {0, 60, 14318182 / 856},
        {MODULE_LINEAR_FREQUENCIES, 48, 8363},
        {MODULE_LINEAR_FREQUENCIES, 60, 8363 * 64 >> 5},
        {MODULE_LINEAR_FREQUENCIES, 36, 8363 * 64 >> 7},
    };
    b.speed(1);
    run(1);
    for (const Case& c : cases) {
        setFrequencyMode(b.module(), c.flags);
        playNote(1, &b.instrument(ins), u8(c.note));
        // A frame is recorded only after a tick, so one must pass before the new rate can be read.
        h.runTicks(1);
        EXPECT_EQ(h.frames().back().voices[1].frequency, c.hz) << c.flags << " note " << c.note;
    }
    EXPECT_EQ(b.module().flags, MODULE_LINEAR_FREQUENCIES);
}

TEST_F(RowFixture, ReturningToAPositionRestoresItsElapsedTime) {
    b.addPattern(64);
    b.addPattern(64);
    b.order({0, 1, 2}).speed(1);
    run(64 + 64 + 3);
    u32 entered = b.module().orders[1].startTime;
    // Position 1 is entered after 64 rows of one tick each. Going back to it must resume from that
    // time, not from the 131 ticks played so far.
    EXPECT_EQ(entered, 64 * tickDuration());
    setPosition(1);
    h.runTicks(1);
    EXPECT_EQ(elapsedTime(), entered + tickDuration());
}

TEST_F(RowFixture, TrackPanningAndStoppingAnInstrumentsVoices) {
    int other = b.addInstrument();
    b.speed(1).note(0, 0, 0, 48).note(0, 0, 1, 48, other).note(0, 0, 2, 48);
    run(1);
    setTrackPanning(3, -20);
    // The player keeps track panning at twice the device's scale: -20 is stored as -40 and reaches
    // the device as -20.
    EXPECT_EQ(player().voices[3].panning, -40);
    EXPECT_EQ(voiceOps.getVoicePanning(3), -20);
    // Both instruments have the same sample shape, so only the instrument itself tells voices 0
    // and 2 from voice 1.
    stopInstrumentVoices(&b.instrument(ins));
    h.runTicks(1);
    EXPECT_FALSE(h.frames().back().voices[0].active);
    EXPECT_TRUE(h.frames().back().voices[1].active);
    EXPECT_FALSE(h.frames().back().voices[2].active);
}
