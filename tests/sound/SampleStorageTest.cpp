#include "sound/SampleStorage.h"

#include "LibraryFixture.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include <unistd.h>

using namespace kvb;

namespace {

// Stands in for a file. The offset moves on with each read, so a source serves one load and must
// be made anew for the next.
struct MemorySource {
    std::vector<u8> bytes;
    size_t offset = 0;
    u32 chunk = 0xFFFFFFFF; // deliver at most this many bytes per call
};

// Delivers the smallest of the request, the chunk limit and what is left. At the end that is 0,
// which tells the loader that the data has run out.
i32 readMemory(void* context, void* buffer, u32 count) {
    auto* src = static_cast<MemorySource*>(context);
    size_t n = std::min<size_t>({count, src->chunk, src->bytes.size() - src->offset});
    std::memcpy(buffer, src->bytes.data() + src->offset, n);
    src->offset += n;
    return i32(n);
}

// Owns the samples a test creates and frees them before the library is reset. A test may free a
// sample early itself; freeSample then runs on it a second time here.
struct StorageFixture : LibraryFixture {
    std::vector<Sample*> owned;
    void TearDown() override {
        for (Sample* s : owned) {
            freeSample(s);
            delete s;
        }
        LibraryFixture::TearDown();
    }
    // Sets up the record only: it has no data block and is not registered yet.
    Sample* newSample(u32 length, i32 flags = 0) {
        Sample* s = new Sample;
        setSampleDefaults(*s);
        s->length = length;
        s->flags = flags;
        owned.push_back(s);
        return s;
    }
    // A sample whose bytes alternate 0 and `step`: roughness just below `step`.
    Sample* alternating(u32 length, u8 step) {
        // The length - 1 steps are averaged over length bytes and cut: for 4000 bytes and step 11,
        // 3999 * 11 / 4000 gives 10.
        Sample* s = newSample(length);
        // EXPECT is used because ASSERT returns without a value, which this function cannot do.
        EXPECT_EQ(allocateSample(s, length), 0);
        for (u32 i = 0; i < length; ++i)
            s->data[i] = i % 2 ? step : 0;
        // Registering comes last because it measures the roughness from the bytes written above.
        registerSample(s);
        return s;
    }
};

// length counts bytes for 16-bit samples too, so three of them make 6 entries.
std::vector<u8> dataOf(const Sample& s) {
    return std::vector<u8>(s.data, s.data + s.length);
}

} // namespace

