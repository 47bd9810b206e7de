// Effect commands: pitch, volume, panning and flow, on the recorded device.
#include "player/PlayerTestSupport.h"

#include "sound/Tempo.h"

#include <algorithm>
#include <set>

using namespace zktest;
using namespace kvb;

namespace {

// The literal sine of the waveform tables, first quarter.
constexpr int kSine[17] = {0,  12,  24,  37,  48,  60,  71,  81, 90,
                           98, 106, 112, 118, 122, 125, 127, 128};

// The base fixture supplies the module builder, the harness and one instrument, so a test only
// writes its rows and calls run. The module must be complete before run, because later ticks play
// what the rows held then.
struct EffectFixture : PlayerFixture {
    // Note 48 on track 0, row 0, with one column's effect; speed 6.
    void playRow0(int command, int parameter, int ticks = 6, bool leftColumn = true) {
        b.speed(6).note(0, 0, 0, 48);
        if (leftColumn)
            b.left(0, 0, 0, command, parameter);
        else
            b.right(0, 0, 0, command, parameter);
        run(ticks);
    }
    // Taken from the instrument's own table rather than written as a number, so the tests compare
    // changes. Periods run against pitch: a smaller period sounds higher, hence the minus signs
    // for upward slides.
    i32 period48() { return sample().periodTable[48]; }
};

} // namespace

