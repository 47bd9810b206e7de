// Songs read from MOD, S3M and XM files follow those formats' effect rules
// (MODULE_FORMAT_RULES); songs of our own keep the player's rules. Every case
// runs with and without the flag.
#include "player/PlayerTestSupport.h"

using namespace zktest;
using namespace kvb;

namespace {

struct Rules {
    const char* name;
    u32 flags;
};
const Rules kRules[] = {
    {"native", 0},
    {"format rules", MODULE_FORMAT_RULES},
    {"format rules, fast slides", MODULE_FORMAT_RULES | MODULE_FAST_VOLUME_SLIDES},
};

} // namespace

TEST(FormatRules, VolumeSlidesSkipTheRowTickUnlessFast) {
    struct Case {
        const char* name;
        int command, parameter, note;
        int perTick;
    };
    const Case cases[] = {
        {"A10", FX_VOLUME_SLIDE, 0x10, NOTE_NONE, +1},
        {"A02", FX_VOLUME_SLIDE, 0x02, NOTE_NONE, -2},
        {"5x3 with its note", FX_TONE_PORTA_VOLUME, 0x03, 48, -3},
        {"620", FX_VIBRATO_VOLUME, 0x20, NOTE_NONE, +2},
        {"d01", FX_S3M_VOLUME_SLIDE, 0x01, NOTE_NONE, -1},
        {"k30", FX_S3M_VIBRATO_VOLUME, 0x30, NOTE_NONE, +3},
    };
    for (const Rules& rules : kRules) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(rules.name) + ", " + c.name);
            PlayerHarness h;
            ModuleBuilder b(4, 64);
            b.addInstrument(SampleShape{.defaultVolume = 32});
            b.speed(6)
                .note(0, 0, 0, 48)
                .note(0, 1, 0, c.note, 0)
                .left(0, 1, 0, c.command, c.parameter);
            playAs(h, b, rules.flags, 12);
            // Row 1 is ticks 6..11; the row tick slides only where every tick does.
            bool onRowTick = rules.flags != MODULE_FORMAT_RULES;
            for (int t = 0; t < 6; ++t)
                EXPECT_EQ(h.voice(6 + t, 0).volume,
                          PlayerFixture::deviceVolume(32 + (t + onRowTick) * c.perTick))
                    << "tick " << t;
        }
    }
}

TEST(FormatRules, InstrumentNumberAloneTakesTheOtherInstrument) {
    for (const Rules& rules : kRules) {
        SCOPED_TRACE(rules.name);
        bool foreign = rules.flags != 0;
        PlayerHarness h;
        ModuleBuilder b(4, 64);
        int first = b.addInstrument(SampleShape{.defaultVolume = 20});
        int second = b.addInstrument(SampleShape{.defaultVolume = 50});
        b.speed(2).note(0, 0, 0, 48, first);
        b.note(0, 1, 0, NOTE_NONE, second); // another instrument, no note
        b.note(0, 2, 0, 50, 0);             // a note without an instrument
        playAs(h, b, rules.flags, 4);
        // The sound goes on; its volume becomes the other sample's default.
        EXPECT_EQ(h.voice(2, 0).starts, 0);
        EXPECT_EQ(h.voice(2, 0).volume, PlayerFixture::deviceVolume(foreign ? 50 : 20));
        EXPECT_EQ(channelInstrument(0), foreign ? second : first);
        EXPECT_EQ(voiceSample(0), &b.instrument(first).samples[0]);
        // The next note without an instrument plays the channel's instrument
        // at the volume the channel has.
        h.runTicks(1);
        EXPECT_EQ(h.voice(4, 0).starts, 1);
        EXPECT_EQ(voiceSample(0), &b.instrument(foreign ? second : first).samples[0]);
        EXPECT_EQ(h.voice(4, 0).volume, PlayerFixture::deviceVolume(foreign ? 50 : 20));
    }
}

