// Every kind of loss a save to MOD or XM tells, on a small song with one and
// with two of its feature: the count is right and the words agree with it.
#include "sound/formats/ConversionLoss.h"
#include "FormatFixture.h"
#include "player/ModuleBuilder.h"
#include "sound/Effects.h"
#include "sound/formats/FormatTables.h"

#include <gmock/gmock.h>

#include <functional>
#include <set>
#include <string>
#include <vector>

using namespace kvb;
using namespace fmttest;

namespace {

struct ConversionLoss : FormatFixture {};

using Make = std::function<void(zktest::ModuleBuilder&, int n)>;

// One table row. The test runs `make` on a fresh song with n = 1 and again with n = 2, and looks
// for `one` or `two` among the losses told for `format`.
struct LossCase {
    u8 format;
    Make make; // gives the song n of the feature (n is 1 or 2)
    const char* one;
    const char* two;
};

// n instruments more, each with its one sample; returns the first's number.
int instruments(zktest::ModuleBuilder& b, int n) {
    int first = 0;
    for (int i = 0; i < n; ++i) {
        int number = b.addInstrument();
        // Zero means no number is kept yet, which works because builder numbers count from 1.
        // Callers take the other instruments to follow the first without a gap.
        if (!first) first = number;
    }
    return first;
}

// n instruments more, each changed by `change`.
Make eachInstrument(std::function<void(Instrument&)> change) {
    // `change` is captured by value because the Make runs after eachInstrument has returned. The
    // song already holds instrument 1, so for n = 2 the changed ones are 2 and 3.
    return [change](zktest::ModuleBuilder& b, int n) {
        int first = instruments(b, n);
        for (int i = 0; i < n; ++i)
            change(b.instrument(first + i));
    };
}

// n rows of the first pattern with an event changed by `change`.
Make eachRow(std::function<void(PatternEvent&)> change) {
    return [change](zktest::ModuleBuilder& b, int n) {
        // Rows start at 1 and the track is 1, so the song's one note, in row 0 of track 0, is left
        // alone.
        for (int r = 1; r <= n; ++r)
            change(b.event(0, r, 1));
    };
}

// The XM cases pick parameters the volume column cannot express: vibrato 0x48 has a speed (4)
// beside its depth (8), tone portamento 0x25 is 37 and no multiple of 16, volume slide 0x21 goes
// both ways, and volume 80 is above 64.
Make leftCommand(u8 command, u8 parameter) {
    return eachRow([=](PatternEvent& e) {
        e.leftCommand = command;
        e.leftParameter = parameter;
    });
}

// Speed 40 is above 31, the highest value MOD and XM read as a speed. The MOD case expects it
// dropped, the XM case expects it turned into a tempo change.
Make rightCommand(u8 command, u8 parameter) {
    return eachRow([=](PatternEvent& e) {
        e.rightCommand = command;
        e.rightParameter = parameter;
    });
}

// An instrument more whose samples number `count`.
void samples(zktest::ModuleBuilder& b, int count) {
    Instrument& i = b.instrument(instruments(b, 1));
    // addInstrument has already given it one sample, which is freed first so that createSamples
    // fills an empty instrument.
    freeInstrumentContents(i);
    // ASSERT_TRUE returns from the function it stands in, so this helper must be void, and the
    // test itself goes on after a failure here.
    ASSERT_TRUE(createSamples(i, count));
}

Make patterns(int rows) {
    return [rows](zktest::ModuleBuilder& b, int n) {
        for (int p = 0; p < n; ++p)
            b.addPattern(rows);
    };
}

// Losses are counted by envelope, not by instrument: n = 2 gives instrument 1 a panning envelope
// beside its volume envelope, with the same shape. The XM case uses the values 63 and 1 because
// only odd ones need rounding to steps of 2.
Make envelopes(std::vector<std::pair<int, int>> points) {
    return [points](zktest::ModuleBuilder& b, int n) {
        zktest::EnvelopeShape shape;
        shape.points = points;
        b.volumeEnvelope(1, shape);
        if (n == 2) b.panningEnvelope(1, shape);
    };
}

} // namespace