TEST_F(StorageFixture, DecodesEveryEncoding) {
    // Memory holds signed data, so unsigned input has its top bit flipped: 0x1234 becomes 0x9234,
    // stored as 34 92. Packed data starts with a whole byte, then each half byte, high half first,
    // adds its value minus 8. In the even case 0xFF is followed by 0x8F: +0 keeps 0xFF, +7 gives
    // 0x06; then the high half of 0x00 subtracts 8 and gives 0xFE, and its low half is unused.
    struct Case {
        const char* name;
        i32 flags;
        int encoding;
        std::vector<u8> file;
        u32 length;
        std::vector<u8> data;
        int result;
    } cases[] = {
        {"unsigned 8-bit", 0, 0, {0x80, 0xFF, 0x00, 0x7F}, 4, {0x00, 0x7F, 0x80, 0xFF}, 0},
        {"signed 8-bit", 0, ENCODING_SIGNED, {0x80, 0xFF, 0x05}, 3, {0x80, 0xFF, 0x05}, 0},
        {"unsigned 16-bit",
         SAMPLE_16BIT,
         ENCODING_16BIT,
         {0x00, 0x80, 0xFF, 0xFF, 0x34, 0x12},
         6,
         {0x00, 0x00, 0xFF, 0x7F, 0x34, 0x92},
         0},
        {"signed 16-bit",
         SAMPLE_16BIT,
         ENCODING_SIGNED | ENCODING_16BIT,
         {0x00, 0x80, 0x01, 0x00},
         4,
         {0x00, 0x80, 0x01, 0x00},
         0},
        {"8-bit differences", 0, ENCODING_DELTA, {5, 3, 0xFE}, 3, {5, 8, 6}, 0},
        {"8-bit differences wrap", 0, ENCODING_DELTA, {0x7F, 0x02}, 2, {0x7F, 0x81}, 0},
        // 1000, -1, 10 as differences: 1000, 999, 1009.
        {"16-bit differences",
         SAMPLE_16BIT,
         ENCODING_DELTA | ENCODING_16BIT,
         {0xE8, 0x03, 0xFF, 0xFF, 0x0A, 0x00},
         6,
         {0xE8, 0x03, 0xE7, 0x03, 0xF1, 0x03},
         0},
        // First byte 10, then 0x9A: +1, +2; then 0x70: -1, -8.
        {"packed 4-bit",
         SAMPLE_PACKED4,
         ENCODING_SIGNED,
         {10, 0x9A, 0x70},
         5,
         {10, 11, 13, 12, 4},
         0},
        {"packed 4-bit, even length",
         SAMPLE_PACKED4,
         ENCODING_SIGNED,
         {0xFF, 0x8F, 0x00},
         4,
         {0xFF, 0xFF, 0x06, 0xFE},
         0},
        {"packed 4-bit unsigned", SAMPLE_PACKED4, 0, {0x80, 0x98}, 3, {0x00, 0x01, 0x01}, 0},
        {"truncated", 0, ENCODING_SIGNED, {1, 2, 3}, 6, {1, 2, 3, 0, 0, 0}, 2},
        {"truncated unsigned stays silent", 0, 0, {0x81}, 3, {0x01, 0, 0}, 2},
        {"packed truncated",
         SAMPLE_PACKED4,
         ENCODING_SIGNED,
         {10, 0x9A},
         6,
         {10, 11, 13, 0, 0, 0},
         2},
    };
    for (const Case& c : cases) {
        for (u32 chunk : {0xFFFFFFFFu, 1u}) { // sources may deliver a little at a time
            Sample* s = newSample(c.length, c.flags);
            // With a chunk of 1 a 16-bit value arrives in two separate reads, so the loader has to
            // carry the first half over to the next call.
            MemorySource src{c.file, 0, chunk};
            EXPECT_EQ(loadSampleDataFrom(readMemory, &src, s, c.encoding), c.result) << c.name;
            ASSERT_NE(s->data, nullptr) << c.name;
            // Missing data must read as 0, which is silence in signed form. Converting absent
            // bytes as if they were unsigned zeros would leave 0x80 there.
            EXPECT_EQ(dataOf(*s), c.data) << c.name << " chunk " << chunk;
            EXPECT_GT(s->deviceIndex, 0) << c.name; // registered
        }
    }
}

TEST_F(StorageFixture, ReadsFromAnOpenDosFile) {
    // 8 bytes of unsigned data, then bytes that belong to whatever follows.
    std::string path =
        ::testing::TempDir() + "zk_sample_load_" + std::to_string(::getpid()) + ".raw";
    {
        // The process number in the name keeps test runs going on at the same time from sharing
        // this file.
        FILE* f = std::fopen(path.c_str(), "wb");
        ASSERT_NE(f, nullptr);
        const u8 bytes[] = {0x80, 0x90, 0x70, 0xFF, 0x00, 0x81, 0x7F, 0x80, 0xAA, 0xBB};
        std::fwrite(bytes, 1, sizeof bytes, f);
        std::fclose(f);
    }
    pc::dos::Handle h = pc::dos::open(path, pc::dos::OpenMode::Read);
    ASSERT_NE(h, pc::dos::kInvalidHandle);
    Sample* s = newSample(8);
    EXPECT_EQ(soundDevice.loadSampleData(h, s, 0), 0);
    EXPECT_EQ(dataOf(*s), (std::vector<u8>{0x00, 0x10, 0xF0, 0x7F, 0x80, 0x01, 0xFF, 0x00}));
    // The loader must not read ahead: a module file continues with other data right after the
    // sample.
    EXPECT_EQ(pc::dos::tell(h), 8); // the file stays where the data ended
    Sample* rest = newSample(4);
    // Two of the four bytes are there. The result 2 is the code for truncated data, as in the
    // decoding cases, and not a count of bytes.
    EXPECT_EQ(soundDevice.loadSampleData(h, rest, ENCODING_SIGNED), 2);
    EXPECT_EQ(dataOf(*rest), (std::vector<u8>{0xAA, 0xBB, 0, 0}));
    pc::dos::close(h);
    std::remove(path.c_str());
}

