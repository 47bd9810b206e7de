// Each kind of loss of a conversion, on a small song that holds only that
// feature: `zkplay --convert` to MOD and to XM tells it with its count, and
// the converted file read back has lost just what was told.
#include "host/Headless.h"
#include "pc/Dos.h"
#include "player/ModuleBuilder.h"
#include "sound/Effects.h"
#include "sound/SampleStorage.h"
#include "sound/SoundLibrary.h"
#include "sound/ZkmFormat.h"
#include "sound/formats/FileError.h"
#include "sound/formats/FormatTables.h"

#include "zkplay/ZkplayRun.h"

#include <gtest/gtest.h>

#include <functional>
#include <sstream>
#include <string>
#include <vector>

using namespace zkplaytest;

namespace {

// Checks a conversion from two sides: the warnings printed must match an expected list, and the
// converted file is loaded again to see whether the feature is really gone. Each table row edits a
// base song that converts without loss, so a warning can come only from that edit. The song is
// written to disk once per row, then converted to MOD and to XM from that same file. Warnings are
// filtered by output path first, and the check on the reloaded module must then agree with whether
// the expected list is empty.
struct LossCase {
    const char* what;
    // Called after the base song is built, so it can override the track panning and instrument
    // settings already there.
    std::function<void(zktest::ModuleBuilder&, kvb::Instrument&)> make;
    // Compared as whole lists, so wording, counts and order all matter. An empty list demands a
    // conversion that tells no loss.
    std::vector<std::string> mod, xm; // the losses told, in order
    // True when the converted song, read back, holds the feature as the
    // song did: exactly when no loss is told.
    std::function<bool(const kvb::Module&)> keptInMod, keptInXm;
};

// Each pair is a point's position and value. The envelope goes to instrument 1, the only one in
// these songs, which is instruments[0] in the module read back.
void points(zktest::ModuleBuilder& b, bool volume, std::vector<std::pair<int, int>> at) {
    zktest::EnvelopeShape shape;
    shape.points = std::move(at);
    if (volume)
        b.volumeEnvelope(1, shape);
    else
        b.panningEnvelope(1, shape);
}

// The loss lines zkplay told of `out` (not the lengths it compares).
std::vector<std::string> lossesTold(const std::string& err, const std::string& out) {
    std::vector<std::string> told;
    std::istringstream in(err);
    std::string line;
    // Built from the path exactly as it was passed to --convert, so both must spell it the same
    // way.
    const std::string prefix = "zkplay: warning: " + out + ": ";
    while (std::getline(in, line)) {
        // rfind with position 0 can match only at the start of the line, which makes this a
        // starts-with test.
        if (line.rfind(prefix, 0) != 0) {
            told.push_back(line); // anything else is shown whole, and fails
            continue;
        }
        std::string text = line.substr(prefix.size());
        // Lines starting with "plays " compare lengths and are left out, so a case expecting no
        // losses may still print them.
        if (text.rfind("plays ", 0) != 0) told.push_back(text);
    }
    return told;
}

} // namespace

