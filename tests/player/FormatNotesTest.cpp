// Notes of songs read from MOD, S3M and XM: key off as FastTracker 2 plays
// it, effect memories and sample offsets as each format's player keeps them.
// Every case runs for our own songs too, which keep their rules.
//
// The expected behaviour agrees with openmpt123's renders of the same songs
// written as XM files.
#include "player/PlayerTestSupport.h"

#include <functional>
#include <string>
#include <vector>

using namespace zktest;
using namespace kvb;

namespace {
// Speed 4, a note at row 0 that the key off of row 1 (tick 4) releases, of
// an instrument whose volume envelope holds at full over `holdTicks` and
// stays there until the release, then fades by `fadeout`. Returns the
// instrument.
int releasedNote(ModuleBuilder& b, int volume, int holdTicks, int fadeout) {
    int ins = b.addInstrument(SampleShape{.defaultVolume = volume});
    b.volumeEnvelope(
        ins, EnvelopeShape{.points = {{0, 64}, {holdTicks, 64}}, .flags = ENV_ON | ENV_SUSTAIN});
    b.instrument(ins).fadeout = fadeout;
    b.speed(4).note(0, 0, 0, 48, ins).note(0, 1, 0, NOTE_OFF, 0);
    return ins;
}
} // namespace

// An instrument without a volume envelope. Speed 4: row r is ticks 4r..4r+3.
TEST(FormatNotes, KeyOffWithoutAVolumeEnvelope) {
    struct Case {
        const char* name;
        std::function<void(ModuleBuilder&)> build;
        int tick;      // the tick looked at
        int volume[4]; // the device's volume then (-1: the voice is stopped)
    };
    const int full = PlayerFixture::deviceVolume(40);
    const Case cases[] = {
        {"K02 releases at tick 2, before it",
         [](ModuleBuilder& b) { b.left(0, 0, 0, FX_KEY_OFF, 2); },
         1,
         {-1, full, full, full}},
        {"K02 releases at tick 2",
         [](ModuleBuilder& b) { b.left(0, 0, 0, FX_KEY_OFF, 2); },
         2,
         {-1, -1, -1, 0}},
        {"a plain key off",
         [](ModuleBuilder& b) { b.note(0, 1, 0, NOTE_OFF, 0); },
         5,
         {-1, -1, -1, 0}},
        {"an instrument number after a key off gives the volume back",
         [](ModuleBuilder& b) { b.note(0, 1, 0, NOTE_OFF, 0).note(0, 2, 0, NOTE_NONE, 1); },
         9,
         {-1, -1, -1, full}},
        {"a key off with an instrument number beside it",
         [](ModuleBuilder& b) { b.note(0, 1, 0, NOTE_OFF, 1); },
         5,
         {-1, -1, -1, full}},
    };
    for (const Case& c : cases) {
        for (Format f : kAllFormats) {
            SCOPED_TRACE(std::string(c.name) + ", " + kFormatNames[f]);
            PlayerHarness h;
            ModuleBuilder b(4, 64);
            b.addInstrument(SampleShape{.defaultVolume = 40});
            b.speed(4).note(0, 0, 0, 48);
            c.build(b);
            playAs(h, b, kFormatFlags[f], c.tick + 1);
            const VoiceFrame& v = h.voice(size_t(c.tick), 0);
            if (c.volume[f] < 0) {
                EXPECT_FALSE(v.active);
                EXPECT_EQ(voiceSample(0), nullptr);
            } else {
                EXPECT_TRUE(v.active);
                EXPECT_EQ(v.volume, c.volume[f]);
            }
        }
    }
}

// With a volume envelope a key off releases the note; an instrument number
// alone starts FastTracker 2's envelope again and holds the note.
TEST(FormatNotes, AnInstrumentNumberAloneHoldsAReleasedNoteAgain) {
    for (Format f : kAllFormats) {
        SCOPED_TRACE(kFormatNames[f]);
        PlayerHarness h;
        ModuleBuilder b(4, 64);
        int ins = releasedNote(b, 40, 20, 1024);
        b.note(0, 2, 0, NOTE_NONE, ins);
        playAs(h, b, kFormatFlags[f], 12);
        EXPECT_EQ(player().voices[0].keyOff, f == Xm ? 0 : 1);
        // The fade goes on, or starts again from full.
        EXPECT_EQ(h.voice(11, 0).volume == h.voice(3, 0).volume, f == Xm);
        EXPECT_LT(h.voice(7, 0).volume, h.voice(3, 0).volume);
    }
}

// Row 1 sets a memory, row 2 uses it with a zero parameter. Speed 4: row 2
// is ticks 8..11; the change from its first to its last tick is compared.
TEST(FormatNotes, EffectMemoriesAsEachFormatKeepsThem) {
    struct Case {
        const char* name;
        int firstColumn, firstCommand, firstParameter; // column 0 left, 1 right
        int thenColumn, thenCommand;
        bool pitch;    // compare the frequency (else the volume)
        bool moves[4]; // row 2 changes it
    };
    const Case cases[] = {
        // ProTracker has no memory for these.
        {"100 after 104", 1, FX_PORTA_UP, 0x04, 1, FX_PORTA_UP, true, {true, false, true, true}},
        {"A00 after A04",
         1,
         FX_VOLUME_SLIDE,
         0x04,
         1,
         FX_VOLUME_SLIDE,
         false,
         {true, false, true, true}},
        // Scream Tracker 3 keeps one memory: d00 slides by e08's parameter.
        {"d00 after e08",
         1,
         FX_S3M_PORTA_DOWN,
         0x08,
         1,
         FX_S3M_VOLUME_SLIDE,
         false,
         {false, false, true, false}},
        // FastTracker 2's volume column slides at the effect column's speed.
        {"3 00 in the volume column after 308",
         1,
         FX_TONE_PORTA,
         0x08,
         0,
         FX_TONE_PORTA,
         true,
         {false, false, false, true}},
    };
    for (const Case& c : cases) {
        for (Format f : kAllFormats) {
            SCOPED_TRACE(std::string(c.name) + ", " + kFormatNames[f]);
            PlayerHarness h;
            ModuleBuilder b(4, 64);
            b.addInstrument(SampleShape{.defaultVolume = 48});
            b.speed(4).note(0, 0, 0, 48);
            // A tone portamento needs a note to go to, and no note cut short.
            if (isTonePortamento(u8(c.firstCommand))) b.note(0, 1, 0, 72, 0);
            auto put = [&b](int row, int column, int command, int parameter) {
                if (column == 0)
                    b.left(0, row, 0, command, parameter);
                else
                    b.right(0, row, 0, command, parameter);
            };
            put(1, c.firstColumn, c.firstCommand, c.firstParameter);
            put(2, c.thenColumn, c.thenCommand, 0);
            playAs(h, b, kFormatFlags[f], 12);
            const VoiceFrame& first = h.voice(8, 0);
            const VoiceFrame& last = h.voice(11, 0);
            const bool moved =
                c.pitch ? first.frequency != last.frequency : first.volume != last.volume;
            EXPECT_EQ(moved, c.moves[f]);
        }
    }
}