TEST_F(StorageFixture, LoadNeverWritesPastASmallerBlock) {
    // A reader allocated 4 bytes, then the header claimed 64.
    Sample* s = newSample(4);
    // The block is made while the length is still 4; raising the length afterwards leaves record
    // and block in disagreement.
    ASSERT_EQ(allocateSample(s, 4), 0);
    EXPECT_EQ(allocatedLength(*s), 4u);
    s->length = 64;
    MemorySource src{std::vector<u8>(64, 0x11)};
    // The load has to compare the block with the new length and replace it before it writes any
    // data.
    EXPECT_EQ(loadSampleDataFrom(readMemory, &src, s, ENCODING_SIGNED), 0);
    EXPECT_GE(allocatedLength(*s), 64u);
    EXPECT_EQ(dataOf(*s), std::vector<u8>(64, 0x11));
}

TEST_F(StorageFixture, GuardSpaceLiesOnBothSides) {
    // An empty sample gets its guard space too, so length 0 must not end up without a block.
    for (u32 length : {0u, 1u, 7u, 4096u}) {
        Sample* s = newSample(length);
        ASSERT_EQ(allocateSample(s, length), 0);
        // The loop guard reads and writes these bytes; the sanitizer build
        // fails here if the block is too small.
        s->data[-i32(SAMPLE_GUARD)] = 1;
        s->data[length + SAMPLE_GUARD - 1] = 2;
        // The byte right after the data starts as silence.
        EXPECT_EQ(s->data[length], 0);
        EXPECT_EQ(s->inDevice, 0u);
    }
}

// The sum of steps is divided by the number of bytes, not of sample values. In the fourth case
// |0x20 - 0x10| = 16 and |0x28 - 0x20| = 8 make 24 over 4 bytes, so 6. The empty case must give 0
// without dividing by zero.
TEST_F(StorageFixture, RoughnessIsTheMeanStepOfTheHighBytes) {
    struct Case {
        i32 flags;
        std::vector<u8> data;
        u32 roughness;
    } cases[] = {
        {0, {}, 0},
        {0, {0, 10, 0, 10}, 30 / 4},
        {0, {0x7F, 0x80}, 255 / 2},                             // signed: 127 to -128
        {SAMPLE_16BIT, {0x10, 0x20, 0x00, 0x28}, (16 + 8) / 4}, // first term |high - low|
        {SAMPLE_16BIT, {0x00, 0x00, 0xFF, 0x00}, 0}, // low bytes do not count after the first
    };
    for (const Case& c : cases) {
        Sample* s = newSample(u32(c.data.size()), c.flags);
        ASSERT_EQ(allocateSample(s, s->length), 0);
        std::copy(c.data.begin(), c.data.end(), s->data);
        EXPECT_EQ(computeRoughness(*s), c.roughness);
        // Registration stores the same figure in the record, where the fitting code finds it.
        registerSample(s);
        EXPECT_EQ(s->roughness, c.roughness);
    }
}

TEST_F(StorageFixture, UnregisteringMovesTheLastSampleIntoTheSlot) {
    Sample* a = alternating(16, 2);
    Sample* b = alternating(16, 2);
    Sample* c = alternating(16, 2);
    EXPECT_EQ(registeredSampleCount(), 3);
    EXPECT_EQ(b->deviceIndex, 2);
    // The last sample, c, fills the gap left in slot 1, so indices stay gapless from 1 up, but a
    // sample's index may change when another is freed.
    freeSample(a);
    EXPECT_EQ(a->deviceIndex, 0);
    EXPECT_EQ(registeredSampleCount(), 2);
    EXPECT_EQ(c->deviceIndex, 1);
    EXPECT_EQ(registeredSample(1), c);
    EXPECT_EQ(registeredSample(2), b);
    // A record that moved is found at its new address.
    Sample moved = *c;
    updateSampleRegistry(&moved);
    EXPECT_EQ(registeredSample(1), &moved);
    // The entry has to point back at c before the local copy goes out of scope.
    updateSampleRegistry(c);
    // Indices start at 1; 0 marks a sample that is not registered.
    unregisterSample(0); // nothing
    EXPECT_EQ(registeredSampleCount(), 2);
    // Registering twice keeps one entry.
    registerSample(b);
    EXPECT_EQ(registeredSampleCount(), 2);
}

