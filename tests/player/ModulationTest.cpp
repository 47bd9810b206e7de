// Instrument modulation: envelopes, sustain, loops, key off, fadeout, global
// volume, panning envelopes, auto-vibrato; and the faults a damaged song may
// hold.
#include "player/PlayerTestSupport.h"

using namespace zktest;
using namespace kvb;

namespace {

// The device volume with a volume envelope: (e x fade) >> 10, then scaled by
// global, base and note volume.
int envelopeVolume(int e, int fade = 65536, int volume = 64, int global = 64, int base = 64) {
    // Shifting fade in before the other factors keeps the sum within 32 bits: with the defaults,
    // 128 x 65536 >> 10 is 8192, times 64 x 64 x 64 is 2^31, which fits u32 but not int. The last
    // shift leaves 16384 as full volume; e = 64 gives 8192.
    kvb::u32 f = (kvb::u32(e) * kvb::u32(fade)) >> 10;
    return int((f * kvb::u32(global) * kvb::u32(base) * kvb::u32(volume)) >> 17);
}

// A table value between two points, as the table is built.
int between(int x0, int y0, int x1, int y1, int x) {
    // The integer division cuts toward zero: from (0, 128) to (10, 0), x = 3 gives 128 + (-384 /
    // 10) = 128 - 38 = 90. The two points must differ in x.
    return y0 + ((x - x0) * (y1 - y0)) / (x1 - x0);
}

struct ModulationFixture : PlayerFixture {
    void keyOffAt(int row, int track = 0) { b.note(0, row, track, NOTE_OFF, 0); }
};

} // namespace

TEST_F(ModulationFixture, VolumeEnvelopeFallsAndStaysWithTheVoiceRunning) {
    b.volumeEnvelope(ins, {.points = {{0, 128}, {10, 0}}});
    // A row of 20 ticks is longer than the 14 played, so nothing but the envelope touches the
    // note. From tick 10 on it reads 0, and the voice must still be active.
    b.speed(20).note(0, 0, 0, 48);
    run(14);
    for (int t = 0; t < 14; ++t)
        EXPECT_EQ(h.voice(t, 0).volume, envelopeVolume(between(0, 128, 10, 0, std::min(t, 10))))
            << t;
    EXPECT_TRUE(h.voice(13, 0).active);
}

TEST_F(ModulationFixture, SustainHoldsUntilKeyOff) {
    // Sustain point 0 holds position 0, value 128. The key off comes on tick 4, the first tick of
    // row 1, but that tick still reads 128; the fall shows from tick 5 (96) and reaches 0 at tick
    // 8.
    b.volumeEnvelope(
        ins, {.points = {{0, 128}, {4, 0}}, .flags = ENV_ON | ENV_SUSTAIN, .sustainPoint = 0});
    b.speed(4).note(0, 0, 0, 48);
    keyOffAt(1);
    run(10);
    for (int t = 0; t < 5; ++t)
        EXPECT_EQ(h.voice(t, 0).volume, envelopeVolume(128)) << t;
    for (int t = 5; t < 10; ++t)
        EXPECT_EQ(h.voice(t, 0).volume, envelopeVolume(between(0, 128, 4, 0, std::min(t - 4, 4))))
            << t;
    EXPECT_TRUE(h.voice(9, 0).active); // fadeout 0 never ends the note
}

TEST_F(ModulationFixture, LoopRunsFromLoopEndBackToLoopStartAlsoAfterKeyOff) {
    // Loop start and end are point numbers, not positions: points 1 and 2 lie at positions 2 and
    // 4.
    b.volumeEnvelope(ins, {.points = {{0, 0}, {2, 64}, {4, 128}},
                           .flags = ENV_ON | ENV_LOOP,
                           .loopStart = 1,
                           .loopEnd = 2});
    b.speed(5).note(0, 0, 0, 48);
    keyOffAt(1);
    run(12);
    // Position 4 is never heard, because reaching the loop end goes straight back to position 2.
    // The key off falls on tick 5 and changes nothing in the pattern. The value is 32 per
    // position, so position 3 reads 96.
    const int positions[12] = {0, 1, 2, 3, 2, 3, 2, 3, 2, 3, 2, 3};
    for (int t = 0; t < 12; ++t)
        EXPECT_EQ(h.voice(t, 0).volume, envelopeVolume(positions[t] * 32)) << t;
}