// 9xx past the sample's end, on a looped and an unlooped sample of 1024
// frames; and on 16-bit samples, where the formats count the offset in
// frames.
TEST(FormatNotes, SampleOffsets) {
    struct Case {
        const char* name;
        bool looped, sixteenBit;
        int parameter;
        long bytes[4]; // the offset sent, -1: the voice stopped at once
    };
    const Case cases[] = {
        {"908 on an unlooped sample", false, false, 0x08, {0x800, -1, 0x800, -1}},
        {"908 on a looped sample", true, false, 0x08, {0x800, 0x100, 0x800, -1}},
        {"902 on a 16-bit sample", true, true, 0x02, {0x200, 0x400, 0x400, 0x400}},
    };
    for (const Case& c : cases) {
        for (Format f : kAllFormats) {
            SCOPED_TRACE(std::string(c.name) + ", " + kFormatNames[f]);
            PlayerHarness h;
            ModuleBuilder b(4, 64);
            const u32 length = c.sixteenBit ? 2048 : 1024;
            b.addInstrument(SampleShape{.length = length,
                                        .loopMode = c.looped ? LOOP_FORWARD : LOOP_OFF,
                                        .loopBegin = 0x100,
                                        .loopEnd = length});
            if (c.sixteenBit) b.instrument(1).samples[0].flags |= SAMPLE_16BIT;
            b.speed(2).note(0, 0, 0, 48).left(0, 0, 0, FX_SAMPLE_OFFSET, c.parameter);
            playAs(h, b, kFormatFlags[f], 1);
            const VoiceFrame& v = h.voice(0, 0);
            if (c.bytes[f] < 0) {
                EXPECT_FALSE(v.active);
                EXPECT_EQ(voiceSample(0), nullptr);
            } else {
                EXPECT_TRUE(v.active);
                EXPECT_EQ(v.offsets, 1);
                EXPECT_EQ(v.offset, u32(c.bytes[f]));
            }
        }
    }
}

// A released note with a volume envelope fades out: FastTracker 2 fades
// twice as fast as our own rules, from the tick of the key off on.
TEST(FormatNotes, FadeoutAfterAKeyOff) {
    for (Format f : kAllFormats) {
        SCOPED_TRACE(kFormatNames[f]);
        PlayerHarness h;
        ModuleBuilder b(4, 64);
        releasedNote(b, 64, 50, 4096);
        playAs(h, b, kFormatFlags[f], 24);
        // The key off is read at tick 4.
        EXPECT_EQ(h.voice(4, 0).volume < h.voice(3, 0).volume, f == Xm);
        const int lastSounding = f == Xm ? 10 : 18;
        EXPECT_TRUE(h.voice(size_t(lastSounding), 0).active);
        EXPECT_GT(h.voice(size_t(lastSounding), 0).volume, 0);
        EXPECT_FALSE(h.voice(size_t(lastSounding + 1), 0).active);
    }
}

// A tone portamento on a channel where nothing has sounded yet: ProTracker
// and Scream Tracker 3 start its note, FastTracker 2 and our own rules keep
// the channel silent.
TEST(FormatNotes, ATonePortamentoWithNoSampleBefore) {
    for (bool leftColumn : {false, true}) {
        for (Format f : kAllFormats) {
            SCOPED_TRACE(std::string(kFormatNames[f]) + (leftColumn ? ", left" : ", right"));
            PlayerHarness h;
            ModuleBuilder b(4, 64);
            b.addInstrument();
            b.speed(3).note(0, 0, 0, 48);
            if (leftColumn)
                b.left(0, 0, 0, FX_TONE_PORTA, 0x10);
            else
                b.right(0, 0, 0, FX_TONE_PORTA, 0x10);
            playAs(h, b, kFormatFlags[f], 3);
            const bool starts = f == Mod || f == S3m;
            EXPECT_EQ(h.voice(0, 0).starts, starts ? 1 : 0);
            EXPECT_EQ(voiceSample(0) != nullptr, starts);
            if (starts) {
                // It slides nowhere: the note's own pitch.
                const kvb::i32 hz = periodicHz(b.instrument(1).samples[0].periodTable[48]);
                EXPECT_EQ(h.voice(2, 0).frequency, hz);
            }
        }
    }
}

// ProTracker: an instrument number alone naming an empty sample silences
// the channel; one naming a sample with data sounds it again. Speed 2: row r
// is ticks 2r and 2r + 1.
TEST(FormatNotes, AModInstrumentNumberAloneSwapsTheSample) {
    for (Format f : kAllFormats) {
        SCOPED_TRACE(kFormatNames[f]);
        PlayerHarness h;
        ModuleBuilder b(4, 64);
        int sounding = b.addInstrument(SampleShape{.defaultVolume = 40});
        int empty = b.addInstrument(SampleShape{.defaultVolume = 30, .withData = false});
        b.speed(2).note(0, 0, 0, 48, sounding);
        b.note(0, 2, 0, NOTE_NONE, empty).note(0, 4, 0, NOTE_NONE, sounding);
        playAs(h, b, kFormatFlags[f], 10);
        EXPECT_EQ(h.voice(5, 0).active, f != Mod);
        EXPECT_EQ(h.voice(8, 0).starts, f == Mod ? 1 : 0);
        EXPECT_TRUE(h.voice(9, 0).active);
        EXPECT_EQ(h.voice(9, 0).volume, PlayerFixture::deviceVolume(40));
    }
}