// ---- fitting samples into wavetable memory ------------------------------------------

namespace {

// Keeps the books of an imagined card: bytes in use, successful uploads and the shift used for
// each.
struct FakeCard {
    u32 used = 0;
    int uploads = 0;
    int failAfter = -1; // uploads before the card refuses
    std::vector<std::pair<Sample*, int>> log;
} g_card;

int fakeUpload(Sample* s) {
    // Checked before the countdown: 1 lets one upload through and refuses the next, while -1 never
    // reaches 0 and so never refuses.
    if (g_card.failAfter == 0) return -1;
    if (g_card.failAfter > 0) --g_card.failAfter;
    g_card.used += s->length >> s->deviceShift;
    ++g_card.uploads;
    g_card.log.push_back({s, s->deviceShift});
    return 0;
}

void fakeRelease(Sample* s) {
    // Uses the shift the sample has now, so the library must release a copy before it changes the
    // shift; otherwise the bytes given back differ from those taken.
    g_card.used -= s->length >> s->deviceShift;
}

struct FitFixture : StorageFixture {
    void SetUp() override {
        StorageFixture::SetUp();
        g_card = FakeCard{};
        voiceOps.uploadDeviceSample = fakeUpload;
        voiceOps.releaseDeviceSample = fakeRelease;
        deviceMemorySize = 4096;
        deviceSampleLimit = 0;
    }
};

} // namespace

TEST_F(FitFixture, ReducesTheSmoothestSamplesUntilTheyFit) {
    Sample* smooth = alternating(4000, 11); // roughness 10
    Sample* rough = alternating(4000, 21);  // roughness 20
    ASSERT_EQ(smooth->roughness, 10u);
    ASSERT_EQ(rough->roughness, 20u);
    // 4096 - 204 - 8000 = -4108; halve smooth (-2108), rough (-108), smooth (892).
    EXPECT_EQ(fitDeviceMemory(), 892);
    EXPECT_EQ(deviceError, DEVICE_OK);
    EXPECT_EQ(smooth->deviceShift, 2);
    EXPECT_EQ(rough->deviceShift, 1);
    EXPECT_TRUE(smooth->inDevice && rough->inDevice);
    // Each shift halves the length once: 4000 >> 2 is 1000 and 4000 >> 1 is 2000.
    EXPECT_EQ(g_card.used, 1000u + 2000u);
    // The free figure includes the 204 bytes that fitting holds back: 4096 - 3000 = 1096. The used
    // figure counts the full lengths, 2 * 4000, before any halving.
    EXPECT_EQ(deviceMemoryFree(), 892u + 204u);
    EXPECT_EQ(deviceMemoryUsed(), 8000u);

    // Nothing changed: no second upload.
    EXPECT_EQ(fitDeviceMemory(), 892);
    // One upload for each sample, so the shifts are settled first and no intermediate size is sent
    // to the card.
    EXPECT_EQ(g_card.uploads, 2);

    // Freeing a sample gives its card memory back.
    freeSample(rough);
    EXPECT_EQ(g_card.used, 1000u);
    // 4000 bytes still miss the 3892 there are by 108: halved once, not twice.
    EXPECT_EQ(fitDeviceMemory(), 4096 - 204 - 2000);
    // Shifts are worked out again from the full length, so a sample can regain quality: this one
    // goes from 2 back to 1.
    EXPECT_EQ(smooth->deviceShift, 1);
    EXPECT_EQ(g_card.used, 2000u);
}