// FastTracker 2 lets a released note leave a loop that ends at the
// sustain point; our own songs keep looping. Released at tick 12.
TEST(ModulationCases, AReleasedNoteLeavesALoopEndingAtTheSustainPointInXm) {
    for (bool xm : {false, true}) {
        SCOPED_TRACE(xm ? "XM" : "native");
        PlayerHarness h;
        ModuleBuilder b(4, 64);
        int ins = b.addInstrument();
        b.volumeEnvelope(ins, {.points = {{0, 128}, {4, 64}, {8, 128}, {12, 0}},
                               .flags = ENV_ON | ENV_SUSTAIN | ENV_LOOP,
                               .sustainPoint = 2,
                               .loopStart = 0,
                               .loopEnd = 2});
        b.speed(4).note(0, 0, 0, 48).note(0, 3, 0, NOTE_OFF, 0);
        if (xm) b.module().flags |= MODULE_FORMAT_RULES | MODULE_FROM_XM;
        h.start(b.module());
        // Tick 40 is 28 ticks after the release, ample time to run from any position in the loop
        // to the last point at 12.
        h.runTicks(41);
        EXPECT_TRUE(h.voice(40, 0).active);
        // Inside the loop the value stays between 64 and 128, so a volume of 0 can only mean that
        // the note has left the loop and reached the last point.
        EXPECT_EQ(h.voice(40, 0).volume == 0, xm);
    }
}

TEST_F(ModulationFixture, FadeoutAfterKeyOffEndsTheVoice) {
    // A flat envelope, so that only the fade changes the volume. It can't be left out: a key off
    // on an instrument without a volume envelope ends the note at once, with no fade.
    b.volumeEnvelope(ins, {.points = {{0, 128}, {1, 128}}});
    b.instrument(ins).fadeout = 4096;
    b.speed(4).note(0, 0, 0, 48);
    keyOffAt(1);
    run(24);
    // Key off on tick 4; the fade level falls by 4096 per tick from 65536.
    EXPECT_EQ(h.voice(4, 0).volume, envelopeVolume(128));
    EXPECT_EQ(h.voice(5, 0).volume, envelopeVolume(128, 65536 - 4096));
    // 65536 / 4096 is 16 steps, the first taken on tick 4 after its volume is set. The sixteenth
    // falls on tick 19 and empties the level, and the voice ends in that same tick.
    EXPECT_TRUE(h.voice(18, 0).active);
    EXPECT_FALSE(h.voice(19, 0).active);
    EXPECT_EQ(voiceSample(0), nullptr);
}

TEST_F(ModulationFixture, KeyOffWithoutVolumeEnvelopeStopsAtOnce) {
    int enveloped = b.addInstrument();
    b.volumeEnvelope(enveloped, {.points = {{0, 128}, {1, 128}}});
    // Track 0 plays the fixture's instrument, which has no volume envelope, and track 1 the
    // enveloped one. Both get their key off on tick 2, so the envelope alone decides which voice
    // survives.
    b.speed(2).note(0, 0, 0, 48).note(0, 0, 1, 48, enveloped);
    keyOffAt(1, 0);
    keyOffAt(1, 1);
    run(4);
    EXPECT_TRUE(h.voice(1, 0).active);
    EXPECT_FALSE(h.voice(2, 0).active);
    EXPECT_TRUE(h.voice(3, 1).active);
    EXPECT_EQ(player().voices[1].keyOff, 1);
}

TEST_F(ModulationFixture, GlobalVolumeHalvesEveryVoice) {
    int enveloped = b.addInstrument();
    b.volumeEnvelope(enveloped, {.points = {{0, 128}, {1, 128}}});
    b.speed(2).note(0, 0, 0, 48).note(0, 0, 1, 48, enveloped);
    // The command sits on track 2, which plays no note, to show that it reaches the voices of
    // other tracks, with and without an envelope. 32 of 64 is half, from tick 2.
    b.left(0, 1, 2, FX_GLOBAL_VOLUME, 32);
    run(4);
    EXPECT_EQ(h.voice(2, 0).volume * 2, h.voice(1, 0).volume);
    EXPECT_EQ(h.voice(2, 1).volume * 2, h.voice(1, 1).volume);
    EXPECT_EQ(h.voice(1, 1).volume, envelopeVolume(128));
}

