// The InterWave driver against the virtual InterWave, in virtual time.
#include "GusDriverFixture.h"

#include "sound/devices/Drivers.h"
#include "sound/devices/GusDriver.h"
#include "sound/devices/InterWaveDriver.h"

#include <cstring>
#include <string>

using namespace kvb;
using pc::u16;
using pc::u32;
using pc::u8;

namespace {

// Reads four bytes of card memory, low byte first, as one block header word. It reads straight
// from the memory array without a range check, so a + 3 must lie inside the card's memory.
u32 dram32(const pc::GusCard& card, u32 a) {
    const u8* m = card.memory();
    return u32(m[a]) | (u32(m[a + 1]) << 8) | (u32(m[a + 2]) << 16) | (u32(m[a + 3]) << 24);
}

TEST(InterWaveTables, FrequencyControlAndPanLevels) {
    // The control word counts 1024 steps per output frame at 44100 Hz: 8363 * 1024 / 44100 =
    // 194.19, kept as 194. A second argument of 1 halves it, as for data stored at half length.
    EXPECT_EQ(interwave::frequencyControl(8363, 0), 194);
    EXPECT_EQ(interwave::frequencyControl(44100, 0), 1024);
    EXPECT_EQ(interwave::frequencyControl(44100, 1), 512);
    // At -64 the formula below would take the logarithm of 0, so the table ends at 4095 and the
    // loop starts at -63.
    EXPECT_EQ(interwave::panAttenuation(-64), 4095);
    EXPECT_EQ(interwave::panAttenuation(0), 128);
    EXPECT_EQ(interwave::panAttenuation(64), 0);
    // Close to -128 x log2((p + 64) / 128) everywhere else.
    for (int p = -63; p <= 64; ++p)
        EXPECT_NEAR(interwave::panAttenuation(p), -128 * std::log2((p + 64) / 128.0), 1.0) << p;
}

struct ProbeCase {
    bool interwave, ultrasnd;
    u8 result;
};

// The card is installed in every case, so the three results differ only through the two
// environment variables. The one successful case also checks that enhanced mode is on after init
// and off again after shutdown, so the card is handed back as it was found.
TEST_F(GusDriverFixture, InterWaveIsOfferedOnlyWithItsVariable) {
    const ProbeCase cases[] = {
        {false, true, DEVICE_NOT_FOUND},
        {true, false, DEVICE_INIT_FAILED},
        {true, true, DEVICE_OK},
    };
    for (const ProbeCase& c : cases) {
        reset();
        installInterWave();
        pc::dos::setEnv("INTERWAVE", c.interwave ? "C:\\IWAVE\\IW.INI" : "");
        pc::dos::setEnv("ULTRASND", c.ultrasnd ? "240,1,1,11,5" : "");
        EXPECT_EQ(initSound(3), c.result) << c.interwave << c.ultrasnd;
        if (c.result == DEVICE_OK) {
            EXPECT_STREQ(deviceName(), "AMD InterWave");
            EXPECT_EQ(getDeviceCaps(), 7);
            EXPECT_TRUE(card->enhancedMode());
            shutdownSound();
            EXPECT_FALSE(card->enhancedMode());
        }
        card.reset();
    }
}

TEST_F(GusDriverFixture, InterWaveMemoryIsProbedUpToItsSize) {
    for (u32 size : {256u << 10, 4u << 20, 16u << 20, 64u << 20}) {
        reset();
        installInterWave(size);
        ASSERT_EQ(initSound(3), DEVICE_OK);
        EXPECT_EQ(deviceMemorySize, size);
        EXPECT_EQ(deviceSampleLimit, size);
        // The header's low bits hold the block size, counted from the header itself, and a clear
        // top bit means free. With 256 KB the single block is 262144 - 4096 = 258048 bytes.
        EXPECT_EQ(dram32(*card, 4096), size - 4096); // one free block
        shutdownSound();
        card.reset();
    }
}

// The test follows the block chain through uploads and releases. Each address it expects depends
// on the calls before it, so the order of the steps matters.
TEST_F(GusDriverFixture, InterWaveBlocksChainWithHeaders) {
    installInterWave();
    ASSERT_EQ(initSound(3), DEVICE_OK);
    Sample* a = makeSample(1000, false, [](u32 i) { return int(i); });
    Sample* b = makeSample(1000, false, [](u32 i) { return int(i * 3); });
    ASSERT_EQ(fitDeviceMemory() >= 0, true);
    ASSERT_NE(gus::findUpload(a), nullptr);
    // Data starts 12 bytes after its header: 4096 + 12 = 4108. The 1000-byte sample takes a block
    // of 1020 bytes, which puts the next header at 4096 + 1020 = 5116 and its data at 5128.
    EXPECT_EQ(gus::findUpload(a)->dramStart, 4108u);
    EXPECT_EQ(gus::findUpload(b)->dramStart, 5128u);
    // The top bit marks a block in use. The third header, at 5116 + 1020 = 6136, has it clear and
    // covers the rest of the 16 MB.
    EXPECT_EQ(dram32(*card, 4096), 1020u | 0x80000000u);
    EXPECT_EQ(dram32(*card, 5116), 1020u | 0x80000000u);
    EXPECT_EQ(dram32(*card, 6136), (16u << 20) - 6136);
    // Released blocks are free again and join the next search.
    voiceOps.releaseDeviceSample(a);
    // Releasing clears only the top bit; the size stays, so the chain can still be walked from
    // 4096.
    EXPECT_EQ(dram32(*card, 4096), 1020u);
    Sample* c = makeSample(400, false, [](u32 i) { return int(i); });
    ASSERT_EQ(voiceOps.uploadDeviceSample(c), 0);
    EXPECT_EQ(gus::findUpload(c)->dramStart, 4108u);
    voiceOps.releaseDeviceSample(b);
    voiceOps.releaseDeviceSample(c);
    // The space from 4096 to 6136 is 2040 bytes, too little for 3000. The search has to join it
    // with the free block behind it as well to place the data at 4108.
    Sample* d = makeSample(3000, false, [](u32 i) { return int(i); });
    ASSERT_EQ(voiceOps.uploadDeviceSample(d), 0);
    EXPECT_EQ(gus::findUpload(d)->dramStart, 4108u); // across all three freed blocks
}

TEST_F(GusDriverFixture, InterWaveUploadsKeepLargeSamplesUnreduced) {
    installInterWave();
    ASSERT_EQ(initSound(3), DEVICE_OK);
    // The product may wrap in 32 bits for the 3 MB sample, but the remainder still keeps each
    // value within -125 to 125, which fits a signed byte.
    auto value = [](u32 i) { return int((i * 7919u) % 251u) - 125; };
    Sample* small8 = makeSample(999, false, value);
    Sample* wide = makeSample(4000, true, [](u32 i) { return int(i * 97) - 30000; });
    Sample* large = makeSample(3u << 20, false, value); // far past the GUS's 256 KB
    fitDeviceMemory();
    ASSERT_EQ(deviceError, DEVICE_OK);
    for (Sample* s : {small8, wide, large}) {
        EXPECT_EQ(s->deviceShift, 0);
        const gus::Upload* up = gus::findUpload(s);
        ASSERT_NE(up, nullptr);
        // Lengths are in bytes for 16-bit samples too, so one byte comparison covers both widths.
        EXPECT_EQ(std::memcmp(card->memory() + up->dramStart, s->data, s->length), 0);
    }
}

// 8- and 16-bit samples far up the memory play from their own addresses:
// linear addressing, no GF1 bank translation of 16-bit voices.
TEST_F(GusDriverFixture, InterWaveSamplesPast8MegabytesPlay) {
    for (bool wide : {false, true}) {
        SCOPED_TRACE(wide ? "16-bit" : "8-bit");
        reset();
        installInterWave();
        ASSERT_EQ(initSound(3), DEVICE_OK);
        // The chain's first 9 MB already in use, as after loading a large song.
        const u32 used = 9u << 20;
        // The writing counterpart of dram32: low byte first, through the driver's own memory
        // access.
        auto poke32 = [](u32 a, u32 v) {
            for (u32 i = 0; i < 4; ++i)
                gus::io().poke(a + i, u8(v >> (8 * i)));
        };
        // This must follow initSound, which lays out the chain being overwritten. The two headers
        // have to add up to the end of the 16 MB, or the search would run past the memory. The
        // upload then lands behind the second header, above 9 MB.
        poke32(4096, used | 0x80000000u);
        poke32(4096 + used, (16u << 20) - 4096 - used);
        const u32 period = 64, cycles = 40;
        // Forty whole cycles, so the loop joins without a jump that could add zero crossings.
        // Length is in bytes, hence the doubling for 16-bit data.
        const u32 length = period * cycles * (wide ? 2 : 1);
        Sample* s = makeSample(
            length, wide,
            [&](u32 i) {
                double v = std::sin(2 * 3.14159265 * (i % period) / period);
                return wide ? int(20000 * v) : int(100 * v);
            },
            LOOP_FORWARD, 0, length);
        ASSERT_EQ(voiceOps.uploadDeviceSample(s), 0);
        ASSERT_GT(gus::findUpload(s)->dramStart, 8u << 20);
        voiceOps.setVoiceCount(4);
        voiceOps.setTempo(125);
        voiceOps.setTickHandler([] {});
        soundDevice.startOutput();
        voiceOps.startVoice(0, s);
        voiceOps.setVoiceFrequency(0, 8363);
        voiceOps.setVoiceVolume(0, 16384);
        voiceOps.setVoicePanning(0, 0);
        // Lets the voice start and its volume settle before anything is measured.
        advance(50 * pc::kMillisecond);
        EXPECT_EQ(soundDevice.isVoice16Bit(0), wide ? 1 : 0);
        size_t from = sink.frames();
        advance(500 * pc::kMillisecond);
        int crossings = 0;
        double level = 0;
        for (size_t i = from + 1; i < sink.frames(); ++i) {
            if ((sink.mono(i - 1) < 0) != (sink.mono(i) < 0)) ++crossings;
            level = std::max(level, std::fabs(sink.mono(i)));
        }
        // A sine crosses zero twice per cycle, so half the crossings per second is the pitch. 8363
        // samples per second over 64 per cycle gives about 130.7 Hz.
        double pitch = crossings / 2.0 / ((sink.frames() - from) / 44100.0);
        EXPECT_NEAR(pitch, 8363.0 / period, 8363.0 / period * 0.01);
        EXPECT_GT(level,
                  0.1 * (wide ? 20000 : 100 << 8)); // the sample itself, not what lies elsewhere
        // The driver reports the position as a pointer into the caller's data, not as a card
        // address.
        const u8* at = voiceOps.getVoicePosition(0);
        EXPECT_GE(at, s->data);
        EXPECT_LT(at, s->data + s->length);
        shutdownSound();
        for (auto& owned : samples)
            freeSample(owned.get());
        samples.clear();
        card.reset();
    }
}

TEST_F(GusDriverFixture, InterWavePansWithLeftAndRightLevels) {
    installInterWave();
    ASSERT_EQ(initSound(3), DEVICE_OK);
    voiceOps.setVoiceCount(8);
    const int pans[] = {-64, -20, 0, 33, 64};
    for (int p : pans) {
        voiceOps.setVoicePanning(5, p);
        // The right level comes from the pan and the left from its mirror image: at -64 the right
        // is attenuated by 4095 and the left by 0.
        const pc::GusVoice& v = card->voice(5);
        EXPECT_EQ(v.rightOffset, interwave::panAttenuation(p)) << p;
        EXPECT_EQ(v.leftOffset, interwave::panAttenuation(-p)) << p;
        EXPECT_EQ(voiceOps.getVoicePanning(5), p);
    }
    // Voice 31 lies beyond the eight voices requested, so the offset mode must not depend on the
    // voice count.
    EXPECT_TRUE(card->voice(31).mode & pc::kIwOffsetEnable);
}

TEST_F(GusDriverFixture, InterWavePlaysAt44100WithAnyVoiceCount) {
    installInterWave();
    ASSERT_EQ(initSound(3), DEVICE_OK);
    const u32 period = 100;
    Sample* s = makeSample(
        period * 50 * 2, true,
        [&](u32 i) { return int(20000 * std::sin(2 * 3.14159265 * (i % period) / period)); },
        LOOP_PINGPONG, 0, period * 50 * 2);
    // Twenty voices would lower the output rate of a GF1; here it has to stay at 44100.
    voiceOps.setVoiceCount(20);
    voiceOps.setTempo(125);
    voiceOps.setTickHandler([] {});
    soundDevice.startOutput();
    voiceOps.startVoice(3, s);
    voiceOps.setVoiceFrequency(3, 22050);
    voiceOps.setVoiceVolume(3, 16384);
    voiceOps.setVoicePanning(3, 64);
    advance(50 * pc::kMillisecond);
    size_t from = sink.frames();
    advance(500 * pc::kMillisecond);
    EXPECT_EQ(sink.rate, 44100u);
    int crossings = 0;
    double left = 0, right = 0;
    for (size_t i = from + 1; i < sink.frames(); ++i) {
        // Frames are interleaved left, right, so 2 * i - 1 is the right value of the previous
        // frame. The right side is the one counted because the voice is panned there and the left
        // is silent.
        if ((sink.samples[2 * i - 1] < 0) != (sink.samples[2 * i + 1] < 0)) ++crossings;
        left += std::abs(sink.samples[2 * i]);
        right += std::abs(sink.samples[2 * i + 1]);
    }
    double pitch = crossings / 2.0 / ((sink.frames() - from) / 44100.0);
    EXPECT_NEAR(pitch, 22050.0 / period, 22050.0 / period * 0.01);
    EXPECT_GT(right, 0);
    EXPECT_EQ(left, 0); // panned hard right
}

} // namespace