TEST_F(FitFixture, OutputPausesWhileSamplesMove) {
    // Static, as the lambdas below capture nothing; it therefore has to be emptied before use.
    static std::vector<std::string> calls;
    calls.clear();
    soundDevice.stopOutput = [] {
        calls.push_back("stop");
        outputRunning = 0;
    };
    soundDevice.startOutput = [] {
        calls.push_back("start");
        outputRunning = 1;
    };
    voiceOps.uploadDeviceSample = [](Sample* s) {
        // The flag is looked at during the upload itself, so an upload made before the stop would
        // show in the list.
        calls.push_back(outputRunning ? "upload while running" : "upload");
        return fakeUpload(s);
    };
    // Output must count as running here, or there would be nothing to stop and start again.
    outputRunning = 1;
    alternating(100, 4);
    fitDeviceMemory();
    EXPECT_EQ(calls, (std::vector<std::string>{"stop", "upload", "start"}));
}

TEST_F(FitFixture, AnotherCardGetsEverySampleAgain) {
    Sample* s = alternating(1000, 4);
    fitDeviceMemory();
    EXPECT_EQ(g_card.uploads, 1);
    // A larger card: same samples, fitted again without any registry change.
    deviceMemorySize = 8192;
    fitDeviceMemory();
    EXPECT_EQ(g_card.uploads, 1); // still in memory at the same shift
    EXPECT_TRUE(s->inDevice);
    // A different card holds none of the old copies.
    voiceOps.uploadDeviceSample = [](Sample* x) { return fakeUpload(x); };
    fitDeviceMemory();
    EXPECT_EQ(g_card.uploads, 2);
    EXPECT_TRUE(s->inDevice);
}

TEST_F(FitFixture, SampleLimitForcesShiftsFirst) {
    // One megabyte has ample room for 4000 bytes, so any shift here comes from the limit alone.
    deviceMemorySize = 1 << 20;
    deviceSampleLimit = 1000;
    Sample* s = alternating(4000, 3);
    fitDeviceMemory();
    EXPECT_EQ(s->deviceShift, 2); // 4000 -> 2000 -> 1000
    EXPECT_TRUE(s->inDevice);
}

TEST_F(FitFixture, EndsWhenNothingCanShrinkAndNeverOverfillsTheCard) {
    // Silent samples have roughness 0 and are never reduced.
    Sample* a = newSample(3000);
    Sample* b = newSample(3000);
    ASSERT_EQ(allocateSample(a, 3000), 0);
    ASSERT_EQ(allocateSample(b, 3000), 0);
    registerSample(a);
    registerSample(b);
    // 4096 - 204 - 6000 = -2108, and neither sample can be halved. The search must give up and
    // report the shortage instead of looping.
    EXPECT_LT(fitDeviceMemory(), 0);
    EXPECT_EQ(deviceError, DEVICE_NO_MEMORY);
    EXPECT_LE(g_card.used, deviceMemorySize);
    // What fits is still uploaded: the first 3000 bytes go in, and the second sample would bring
    // the card to 6000.
    EXPECT_TRUE(a->inDevice);
    EXPECT_FALSE(b->inDevice);
}

TEST_F(FitFixture, FailedUploadReportsNoMemoryAndEndsThePass) {
    alternating(100, 4);
    alternating(100, 4);
    // Both samples would fit by size, so the shortage reported here comes from the refused upload.
    g_card.failAfter = 1;
    fitDeviceMemory();
    EXPECT_EQ(deviceError, DEVICE_NO_MEMORY);
    EXPECT_EQ(g_card.uploads, 1);
}

TEST_F(FitFixture, DevicesWithoutCardMemoryAreLeftAlone) {
    // No upload function means that the device plays from main memory, so fitting has nothing to
    // do and returns 0.
    voiceOps.uploadDeviceSample = nullptr;
    Sample* s = alternating(100, 4);
    EXPECT_EQ(fitDeviceMemory(), 0);
    EXPECT_FALSE(s->inDevice);
    EXPECT_EQ(deviceMemoryFree(), 4096u); // nothing fitted yet: the whole memory
}