// Scream Tracker 3's period limits for slides: with the file's Amiga limits
// C-1..B-3 of the Amiga; without, a note slid above the highest period stops
// and one slid down holds at the lowest. ProTracker's are below; XM and our
// own songs have none.
TEST(FormatNotes, S3mPeriodLimits) {
    struct Rules {
        const char* name;
        u32 flags;
    };
    const Rules rules[] = {
        {"native", 0},
        {"MOD", kFormatFlags[Mod]},
        {"XM", kFormatFlags[Xm]},
        {"S3M", kFormatFlags[S3m]},
        {"S3M with Amiga limits", kFormatFlags[S3m] | MODULE_AMIGA_LIMITS},
    };
    for (int command : {int(FX_S3M_PORTA_UP), int(FX_S3M_PORTA_DOWN)}) {
        for (const Rules& r : rules) {
            const bool up = command == FX_S3M_PORTA_UP;
            SCOPED_TRACE(std::string(r.name) + (up ? ", up" : ", down"));
            PlayerHarness h;
            ModuleBuilder b(4, 64);
            b.addInstrument();
            b.speed(8).note(0, 0, 0, 48);
            for (int row = 0; row < 10; ++row)
                b.left(0, row, 0, command, 0x7F);
            playAs(h, b, r.flags, 80);
            const VoiceFrame& v = h.voice(79, 0);
            const bool s3m = (r.flags & MODULE_FROM_S3M) != 0;
            const bool amiga = (r.flags & MODULE_AMIGA_LIMITS) != 0;
            if (r.flags & MODULE_FROM_MOD) {
                // At the PAL clock: 113 and 856 there.
                EXPECT_TRUE(v.active);
                EXPECT_EQ(v.frequency, periodicHz(up ? 456 : 3456));
            } else if (amiga) {
                EXPECT_TRUE(v.active);
                EXPECT_EQ(v.frequency, periodicHz(up ? 113 * 4 : 856 * 4));
            } else if (s3m && up) {
                EXPECT_FALSE(v.active);
            } else if (s3m) {
                EXPECT_TRUE(v.active);
                EXPECT_EQ(v.frequency, periodicHz(0x7FFF));
            } else {
                // Slid on past any of those limits.
                EXPECT_TRUE(v.active);
                EXPECT_NE(v.frequency, periodicHz(up ? 113 * 4 : 856 * 4));
                EXPECT_NE(v.frequency, periodicHz(0x7FFF));
                EXPECT_EQ(player().channels[0].period,
                          offsetPeriod(b.instrument(1).samples[0].periodTable[48],
                                       (up ? -1 : 1) * 0x7F * 4 * 7 * 10));
            }
        }
    }
}

// E93 on a row without a note: ProTracker restarts the note on the row's
// first tick too; the others on ticks 3 and 6 of the row only. A retrigger
// starts the sample from its beginning, whatever offset the note began at.
TEST(FormatNotes, RetriggerOnARowWithoutANote) {
    for (Format f : kAllFormats) {
        SCOPED_TRACE(kFormatNames[f]);
        PlayerHarness h;
        ModuleBuilder b(4, 64);
        b.addInstrument(SampleShape{.length = 4096, .loopEnd = 4096});
        b.speed(6).note(0, 0, 0, 48).left(0, 0, 0, FX_SAMPLE_OFFSET, 0x08);
        b.left(0, 1, 0, FX_EXTENDED, 0x93);
        playAs(h, b, kFormatFlags[f], 12);
        std::vector<int> starts;
        for (int t = 0; t < 6; ++t) {
            const VoiceFrame& v = h.voice(size_t(6 + t), 0);
            if (v.starts == 0) continue;
            starts.push_back(t);
            EXPECT_EQ(v.offset, 0u);
        }
        const std::vector<int> expected = f == Mod ? std::vector<int>{0, 3} : std::vector<int>{3};
        EXPECT_EQ(starts, expected);
    }
}

// A tone portamento with another instrument's number: ProTracker and Scream
// Tracker 3 take that instrument's volume; FastTracker 2 keeps the sounding
// sample's. The sample slides on; Scream Tracker 3 plays it on the next note
// without a number too, at the volume taken.
TEST(FormatNotes, ATonePortamentoWithAnotherInstrument) {
    for (Format f : {Native, Mod, S3m, Xm}) {
        SCOPED_TRACE(kFormatNames[f]);
        PlayerHarness h;
        ModuleBuilder b(4, 64);
        int loud = b.addInstrument(SampleShape{.defaultVolume = 64});
        int soft = b.addInstrument(SampleShape{.defaultVolume = 32});
        b.speed(3).note(0, 0, 0, 48, loud);
        b.note(0, 1, 0, 60, soft).right(0, 1, 0, FX_TONE_PORTA, 0x08);
        b.note(0, 2, 0, 50, 0);
        playAs(h, b, kFormatFlags[f], 6);
        EXPECT_EQ(h.voice(5, 0).starts + h.voice(4, 0).starts + h.voice(3, 0).starts, 0);
        EXPECT_GT(h.voice(5, 0).frequency, h.voice(2, 0).frequency);
        const bool takesVolume = f == Mod || f == S3m;
        EXPECT_EQ(h.voice(5, 0).volume, PlayerFixture::deviceVolume(takesVolume ? 32 : 64));
        EXPECT_EQ(voiceSample(0), &b.instrument(loud).samples[0]);
        if (f != S3m) continue;
        h.runTicks(1);
        EXPECT_EQ(h.voice(6, 0).starts, 1);
        EXPECT_EQ(voiceSample(0), &b.instrument(loud).samples[0]);
        EXPECT_EQ(h.voice(6, 0).volume, PlayerFixture::deviceVolume(32));
    }
}

// An instrument number alone, of the same or another instrument, while an
// enveloped note sounds: FastTracker 2 starts that note's envelope again.
TEST(FormatNotes, AnInstrumentNumberAloneStartsTheEnvelopeAgain) {
    for (bool other : {false, true}) {
        for (Format f : kAllFormats) {
            SCOPED_TRACE(std::string(kFormatNames[f]) + (other ? ", another instrument" : ""));
            PlayerHarness h;
            ModuleBuilder b(4, 64);
            int enveloped = b.addInstrument(SampleShape{.defaultVolume = 64});
            int plain = b.addInstrument(SampleShape{.defaultVolume = 64});
            b.volumeEnvelope(enveloped, EnvelopeShape{.points = {{0, 64}, {60, 0}}});
            b.speed(3).note(0, 0, 0, 48, enveloped);
            b.note(0, 2, 0, NOTE_NONE, other ? plain : enveloped);
            playAs(h, b, kFormatFlags[f], 8);
            // Row 2 starts at tick 6.
            EXPECT_LT(h.voice(5, 0).volume, h.voice(0, 0).volume);
            EXPECT_EQ(h.voice(6, 0).volume == h.voice(0, 0).volume, f == Xm);
            EXPECT_EQ(voiceSample(0), &b.instrument(enveloped).samples[0]);
        }
    }
}

namespace {
// Where the device says the voice plays: a byte of a fixed buffer.
struct FakePosition {
    static inline kvb::u8 bytes[4096] = {};
    static inline const kvb::u8* base = bytes;
    static inline int at = 0;
    static const kvb::u8* position(int) { return base + at; }
};
} // namespace