TEST(FormatRules, SampleOffsetNeedsANoteAndRemembersItsParameter) {
    struct Row {
        int note;
        int parameter;
        int nativeOffsets, nativeBytes;   // what our own rules send
        int foreignOffsets, foreignBytes; // what the format rules send
    };
    const Row rows[] = {
        {48, 0x02, 1, 0x200, 1, 0x200},    // a note with 902
        {NOTE_NONE, 0x03, 1, 0x300, 0, 0}, // 903 without a note: ignored, but remembered
        {48, 0x00, 1, 0x000, 1, 0x300},    // 900 repeats the last offset
        {NOTE_NONE, 0x00, 1, 0x000, 0, 0},
    };
    for (const Rules& rules : kRules) {
        SCOPED_TRACE(rules.name);
        bool foreign = rules.flags != 0;
        PlayerHarness h;
        ModuleBuilder b(4, 64);
        b.addInstrument(SampleShape{.length = 4096, .loopEnd = 4096});
        b.speed(1);
        for (int r = 0; r < 4; ++r)
            b.note(0, r, 0, rows[r].note, 1).left(0, r, 0, FX_SAMPLE_OFFSET, rows[r].parameter);
        playAs(h, b, rules.flags, 4);
        for (int r = 0; r < 4; ++r) {
            SCOPED_TRACE(r);
            int offsets = foreign ? rows[r].foreignOffsets : rows[r].nativeOffsets;
            EXPECT_EQ(h.voice(size_t(r), 0).offsets, offsets);
            if (offsets) {
                EXPECT_EQ(h.voice(size_t(r), 0).offset,
                          u32(foreign ? rows[r].foreignBytes : rows[r].nativeBytes));
            }
        }
    }
}

// A note delayed by EDx with a sample offset on its row: the format rules
// start the delayed note at the offset (and leave the note sounding before
// it alone); our own rules move that note at the row tick, as they always did.
TEST(FormatRules, ADelayedNoteStartsAtItsOffset) {
    for (const Rules& rules : kRules) {
        for (bool offsetLeft : {true, false}) {
            SCOPED_TRACE(std::string(rules.name) +
                         (offsetLeft ? ", offset left" : ", offset right"));
            bool foreign = rules.flags != 0;
            PlayerHarness h;
            ModuleBuilder b(4, 64);
            b.addInstrument(SampleShape{.length = 4096, .loopEnd = 4096});
            b.speed(6).note(0, 0, 0, 48, 1).note(0, 1, 0, 50, 1);
            if (offsetLeft)
                b.left(0, 1, 0, FX_SAMPLE_OFFSET, 0x05).right(0, 1, 0, FX_EXTENDED, 0xD2);
            else
                b.left(0, 1, 0, FX_EXTENDED, 0xD2).right(0, 1, 0, FX_SAMPLE_OFFSET, 0x05);
            playAs(h, b, rules.flags, 12);
            // Row 1 is ticks 6..11; the note starts at tick 8.
            EXPECT_EQ(h.voice(6, 0).starts, 0);
            EXPECT_EQ(h.voice(8, 0).starts, 1);
            EXPECT_EQ(h.voice(6, 0).offsets, foreign ? 0 : 1);
            EXPECT_EQ(h.voice(8, 0).offsets, foreign ? 1 : 0);
            EXPECT_EQ(h.voice(foreign ? 8 : 6, 0).offset, 0x500u);
            EXPECT_TRUE(h.voice(8, 0).active);
        }
    }
}

// The tone portamento of 5xy moves on the ticks after the row tick only under
// the format rules, as 3xx always does; our own rules move it on every tick.
TEST(FormatRules, TonePortamentoWithVolumeSlideSkipsTheRowTick) {
    for (const Rules& rules : kRules) {
        SCOPED_TRACE(rules.name);
        bool foreign = rules.flags != 0;
        PlayerHarness h;
        ModuleBuilder b(4, 64);
        b.addInstrument(SampleShape{.defaultVolume = 32});
        b.speed(4).note(0, 0, 0, 48);
        b.note(0, 1, 0, 60, 0).left(0, 1, 0, FX_TONE_PORTA, 0x02);
        b.left(0, 2, 0, FX_TONE_PORTA_VOLUME, 0x00);
        playAs(h, b, rules.flags, 12);
        // Row 2 is ticks 8..11: its row tick holds the pitch where row 1 left it.
        const kvb::i32 before = h.voice(7, 0).frequency;
        EXPECT_GT(before, h.voice(3, 0).frequency);
        EXPECT_EQ(h.voice(8, 0).frequency == before, foreign);
        EXPECT_GT(h.voice(9, 0).frequency, h.voice(8, 0).frequency);
    }
}
