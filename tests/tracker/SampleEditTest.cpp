// The waveform operations on short samples of known values, and the storage
// changes the editor makes while voices may play the sample.
#include "tracker/common/SampleEdit.h"

#include "host/Headless.h"
#include "sound/Mixer.h"
#include "sound/MixerLoopGuard.h"
#include "sound/Player.h"
#include "sound/SampleEditing.h"
#include "sound/SampleStorage.h"
#include "sound/SoundDevice.h"
#include "sound/SoundLibrary.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <vector>

namespace {

using kvb::i8;
using kvb::u32;
using kvb::u8;
using zk::FrameRange;
using zk::WaveOperation;

// Gives each test one instrument with one sample on a freshly started sound library. The library
// keeps its device tables, sample registry and player outside the fixture, so they are reset
// before each test.
struct SampleEditTest : ::testing::Test {
    host::PlainPc machine;
    kvb::Instrument instrument{};

    // The order matters: the machine is made current and the tables are reset before initSound
    // uses them, and the sample must be created before its defaults can be set.
    void SetUp() override {
        machine.makeCurrent();
        kvb::resetDeviceTables();
        kvb::resetSampleRegistry();
        kvb::resetPlayer();
        ASSERT_EQ(kvb::initSound(0), kvb::DEVICE_OK);
        kvb::setInstrumentDefaults(instrument);
        ASSERT_TRUE(kvb::createSamples(instrument, 1));
        kvb::setSampleDefaults(instrument.samples[0]);
    }
    void TearDown() override { kvb::freeInstrumentContents(instrument); }

    // Looked up anew on each call, so it follows the array when samples are added or removed. It
    // must not be called while the instrument has no samples.
    kvb::Sample& sample() { return instrument.samples[0]; }