// ProTracker: an instrument number alone naming another sample with data
// swaps it in where the playing sample goes round its loop: the new one
// plays its loop at the channel's pitch; one without a loop is silence.
TEST(FormatNotes, AModInstrumentNumberAloneSwapsAtTheSampleEnd) {
    struct Case {
        const char* name;
        bool nextLooped;
        bool wraps; // the playing sample goes round its loop at tick 4
        u32 playingLength = 1024;
        int nearEnd = -1; // from tick 4, this many bytes before the playing loop's end
        int swapTick = 4; // -1: no swap by tick 6
    };
    const Case cases[] = {
        {"a looped sample", true, true},
        {"a sample without a loop", false, true},
        {"before the playing sample ends", true, false, 1024, -1, -1},
        // 32 bytes go round in about 4 ms: the swap comes with its row.
        {"a loop shorter than a tick", true, false, 32, -1, 2},
        // At 8363 Hz a tick of 20 ms plays 167 bytes: 20 bytes are nearer.
        {"near the loop's end", true, false, 1024, 20, 4},
        {"half a tick from the loop's end", true, false, 1024, 100, -1},
    };
    for (const Case& c : cases) {
        for (Format f : kAllFormats) {
            SCOPED_TRACE(std::string(c.name) + ", " + kFormatNames[f]);
            PlayerHarness h;
            kvb::voiceOps.getVoicePosition = FakePosition::position;
            FakePosition::base = FakePosition::bytes;
            FakePosition::at = 500;
            ModuleBuilder b(4, 64);
            int playing = b.addInstrument(SampleShape{
                .length = c.playingLength, .loopEnd = c.playingLength, .defaultVolume = 40});
            int next =
                b.addInstrument(SampleShape{.length = 2048,
                                            .loopMode = c.nextLooped ? LOOP_FORWARD : LOOP_OFF,
                                            .loopBegin = 0x100,
                                            .loopEnd = 2048,
                                            .defaultVolume = 20});
            b.speed(2).note(0, 0, 0, 48, playing).note(0, 1, 0, NOTE_NONE, next);
            playAs(h, b, kFormatFlags[f], 4);
            if (c.wraps) FakePosition::at = 10;
            if (c.nearEnd >= 0) {
                FakePosition::base = b.instrument(playing).samples[0].data;
                FakePosition::at = int(c.playingLength) - c.nearEnd;
            }
            h.runTicks(3);
            const bool swaps = f == Mod && c.swapTick >= 0;
            const VoiceFrame& v = h.voice(size_t(c.swapTick >= 0 ? c.swapTick : 4), 0);
            EXPECT_EQ(v.starts, swaps && c.nextLooped ? 1 : 0);
            EXPECT_EQ(h.voice(6, 0).active, !(swaps && !c.nextLooped));
            int allStarts = 0;
            for (size_t t = 1; t < 7; ++t)
                allStarts += h.voice(t, 0).starts;
            EXPECT_EQ(allStarts, swaps && c.nextLooped ? 1 : 0);
            if (swaps && c.nextLooped) {
                EXPECT_EQ(v.offset, 0x100u);
                EXPECT_EQ(voiceSample(0), &b.instrument(next).samples[0]);
                EXPECT_EQ(v.frequency, h.voice(1, 0).frequency);
                // The volume of the instrument named, as taken on its row.
                EXPECT_EQ(v.volume, PlayerFixture::deviceVolume(20));
            } else if (!swaps || c.nextLooped) {
                EXPECT_EQ(voiceSample(0), &b.instrument(playing).samples[0]);
            }
        }
    }
}

// The instrument's envelope switched off while its note sounds (the editor's
// tick box, or another instrument changed under the note), then on again.
// The format rules follow the switch at the next tick, as FastTracker 2
// does: without the envelope the voice sounds as if it had none, and on
// again the envelope goes on from where it stood. Our own songs keep the
// envelope the note started with. Speed 4; switched off for ticks 6..9.
TEST(FormatNotes, AnEnvelopeSwitchedOffDuringTheNote) {
    enum Kind { Volume, Panning, Released };
    const char* const kKindNames[] = {"volume", "panning", "released note"};
    for (Kind kind : {Volume, Panning, Released}) {
        for (Format f : kAllFormats) {
            SCOPED_TRACE(std::string(kKindNames[kind]) + ", " + kFormatNames[f]);
            // The same song left alone, for what the envelope gives at each tick.
            std::vector<VoiceFrame> alone;
            const int trackPanning = 20; // as the device takes it
            for (bool switching : {false, true}) {
                PlayerHarness h;
                ModuleBuilder b(4, 64);
                int ins = b.addInstrument(SampleShape{.defaultVolume = 64});
                Envelope* e = &b.instrument(ins).volumeEnvelope;
                if (kind == Panning) {
                    b.panningEnvelope(ins, EnvelopeShape{.points = {{0, -64}, {40, 64}}});
                    e = &b.instrument(ins).panningEnvelope;
                } else if (kind == Volume) {
                    b.volumeEnvelope(ins, EnvelopeShape{.points = {{0, 64}, {40, 0}}});
                } else {
                    b.volumeEnvelope(ins, EnvelopeShape{.points = {{0, 64}, {40, 64}},
                                                        .flags = ENV_ON | ENV_SUSTAIN});
                    b.note(0, 1, 0, NOTE_OFF, 0);
                }
                b.panning(0, trackPanning).speed(4).note(0, 0, 0, 48, ins);
                playAs(h, b, kFormatFlags[f], 6);
                if (switching) e->flags &= u16(~ENV_ON);
                h.runTicks(4);
                if (switching) e->flags |= ENV_ON;
                h.runTicks(4);
                if (!switching) {
                    for (int t = 0; t < 14; ++t)
                        alone.push_back(h.voice(size_t(t), 0));
                    continue;
                }
                for (int t = 0; t < 6; ++t) {
                    EXPECT_EQ(h.voice(size_t(t), 0).volume, alone[size_t(t)].volume)
                        << "tick " << t;
                    EXPECT_EQ(h.voice(size_t(t), 0).panning, alone[size_t(t)].panning)
                        << "tick " << t;
                }
                if (f == Native) {
                    for (int t = 6; t < 14; ++t) {
                        EXPECT_EQ(h.voice(size_t(t), 0).volume, alone[size_t(t)].volume) << t;
                        EXPECT_EQ(h.voice(size_t(t), 0).panning, alone[size_t(t)].panning) << t;
                    }
                    continue;
                }
                switch (kind) {
                case Volume:
                    // Full volume while off, then on from the envelope's tick 6.
                    EXPECT_LT(alone[6].volume, PlayerFixture::deviceVolume(64));
                    for (int t = 6; t < 10; ++t)
                        EXPECT_EQ(h.voice(size_t(t), 0).volume, PlayerFixture::deviceVolume(64))
                            << t;
                    for (int t = 10; t < 14; ++t)
                        EXPECT_EQ(h.voice(size_t(t), 0).volume, alone[size_t(t - 4)].volume) << t;
                    break;
                case Panning:
                    // The track's own panning while off, then on from tick 6.
                    EXPECT_NE(alone[6].panning, trackPanning);
                    for (int t = 6; t < 10; ++t)
                        EXPECT_EQ(h.voice(size_t(t), 0).panning, trackPanning) << t;
                    for (int t = 10; t < 14; ++t)
                        EXPECT_EQ(h.voice(size_t(t), 0).panning, alone[size_t(t - 4)].panning) << t;
                    break;
                case Released:
                    // Released at tick 4, the envelope holding it: off, it ends
                    // as a key off without an envelope does.
                    EXPECT_GT(alone[13].volume, 0);
                    EXPECT_TRUE(alone[13].active);
                    if (f == Xm) {
                        EXPECT_TRUE(h.voice(6, 0).active);
                        for (int t = 6; t < 14; ++t)
                            EXPECT_EQ(h.voice(size_t(t), 0).volume, 0) << t;
                    } else {
                        EXPECT_FALSE(h.voice(6, 0).active);
                        EXPECT_FALSE(h.voice(13, 0).active);
                    }
                    break;
                }
            }
        }
    }
}