TEST_F(ModulationFixture, PanningEnvelopeSwingsWithinTheRoomLeft) {
    struct Case {
        int trackPanning; // -64..64
        int value;        // envelope value
        int expect;       // device panning
    };
    // The voice's panning is twice the track's, and the envelope gets only the room left to the
    // side: value x (128 - |voice|) / 128 + voice / 2. For {16, -64} the voice has 32, so -64 x 96
    // / 128 + 16 = -32. A track at the far left has no room and stays at -64.
    const Case cases[] = {{0, 64, 64}, {-64, 64, -64}, {16, -64, -32}, {-32, 32, -16}};
    int i = 0;
    for (const Case& c : cases) {
        int n = b.addInstrument();
        b.panningEnvelope(n, {.points = {{0, c.value}, {4, c.value}}});
        b.panning(i, c.trackPanning).note(0, 0, i, 48, n);
        ++i;
    }
    b.speed(3);
    run(3);
    for (int t = 0; t < 4; ++t)
        EXPECT_EQ(h.voice(2, t).panning, cases[t].expect) << t;
}

TEST_F(ModulationFixture, PanningCommandsMoveTheCentreOfAPanningEnvelope) {
    b.panningEnvelope(ins, {.points = {{0, 32}, {4, 32}}});
    b.speed(2).note(0, 0, 0, 48).left(0, 1, 0, FX_FINE_PAN, 0x60);
    run(4);
    // Track panning -48 (voice -96): 32 x 32 / 128 - 48.
    EXPECT_EQ(h.voice(1, 0).panning, -40);
    // 860 gives the voice 64: 32 x 64 / 128 + 32.
    EXPECT_EQ(h.voice(2, 0).panning, 48);
    // The voice keeps the panning the command set. The envelope's swing goes only into the device
    // value, so it doesn't add up from tick to tick.
    EXPECT_EQ(player().voices[0].panning, 64);
}

TEST_F(ModulationFixture, AutoVibratoSweepsInItsDepth) {
    Instrument& in = b.instrument(ins);
    in.vibratoType = 1; // square: +128 while the position stays at 0
    in.vibratoDepth = 64;
    in.vibratoSweep = 10;
    in.vibratoSpeed = 0;
    b.speed(16).note(0, 0, 0, 48);
    run(14);
    i32 p = sample().periodTable[48];
    for (int t = 0; t < 14; ++t) {
        // The sweep raises the depth in whole steps up to 64 / 4 = 16: tick 3 has 48 / 10 = 4,
        // which takes 128 x 4 / 16 = 32 off the period. From tick 10 the full 128 is taken off.
        int depth = t < 10 ? 16 * t / 10 : 16;
        EXPECT_EQ(h.voice(t, 0).frequency, periodicHz(p - 128 * depth / 16)) << t;
    }
}

TEST(ModulationCases, AutoVibratoWaveformsAndSpeed) {
    // Depth 64 / 4 = 16 (a delta of the full waveform value), speed 64 / 8 = 8
    // positions per tick, no sweep.
    struct Case {
        int type;
        int wave[8]; // at positions 0, 8, .., 56
    };
    // Eight ticks of 8 positions cover one cycle of 64. Types 2 and 3 fall and rise by 4 per
    // position, 32 per tick. The values are subtracted from the period, so a positive one raises
    // the pitch.
    const Case cases[] = {
        {0, {0, 90, 128, 90, 0, -90, -128, -90}},
        {1, {128, 128, 128, 128, -128, -128, -128, -128}},
        {2, {128, 96, 64, 32, 0, -32, -64, -96}},
        {3, {-124, -92, -60, -28, 4, 36, 68, 100}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type);
        PlayerHarness h;
        ModuleBuilder b(4, 64);
        Instrument& in = b.instrument(b.addInstrument());
        in.vibratoType = c.type;
        in.vibratoDepth = 64;
        in.vibratoSpeed = 64;
        b.speed(16).note(0, 0, 0, 48);
        h.start(b.module());
        h.runTicks(8);
        i32 p = in.samples[0].periodTable[48];
        for (int t = 0; t < 8; ++t)
            EXPECT_EQ(h.voice(t, 0).frequency, periodicHz(p - c.wave[t])) << t;
    }
}

