// A song read from an XM and saved again, as XM or as ZKM, plays exactly as
// the file it came from: the first ten seconds through the software mixer
// are byte for byte the same.
#include "formats/FormatFixture.h"
#include "player/ModuleBuilder.h"
#include "sound/Mixer.h"
#include "sound/Player.h"
#include "sound/ZkmFormat.h"
#include "sound/formats/XmFormat.h"

#include <algorithm>

using namespace kvb;
using namespace fmttest;

namespace {

constexpr u16 kRate = 22050;
constexpr double kSeconds = 10.0;

struct RenderRoundTrip : FormatFixture {
    void TearDown() override {
        mixerRelease();
        FormatFixture::TearDown();
    }

    // The first ten seconds of the module as 16-bit stereo from the mixer,
    // from a player in its start state.
    std::vector<u8> render(Module& m) {
        resetPlayer();
        EXPECT_EQ(initSound(0), DEVICE_OK);
        installMixerOperations();
        EXPECT_TRUE(mixerAllocate());
        mixerReset();
        mixerSetOutputFormat(true, true);
        mixerSetMixFrequency(kRate);
        preparePlay(m);
        play(m);
        std::vector<u8> out(std::size_t(kRate * kSeconds) * 4);
        mixerRender(out.data(), u32(out.size()));
        stop(m);
        return out;
    }
};

// Patches the sample headers of a file our writer made (one sample per
// instrument, one after the other) with foreign finetunes and relative notes.
void setPitches(Bytes& xm, const std::vector<std::pair<int, int>>& pitches) {
    std::size_t p = 60 + getU32le(xm.data() + 60);
    for (u32 n = getU16le(xm.data() + 70); n > 0; --n)
        p += getU32le(xm.data() + p) + getU16le(xm.data() + p + 7);
    for (const auto& [finetune, relative] : pitches) {
        std::size_t sample = p + getU32le(xm.data() + p);
        xm[sample + 13] = u8(i8(finetune));
        xm[sample + 16] = u8(i8(relative));
        p = sample + 40 + getU32le(xm.data() + sample);
    }
}

TEST_F(RenderRoundTrip, XmSavedAsXmOrZkmPlaysLikeTheOriginal) {
    // Odd finetunes of every kind, on both frequency tables.
    const std::vector<std::pair<int, int>> pitches = {
        {-127, 0}, {-3, 2}, {5, -1}, {77, 12}, {127, -5}};
    for (bool linear : {true, false}) {
        SCOPED_TRACE(linear ? "linear" : "periodic");
        zktest::ModuleBuilder b(5, 64);
        b.linear(linear).speed(3).tempo(150);
        for (std::size_t i = 0; i < pitches.size(); ++i) {
            b.addInstrument({.length = 3000u + u32(i) * 100,
                             .loopBegin = 500,
                             .loopEnd = 3000u + u32(i) * 100,
                             .defaultVolume = 40 + int(i) * 5,
                             .panning = int(i) * 20 - 40});
            b.instrument(int(i) + 1).flags = INSTRUMENT_SAMPLE_PANNING;
        }
        b.order({0, 0, 0});
        for (int row = 0; row < 64; row += 4)
            for (int t = 0; t < 5; ++t)
                b.note(0, row, t, 36 + (row + t * 7) % 40, t + 1);
        b.left(0, 8, 1, 0xA, 0x02).right(0, 16, 2, 0x1, 0x03).right(0, 20, 3, 0x4, 0x46);
        ASSERT_EQ(
            writing("ORIG.XM", [&](pc::dos::Handle h) { return writeXmModule(h, b.module()); }),
            kFileOk);
        Bytes original = get("ORIG.XM");
        setPitches(original, pitches);
        put("ORIG.XM", original);

        ModulePtr source(reading("ORIG.XM", readXmModule));
        ASSERT_TRUE(source) << fileErrorMessage(FileError);
        EXPECT_NE(source->instruments[0].samples[0].baseFrequency,
                  source->instruments[1].samples[0].baseFrequency);
        std::vector<u8> expected = render(*source);
        // The song sounds all along, so the comparison compares something.
        for (std::size_t second = 0; second < 10; ++second) {
            auto from = expected.begin() + long(second * kRate * 4);
            EXPECT_NE(std::count(from, from + kRate * 4, expected[second * kRate * 4]), kRate * 4)
                << second;
        }
        ASSERT_EQ(writing("COPY.XM", [&](pc::dos::Handle h) { return writeXmModule(h, *source); }),
                  kFileOk);
        ASSERT_EQ(
            writing("COPY.ZKM", [&](pc::dos::Handle h) { return writeZkmModule(h, *source); }),
            kFileOk);
        ModulePtr xm(reading("COPY.XM", readXmModule));
        ModulePtr zkm(reading("COPY.ZKM", readZkmModule));
        ASSERT_TRUE(xm && zkm);
        for (std::size_t i = 0; i < pitches.size(); ++i) {
            EXPECT_EQ(xm->instruments[i].samples[0].baseFrequency,
                      source->instruments[i].samples[0].baseFrequency)
                << i;
            EXPECT_EQ(xm->instruments[i].samples[0].baseNote,
                      source->instruments[i].samples[0].baseNote)
                << i;
        }
        EXPECT_TRUE(render(*xm) == expected) << "XM copy";
        EXPECT_TRUE(render(*zkm) == expected) << "ZKM copy";
    }
}

} // namespace