// The volume a note without an instrument number starts at: the foreign
// formats' players keep one volume per channel, so the note goes on at what
// the slides and an instrument number left; our own songs start it at the
// volume last set. Speed 4: row 1 is ticks 4..7, the note of row 2 tick 8.
TEST(FormatNotes, ANoteWithoutAnInstrumentKeepsTheChannelsVolume) {
    struct Case {
        const char* name;
        std::function<void(ModuleBuilder&)> build;
        int foreign; // the note's volume in MOD, S3M and XM
    };
    const Case cases[] = {
        {"after a fine volume slide", [](ModuleBuilder& b) { b.right(0, 1, 0, FX_EXTENDED, 0xA8); },
         24},
        {"after a volume slide", [](ModuleBuilder& b) { b.right(0, 1, 0, FX_VOLUME_SLIDE, 0x20); },
         22},
        {"after an instrument number alone",
         [](ModuleBuilder& b) { b.note(0, 1, 0, NOTE_NONE, 1); }, 40},
    };
    for (const Case& c : cases) {
        for (Format f : kAllFormats) {
            SCOPED_TRACE(std::string(c.name) + ", " + kFormatNames[f]);
            PlayerHarness h;
            ModuleBuilder b(4, 64);
            b.addInstrument(SampleShape{.defaultVolume = 40});
            b.speed(4).note(0, 0, 0, 48).left(0, 0, 0, FX_SET_VOLUME, 16);
            c.build(b);
            b.note(0, 2, 0, 48, 0);
            playAs(h, b, kFormatFlags[f], 9);
            EXPECT_EQ(h.voice(8, 0).starts, 1);
            EXPECT_EQ(h.voice(8, 0).volume,
                      PlayerFixture::deviceVolume(f == Native ? 16 : c.foreign));
        }
    }
}

// A volume slide with both digits set: ProTracker and FastTracker 2 slide up
// by x, Scream Tracker 3 and our own rules down by y. Speed 4: row 1 is
// ticks 4..7; the foreign formats leave its first tick alone.
TEST(FormatNotes, AVolumeSlideWithBothDigitsSet) {
    const int after[4] = {32 - 4, 32 + 2 * 3, 32 - 3, 32 + 2 * 3};
    for (int command : {int(FX_VOLUME_SLIDE), int(FX_VIBRATO_VOLUME)}) {
        for (Format f : kAllFormats) {
            SCOPED_TRACE(std::to_string(command) + ", " + kFormatNames[f]);
            PlayerHarness h;
            ModuleBuilder b(4, 64);
            b.addInstrument();
            b.speed(4).note(0, 0, 0, 48).left(0, 0, 0, FX_SET_VOLUME, 32);
            b.right(0, 1, 0, command, 0x21);
            playAs(h, b, kFormatFlags[f], 8);
            EXPECT_EQ(h.voice(7, 0).volume, PlayerFixture::deviceVolume(after[f]));
        }
    }
}

// Global volume and panning slides: the foreign formats slide on the ticks
// after a row's first, as their volume slides do. Speed 4: rows 1 and 2 are
// ticks 4..11.
TEST(FormatNotes, GlobalAndPanningSlidesLeaveTheRowTickAlone) {
    for (bool panning : {false, true}) {
        for (Format f : kAllFormats) {
            SCOPED_TRACE(std::string(panning ? "P10" : "H10") + ", " + kFormatNames[f]);
            PlayerHarness h;
            ModuleBuilder b(4, 64);
            b.addInstrument();
            b.panning(0, 0).speed(4).note(0, 0, 0, 48);
            if (!panning) b.right(0, 0, 0, FX_GLOBAL_VOLUME, 32);
            for (int row : {1, 2})
                b.right(0, row, 0, panning ? FX_PAN_SLIDE : FX_GLOBAL_SLIDE, 0x10);
            playAs(h, b, kFormatFlags[f], 12);
            const int ticks = f == Native ? 8 : 6;
            if (panning)
                EXPECT_EQ(h.voice(11, 0).panning, ticks / 2);
            else
                EXPECT_EQ(player().globalVolume, 32 + ticks);
        }
    }
}

// A note cut, then a note without an instrument number: ProTracker and
// FastTracker 2 cut the channel's volume, so the note stays silent until an
// instrument number gives it back; Scream Tracker 3 and our own rules sound
// it at the volume it had. Speed 4: EC2 on row 0, notes on rows 1 and 2.
TEST(FormatNotes, ANoteCutSilencesTheChannelsLaterNotes) {
    for (Format f : kAllFormats) {
        SCOPED_TRACE(kFormatNames[f]);
        PlayerHarness h;
        ModuleBuilder b(4, 64);
        b.addInstrument(SampleShape{.defaultVolume = 40});
        b.speed(4).note(0, 0, 0, 48).right(0, 0, 0, FX_EXTENDED, 0xC2);
        b.note(0, 1, 0, 48, 0).note(0, 2, 0, 48, 1);
        playAs(h, b, kFormatFlags[f], 9);
        EXPECT_EQ(h.voice(3, 0).volume, 0);
        const bool cut = f == Mod || f == Xm;
        EXPECT_EQ(h.voice(4, 0).starts, 1);
        EXPECT_EQ(h.voice(4, 0).volume, PlayerFixture::deviceVolume(cut ? 0 : 40));
        EXPECT_EQ(h.voice(8, 0).volume, PlayerFixture::deviceVolume(40));
    }
}