TEST_F(ModulationFixture, KeyOffReleasesThePanningEnvelopesSustain) {
    // Without a volume envelope the key off would stop track 0's voice, and there would be no
    // panning left to check.
    b.volumeEnvelope(ins, {.points = {{0, 128}, {1, 128}}});
    b.panningEnvelope(
        ins, {.points = {{0, 0}, {4, 64}}, .flags = ENV_ON | ENV_SUSTAIN, .sustainPoint = 0});
    // Both tracks share the instrument, but only track 0 is released, which shows that sustain is
    // held per voice. With the tracks centred, the device panning equals the envelope value: 16
    // per tick after tick 4, so 32 at tick 6.
    b.panning(0, 0).panning(1, 0).speed(4).note(0, 0, 0, 48).note(0, 0, 1, 48);
    keyOffAt(1);
    run(10);
    for (int t = 0; t < 10; ++t) {
        EXPECT_EQ(h.voice(t, 0).panning, t <= 4 ? 0 : 16 * std::min(t - 4, 4)) << t;
        EXPECT_EQ(h.voice(t, 1).panning, 0) << t; // still held
    }
}

TEST_F(ModulationFixture, SamplePanningAndTheEndOfAPanningEnvelope) {
    b.panningEnvelope(ins, {.points = {{0, 32}, {4, 32}}});
    int panned = b.addInstrument(SampleShape{.panning = 20});
    // The flag makes a note take its sample's panning. The instrument "plain" lacks it, so its
    // note on row 3 leaves the voice where row 1 put it.
    b.instrument(panned).flags = INSTRUMENT_SAMPLE_PANNING;
    int plain = b.addInstrument();
    b.panning(0, 0)
        .speed(1)
        .note(0, 0, 0, 48)
        .note(0, 1, 0, 48, panned)
        .note(0, 2, 0, 48)
        .note(0, 3, 0, 48, plain);
    run(4);
    EXPECT_EQ(h.voice(0, 0).panning, 32);                         // the envelope around the centre
    EXPECT_EQ(h.voice(1, 0).panning, 20);                         // the sample's own panning
    // Row 1 left the voice at 40, twice the sample's 20, so this is 32 x 88 / 128 + 20 = 42.
    EXPECT_EQ(h.voice(2, 0).panning, 32 * (128 - 40) / 128 + 20); // around the sample's panning
    // A note without a panning envelope takes the voice's panning back.
    EXPECT_EQ(h.voice(3, 0).panning, 20);
}

TEST_F(ModulationFixture, AuditionedNotesKeepTheirEnvelopesWhileStopped) {
    b.volumeEnvelope(ins, {.points = {{0, 128}, {10, 0}}});
    // The song is prepared but not started through h.start as in the other tests: the ticks move
    // the auditioned voice's envelope while the song stays on row 0.
    preparePlay(b.module());
    soundDevice.startOutput();
    playNote(2, &b.instrument(ins), 48);
    h.runTicks(4);
    for (int t = 0; t < 4; ++t)
        EXPECT_EQ(h.voice(t, 2).volume, envelopeVolume(between(0, 128, 10, 0, t))) << t;
    releaseNote(2);
    EXPECT_EQ(player().voices[2].keyOff, 1);
    EXPECT_EQ(player().row, 0);
}

TEST_F(ModulationFixture, EnvelopePositionBeyondTheLastPointReadsTheLastValue) {
    b.volumeEnvelope(ins, {.points = {{0, 0}, {10, 128}}});
    // 0xFF is position 255, far past the last point at 10. Without the command tick 2 would read
    // 25 and tick 5 only 64, so a steady 128 proves the jump.
    b.speed(2).note(0, 0, 0, 48).left(0, 1, 0, FX_ENVELOPE_POSITION, 0xFF);
    run(6);
    for (int t = 2; t < 6; ++t)
        EXPECT_EQ(h.voice(t, 0).volume, envelopeVolume(128)) << t;
}

