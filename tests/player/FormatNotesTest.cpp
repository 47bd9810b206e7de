// Notes of songs read from MOD, S3M and XM: key off as FastTracker 2 plays
// it, effect memories and sample offsets as each format's player keeps them.
// Every case runs for our own songs too, which keep their rules.
//
// The expected behaviour agrees with openmpt123's renders of the same songs
// written as XM files.
#include "player/PlayerTestSupport.h"

#include <string>

using namespace zktest;
using namespace kvb;

namespace {

enum Format { Native, Mod, S3m, Xm };
const char* const kFormatNames[] = {"native", "MOD", "S3M", "XM"};
const u32 kFormatFlags[] = {0, MODULE_FORMAT_RULES | MODULE_FROM_MOD,
                            MODULE_FORMAT_RULES | MODULE_FROM_S3M,
                            MODULE_FORMAT_RULES | MODULE_FROM_XM};
constexpr Format kAllFormats[] = {Native, Mod, S3m, Xm};

} // namespace

// An instrument without a volume envelope. Speed 4: row r is ticks 4r..4r+3.
TEST(FormatNotes, KeyOffWithoutAVolumeEnvelope) {
    struct Case {
        const char* name;
        std::function<void(ModuleBuilder&)> build;
        int tick;           // the tick looked at
        int volume[4];      // the device's volume then (-1: the voice is stopped)
    };
    const int full = PlayerFixture::deviceVolume(40);
    const Case cases[] = {
        {"K02 releases at tick 2, before it", [](ModuleBuilder& b) { b.left(0, 0, 0, FX_KEY_OFF, 2); },
         1, {-1, full, full, full}},
        {"K02 releases at tick 2", [](ModuleBuilder& b) { b.left(0, 0, 0, FX_KEY_OFF, 2); }, 2,
         {-1, -1, -1, 0}},
        {"a plain key off", [](ModuleBuilder& b) { b.note(0, 1, 0, NOTE_OFF, 0); }, 5,
         {-1, -1, -1, 0}},
        {"an instrument number after a key off gives the volume back",
         [](ModuleBuilder& b) { b.note(0, 1, 0, NOTE_OFF, 0).note(0, 2, 0, NOTE_NONE, 1); }, 9,
         {-1, -1, -1, full}},
        {"a key off with an instrument number beside it",
         [](ModuleBuilder& b) { b.note(0, 1, 0, NOTE_OFF, 1); }, 5, {-1, -1, -1, full}},
    };
    for (const Case& c : cases) {
        for (Format f : kAllFormats) {
            SCOPED_TRACE(std::string(c.name) + ", " + kFormatNames[f]);
            PlayerHarness h;
            ModuleBuilder b(4, 64);
            b.addInstrument(SampleShape{.defaultVolume = 40});
            b.speed(4).note(0, 0, 0, 48);
            c.build(b);
            b.module().flags |= kFormatFlags[f];
            h.start(b.module());
            h.runTicks(c.tick + 1);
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
        int ins = b.addInstrument(SampleShape{.defaultVolume = 40});
        b.volumeEnvelope(ins, EnvelopeShape{.points = {{0, 64}, {20, 64}},
                                            .flags = ENV_ON | ENV_SUSTAIN});
        b.instrument(ins).fadeout = 1024;
        b.speed(4).note(0, 0, 0, 48).note(0, 1, 0, NOTE_OFF, 0).note(0, 2, 0, NOTE_NONE, ins);
        b.module().flags |= kFormatFlags[f];
        h.start(b.module());
        h.runTicks(12);
        EXPECT_EQ(player().voices[0].keyOff, f == Xm ? 0 : 1);
        // The fade goes on, or starts again from full.
        EXPECT_EQ(h.voice(11, 0).volume == h.voice(3, 0).volume, f == Xm);
        EXPECT_LT(h.voice(7, 0).volume, h.voice(3, 0).volume);
    }
}