// Vibrato: ProTracker, Scream Tracker 3 and FastTracker 2 lower the pitch
// first and move the wave on the ticks after a row's first only; on that
// tick ProTracker plays the channel's own pitch, the others the wave's where
// it stands. Our own rules raise it first, on every tick. Speed 4: row 1
// starts at tick 4.
TEST(FormatNotes, VibratoAsEachFormatPlaysIt) {
    for (Format f : kAllFormats) {
        SCOPED_TRACE(kFormatNames[f]);
        PlayerHarness h;
        ModuleBuilder b(4, 64);
        b.addInstrument();
        b.speed(4).note(0, 0, 0, 48);
        for (int row = 0; row < 3; ++row)
            b.right(0, row, 0, FX_VIBRATO, 0x48);
        playAs(h, b, kFormatFlags[f], 12);
        auto hz = [&h](int tick) { return h.voice(size_t(tick), 0).frequency; };
        const i32 base = hz(0);
        if (f == Native) {
            EXPECT_GT(hz(1), base);
            continue;
        }
        EXPECT_EQ(hz(1), base);
        EXPECT_LT(hz(2), base);
        if (f == Mod) {
            EXPECT_EQ(hz(4), base);
        } else {
            EXPECT_LT(hz(4), base);
            EXPECT_EQ(hz(4), hz(5));
        }
        // Three steps of 4 a row: tick 11 plays the wave's position 32, its
        // middle.
        EXPECT_LT(hz(10), base);
        EXPECT_EQ(hz(11), base);
    }
}

// Arpeggio 047 on note 48: the note on a row's first tick, then ProTracker
// and Scream Tracker 3 count x, y, note from there; FastTracker 2 counts the
// ticks left in the row (past 16 it reads beyond its table). Our own rules
// start at note + y, on every row alike.
TEST(FormatNotes, ArpeggioAsEachFormatPlaysIt) {
    struct Case {
        Format format;
        int speed;
        std::vector<int> notes; // one row
    };
    const Case cases[] = {
        {Native, 6, {55, 48, 52, 55, 48, 52}},
        {Mod, 5, {48, 52, 55, 48, 52}},
        {S3m, 5, {48, 52, 55, 48, 52}},
        {Xm, 4, {48, 48, 55, 52}},
        {Xm, 5, {48, 52, 48, 55, 52}},
        {Xm, 18, {48, 55, 48, 48, 55, 52, 48, 55, 52, 48, 55, 52, 48, 55, 52, 48, 55, 52}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(kFormatNames[c.format]) + ", speed " + std::to_string(c.speed));
        PlayerHarness h;
        ModuleBuilder b(4, 64);
        b.addInstrument();
        b.speed(c.speed).note(0, 0, 0, 48).right(0, 0, 0, FX_ARPEGGIO, 0x47);
        b.right(0, 1, 0, FX_ARPEGGIO, 0x47);
        b.module().flags |= kFormatFlags[c.format];
        h.start(b.module());
        h.runTicks(2 * c.speed);
        const Sample& s = b.instrument(1).samples[0];
        for (int t = 0; t < 2 * c.speed; ++t)
            EXPECT_EQ(h.voice(size_t(t), 0).frequency,
                      periodicHz(s.periodTable[c.notes[size_t(t % c.speed)]]))
                << "tick " << t;
    }
}

// Tremolo 748 from volume 32: the foreign formats swing around the
// channel's volume and move the wave on the ticks after a row's first only
// (on which ProTracker sounds the channel's volume);
// ProTracker and FastTracker 2 swing twice as far as Scream Tracker 3 and
// our own rules. Speed 4: rows 1..3 from tick 4.
TEST(FormatNotes, TremoloAsEachFormatPlaysIt) {
    for (Format f : kAllFormats) {
        SCOPED_TRACE(kFormatNames[f]);
        PlayerHarness h;
        ModuleBuilder b(4, 64);
        b.addInstrument();
        b.speed(4).note(0, 0, 0, 48).left(0, 0, 0, FX_SET_VOLUME, 32);
        for (int row = 1; row < 4; ++row)
            b.right(0, row, 0, FX_TREMOLO, 0x48);
        playAs(h, b, kFormatFlags[f], 12);
        auto volume = [&h](int tick) { return h.voice(size_t(tick), 0).volume; };
        if (f == Native) {
            EXPECT_EQ(volume(5), PlayerFixture::deviceVolume(32 + 48 * 8 / 64));
            continue;
        }
        const int scale = f == S3m ? 64 : 32;
        EXPECT_EQ(volume(5), PlayerFixture::deviceVolume(32));
        EXPECT_EQ(volume(6), PlayerFixture::deviceVolume(32 + 48 * 8 / scale));
        // A row's first tick: ProTracker the channel's volume, the others
        // the wave where it stands.
        if (f == Mod)
            EXPECT_EQ(volume(8), PlayerFixture::deviceVolume(32));
        else
            EXPECT_EQ(volume(8), volume(9));
        // The wave's top (position 16), from the channel's own volume.
        EXPECT_EQ(volume(10), PlayerFixture::deviceVolume(32 + 128 * 8 / scale));
    }
}

// A volume beside a note delay: FastTracker 2 and Scream Tracker 3 set it
// when the delay ends, with a note or without; ProTracker (which has no
// volume column) and our own rules at once. Speed 4: row 1 (ticks 4..7)
// holds a note, C30 and ED2; row 2 (ticks 8..11) C20 and ED1 alone.
TEST(FormatNotes, AVolumeBesideANoteDelayWaitsForIt) {
    for (Format f : kAllFormats) {
        SCOPED_TRACE(kFormatNames[f]);
        PlayerHarness h;
        ModuleBuilder b(4, 64);
        b.addInstrument();
        b.speed(4).note(0, 0, 0, 48).left(0, 0, 0, FX_SET_VOLUME, 16);
        b.note(0, 1, 0, 50).left(0, 1, 0, FX_SET_VOLUME, 48).right(0, 1, 0, FX_EXTENDED, 0xD2);
        b.left(0, 2, 0, FX_SET_VOLUME, 32).right(0, 2, 0, FX_EXTENDED, 0xD1);
        playAs(h, b, kFormatFlags[f], 12);
        const bool waits = f == S3m || f == Xm;
        EXPECT_EQ(h.voice(4, 0).volume, PlayerFixture::deviceVolume(waits ? 16 : 48));
        EXPECT_EQ(h.voice(6, 0).starts, 1);
        EXPECT_EQ(h.voice(6, 0).volume, PlayerFixture::deviceVolume(48));
        EXPECT_EQ(h.voice(8, 0).volume, PlayerFixture::deviceVolume(waits ? 48 : 32));
        EXPECT_EQ(h.voice(9, 0).volume, PlayerFixture::deviceVolume(32));
    }
}