    // An 8-bit sample of the given values with a loop over frames [b, e).
    void make8(const std::vector<int>& values, u32 b = 0, u32 e = 0) {
        std::vector<u8> bytes;
        // The cast through i8 stores negative values in two's complement, so -20 becomes the byte
        // 236.
        for (int v : values)
            bytes.push_back(u8(i8(v)));
        sample().flags = 0;
        sample().loopMode = kvb::LOOP_FORWARD;
        // A failed ASSERT here leaves only this helper, and the calling test runs on.
        ASSERT_TRUE(kvb::replaceSampleData(sample(), bytes.data(), u32(bytes.size()), b, e));
    }
    void make16(const std::vector<int>& values, u32 b = 0, u32 e = 0) {
        std::vector<u8> bytes;
        for (int v : values) {
            // The low byte goes first: -2000 is F830 in hex and is stored as 30, F8.
            bytes.push_back(u8(v & 0xFF));
            bytes.push_back(u8((v >> 8) & 0xFF));
        }
        // The width flag is set before the data is handed over, because the byte count and loop
        // that follow are meant for 16-bit frames.
        sample().flags = kvb::SAMPLE_16BIT;
        sample().loopMode = kvb::LOOP_FORWARD;
        // Loop points are kept in bytes while the helper takes frames, hence the doubling: frames
        // [0, 4) become bytes [0, 8).
        ASSERT_TRUE(
            kvb::replaceSampleData(sample(), bytes.data(), u32(bytes.size()), 2 * b, 2 * e));
    }
    std::vector<int> values() const {
        std::vector<int> out;
        const kvb::Sample& s = instrument.samples[0];
        // frameValue returns 8-bit data on the 16-bit scale, so -20 comes back as -5120, and the
        // division by 256 recovers the stored value exactly.
        for (u32 i = 0; i < zk::sampleFrames(s); ++i)
            out.push_back((s.flags & kvb::SAMPLE_16BIT) ? zk::frameValue(s, i)
                                                        : zk::frameValue(s, i) / 256);
        return out;
    }
};

// An empty selection stands for the whole sample in the operations that allow it. With 8-bit data
// frames and bytes are the same number, so the loop fields compare directly with the sample's.
struct OperationCase {
    const char* name;
    WaveOperation operation;
    FrameRange selection;
    std::vector<int> expected;
    u32 loopBegin, loopEnd; // frames, of a loop over [1, 4) before
    FrameRange selectionAfter;
};

TEST_F(SampleEditTest, OperationsOnEightBitData) {
    const std::vector<int> start = {10, -20, 30, -40, 50, 64};
    // Normalising scales by 127 over the selection's peak and drops the fraction: with peak 64, 10
    // gives 19.8 and becomes 19. A fade over three frames uses the factors 0, 1/2 and 1, so -20
    // becomes -10. Cropping to [2, 5) first limits the loop [1, 4) to [2, 4), then moves it to [0,
    // 2). Cutting [2, 4) takes two frames out of the loop and leaves [1, 2).
    const OperationCase cases[] = {
        {"reverse all", WaveOperation::Reverse, {}, {64, 50, -40, 30, -20, 10}, 1, 4, {}},
        {"reverse part", WaveOperation::Reverse, {1, 4}, {10, -40, 30, -20, 50, 64}, 1, 4, {1, 4}},
        {"normalise all", WaveOperation::Normalise, {}, {19, -39, 59, -79, 99, 127}, 1, 4, {}},
        {"normalise part",
         WaveOperation::Normalise,
         {0, 2},
         {63, -127, 30, -40, 50, 64},
         1,
         4,
         {0, 2}},
        {"crop", WaveOperation::Crop, {2, 5}, {30, -40, 50}, 0, 2, {}},
        {"cut", WaveOperation::Cut, {2, 4}, {10, -20, 50, 64}, 1, 2, {2, 2}},
        {"silence", WaveOperation::Silence, {0, 2}, {0, 0, 30, -40, 50, 64}, 1, 4, {0, 2}},
        {"fade in", WaveOperation::FadeIn, {0, 3}, {0, -10, 30, -40, 50, 64}, 1, 4, {0, 3}},
        {"fade out", WaveOperation::FadeOut, {3, 6}, {10, -20, 30, -40, 25, 0}, 1, 4, {3, 6}},
    };
    for (const OperationCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Data and editor are both new for each case, so no undo step or changed loop carries over
        // from the one before.
        make8(start, 1, 4);
        zk::SampleEdit edit;
        // apply rewrites the selection it is given, so it works on a copy and the table keeps its
        // input.
        FrameRange selection = c.selection;
        ASSERT_TRUE(edit.apply(sample(), c.operation, selection));
        EXPECT_EQ(values(), c.expected);
        EXPECT_EQ(sample().length, c.expected.size());
        EXPECT_EQ(sample().loopBegin, c.loopBegin);
        EXPECT_EQ(sample().loopEnd, c.loopEnd);
        EXPECT_EQ(selection.from, c.selectionAfter.from);
        EXPECT_EQ(selection.to, c.selectionAfter.to);
        // The storage really is the sample's: registered, sized, guarded.
        EXPECT_EQ(kvb::registeredSample(sample().deviceIndex), &sample());
        // The storage may be larger than the sample, but never smaller.
        EXPECT_GE(kvb::allocatedLength(sample()), sample().length);

        // Undo has to bring back the loop as well as the data, since crop and cut change both.
        ASSERT_TRUE(edit.undo(sample()));
        EXPECT_EQ(values(), start);
        EXPECT_EQ(sample().loopBegin, 1u);
        EXPECT_EQ(sample().loopEnd, 4u);
        EXPECT_FALSE(edit.undo(sample())) << "one step of undo only";
    }
}

TEST_F(SampleEditTest, CopyPasteCarriesValuesAcrossWidths) {
    make16({1000, -2000, 3000, -32768}, 0, 4);
    zk::SampleEdit edit;
    FrameRange selection{1, 3};
    ASSERT_TRUE(edit.apply(sample(), WaveOperation::Copy, selection));
    EXPECT_FALSE(edit.canUndo(&sample())) << "a copy changes nothing";
    // An empty selection makes the paste a pure insertion, here after the last of the four frames.
    selection = FrameRange{4, 4};
    ASSERT_TRUE(edit.apply(sample(), WaveOperation::Paste, selection));
    EXPECT_EQ(values(), (std::vector<int>{1000, -2000, 3000, -32768, -2000, 3000}));
    // Lengths and loop points are in bytes: six frames take 12, and the loop end of four frames
    // stays at 8.
    EXPECT_EQ(sample().length, 12u);
    EXPECT_EQ(sample().loopEnd, 8u) << "a loop ending where the paste goes stays";
    EXPECT_EQ(selection.from, 4u);
    EXPECT_EQ(selection.to, 6u);

    // Into 8-bit data the values arrive at their high bytes, replacing the selection.
    make8({1, 2, 3}, 0, 3);
    selection = FrameRange{0, 1};
    ASSERT_TRUE(edit.apply(sample(), WaveOperation::Paste, selection));
    // Going to 8 bits divides by 256 and rounds towards zero: -2000 gives -7 and 3000 gives 11.
    // One frame is replaced by two, so the loop end moves from 3 to 4.
    EXPECT_EQ(values(), (std::vector<int>{-7, 11, 2, 3}));
    EXPECT_EQ(sample().loopBegin, 0u);
    EXPECT_EQ(sample().loopEnd, 4u);
}

TEST_F(SampleEditTest, SixteenBitNormaliseReachesFullScale) {
    make16({100, -50, 200, 0});
    zk::SampleEdit edit;
    FrameRange none;
    ASSERT_TRUE(edit.apply(sample(), WaveOperation::Normalise, none));
    // The peak of 200 is raised to 32767 and the others follow with the fraction dropped: 100
    // gives 16383.5 and becomes 16383.
    EXPECT_EQ(values(), (std::vector<int>{16383, -8191, 32767, 0}));
}

TEST_F(SampleEditTest, RefusesWhatCannotBeDone) {
    zk::SampleEdit edit;
    // The same empty selection means the whole sample to Normalise but is refused by Cut and Crop,
    // which need a real range.
    FrameRange none;
    make8({0, 0, 0});
    EXPECT_FALSE(edit.apply(sample(), WaveOperation::Normalise, none)) << "silence stays silence";
    EXPECT_FALSE(edit.apply(sample(), WaveOperation::Cut, none)) << "nothing selected";
    EXPECT_FALSE(edit.apply(sample(), WaveOperation::Crop, none));
    EXPECT_FALSE(edit.apply(sample(), WaveOperation::Paste, none)) << "empty clipboard";
    FrameRange beyond{5, 9};
    EXPECT_FALSE(edit.apply(sample(), WaveOperation::Cut, beyond)) << "selection beyond the data";
    // A refused operation must not leave an undo step behind.
    EXPECT_FALSE(edit.canUndo(&sample()));
}

TEST_F(SampleEditTest, StorageChangesStopTheVoicesOfTheSample) {
    // The loop covers the whole sample, so the voice has no end to run into and only the edit can
    // stop it.
    make8(std::vector<int>(64, 20), 0, 64);
    kvb::playNote(0, &instrument, 48);
    ASSERT_EQ(kvb::player().voices[0].sample, &sample());
    kvb::setSampleLoop(sample(), 4, 32);
    EXPECT_EQ(kvb::player().voices[0].sample, nullptr) << "a loop change stops the voice";

    // The loop change cleared the voice, so the note is played again before the next edit is
    // tried.
    kvb::playNote(0, &instrument, 48);
    ASSERT_EQ(kvb::player().voices[0].sample, &sample());
    zk::SampleEdit edit;
    FrameRange selection{0, 8};
    ASSERT_TRUE(edit.apply(sample(), WaveOperation::Cut, selection));
    EXPECT_EQ(kvb::player().voices[0].sample, nullptr) << "the old storage is gone";

    kvb::playNote(1, &instrument, 48);
    kvb::stopInstrumentSampleVoices(instrument);
    EXPECT_EQ(kvb::player().voices[1].sample, nullptr);
}

TEST_F(SampleEditTest, LoopPointsStayInsideTheData) {
    make8(std::vector<int>(100, 5));
    struct Case {
        u32 begin, end, wantBegin, wantEnd;
    };
    // The end is limited to the 100 bytes first, then the beginning is pulled back to the end. So
    // 80..60 becomes the empty loop 60..60, and 7000..9000 becomes 100..100.
    const Case cases[] = {
        {10, 50, 10, 50},
        {10, 5000, 10, 100},
        {80, 60, 60, 60},
        {7000, 9000, 100, 100},
    };
    for (const Case& c : cases) {
        kvb::setSampleLoop(sample(), c.begin, c.end);
        EXPECT_EQ(sample().loopBegin, c.wantBegin) << c.begin << ".." << c.end;
        EXPECT_EQ(sample().loopEnd, c.wantEnd) << c.begin << ".." << c.end;
    }
    // A record claiming more than its storage holds (a damaged file) loops
    // only over what is there.
    sample().length = 1000000;
    // The end of 900000 lies below the claimed length, so only the size of the storage can limit
    // it.
    kvb::setSampleLoop(sample(), 0, 900000);
    EXPECT_LE(sample().loopEnd, kvb::allocatedLength(sample()));
    // The true length is put back before TearDown frees the sample.
    sample().length = 100;
}

// The software mixer really reads the sample while it plays: every edit
// that moves, shrinks or frees the storage leaves it nothing stale to read
// (the sanitizers see any read of freed or foreign memory).
TEST_F(SampleEditTest, MixingAcrossEditsReadsOnlyLiveStorage) {
    // Notes must reach the software mixer here, so its operations are installed and its buffers,
    // frequency, format and voice count are set before anything is rendered.
    kvb::installMixerOperations();
    ASSERT_TRUE(kvb::mixerAllocate());
    kvb::mixerReset();
    kvb::mixerSetMixFrequency(24000);
    kvb::mixerSetOutputFormat(true, true);
    kvb::mixerSetVoiceCount(4);
    std::vector<u8> out(4096);
    // Rendering after the note makes the mixer take up the sample and move through it, so an edit
    // meets a voice in use.
    auto playAndMix = [&] {
        kvb::playNote(0, &instrument, 60);
        kvb::mixerRender(out.data(), u32(out.size()));
    };
    // The sample is long and looped from end to end, so the voice cannot run out by itself and is
    // still active when an edit comes.
    std::vector<int> loud(20000);
    for (size_t i = 0; i < loud.size(); ++i)
        loud[i] = (i % 2) ? 100 : -100;
    make8(loud, 0, 20000);

    struct Step {
        const char* name;
        std::function<void()> edit;
    };
    zk::SampleEdit edit;
    // The steps build on each other. The undo needs the crop made by the same editor, and the loop
    // at 19000 exists only once all 20000 frames are back. Removing the samples has to come last.
    const Step steps[] = {
        {"crop to a little",
         [&] {
             FrameRange keep{0, 100};
             ASSERT_TRUE(edit.apply(sample(), WaveOperation::Crop, keep));
         }},
        {"undo to the whole", [&] { ASSERT_TRUE(edit.undo(sample())); }},
        {"loop shrunk", [&] { kvb::setSampleLoop(sample(), 10, 50); }},
        {"loop moved to the end", [&] { kvb::setSampleLoop(sample(), 19000, 20000); }},
        {"more samples", [&] { ASSERT_TRUE(kvb::resizeSamples(instrument, 3)); }},
        {"no samples", [&] { ASSERT_TRUE(kvb::resizeSamples(instrument, 0)); }},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        playAndMix();
        ASSERT_TRUE(kvb::mixerIsVoiceActive(0));
        step.edit();
        EXPECT_FALSE(kvb::mixerIsVoiceActive(0)) << "the voice stopped before the change";
        EXPECT_EQ(kvb::player().voices[0].sample, nullptr);
        // Rendering straight after the edit, before any new note, is what would expose a mixer
        // still holding the old storage.
        kvb::mixerRender(out.data(), u32(out.size()));
        // The count is tested first because samples[0] does not exist after the last step.
        if (instrument.sampleCount > 0 && instrument.samples[0].data) playAndMix();
    }
    kvb::resetDeviceTables();
}

} // namespace