TEST(ZkplayConversionLoss, EachKindIsToldWithItsCountAndIsReal) {
    using namespace kvb;
    // Gives the whole event of the first track in pattern 0, so the right column is read through
    // it too. Events lie row after row: with four tracks, row 4 starts at index 16.
    auto left = [](const Module& m, int row) -> const PatternEvent& {
        return m.patterns[0].events[row * m.patternWidth];
    };
    // A nullptr check leaves the function empty, and only the warnings are then tested for that
    // format. The first row changes nothing and so proves that the base song itself loses nothing.
    const LossCase cases[] = {
        {"nothing lost", [](zktest::ModuleBuilder&, Instrument&) {}, {}, {}, nullptr, nullptr},
        {"a track's own panning",
         [](zktest::ModuleBuilder& b, Instrument&) { b.panning(1, 0); },
         {"MOD pans its tracks left and right by turns: 1 track's panning lost"},
         {},
         [](const Module& m) { return m.initialPanning[1] == 0; },
         nullptr},
        {"an instrument's own panning",
         [](zktest::ModuleBuilder&, Instrument& i) {
             // The MOD check looks at this flag alone; the panning value is not compared.
             i.flags |= INSTRUMENT_SAMPLE_PANNING;
             i.samples[0].panning = 20;
         },
         {"MOD pans by track only: 1 instrument's own panning lost"},
         {},
         [](const Module& m) { return (m.instruments[0].flags & INSTRUMENT_SAMPLE_PANNING) != 0; },
         nullptr},
        {"an instrument played on tracks of other panning",
         [](zktest::ModuleBuilder& b, Instrument&) { b.note(0, 4, 1, 50, 1); },
         {},
         {"XM has no track panning: 1 instrument takes its tracks' mean panning"},
         nullptr,
         nullptr},
        {"a ping-pong loop",
         [](zktest::ModuleBuilder&, Instrument& i) { i.samples[0].loopMode = LOOP_PINGPONG; },
         {"MOD loops forward only: 1 ping-pong loop made forward"},
         {},
         [](const Module& m) { return m.instruments[0].samples[0].loopMode == LOOP_PINGPONG; },
         [](const Module& m) { return m.instruments[0].samples[0].loopMode == LOOP_PINGPONG; }},
        {"envelopes",
         [](zktest::ModuleBuilder& b, Instrument&) {
             // These values are all even, as are the panning ones below, so XM's steps of 2 hold
             // them exactly and no XM loss is expected. MOD counts the two envelopes separately,
             // hence 2.
             points(b, true, {{0, 128}, {10, 64}, {20, 0}});
             points(b, false, {{0, -32}, {10, 32}});
         },
         {"MOD has no envelopes: 2 envelopes of instruments dropped"},
         {},
         [](const Module& m) { return (m.instruments[0].volumeEnvelope.flags & ENV_ON) != 0; },
         [](const Module& m) {
             const Envelope& e = m.instruments[0].volumeEnvelope;
             return (e.flags & ENV_ON) && e.points[1].y == 64;
         }},
        {"envelope values between XM's steps",
         [](zktest::ModuleBuilder& b, Instrument&) {
             // Both values are odd, yet the expected count is 1, because envelopes are counted and
             // not points. A multiple of 2 cannot equal 127, so the XM check must fail.
             points(b, true, {{0, 127}, {10, 63}});
         },
         {"MOD has no envelopes: 1 envelope of instruments dropped"},
         {"XM envelopes step by 2: 1 envelope with odd values rounded"},
         [](const Module& m) { return (m.instruments[0].volumeEnvelope.flags & ENV_ON) != 0; },
         [](const Module& m) { return m.instruments[0].volumeEnvelope.points[0].y == 127; }},
        {"a fadeout",
         [](zktest::ModuleBuilder&, Instrument& i) { i.fadeout = 512; },
         {"MOD has no fadeout: 1 instrument's fadeout dropped"},
         {},
         [](const Module& m) { return m.instruments[0].fadeout == 512; },
         [](const Module& m) { return m.instruments[0].fadeout == 512; }},
        {"an auto-vibrato",
         [](zktest::ModuleBuilder&, Instrument& i) {
             // Depth and speed together count as one lost vibrato, since the count is of
             // instruments.
             i.vibratoDepth = 4;
             i.vibratoSpeed = 8;
         },
         {"MOD has no auto-vibrato: 1 instrument's vibrato dropped"},
         {},
         [](const Module& m) { return m.instruments[0].vibratoDepth == 4; },
         [](const Module& m) {
             return m.instruments[0].vibratoDepth == 4 && m.instruments[0].vibratoSpeed == 8;
         }},
        {"a vibrato in the left column",
         [](zktest::ModuleBuilder& b, Instrument&) {
             // Two rows carry the command so that the count is seen to go above 1; the checks
             // after reading back look only at row 1.
             b.left(0, 1, 0, FX_VIBRATO, 0x48).left(0, 2, 0, FX_VIBRATO, 0x48);
         },
         {"MOD holds one effect column: 2 commands of the left column dropped"},
         {"XM's volume column has no vibrato speed with a depth: 2 speeds dropped"},
         [&](const Module& m) { return left(m, 1).leftCommand == FX_VIBRATO; },
         [&](const Module& m) {
             // The command can survive without its speed, so the parameter must be compared too,
             // or the feature would seem kept although a loss was told.
             return left(m, 1).leftCommand == FX_VIBRATO && left(m, 1).leftParameter == 0x48;
         }},
        {"a fine tone portamento in the left column",
         [](zktest::ModuleBuilder& b, Instrument&) { b.left(0, 1, 0, FX_TONE_PORTA, 0x25); },
         {"MOD holds one effect column: 1 command of the left column dropped"},
         {"XM's volume column portamento steps by 16: 1 tone portamento rounded"},
         [&](const Module& m) { return left(m, 1).leftCommand == FX_TONE_PORTA; },
         [&](const Module& m) {
             // 0x25 is 37, between the steps 32 and 48, so no multiple of 16 can give it back.
             return left(m, 1).leftCommand == FX_TONE_PORTA && left(m, 1).leftParameter == 0x25;
         }},
        {"a slide both ways in the left column",
         [](zktest::ModuleBuilder& b, Instrument&) { b.left(0, 1, 0, FX_VOLUME_SLIDE, 0x21); },
         {"MOD holds one effect column: 1 command of the left column dropped"},
         {"XM's volume column slides one way: 1 two-way slide kept one way"},
         [&](const Module& m) { return left(m, 1).leftCommand == FX_VOLUME_SLIDE; },
         [&](const Module& m) {
             // Both hex digits of 0x21 are nonzero, one for each direction. Keeping one direction
             // changes the parameter, so this turns false.
             return left(m, 1).leftCommand == FX_VOLUME_SLIDE && left(m, 1).leftParameter == 0x21;
         }},
        {"a volume above 64 in the left column",
         [](zktest::ModuleBuilder& b, Instrument&) { b.left(0, 1, 0, FX_SET_VOLUME, 80); },
         {"MOD holds one effect column: 1 command of the left column dropped"},
         {"XM's volume column holds volumes up to 64: 1 volume lowered"},
         [&](const Module& m) { return left(m, 1).leftCommand == FX_SET_VOLUME; },
         [&](const Module& m) {
             return left(m, 1).leftCommand == FX_SET_VOLUME && left(m, 1).leftParameter == 80;
         }},
        {"a left-column command with no volume-column form",
         [](zktest::ModuleBuilder& b, Instrument&) { b.left(0, 1, 0, FX_TREMOR, 0x11); },
         {"MOD holds one effect column: 1 command of the left column dropped"},
         {"XM's volume column cannot hold 1 left-column command: dropped"},
         [&](const Module& m) { return left(m, 1).leftCommand == FX_TREMOR; },
         [&](const Module& m) { return left(m, 1).leftCommand == FX_TREMOR; }},
        {"a start speed and tempo",
         [](zktest::ModuleBuilder& b, Instrument&) { b.speed(5).tempo(140); },
         {"MOD starts at speed 6, tempo 125: 2 other start values lost"},
         {},
         [](const Module& m) { return m.initialSpeed == 5 && m.initialTempo == 140; },
         [](const Module& m) { return m.initialSpeed == 5 && m.initialTempo == 140; }},
        {"a speed above 31",
         [](zktest::ModuleBuilder& b, Instrument&) { b.right(0, 4, 0, FX_S3M_SPEED, 40); },
         {"MOD reads speeds above 31 as tempo: 1 speed command dropped"},
         {"XM reads speeds above 31 as tempo: 1 speed command made a tempo change"},
         [&](const Module& m) { return left(m, 4).rightCommand != 0; },
         // Read back as a tempo command.
         [&](const Module& m) {
             // Turned round on purpose: it is false only if the command came back as a tempo
             // change of 40. A command dropped altogether would count as kept and fail against the
             // loss told.
             return !(left(m, 4).rightCommand == FX_SPEED_TEMPO && left(m, 4).rightParameter == 40);
         }},
    };

    host::PlainPc machine;
    machine.makeCurrent();
    const std::string song = temp("loss.zkm"), mod = temp("loss.mod"), xm = temp("loss.xm");
    for (const LossCase& c : cases) {
        SCOPED_TRACE(c.what);
        // All cases run in one process, so both resets come before each song is built, to keep
        // state from an earlier case out of it.
        kvb::resetSampleRegistry();
        kvb::resetDeviceTables();
        // Four tracks panned as MOD pans them, one instrument on the first.
        zktest::ModuleBuilder b(4, 64);
        // Gives -48, 48, -48, 48. The base note plays on track 0 only, so its instrument has one
        // panning; the case that adds a note on track 1 brings in the opposite one.
        for (int t = 0; t < 4; ++t)
            b.panning(t, t % 2 == 0 ? -48 : 48);
        int ins = b.addInstrument();
        b.note(0, 0, 0, 48, ins);
        // Runs last so that its values win: the track panning case, for example, replaces the 48
        // of track 1 with 0.
        c.make(b, b.instrument(ins));
        pc::dos::Handle h = pc::dos::open(song, pc::dos::OpenMode::Create);
        ASSERT_NE(h, pc::dos::kInvalidHandle);
        ASSERT_EQ(kvb::writeZkmModule(h, b.module()), kvb::kFileOk);
        // Closed before zkplay opens the same file for reading.
        pc::dos::close(h);

        // Holds references to the case and to the paths, all of which outlive this array.
        struct To {
            const std::string& out;
            const std::vector<std::string>& told;
            const std::function<bool(const Module&)>& kept;
        } targets[] = {{mod, c.mod, c.keptInMod}, {xm, c.xm, c.keptInXm}};
        for (const To& to : targets) {
            SCOPED_TRACE(to.out);
            // The output names are the same for each case, so --force is needed to write over the
            // previous case's file.
            Outcome r = zkplay("", "--convert " + to.out + " --force " + song);
            // Losses are warnings, so a lossy conversion must still exit with 0.
            ASSERT_EQ(r.code, 0) << r.err;
            EXPECT_EQ(lossesTold(r.err, to.out), to.told);
            // Calling an empty std::function would throw.
            if (!to.kept) continue;
            kvb::Module* back = kvb::LoadModule(to.out);
            ASSERT_NE(back, nullptr);
            // Works in both directions: a feature lost without a warning fails, and so does a
            // warning about a feature that survived. A ping-pong loop in MOD gives false on both
            // sides, and in XM true on both.
            EXPECT_EQ(to.kept(*back), to.told.empty()) << "what is told lost is what the file lost";
            kvb::destroyModule(back);
        }
    }
    for (const std::string& f : {song, mod, xm})
        std::remove(f.c_str());
}