TEST_F(ConversionLoss, EveryTextCountsAndAgreesInNumber) {
    // The counts start from a song with one instrument. 30 + n more make 31 + n, which leaves n
    // beyond MOD's 31. An instrument of 1 + n samples has n too many for MOD, one of 16 + n has n
    // too many for XM. Patterns of 65 and 257 rows are one row over their limits.
    const LossCase cases[] = {
        // MOD
        {FORMAT_MOD, leftCommand(FX_VIBRATO, 0x48),
         "MOD holds one effect column: 1 command of the left column dropped",
         "MOD holds one effect column: 2 commands of the left column dropped"},
        {FORMAT_MOD, [](zktest::ModuleBuilder& b, int n) { instruments(b, 30 + n); },
         "MOD holds 31 samples: 1 instrument beyond them dropped",
         "MOD holds 31 samples: 2 instruments beyond them dropped"},
        {FORMAT_MOD, [](zktest::ModuleBuilder& b, int n) { samples(b, 1 + n); },
         "MOD holds one sample per instrument: 1 further sample dropped",
         "MOD holds one sample per instrument: 2 further samples dropped"},
        {FORMAT_MOD, eachInstrument([](Instrument& i) { i.samples[0].flags |= SAMPLE_16BIT; }),
         "MOD holds 8-bit sample data: 1 16-bit sample written as bytes",
         "MOD holds 8-bit sample data: 2 16-bit samples written as bytes"},
        {FORMAT_MOD,
         [](zktest::ModuleBuilder& b, int n) {
             zktest::SampleShape longer;
             // MOD keeps a sample's length as a 16-bit count of two-byte words, so the longest is
             // 65535 * 2 = 131070 bytes. 131072 is the next even length above that.
             longer.length = longer.loopEnd = 131072;
             for (int i = 0; i < n; ++i)
                 b.addInstrument(longer);
         },
         "MOD samples hold 128 KB: 1 sample cut", "MOD samples hold 128 KB: 2 samples cut"},
        {FORMAT_MOD, eachRow([](PatternEvent& e) { e.note = 0; }),
         "MOD periods hold no lower notes: 1 note out of range raised",
         "MOD periods hold no lower notes: 2 notes out of range raised"},
        {FORMAT_MOD, eachRow([](PatternEvent& e) { e.note = NOTE_OFF; }),
         "MOD has no key off: 1 key off dropped", "MOD has no key off: 2 key offs dropped"},
        {FORMAT_MOD,
         [](zktest::ModuleBuilder& b, int n) {
             // The song pans its tracks to -48 and 48 by turns. Setting track 0, then track 1 as
             // well, to 0 takes one or two of them out of that scheme.
             for (int t = 0; t < n; ++t)
                 b.panning(t, 0);
         },
         "MOD pans its tracks left and right by turns: 1 track's panning lost",
         "MOD pans its tracks left and right by turns: 2 tracks' panning lost"},
        {FORMAT_MOD, eachInstrument([](Instrument& i) { i.flags |= INSTRUMENT_SAMPLE_PANNING; }),
         "MOD pans by track only: 1 instrument's own panning lost",
         "MOD pans by track only: 2 instruments' own panning lost"},
        {FORMAT_MOD, eachInstrument([](Instrument& i) { i.samples[0].loopMode = LOOP_PINGPONG; }),
         "MOD loops forward only: 1 ping-pong loop made forward",
         "MOD loops forward only: 2 ping-pong loops made forward"},
        {FORMAT_MOD, envelopes({{0, 64}, {10, 0}}),
         "MOD has no envelopes: 1 envelope of instruments dropped",
         "MOD has no envelopes: 2 envelopes of instruments dropped"},
        {FORMAT_MOD, eachInstrument([](Instrument& i) { i.fadeout = 512; }),
         "MOD has no fadeout: 1 instrument's fadeout dropped",
         "MOD has no fadeout: 2 instruments' fadeout dropped"},
        {FORMAT_MOD, eachInstrument([](Instrument& i) { i.vibratoDepth = 4; }),
         "MOD has no auto-vibrato: 1 instrument's vibrato dropped",
         "MOD has no auto-vibrato: 2 instruments' vibrato dropped"},
        {FORMAT_MOD,
         [](zktest::ModuleBuilder& b, int n) {
             b.speed(5);
             // Speed and tempo are separate start values, so the second loss comes from changing
             // the other one.
             if (n == 2) b.tempo(140);
         },
         "MOD starts at speed 6, tempo 125: 1 other start value lost",
         "MOD starts at speed 6, tempo 125: 2 other start values lost"},
        {FORMAT_MOD, rightCommand(FX_S3M_SPEED, 40),
         "MOD reads speeds above 31 as tempo: 1 speed command dropped",
         "MOD reads speeds above 31 as tempo: 2 speed commands dropped"},
        {FORMAT_MOD, rightCommand(FX_S3M_PORTA_UP, 0x10),
         "MOD has no S3M-only commands: 1 turned into the nearest MOD command",
         "MOD has no S3M-only commands: 2 turned into the nearest MOD command"},
        {FORMAT_MOD, rightCommand(FX_TREMOR, 0x11),
         "MOD has no such command: 1 command (G and beyond) dropped",
         "MOD has no such command: 2 commands (G and beyond) dropped"},
        {FORMAT_MOD, patterns(65), "MOD patterns hold 64 rows: 1 pattern cut",
         "MOD patterns hold 64 rows: 2 patterns cut"},
        {FORMAT_MOD,
         [](zktest::ModuleBuilder& b, int n) {
             Module& m = b.module();
             // The old list is freed before its pointer is overwritten, and positionCount must
             // match the length allocated. n = 2 gives 130 positions, two past MOD's 128.
             freeOrders(m);
             m.orders = allocateOrders(u32(128 + n));
             m.positionCount = u16(128 + n);
         },
         "MOD holds 128 positions: 1 position dropped",
         "MOD holds 128 positions: 2 positions dropped"},
        // XM
        {FORMAT_XM, leftCommand(FX_TREMOR, 0x11),
         "XM's volume column cannot hold 1 left-column command: dropped",
         "XM's volume column cannot hold 2 left-column commands: dropped"},
        {FORMAT_XM, leftCommand(FX_VIBRATO, 0x48),
         "XM's volume column has no vibrato speed with a depth: 1 speed dropped",
         "XM's volume column has no vibrato speed with a depth: 2 speeds dropped"},
        {FORMAT_XM, leftCommand(FX_TONE_PORTA, 0x25),
         "XM's volume column portamento steps by 16: 1 tone portamento rounded",
         "XM's volume column portamento steps by 16: 2 tone portamentos rounded"},
        {FORMAT_XM, leftCommand(FX_VOLUME_SLIDE, 0x21),
         "XM's volume column slides one way: 1 two-way slide kept one way",
         "XM's volume column slides one way: 2 two-way slides kept one way"},
        {FORMAT_XM, leftCommand(FX_SET_VOLUME, 80),
         "XM's volume column holds volumes up to 64: 1 volume lowered",
         "XM's volume column holds volumes up to 64: 2 volumes lowered"},
        {FORMAT_XM,
         [](zktest::ModuleBuilder& b, int n) {
             // Each on a left and on a right track.
             for (int i = 1; i <= n; ++i) {
                 // The song's own instrument serves for the first loss, a new one for the second.
                 // An instrument heard only on track 0 could carry that track's -48 itself;
                 // playing on track 1 at 48 as well leaves no single panning that fits both.
                 int number = i == 1 ? 1 : instruments(b, 1);
                 b.note(0, 2 * i, 0, 48, number).note(0, 2 * i + 1, 1, 48, number);
             }
         },
         "XM has no track panning: 1 instrument takes its tracks' mean panning",
         "XM has no track panning: 2 instruments take their tracks' mean panning"},
        {FORMAT_XM, envelopes({{0, 63}, {10, 1}}),
         "XM envelopes step by 2: 1 envelope with odd values rounded",
         "XM envelopes step by 2: 2 envelopes with odd values rounded"},
        {FORMAT_XM, rightCommand(FX_S3M_SPEED, 40),
         "XM reads speeds above 31 as tempo: 1 speed command made a tempo change",
         "XM reads speeds above 31 as tempo: 2 speed commands made tempo changes"},
        {FORMAT_XM, rightCommand(FX_S3M_PORTA_UP, 0x10),
         "XM has no S3M-only commands: 1 turned into the nearest XM command",
         "XM has no S3M-only commands: 2 turned into the nearest XM command"},
        {FORMAT_XM, eachRow([](PatternEvent& e) { e.note = 100; }),
         "XM notes end at B-7: 1 note out of range dropped",
         "XM notes end at B-7: 2 notes out of range dropped"},
        {FORMAT_XM, [](zktest::ModuleBuilder& b, int n) { samples(b, 16 + n); },
         "XM holds 16 samples per instrument: 1 further sample dropped",
         "XM holds 16 samples per instrument: 2 further samples dropped"},
        {FORMAT_XM, patterns(257), "XM patterns hold 256 rows: 1 pattern cut",
         "XM patterns hold 256 rows: 2 patterns cut"},
    };
    // Texts wanted so far, over both counts of every case. insert reports false for a text already
    // there, so a row copied without new texts fails, and so does a row whose two texts are the
    // same.
    std::set<std::string> texts;
    for (const LossCase& c : cases) {
        for (int n = 1; n <= 2; ++n) {
            const std::string wanted = n == 1 ? c.one : c.two;
            SCOPED_TRACE(wanted);
            EXPECT_TRUE(texts.insert(wanted).second) << "each kind once";
            resetSampleRegistry();
            // Four tracks panned as MOD pans them, one instrument on the
            // first: a song that loses nothing.
            zktest::ModuleBuilder b(4, 64);
            for (int t = 0; t < 4; ++t)
                b.panning(t, t % 2 == 0 ? -48 : 48);
            // This becomes instrument 1, the number that envelopes() and the XM panning case count
            // on.
            b.note(0, 0, 0, 48, b.addInstrument());
            // Without this check a loss already in the plain song could pass for the one under
            // test. ASSERT ends the whole test, as the remaining cases build on the same song.
            ASSERT_TRUE(conversionLosses(b.module(), c.format).empty());
            c.make(b, n);
            std::vector<std::string> told;
            for (const Loss& loss : conversionLosses(b.module(), c.format))
                told.push_back(lossText(loss));
            // Contains, not an exact list, because a change may bring other losses with it. The
            // wanted text must still match whole, so a wrong count or plural fails.
            EXPECT_THAT(told, ::testing::Contains(wanted));
        }
    }
}