namespace {

// A card too small for the song: samples are stored reduced through the
// byte port, as the GF1 stores them, and still play at their pitch.
TEST_F(GusDriverFixture, InterWaveReducedUploadsHoldTheMeansAndKeepThePitch) {
    const u32 period = 64; // samples per cycle
    // 307200 bytes exceed the 262144 of the card, while half of them, 153600, fit. That is why a
    // shift of 1 is expected below.
    const u32 length = 300 * 1024;
    for (bool wide : {false, true}) {
        SCOPED_TRACE(wide ? "16-bit" : "8-bit");
        reset();
        installInterWave(256u << 10);
        ASSERT_EQ(initSound(3), DEVICE_OK);
        auto value = [&](u32 i) {
            double s = std::sin(2 * 3.14159265 * (i % period) / period);
            return wide ? int(20000 * s) : int(100 * s);
        };
        Sample* s = makeSample(length, wide, value, LOOP_FORWARD, 0, length);
        fitDeviceMemory();
        ASSERT_EQ(deviceError, DEVICE_OK);
        ASSERT_EQ(s->deviceShift, 1);
        const gus::Upload* up = gus::findUpload(s);
        ASSERT_NE(up, nullptr);
        const pc::i8* data = reinterpret_cast<const pc::i8*>(s->data);
        u32 mismatches = 0;
        for (u32 j = 0; j < length / 2; ++j) {
            // A 16-bit sample keeps its high byte, the second of each pair. An 8-bit pair becomes
            // its mean, rounded down by the shift: -3 and -4 give -7 >> 1 = -4.
            int expected = wide ? data[2 * j + 1] : (data[2 * j] + data[2 * j + 1]) >> 1;
            if (pc::i8(card->memory()[up->dramStart + j]) != expected) ++mismatches;
        }
        EXPECT_EQ(mismatches, 0u);

        voiceOps.setVoiceCount(4);
        voiceOps.setTempo(125);
        voiceOps.setTickHandler([] {});
        soundDevice.startOutput();
        voiceOps.startVoice(0, s);
        const pc::i32 hz = 11025; // samples per second of the full data
        // The caller passes the rate of the full data in both cases. Reduced 8-bit data has 32
        // stored bytes per cycle and must be stepped at half speed, while reduced 16-bit data
        // still has 64 and must not. Both have to sound at 11025 / 64, about 172.3 Hz.
        voiceOps.setVoiceFrequency(0, hz);
        voiceOps.setVoiceVolume(0, 16384);
        advance(50 * pc::kMillisecond);
        EXPECT_EQ(soundDevice.isVoice16Bit(0), 0); // reduced data is bytes
        size_t from = sink.frames();
        advance(500 * pc::kMillisecond);
        int crossings = 0;
        for (size_t i = from + 1; i < sink.frames(); ++i)
            if ((sink.mono(i - 1) < 0) != (sink.mono(i) < 0)) ++crossings;
        double pitch = crossings / 2.0 / ((sink.frames() - from) / 44100.0);
        double expected = hz / double(period);
        EXPECT_NEAR(pitch, expected, expected * 0.01);
        shutdownSound();
        card.reset();
    }
}

} // namespace