// A note delay on a row without a note: ProTracker and Scream Tracker 3
// have nothing to delay and the sound goes on; FastTracker 2 and our own
// rules start the channel's note again. Speed 4: ED2 on row 1, tick 6.
TEST(FormatNotes, ANoteDelayWithoutANote) {
    for (Format f : kAllFormats) {
        SCOPED_TRACE(kFormatNames[f]);
        PlayerHarness h;
        ModuleBuilder b(4, 64);
        b.addInstrument();
        b.speed(4).note(0, 0, 0, 48).right(0, 1, 0, FX_EXTENDED, 0xD2);
        playAs(h, b, kFormatFlags[f], 8);
        EXPECT_EQ(h.voice(6, 0).starts, f == Mod || f == S3m ? 0 : 1);
        EXPECT_TRUE(h.voice(7, 0).active);
    }
}

// A note starting under a vibrato or tremolo: the foreign formats start the
// wave again from its beginning, unless E4x / E7x with 4 in x said to keep
// it; our own rules go on where it stands. Speed 4: the note of row 2 starts
// at tick 8; the wave steps 4 a tick after the row's first.
TEST(FormatNotes, ANoteStartsTheVibratoAndTremoloAgain) {
    for (bool tremolo : {false, true}) {
        for (bool hold : {false, true}) {
            for (Format f : kAllFormats) {
                SCOPED_TRACE(std::string(kFormatNames[f]) + (tremolo ? ", tremolo" : ", vibrato") +
                             (hold ? ", kept" : ""));
                PlayerHarness h;
                ModuleBuilder b(4, 64);
                b.addInstrument();
                const int command = tremolo ? FX_TREMOLO : FX_VIBRATO;
                b.speed(4).note(0, 0, 0, 48).right(0, 0, 0, command, 0x48);
                b.left(0, 0, 0, FX_SET_VOLUME, 32);
                if (hold) b.left(0, 1, 0, FX_EXTENDED, tremolo ? 0x74 : 0x44);
                b.right(0, 1, 0, command, 0x48);
                b.note(0, 2, 0, 48, 0).right(0, 2, 0, command, 0x48);
                playAs(h, b, kFormatFlags[f], 11);
                const VoiceFrame& first = h.voice(0, 0);
                const VoiceFrame& v = h.voice(9, 0);
                const bool again = f != Native && !hold;
                if (tremolo)
                    EXPECT_EQ(v.volume == first.volume, again);
                else
                    EXPECT_EQ(v.frequency == first.frequency, again);
                EXPECT_EQ(h.voice(8, 0).starts, 1);
            }
        }
    }
}

// Where a tremolo ends, the foreign formats sound the channel's volume
// again; our own rules keep the volume the tremolo left. Speed 4: 748 on
// rows 0 and 1, none on row 2 (tick 8).
TEST(FormatNotes, TheChannelsVolumeWhereATremoloEnds) {
    for (Format f : kAllFormats) {
        SCOPED_TRACE(kFormatNames[f]);
        PlayerHarness h;
        ModuleBuilder b(4, 64);
        b.addInstrument();
        b.speed(4).note(0, 0, 0, 48).left(0, 0, 0, FX_SET_VOLUME, 32);
        b.right(0, 0, 0, FX_TREMOLO, 0x48).right(0, 1, 0, FX_TREMOLO, 0x48);
        playAs(h, b, kFormatFlags[f], 9);
        EXPECT_NE(h.voice(7, 0).volume, PlayerFixture::deviceVolume(32));
        if (f == Native)
            EXPECT_EQ(h.voice(8, 0).volume, h.voice(7, 0).volume);
        else
            EXPECT_EQ(h.voice(8, 0).volume, PlayerFixture::deviceVolume(32));
    }
}

// FastTracker 2's tremor T21: 3 ticks on and 2 off, counted on the ticks
// after a row's first and carried over from row to row; on is the channel's
// volume. Speed 4, T21 on rows 0..2.
TEST(FormatNotes, XmTremor) {
    PlayerHarness h;
    ModuleBuilder b(4, 64);
    b.addInstrument();
    b.speed(4).note(0, 0, 0, 48).left(0, 0, 0, FX_SET_VOLUME, 40);
    for (int row = 0; row < 3; ++row)
        b.right(0, row, 0, FX_TREMOR, row == 0 ? 0x21 : 0);
    b.module().flags |= kFormatFlags[Xm];
    h.start(b.module());
    h.runTicks(12);
    const bool on[12] = {true, true, true, true, true, false, false, true, true, true, true, false};
    for (int t = 0; t < 12; ++t)
        EXPECT_EQ(h.voice(size_t(t), 0).volume, PlayerFixture::deviceVolume(on[t] ? 40 : 0))
            << "tick " << t;
}

// ProTracker holds slides within its periods 113..856 (B-3..C-1 of finetune
// 0) whatever the finetune: at the PAL clock, 31388 and 4144 Hz. Speed 4.
TEST(FormatNotes, ModPeriodLimits) {
    struct Slide {
        const char* name;
        int command, parameter;
        int amigaLimit;
    };
    const Slide slides[] = {
        {"1FF", FX_PORTA_UP, 0xFF, 113},
        {"2FF", FX_PORTA_DOWN, 0xFF, 856},
        {"E1F", FX_EXTENDED, 0x1F, 113},
        {"E2F", FX_EXTENDED, 0x2F, 856},
    };
    for (const Slide& sl : slides) {
        for (Format f : {Native, Mod}) {
            SCOPED_TRACE(std::string(sl.name) + ", " + kFormatNames[f]);
            PlayerHarness h;
            ModuleBuilder b(4, 64);
            b.addInstrument();
            b.speed(4).note(0, 0, 0, 48);
            for (int row = 0; row < 60; ++row)
                b.right(0, row, 0, sl.command, sl.parameter);
            playAs(h, b, kFormatFlags[f], 240);
            const i32 limit = i32((i64(sl.amigaLimit) * 14318182 + 3546895 / 2) / 3546895);
            const i32 period = player().channels[0].period;
            if (f == Mod) {
                EXPECT_EQ(period, limit);
                EXPECT_EQ(h.voice(239, 0).frequency, periodicHz(limit));
            } else {
                EXPECT_TRUE(sl.amigaLimit == 113 ? period < limit : period > limit) << period;
            }
        }
    }
}