// These slides also act on the row's first tick, so tick 0 already sounds one step away from 32.
// With 6x3 the volumes run 29, 26, 23, 20, 17, 14.
TEST(EffectCases, VolumeSlidesPerTick) {
    struct Case {
        const char* name;
        int command, parameter;
        // Signed change in track volume units. Over six ticks the cases stay between 14 and 44, so
        // neither end of the 0..64 range can hide a wrong step.
        int perTick;
    };
    const Case cases[] = {
        {"A10 up by one on all six ticks", FX_VOLUME_SLIDE, 0x10, +1},
        {"A01 down by one", FX_VOLUME_SLIDE, 0x01, -1},
        {"A32 down wins over up", FX_VOLUME_SLIDE, 0x32, -2},
        {"d20 up by two", FX_S3M_VOLUME_SLIDE, 0x20, +2},
        {"6x3 vibrato with slide down", FX_VIBRATO_VOLUME, 0x03, -3},
        {"k02 vibrato with slide down", FX_S3M_VIBRATO_VOLUME, 0x02, -2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PlayerHarness h;
        ModuleBuilder b(4, 64);
        b.addInstrument(SampleShape{.defaultVolume = 32});
        b.speed(6).note(0, 0, 0, 48).left(0, 0, 0, c.command, c.parameter);
        h.start(b.module());
        h.runTicks(6);
        for (int t = 0; t < 6; ++t)
            EXPECT_EQ(h.voice(t, 0).volume, PlayerFixture::deviceVolume(32 + (t + 1) * c.perTick))
                << "tick " << t;
    }
}

// The same volume is expected on all six ticks: a command that ran again on a later tick would
// move on, EA4 for instance to 40 after 36.
TEST(EffectCases, FineVolumeChangesActOnceOnTheRow) {
    struct Case {
        const char* name;
        int command, parameter, after;
    };
    // In the d commands an F in one digit makes the slide fine, and the other digit gives amount
    // and direction: 4F adds 4, F4 takes 4 away. C7F asks for 127 and is limited to 64.
    const Case cases[] = {
        {"EA4 up by four", FX_EXTENDED, 0xA4, 36},
        {"EB4 down by four", FX_EXTENDED, 0xB4, 28},
        {"d4F fine up", FX_S3M_VOLUME_SLIDE, 0x4F, 36},
        {"dF4 fine down", FX_S3M_VOLUME_SLIDE, 0xF4, 28},
        {"EAF stops at 64", FX_EXTENDED, 0xAF, 47},
        {"C7F is at most 64", FX_SET_VOLUME, 0x7F, 64},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PlayerHarness h;
        ModuleBuilder b(4, 64);
        b.addInstrument(SampleShape{.defaultVolume = 32});
        b.speed(6).note(0, 0, 0, 48).left(0, 0, 0, c.command, c.parameter);
        h.start(b.module());
        h.runTicks(6);
        for (int t = 0; t < 6; ++t)
            EXPECT_EQ(h.voice(t, 0).volume, PlayerFixture::deviceVolume(c.after)) << t;
    }
}

// Each case is checked twice: as the channel's stored period and as the frequency the device
// received, so a period that changes without reaching the voice fails too.
TEST(EffectCases, PeriodChangesOnTheRowTick) {
    // Channel period after the row action, as a change of the note's period P.
    struct Case {
        const char* name;
        bool linear;
        int command, parameter;
        // A plain function pointer is enough because the lambdas capture nothing; each gets the
        // note's unchanged period and returns the one expected.
        i32 (*expect)(i32 p);
    };
    // E5x has its centre at 8. In linear mode each step is 8 units and 64 units are a semitone, so
    // 0 gives +64 and F gives -56. The periodic cases scale instead, in 14-bit fixed point: 17358
    // / 16384 is about 1.0595, one semitone down in pitch, and 15576 / 16384 is seven eighths of a
    // semitone up.
    const Case cases[] = {
        {"E12 fine up by 2 x 4", false, FX_EXTENDED, 0x12, [](i32 p) { return p - 8; }},
        {"E23 fine down by 3 x 4", false, FX_EXTENDED, 0x23, [](i32 p) { return p + 12; }},
        {"X12 extra fine up", false, FX_EXTRA_FINE_PORTA, 0x12, [](i32 p) { return p - 2; }},
        {"X23 extra fine down", false, FX_EXTRA_FINE_PORTA, 0x23, [](i32 p) { return p + 3; }},
        {"fF2 fine up", false, FX_S3M_PORTA_UP, 0xF2, [](i32 p) { return p - 8; }},
        {"fE2 extra fine up", false, FX_S3M_PORTA_UP, 0xE2, [](i32 p) { return p - 2; }},
        {"eF2 fine down", false, FX_S3M_PORTA_DOWN, 0xF2, [](i32 p) { return p + 8; }},
        {"E58 periodic leaves the period", false, FX_EXTENDED, 0x58, [](i32 p) { return p; }},
        {"E58 linear leaves the period", true, FX_EXTENDED, 0x58, [](i32 p) { return p; }},
        {"E50 periodic", false, FX_EXTENDED, 0x50,
         [](i32 p) { return i32((i64(p) * 17358) >> 14); }},
        {"E5F periodic", false, FX_EXTENDED, 0x5F,
         [](i32 p) { return i32((i64(p) * 15576) >> 14); }},
        {"E50 linear", true, FX_EXTENDED, 0x50, [](i32 p) { return p + 64; }},
        {"E5F linear", true, FX_EXTENDED, 0x5F, [](i32 p) { return p - 56; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PlayerHarness h;
        ModuleBuilder b(4, 64);
        b.addInstrument();
        b.linear(c.linear).speed(6).note(0, 0, 0, 48).left(0, 0, 0, c.command, c.parameter);
        Sample& s = b.instrument(1).samples[0];
        // Linear periods fall by 64 for each note from the sample's base; periodic ones come from
        // the sample's table.
        i32 p = c.linear ? i32(s.linearBase - 48 * 64) : s.periodTable[48];
        h.start(b.module());
        // Three ticks, though the change belongs to the first: a command that repeated on ticks 1
        // and 2 would leave the period too far away.
        h.runTicks(3);
        EXPECT_EQ(player().channels[0].period, c.expect(p));
        EXPECT_EQ(h.voice(2, 0).frequency, periodFrequency(c.expect(p), c.linear));
    }
}

// Parameter 1 moves the period by 4 a tick. Tick 0 plays the note itself and tick 5 is the fifth
// step, so the slide ends 20 below the start; tick 6 is already row 1.
TEST_F(EffectFixture, PortamentoSkipsTheRowTick) {
    playRow0(FX_PORTA_UP, 0x01, 7);
    i32 p = period48();
    for (int t = 0; t < 6; ++t)
        EXPECT_EQ(h.voice(t, 0).frequency, periodicHz(p - 4 * t)) << t;
    // The next row has no effect: the period stays where the slide left it.
    EXPECT_EQ(h.voice(6, 0).frequency, periodicHz(p - 20));
}

// At speed 2 a row has one sliding tick, so the rows add 12, take 8 and add 12 again. If both
// directions shared a memory, row 2 would take 02 and add only 8.
TEST_F(EffectFixture, PortamentoMemoriesAreKeptPerCommand) {
    b.speed(2).note(0, 0, 0, 48).left(0, 0, 0, FX_PORTA_DOWN, 0x03);
    b.left(0, 1, 0, FX_PORTA_UP, 0x02);
    b.left(0, 2, 0, FX_PORTA_DOWN, 0x00); // takes 03 again
    run(6);
    i32 p = period48();
    EXPECT_EQ(player().channels[0].period, p + 12 - 8 + 12);
}

TEST_F(EffectFixture, ArpeggioStepsThroughNotePlusYBaseAndPlusX) {
    playRow0(FX_ARPEGGIO, 0x47);
    // With x = 4 and y = 7 on note 48 the cycle of three is 48 + 7, 48, 48 + 4, and it begins with
    // the y note on the row tick.
    const int notes[6] = {55, 48, 52, 55, 48, 52};
    for (int t = 0; t < 6; ++t)
        EXPECT_EQ(h.voice(t, 0).frequency, hzOfNote(notes[t])) << t;
}

// 48 is speed 4 and depth 8. The position starts at 0 and moves 4 a tick, so the period is lowered
// by 0, 24, 45, 59 and 64. Five ticks end at position 16, the last entry of kSine.
TEST_F(EffectFixture, VibratoFollowsTheSineAroundTheChannelPeriod) {
    playRow0(FX_VIBRATO, 0x48);
    i32 p = period48();
    for (int t = 0; t < 5; ++t)
        EXPECT_EQ(h.voice(t, 0).frequency, periodicHz(p - kSine[4 * t] * 8 / 16)) << t;
    // The swing goes only to the device. If it were stored in the channel, each tick would add to
    // the one before and the note would drift.
    EXPECT_EQ(player().channels[0].period, p);
}

// Depth 15 at tick 1 gives 48 * 15 / 16 = 45, and a quarter of that is 11; at the top of the wave
// it is 120 / 4 = 30.
TEST_F(EffectFixture, FineVibratoIsAQuarterDeep) {
    playRow0(FX_FINE_VIBRATO, 0x4F);
    i32 p = period48();
    for (int t = 0; t < 5; ++t)
        EXPECT_EQ(h.voice(t, 0).frequency, periodicHz(p - (kSine[4 * t] * 15 / 16) / 4)) << t;
}

TEST_F(EffectFixture, VibratoWaveformsChosenByE4) {
    // E41 ramp down, with vibrato 1x speed 16 (positions 0, 16, 32, 48).
    b.speed(8).note(0, 0, 0, 48).left(0, 0, 0, FX_EXTENDED, 0x41);
    // The vibrato stands a row later and in the other column, so the waveform chosen by E41 has to
    // last beyond its own row and column.
    b.right(0, 1, 0, FX_VIBRATO, 0x44);
    run(12);
    i32 p = period48();
    for (int t = 0; t < 4; ++t) {
        int position = 4 * t;
        // Row 1 starts at tick 8. The ramp starts at its full 128 and falls by 4 for each
        // position, so at depth 4 the period is lowered by 32, 28, 24 and 20.
        EXPECT_EQ(h.voice(8 + t, 0).frequency, periodicHz(p - (128 - 4 * position) * 4 / 16)) << t;
    }
}

// The note beside the command is only a target: the voice is not started again, and the pitch
// moves from where it was.
TEST_F(EffectFixture, TonePortamentoSlidesToTheNoteWithoutOvershoot) {
    b.speed(6).note(0, 0, 0, 48);
    b.note(0, 1, 0, 49).left(0, 1, 0, FX_TONE_PORTA, 0x10); // 64 units per tick
    run(18);
    i32 from = period48(), to = sample().periodTable[49];
    // The first step must fall short of the target, or tick 7 could not show a full step of 64.
    // The second step would pass the target and has to stop on it.
    ASSERT_GT(from - to, 64);
    EXPECT_EQ(h.voice(6, 0).starts, 0);
    EXPECT_EQ(h.voice(6, 0).frequency, periodicHz(from)); // the row tick does not move
    EXPECT_EQ(h.voice(7, 0).frequency, periodicHz(from - 64));
    EXPECT_EQ(h.voice(11, 0).frequency, periodicHz(std::max(to, from - 5 * 64)));
    // Row 2 has no effect: the target was reached and held.
    EXPECT_EQ(player().channels[0].period, to);
}

TEST_F(EffectFixture, GlissandoMovesTheAudiblePitchInSemitones) {
    b.speed(32).note(0, 0, 0, 48).left(0, 0, 0, FX_EXTENDED, 0x31);
    b.note(0, 1, 0, 55).left(0, 1, 0, FX_TONE_PORTA, 0x02); // 8 units per tick
    run(64);
    // The device may only hear exact note pitches during the slide. The set reaches well past both
    // notes, so a step to a wrong note still passes here and only a pitch between notes fails.
    std::set<i32> semitones;
    for (int n = 40; n <= 60; ++n)
        semitones.insert(hzOfNote(n));
    std::set<i32> heard;
    for (int t = 32; t < 64; ++t) {
        EXPECT_TRUE(semitones.count(h.voice(t, 0).frequency)) << "tick " << t;
        heard.insert(h.voice(t, 0).frequency);
    }
    // Needed because a slide that stayed on note 48 would also pass the check on each tick.
    EXPECT_GT(heard.size(), 2u);
    // Underneath, the slide is smooth: 31 steps of 8.
    EXPECT_EQ(player().channels[0].period,
              std::max<i32>(sample().periodTable[55], period48() - 31 * 8));
}

// Speed 1 makes each row one tick, so the row number is also the tick to look at.
TEST_F(EffectFixture, PanningCommands) {
    struct Case {
        // The device value is the parameter less 64, limited to 64: 0x40 gives 0 and 0xFF gives
        // 64. E8x spreads its digit in steps of 8 from -60, so F gives 15 * 8 - 60 = 60.
        int command, parameter, devicePanning;
    };
    const Case cases[] = {
        {FX_FINE_PAN, 0x40, 0},  {FX_FINE_PAN, 0x00, -64}, {FX_FINE_PAN, 0x80, 64},
        {FX_FINE_PAN, 0xFF, 64}, {FX_EXTENDED, 0x80, -60}, {FX_EXTENDED, 0x8F, 60},
    };
    b.speed(1);
    for (int row = 0; row < 6; ++row)
        b.left(0, row, 0, cases[row].command, cases[row].parameter);
    run(6);
    for (int row = 0; row < 6; ++row)
        EXPECT_EQ(h.voice(row, 0).panning, cases[row].devicePanning) << row;
}

// A4 sends -128, a value apart from the -64..64 of ordinary panning, and the next panning command
// must replace it: 0x60 is 96 - 64 = 32.
TEST_F(EffectFixture, SurroundUntilTheNextPanning) {
    b.speed(1).note(0, 0, 0, 48).left(0, 0, 0, FX_FINE_PAN, 0xA4).left(0, 1, 0, FX_FINE_PAN, 0x60);
    // The checks read the voice's present panning, not a recorded frame, so each has to stand
    // between the ticks of the two rows.
    run(1);
    EXPECT_EQ(voiceOps.getVoicePanning(0), -128);
    h.runTicks(1);
    EXPECT_EQ(voiceOps.getVoicePanning(0), 32);
}

// The slide counts in half units of the device's panning and also acts on the row tick: 123 / 2 =
// 61, then 126 / 2 = 63, then 129 is held at 128 and gives 64 for the rest of the row.
TEST_F(EffectFixture, PanningSlideStaysInRange) {
    b.speed(8).panning(0, 60).note(0, 0, 0, 48).left(0, 0, 0, FX_PAN_SLIDE, 0x30);
    run(8);
    for (int t = 0; t < 8; ++t)
        EXPECT_EQ(h.voice(t, 0).panning, std::min(128, 120 + 3 * (t + 1)) / 2);
}

// Each tick's swing is added to the 32 set in the left column, not to the last tick's result: 32,
// 38, 43, 46, 48.
TEST_F(EffectFixture, TremoloSwingsAroundTheSavedVolume) {
    b.speed(5)
        .note(0, 0, 0, 48)
        .left(0, 0, 0, FX_SET_VOLUME, 0x20)
        .right(0, 0, 0, FX_TREMOLO, 0x48);
    run(5);
    for (int t = 0; t < 5; ++t)
        EXPECT_EQ(h.voice(t, 0).volume, deviceVolume(32 + kSine[4 * t] * 8 / 64)) << t;
}

TEST_F(EffectFixture, TremorAlternatesSoundAndSilence) {
    // T21: sounding until the counter reaches 4, silent until it reaches 2.
    b.speed(12).note(0, 0, 0, 48).left(0, 0, 0, FX_TREMOR, 0x21);
    run(12);
    // The first sounding stretch has three ticks and the next has four, with two silent ticks
    // after each. The row is 12 ticks long so that no row change comes between them.
    const bool sounding[12] = {1, 1, 1, 0, 0, 1, 1, 1, 1, 0, 0, 1};
    for (int t = 0; t < 12; ++t)
        EXPECT_EQ(h.voice(t, 0).volume, sounding[t] ? deviceVolume(64) : 0) << t;
}

TEST(EffectCases, RetriggerWithVolumeChange) {
    // Every tick from tick 1 retriggers (y = 1); the change of x accumulates.
    struct Case {
        int parameter, start;
        int (*change)(int volume); // one retrigger, before limiting
    };
    // The start values are chosen so that most cases run into a limit: 21 reaches 0 at tick 32,
    // and F1 goes 3, 6, 12, 24, 48 and then stays at 64.
    const Case cases[] = {
        {0x81, 64, [](int v) { return v; }},      {0x21, 64, [](int v) { return v - 2; }},
        {0x71, 64, [](int v) { return v / 2; }},  {0x61, 64, [](int v) { return v * 2 / 3; }},
        {0xD1, 20, [](int v) { return v + 16; }}, {0xE1, 5, [](int v) { return v * 3 / 2; }},
        {0xF1, 3, [](int v) { return v * 2; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.parameter);
        PlayerHarness h;
        ModuleBuilder b(4, 64);
        b.addInstrument();
        b.speed(40).note(0, 0, 0, 48).left(0, 0, 0, FX_RETRIG_VOLUME, c.parameter);
        // The start volume stands in the other column of the same row, so it is already in force
        // when the first retrigger changes it on tick 1.
        b.right(0, 0, 0, FX_SET_VOLUME, c.start);
        h.start(b.module());
        h.runTicks(40);
        EXPECT_EQ(h.voice(0, 0).starts, 1);
        int volume = c.start;
        for (int t = 1; t < 40; ++t) {
            // Limited after every retrigger, because the next one works from the limited volume.
            // With D1, 20 goes to 36, 52 and then 64, not 68.
            volume = std::clamp(c.change(volume), 0, 64);
            EXPECT_EQ(h.voice(t, 0).starts, 1) << t;
            EXPECT_EQ(h.voice(t, 0).volume, PlayerFixture::deviceVolume(volume)) << t;
        }
    }
}

// The start on tick 0 is the note itself; the retrigger adds the one on tick 3. The next multiple
// of 3 lies in row 1, which has no command.
TEST_F(EffectFixture, RetriggerEveryYTicks) {
    playRow0(FX_EXTENDED, 0x93, 12);
    const int starts[6] = {1, 0, 0, 1, 0, 0};
    for (int t = 0; t < 6; ++t)
        EXPECT_EQ(h.voice(t, 0).starts, starts[t]) << t;
}

// The cut silences by volume from tick 2 on, while the delay holds back the start until tick 3 and
// starts the voice just once.
TEST_F(EffectFixture, NoteCutAndNoteDelay) {
    b.speed(6).note(0, 0, 0, 48).left(0, 0, 0, FX_EXTENDED, 0xC2);
    b.note(0, 0, 1, 48).right(0, 0, 1, FX_EXTENDED, 0xD3);
    run(6);
    for (int t = 0; t < 6; ++t) {
        EXPECT_EQ(h.voice(t, 0).volume, t < 2 ? deviceVolume(64) : 0) << t;
        EXPECT_EQ(h.voice(t, 1).starts, t == 3 ? 1 : 0) << t;
    }
    // The delayed note's sample was chosen on the row.
    EXPECT_EQ(voiceSample(1), &sample());
}

// The parameter counts in blocks of 256, so 02 begins at 0x200. One tick is run so that the
// position is read straight after the start.
TEST_F(EffectFixture, SampleOffsetContinuesFromTheOffset) {
    playRow0(FX_SAMPLE_OFFSET, 0x02, 1);
    EXPECT_EQ(h.voice(0, 0).offsets, 1);
    EXPECT_EQ(voiceOps.getVoicePosition(0), sample().data + 0x200);
}

// Row 1 releases the note and row 2 holds an offset with no note; sending the offset must not make
// the voice active again.
TEST_F(EffectFixture, SampleOffsetDoesNotWakeAStoppedVoice) {
    b.speed(1).note(0, 0, 0, 48).note(0, 1, 0, NOTE_OFF, 0).left(0, 2, 0, FX_SAMPLE_OFFSET, 0x01);
    run(3);
    EXPECT_FALSE(h.voice(2, 0).active);
}

// Global volume 0x20 is 32 of 64, so row 0 sounds at half. The slide also acts on its row tick:
// tick 4 has 30 and tick 7 has 24.
TEST_F(EffectFixture, GlobalVolumeAndItsSlide) {
    b.speed(4).note(0, 0, 0, 48).left(0, 0, 0, FX_GLOBAL_VOLUME, 0x20);
    b.left(0, 1, 0, FX_GLOBAL_SLIDE, 0x02);
    run(8);
    for (int t = 0; t < 4; ++t)
        EXPECT_EQ(h.voice(t, 0).volume, deviceVolume(64) / 2) << t;
    for (int t = 4; t < 8; ++t)
        EXPECT_EQ(h.voice(t, 0).volume, (64 * (32 - 2 * (t - 3)) * 64) >> 4) << t;
}

// The same command sets the speed up to 0x20 and the tempo from 0x21 on. Row 0 therefore lasts 32
// ticks instead of 6, tick 33 is the first of row 1, and the tempo change leaves the speed at 32.
TEST_F(EffectFixture, SpeedAndTempo) {
    b.speed(6).left(0, 0, 0, FX_SPEED_TEMPO, 0x20).left(0, 1, 0, FX_SPEED_TEMPO, 0x21);
    run(33);
    EXPECT_EQ(h.rowLengths().front(), 32);
    EXPECT_EQ(getTempo(), 33);
    EXPECT_EQ(tickDuration(), TICK_DURATION_SCALE / 33);
    EXPECT_EQ(player().speed, 32);
}

// At speed 6, E1 makes the row 7 ticks long and E2 makes it 14. The slide in the other column runs
// on the added tick too, so the volume falls by 7 and not 6.
TEST_F(EffectFixture, PatternDelayLengthensTheRowAndRunsItsHandlers) {
    b.speed(6)
        .note(0, 0, 0, 48)
        .left(0, 0, 0, FX_EXTENDED, 0xE1)
        .right(0, 0, 0, FX_VOLUME_SLIDE, 0x01);
    b.left(0, 1, 0, FX_EXTENDED, 0xE2);
    run(7 + 14 + 6);
    EXPECT_EQ(h.rowLengths(), (std::vector<int>{7, 14, 6}));
    EXPECT_EQ(h.voice(6, 0).volume, deviceVolume(64 - 7));
}

TEST_F(EffectFixture, PatternLoopsPerColumn) {
    b.speed(1).left(0, 8, 0, FX_EXTENDED, 0x60).left(0, 15, 0, FX_EXTENDED, 0x62);
    // The other column of the same track keeps its own loop: a loop of rows 16..17 once more.
    b.right(0, 16, 0, FX_EXTENDED, 0x60).right(0, 17, 0, FX_EXTENDED, 0x61);
    // One tick a row: rows 0..7, then 8..15 three times as 62 repeats twice, then 16..17 twice,
    // then row 18 to show that both loops have ended.
    run(8 + 3 * 8 + 2 * 2 + 1);
    std::vector<int> rows;
    for (auto& r : h.rowsPlayed())
        rows.push_back(r.second);
    std::vector<int> expect;
    for (int r = 0; r < 8; ++r)
        expect.push_back(r);
    for (int pass = 0; pass < 3; ++pass)
        for (int r = 8; r <= 15; ++r)
            expect.push_back(r);
    for (int pass = 0; pass < 2; ++pass)
        expect.insert(expect.end(), {16, 17});
    expect.push_back(18);
    EXPECT_EQ(rows, expect);
}

// A row number above 255 keeps only its low byte: 300 is stored as 44. 301 ticks at speed 1 just
// reach row 300, which sets the loop start.
TEST_F(EffectFixture, PatternLoopRowIsOneByte) {
    b.addPattern(400);
    b.order({1}).speed(1);
    b.left(1, 300, 0, FX_EXTENDED, 0x60);
    run(301);
    EXPECT_EQ(player().channels[0].left.loopRow, 300 % 256);
}

TEST_F(EffectFixture, KeyOffCommandAndEnvelopePosition) {
    b.volumeEnvelope(ins, {.points = {{0, 128}, {10, 0}}});
    b.speed(1).note(0, 0, 0, 48).left(0, 1, 0, FX_ENVELOPE_POSITION, 5);
    b.note(0, 0, 1, 48).left(0, 1, 1, FX_KEY_OFF, 0);
    run(2);
    // The command sets position 5 and the same tick then moves the envelope on by one, so 6 is
    // left.
    EXPECT_EQ(player().voices[0].volumeEnvelope.position, 6);
    EXPECT_EQ(player().voices[1].keyOff, 1);
    // Volume 64 with the envelope half-way from 128 to 0 at position 5: the product is 2 to the
    // 30th, and shifted by 17 it is 8192, half of the device's full 16384.
    EXPECT_EQ(h.voice(1, 0).volume, (64 * (64 * 65536 >> 10) * 64 * 64) >> 17);
}

TEST_F(EffectFixture, SlidesWrapAroundInsteadOfOverflowing) {
    b.speed(3)
        .note(0, 0, 0, 48)
        .left(0, 1, 0, FX_PORTA_DOWN, 0xFF)
        .right(0, 1, 0, FX_VIBRATO, 0x4F);
    run(3);
    const i32 start = 0x7FFFFFFF - 100;
    // Set after row 0 has played, since starting the note writes the period. Row 1 then slides on
    // two of its three ticks, 1020 each, while the vibrato adds its swing to the same large value.
    player().channels[0].period = start;
    h.runTicks(3);
    // Two portamento ticks of 0xFF x 4 past the top of the 32-bit range.
    i32 expect = i32(u32(start) + 2 * 0xFF * 4);
    // Makes sure the start lies near enough to the top for the sum to wrap. The sum is formed
    // unsigned, because signed overflow is undefined in C++.
    EXPECT_LT(expect, 0);
    EXPECT_EQ(player().channels[0].period, expect);
}

TEST_F(EffectFixture, TonePortamentoWithSlideAlsoMovesOnTheRowTick) {
    // Row 1: 310 sets the speed (64 units); row 2: 501 keeps it and slides
    // the volume down, both also on the row tick.
    b.speed(4).note(0, 0, 0, 48);
    b.note(0, 1, 0, 36).left(0, 1, 0, FX_TONE_PORTA, 0x10);
    b.left(0, 2, 0, FX_TONE_PORTA_VOLUME, 0x01);
    run(12);
    i32 p = period48();
    // Seven steps are made by tick 11, three in row 1 and four in row 2. The target must lie
    // beyond them, or the slide would stop early and the expected periods would be wrong.
    ASSERT_GT(sample().periodTable[36] - p, 7 * 64);
    EXPECT_EQ(h.voice(4, 0).frequency, periodicHz(p)); // 3xx skips its row tick
    EXPECT_EQ(h.voice(7, 0).frequency, periodicHz(p + 3 * 64));
    // Tick 8 is row 2's first tick and already holds the fourth pitch step and the first volume
    // step, which is how it differs from 3xx.
    for (int t = 8; t < 12; ++t) {
        EXPECT_EQ(h.voice(t, 0).frequency, periodicHz(p + (t - 4) * 64)) << t;
        EXPECT_EQ(h.voice(t, 0).volume, deviceVolume(64 - (t - 7))) << t;
    }
}

TEST_F(EffectFixture, GlissandoTakesTheNearerNoteAndTheLowerOnTies) {
    b.speed(8).note(0, 0, 0, 48).left(0, 0, 0, FX_EXTENDED, 0x31);
    b.note(0, 1, 0, 49).left(0, 1, 0, FX_TONE_PORTA, 0x06); // 24 units per tick
    run(12);
    i32 p48 = period48(), p49 = sample().periodTable[49];
    // The case rests on this gap: with 96 between the notes, the second step of 24 lands exactly
    // half-way.
    ASSERT_EQ(p48 - p49, 96);
    // 1688 is nearer note 48; 1664 lies half-way and takes note 49; 1640 is 49.
    EXPECT_EQ(h.voice(9, 0).frequency, periodicHz(p48));
    EXPECT_EQ(h.voice(10, 0).frequency, periodicHz(p49));
    EXPECT_EQ(h.voice(11, 0).frequency, periodicHz(p49));
    // Only the sounding pitch is rounded to a note; the channel keeps its exact 1640, so later
    // steps go on from there.
    EXPECT_EQ(player().channels[0].period, p48 - 3 * 24);
}

// For d02 the volume falls by 2 on each of three ticks, so it reads 32, 26 and 20 after the three
// rows.
TEST(EffectCases, ZeroParametersTakeTheRememberedValue) {
    // Row 1 runs the command with a parameter, row 2 with 0: both rows must
    // change the observed value by the same amount.
    struct Case {
        const char* name;
        int command, parameter;
        i32 (*observe)(const Player&);
    };
    auto volume = [](const Player& p) { return p.voices[0].volume; };
    auto global = [](const Player& p) { return p.globalVolume; };
    auto pan = [](const Player& p) { return p.voices[0].panning; };
    auto period = [](const Player& p) { return p.channels[0].period; };
    const Case cases[] = {
        {"d02", FX_S3M_VOLUME_SLIDE, 0x02, volume}, {"dF3 fine", FX_S3M_VOLUME_SLIDE, 0xF3, volume},
        {"EA3", FX_EXTENDED, 0xA3, volume},         {"EB2", FX_EXTENDED, 0xB2, volume},
        {"H02", FX_GLOBAL_SLIDE, 0x02, global},     {"P20", FX_PAN_SLIDE, 0x20, pan},
        {"E13", FX_EXTENDED, 0x13, period},         {"E22", FX_EXTENDED, 0x22, period},
        {"X15", FX_EXTRA_FINE_PORTA, 0x15, period}, {"e03", FX_S3M_PORTA_DOWN, 0x03, period},
        {"fE3", FX_S3M_PORTA_UP, 0xE3, period},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PlayerHarness h;
        ModuleBuilder b(4, 64);
        b.addInstrument(SampleShape{.defaultVolume = 32});
        b.speed(3).note(0, 0, 0, 48).left(0, 1, 0, c.command, c.parameter);
        // E and X keep their sub-command in the high nibble.
        bool nibble = c.command == FX_EXTENDED || c.command == FX_EXTRA_FINE_PORTA;
        // For these two commands a parameter of 0 would name another sub-command, so only the low
        // digit is cleared: A3 is followed by A0.
        b.left(0, 2, 0, c.command, nibble ? c.parameter & 0xF0 : 0);
        h.start(b.module());
        h.runTicks(3);
        i32 before = c.observe(player());
        h.runTicks(3);
        i32 afterFirst = c.observe(player());
        h.runTicks(3);
        i32 afterSecond = c.observe(player());
        // Without this a command that did nothing in either row would pass, as both changes would
        // be 0.
        EXPECT_NE(afterFirst, before);
        EXPECT_EQ(afterSecond - afterFirst, afterFirst - before);
    }
}

// Eight ticks of 8 positions go once round the wave's 64. The volume stays within 16..48, so no
// limit cuts the swing.
TEST(EffectCases, TremoloWaveformsChosenByE7) {
    // Tremolo 7 speed 8 depth 8 on volume 32: positions 0, 8, .., 56.
    struct Case {
        int selector;
        int swing[8]; // (waveform x 8) / 64
    };
    // The waveforms peak at 128, which gives 16 here. The sine's 90 gives 11, and -90 gives -11
    // because the division rounds towards zero. The ramp falls by 32 for each 8 positions, which
    // is 4 in volume.
    const Case cases[] = {
        {0x70, {0, 11, 16, 11, 0, -11, -16, -11}},
        {0x71, {16, 12, 8, 4, 0, -4, -8, -12}},
        {0x72, {16, 16, 16, 16, -16, -16, -16, -16}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.selector);
        PlayerHarness h;
        ModuleBuilder b(4, 64);
        b.addInstrument(SampleShape{.defaultVolume = 32});
        // The selector shares the row with the tremolo and must be in force by tick 0, where the
        // ramp and the square already swing by 16 and the sine by 0.
        b.speed(8).note(0, 0, 0, 48).left(0, 0, 0, FX_EXTENDED, c.selector);
        b.right(0, 0, 0, FX_TREMOLO, 0x88);
        h.start(b.module());
        h.runTicks(8);
        for (int t = 0; t < 8; ++t)
            EXPECT_EQ(h.voice(t, 0).volume, PlayerFixture::deviceVolume(32 + c.swing[t])) << t;
    }
}