TEST(FaultCases, EveryRowEnds) {
    struct Case {
        const char* name;
        int initialSpeed, command, parameter;
        std::vector<int> lengths;
    };
    const Case cases[] = {
        {"EE0 is no delay", 3, FX_EXTENDED, 0xE0, {3, 3, 3}},
        {"a00 is ignored", 3, FX_S3M_SPEED, 0x00, {3, 3, 3}},
        {"F00 is ignored", 3, FX_SPEED_TEMPO, 0x00, {3, 3, 3}},
        {"an initial speed of 0 plays rows of one tick", 0, 0, 0, {1, 1, 1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PlayerHarness h;
        ModuleBuilder b(4, 64);
        b.speed(c.initialSpeed).left(0, 0, 0, c.command, c.parameter);
        h.start(b.module());
        // A speed of 0 plays rows of one tick, so it is counted as 1 here; otherwise no tick would
        // run for that case.
        h.runTicks(int(c.lengths.size()) * std::max(c.initialSpeed, 1));
        EXPECT_EQ(h.rowLengths(), c.lengths);
    }
}

TEST(FaultCases, PitchEffectsNeverReadPastTheNoteTables) {
    // Each case plays note 119 (or a voice without a sample) into an effect
    // that reads other notes' periods; the sanitizers watch the reads.
    struct Case {
        const char* name;
        int note2, command, parameter;
        bool withSample;
    };
    const Case cases[] = {
        {"arpeggio above the top note", NOTE_NONE, FX_ARPEGGIO, 0xFF, true},
        {"glissando slide up to the top note", 119, FX_TONE_PORTA, 0xFF, true},
        {"arpeggio without a sample", NOTE_NONE, FX_ARPEGGIO, 0x47, false},
        {"tone portamento without a sample", 60, FX_TONE_PORTA, 0x10, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PlayerHarness h;
        ModuleBuilder b(4, 64);
        b.addInstrument(SampleShape{.withData = c.withSample});
        // Note 119 is the highest the period table is read at here, and E31 turns on the glissando
        // that the second case needs.
        b.speed(8).note(0, 0, 0, c.withSample ? 119 : 48).left(0, 0, 0, FX_EXTENDED, 0x31);
        // An arpeggio of FF asks for 15 notes above 119; the expected pitch is that of note 119
        // itself on each tick of row 1, ticks 8 to 15.
        b.note(0, 1, 0, c.note2).left(0, 1, 0, c.command, c.parameter);
        Sample& s = b.instrument(1).samples[0];
        i32 top = periodicHz(s.periodTable[119]);
        h.start(b.module());
        h.runTicks(16);
        for (int t = 8; t < 16; ++t) {
            if (c.withSample)
                EXPECT_EQ(h.voice(t, 0).frequency, top) << t;
            else
                EXPECT_FALSE(h.voice(t, 0).active) << t;
        }
    }
}

TEST_F(ModulationFixture, SampleMapNamingAMissingSampleSilences) {
    // The instrument has no sample 7. Note 50 must end the note already sounding on the track, not
    // let it ring on.
    b.instrument(ins).sampleMap[50] = 7;
    b.speed(1).note(0, 0, 0, 48).note(0, 1, 0, 50);
    run(2);
    EXPECT_TRUE(h.voice(0, 0).active);
    EXPECT_FALSE(h.voice(1, 0).active);
    EXPECT_EQ(voiceSample(0), nullptr);
}

TEST_F(ModulationFixture, ForgettingTheModuleLeavesNoVoiceOnItsInstruments) {
    b.volumeEnvelope(ins, {.points = {{0, 128}, {10, 0}}});
    b.speed(4).note(0, 0, 0, 48);
    run(2);
    // Checked before the module goes, since the null check after destroyModule proves nothing
    // unless the voice held an instrument.
    ASSERT_NE(voiceInstrument(0), nullptr);
    destroyModule(b.release());
    EXPECT_EQ(player().module, nullptr);
    EXPECT_EQ(voiceInstrument(0), nullptr);
    // A new module plays on without touching the old instruments.
    ModuleBuilder next(4, 64);
    next.addInstrument();
    h.start(next.module());
    h.runTicks(2);
    // "next" is destroyed at the end of this body, before the fixture's own members, so playing
    // has to stop while its module still exists.
    stop(next.module());
}