// Scream Tracker 3's Lxy (tone portamento and volume slide) slides the
// volume as Dxy does: LF2 lowers it by 2 once, on the row's first tick.
// Speed 4: LF2 on row 1 (ticks 4..7), from volume 32.
TEST(FormatNotes, S3mTonePortamentoWithAFineVolumeSlide) {
    const int after[4] = {32 - 2 * 4, 64, 32 - 2, 64};
    for (Format f : kAllFormats) {
        SCOPED_TRACE(kFormatNames[f]);
        PlayerHarness h;
        ModuleBuilder b(4, 64);
        b.addInstrument();
        b.speed(4).note(0, 0, 0, 48).left(0, 0, 0, FX_SET_VOLUME, 32);
        b.note(0, 1, 0, 48, 0).right(0, 1, 0, FX_TONE_PORTA_VOLUME, 0xF2);
        playAs(h, b, kFormatFlags[f], 8);
        EXPECT_EQ(h.voice(7, 0).volume, PlayerFixture::deviceVolume(after[f]));
    }
}

// Retrigger with volume change R82 on rows 0 and 1: Scream Tracker 3 counts
// its ticks on from row to row (every second tick, row 1's first included);
// the others count each row afresh. Speed 6: row 1 is ticks 6..11.
TEST(FormatNotes, S3mRetriggerCountsOnAcrossRows) {
    for (Format f : kAllFormats) {
        SCOPED_TRACE(kFormatNames[f]);
        PlayerHarness h;
        ModuleBuilder b(4, 64);
        b.addInstrument();
        b.speed(6).note(0, 0, 0, 48).right(0, 0, 0, FX_RETRIG_VOLUME, 0x82);
        b.right(0, 1, 0, FX_RETRIG_VOLUME, 0x82);
        playAs(h, b, kFormatFlags[f], 12);
        std::vector<int> starts;
        for (int t = 1; t < 12; ++t)
            if (h.voice(size_t(t), 0).starts) starts.push_back(t);
        const std::vector<int> expected =
            f == S3m ? std::vector<int>{2, 4, 6, 8, 10} : std::vector<int>{2, 4, 8, 10};
        EXPECT_EQ(starts, expected);
    }
}

// A tone portamento without a note slides on to the note it was last aimed
// at in the foreign formats, though another note played since; our own
// rules aim it at the channel's last note. Speed 4: 310 to note 60 on row 1,
// note 48 on row 2, 300 on row 3 (ticks 12..15).
TEST(FormatNotes, ATonePortamentoWithoutANoteKeepsItsTarget) {
    for (Format f : kAllFormats) {
        SCOPED_TRACE(kFormatNames[f]);
        PlayerHarness h;
        ModuleBuilder b(4, 64);
        b.addInstrument();
        b.speed(4).note(0, 0, 0, 48).note(0, 1, 0, 60, 0).right(0, 1, 0, FX_TONE_PORTA, 0x10);
        b.note(0, 2, 0, 48).right(0, 3, 0, FX_TONE_PORTA, 0);
        playAs(h, b, kFormatFlags[f], 16);
        EXPECT_EQ(h.voice(8, 0).starts, 1);
        if (f == Native)
            EXPECT_EQ(h.voice(15, 0).frequency, h.voice(8, 0).frequency);
        else
            EXPECT_GT(h.voice(15, 0).frequency, h.voice(12, 0).frequency);
    }
}

// Scream Tracker 3's vibrato leaves its parameter in the memory the slides
// share: d00 after H48 slides the volume down by 8 a tick. Speed 4: row 1
// is ticks 4..7.
TEST(FormatNotes, S3mVibratoFillsTheSharedMemory) {
    for (Format f : kAllFormats) {
        SCOPED_TRACE(kFormatNames[f]);
        PlayerHarness h;
        ModuleBuilder b(4, 64);
        b.addInstrument();
        b.speed(4).note(0, 0, 0, 48).right(0, 0, 0, FX_VIBRATO, 0x48);
        b.right(0, 1, 0, FX_S3M_VOLUME_SLIDE, 0);
        playAs(h, b, kFormatFlags[f], 8);
        EXPECT_EQ(h.voice(7, 0).volume, PlayerFixture::deviceVolume(f == S3m ? 64 - 3 * 8 : 64));
    }
}

// MOD slides move in ProTracker's period units, which at the PAL clock are
// 14318182 / 3546895 of ours: 108 from C-2 (period 428) for 30 ticks ends
// at period 188, whatever the rounding on the way. Speed 4, rows 0..9.
TEST(FormatNotes, ModSlidesMoveInProTrackerPeriods) {
    struct Slide {
        const char* name;
        int command, parameter, rows;
        int amigaEnd;
    };
    const Slide slides[] = {
        {"108", FX_PORTA_UP, 0x08, 10, 428 - 30 * 8},
        {"203", FX_PORTA_DOWN, 0x03, 10, 428 + 30 * 3},
        {"E15", FX_EXTENDED, 0x15, 10, 428 - 10 * 5},
    };
    auto ours = [](int amiga) { return double(amiga) * 14318182.0 / 3546895.0; };
    for (const Slide& sl : slides) {
        SCOPED_TRACE(sl.name);
        PlayerHarness h;
        ModuleBuilder b(4, 64);
        b.addInstrument();
        b.speed(4).note(0, 0, 0, 48);
        for (int row = 0; row < sl.rows; ++row)
            b.right(0, row, 0, sl.command, sl.parameter);
        b.module().flags |= kFormatFlags[Mod];
        h.start(b.module());
        h.runTicks(4 * sl.rows);
        // The note's own period is the table's, rounded: the slide adds to it.
        const double start = b.instrument(1).samples[0].periodTable[48];
        const double expected = start + ours(sl.amigaEnd) - ours(428);
        EXPECT_NEAR(player().channels[0].period, expected, 1.0);
    }
}

// 101 and 201 on alternate rows: a MOD note wobbles by one of ProTracker's
// periods either way and comes back to its own pitch. Speed 2: one slide a
// row.
TEST(FormatNotes, ModSlidesToAndFroComeBack) {
    PlayerHarness h;
    ModuleBuilder b(4, 64);
    b.addInstrument();
    b.speed(2).note(0, 0, 0, 48);
    for (int row = 0; row < 20; ++row)
        b.right(0, row, 0, row % 2 ? FX_PORTA_DOWN : FX_PORTA_UP, 1);
    b.module().flags |= kFormatFlags[Mod];
    h.start(b.module());
    const i32 start = b.instrument(1).samples[0].periodTable[48];
    for (int row = 0; row < 20; ++row) {
        h.runTicks(2);
        const i32 period = player().channels[0].period;
        EXPECT_EQ(period, row % 2 ? start : start - 4) << "row " << row;
    }
}
