// The host end of the sound: the resampling FIFO and the WAV writer.
#include "host/AudioFifo.h"
#include "host/AudioOutput.h"
#include "host/WavBlockWriter.h"
#include "host/WavWriter.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <span>
#include <string>
#include <vector>

using namespace host;

namespace {

// The process id keeps test processes that run at once apart. Within one process the same name
// gives the same path, so the tests remove their file when done.
std::string tempPath(const char* name) {
    return std::string(::testing::TempDir()) + "zk_" + std::to_string(::getpid()) + "_" + name;
}

// A file that cannot be opened reads as an empty vector, so callers check the size before they
// index into the result.
std::vector<unsigned char> readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<unsigned char>(std::istreambuf_iterator<char>(in), {});
}

// Builds the value byte by byte, lowest first as RIFF stores it, whatever the host's byte order.
// There is no bounds check: at + 3 must lie inside b.
pc::u32 le32(const std::vector<unsigned char>& b, std::size_t at) {
    return pc::u32(b[at]) | (pc::u32(b[at + 1]) << 8) | (pc::u32(b[at + 2]) << 16) |
           (pc::u32(b[at + 3]) << 24);
}
pc::u32 le16(const std::vector<unsigned char>& b, std::size_t at) {
    return pc::u32(b[at]) | (pc::u32(b[at + 1]) << 8);
}

bool exists(const std::string& path) {
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (f) std::fclose(f);
    return f != nullptr;
}

} // namespace

// A card and a device whose clocks differ: over a long run the level stays
// near its target (no drift) and, once primed, the device never runs dry.
TEST(AudioFifo, KeepsItsLevelBetweenTwoClocks) {
    // The second case loses only the fraction of its rate in the report; the last two really run
    // 0.3 percent fast and slow against the rate they declare.
    struct Case {
        double cardRate;  // frames the card really makes per second
        pc::u32 declared; // the rate it reports
        pc::u32 deviceRate;
    } cases[] = {
        {44100, 44100, 48000},
        {45454.545, 45454, 48000},
        {22050 * 1.003, 22050, 44100},
        {48000 * 0.997, 48000, 48000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.cardRate);
        const pc::u32 target = c.deviceRate / 100; // 10 ms
        AudioFifo fifo(c.deviceRate, c.deviceRate / 2, target);
        std::vector<pc::i16> chunk;
        std::vector<pc::i32> out(512 * 2);
        double made = 0, taken = 0;
        pc::u64 underrunsAfterStart = 0;
        pc::u32 minLevel = ~0u, maxLevel = 0;
        // 30 s in steps of 1 ms: the card pushes what it made, the device
        // takes 256-frame blocks when they are due.
        for (int ms = 1; ms <= 30000; ++ms) {
            // Whole frames are pushed and the fraction stays owed, so rounding does not add up
            // over the run. At 44100 Hz each of the first nine steps pushes 44 frames, and the
            // tenth pushes 441 - 396 = 45.
            double due = c.cardRate * ms / 1000.0;
            pc::u32 n = pc::u32(due - made);
            made += n;
            chunk.assign(std::size_t(n) * 2, 1000);
            fifo.push(chunk.data(), n, c.declared);
            // At 48000 Hz a block falls due every 5.33 ms: after 5 ms only 240 frames have passed,
            // after 6 ms 288, so the first block is taken in step 6.
            while (taken + 256 <= double(c.deviceRate) * ms / 1000.0) {
                taken += 256;
                pc::u64 before = fifo.underruns();
                fifo.mixInto(out.data(), 256);
                // The counter is cumulative, so the difference around the call is added. Underruns
                // in the first second are let pass while the FIFO fills.
                if (ms > 1000) underrunsAfterStart += fifo.underruns() - before;
            }
            // The level gets 5 s to settle before its extremes are recorded.
            if (ms > 5000) {
                minLevel = std::min(minLevel, fifo.level());
                maxLevel = std::max(maxLevel, fifo.level());
            }
        }
        EXPECT_EQ(underrunsAfterStart, 0u);
        EXPECT_EQ(fifo.dropped(), 0u);
        EXPECT_GT(minLevel, 0u);
        // The level swings as blocks leave, so the bound allows a 256-frame block and 44 more
        // above the target: 780 for a target of 480.
        EXPECT_LT(maxLevel, target + 300);
    }
}

TEST(AudioFifo, ResamplingKeepsThePitch) {
    // A 1 kHz square at 22050 Hz played on a 48000 Hz device: 1000 cycles a second still.
    AudioFifo fifo(48000, 96000, 0);
    std::vector<pc::i16> in(22050 * 2);
    // i * 2000 / 22050 numbers the half cycles, 2000 in the second, and the odd ones are high.
    // Frames 0 to 11 give 0 and are low; frame 12 gives 24000 / 22050 = 1 and is high.
    for (int i = 0; i < 22050; ++i)
        in[2 * i] = in[2 * i + 1] = pc::i16(((i * 2000 / 22050) % 2) ? 8000 : -8000);
    fifo.push(in.data(), 22050, 22050);
    std::vector<pc::i32> out(48000 * 2, 0);
    // The whole second is asked for at once. The result is the number of frames delivered, which
    // may fall a few short at the ends, and it bounds the scan below.
    pc::u32 n = fifo.mixInto(out.data(), 48000);
    EXPECT_NEAR(double(n), 48000, 10);
    int rises = 0;
    // Counts upward zero crossings of the left channel, one per cycle. The input starts low, so
    // its first cycle has a rise too.
    for (pc::u32 i = 1; i < n; ++i)
        rises += out[2 * i - 2] < 0 && out[2 * i] >= 0;
    EXPECT_NEAR(rises, 1000, 2);
}

TEST(WavWriter, FormatsAndData) {
    struct Case {
        int channels, bits;
    } cases[] = {{2, 16}, {1, 16}, {2, 8}, {1, 8}};
    // Three stereo frames with both extremes, small values of either sign and a zero. The mono
    // mixes are -1, 0 and 6172, since the shift rounds down.
    const pc::i16 frames[] = {-32768, 32767, 256, -256, 0, 12345};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.channels) + " channels, " + std::to_string(c.bits) + " bits");
        std::string path = tempPath("format.wav");
        WavWriter w;
        ASSERT_TRUE(w.open(path, WavFormat{22222, c.channels, c.bits}));
        ASSERT_TRUE(w.writeFrames(frames, 3));
        ASSERT_TRUE(w.close());
        // The data is gathered under the name with ".part" added, and a successful close must
        // leave nothing there.
        EXPECT_FALSE(exists(path + ".part"));
        std::vector<unsigned char> b = readFile(path);
        pc::u32 frameBytes = pc::u32(c.channels * c.bits / 8);
        pc::u32 data = 3 * frameBytes;
        // RIFF pads a chunk of odd length with one byte. Mono 8-bit has 3 data bytes, so the file
        // is 44 + 3 + 1 = 48 bytes long; the RIFF size is 40 and counts the pad, while the data
        // size stays 3.
        ASSERT_EQ(b.size(), 44 + data + (data & 1));
        EXPECT_EQ(std::string(b.begin(), b.begin() + 4), "RIFF");
        EXPECT_EQ(le32(b, 4), b.size() - 8);
        EXPECT_EQ(std::string(b.begin() + 8, b.begin() + 16), "WAVEfmt ");
        EXPECT_EQ(le16(b, 22), pc::u32(c.channels));
        EXPECT_EQ(le32(b, 24), 22222u);
        EXPECT_EQ(le32(b, 28), 22222u * frameBytes);
        EXPECT_EQ(le16(b, 32), frameBytes);
        EXPECT_EQ(le16(b, 34), pc::u32(c.bits));
        EXPECT_EQ(le32(b, 40), data);
        for (int f = 0; f < 3; ++f) {
            for (int ch = 0; ch < c.channels; ++ch) {
                // The sum is made in int, so two loud channels cannot overflow before they are
                // halved.
                pc::i16 v = c.channels == 2 ? frames[2 * f + ch]
                                            : pc::i16((frames[2 * f] + frames[2 * f + 1]) >> 1);
                std::size_t at = 44 + std::size_t(f) * frameBytes + std::size_t(ch) * (c.bits / 8);
                if (c.bits == 8) {
                    // 8-bit WAV samples are unsigned with silence at 128: -32768 becomes 0, 256
                    // becomes 129 and 32767 becomes 255.
                    EXPECT_EQ(b[at], pc::u8((v >> 8) + 128));
                } else {
                    EXPECT_EQ(pc::i16(le16(b, at)), v);
                }
            }
        }
        std::remove(path.c_str());
    }
}

TEST(WavWriter, FailedWriteKeepsThePreviousFile) {
    std::string path = tempPath("keep.wav");
    {
        std::ofstream old(path, std::ios::binary);
        old << "previous contents";
    }
    {
        // The inner scopes destroy each writer before the file is read, so whatever its destructor
        // does has happened by then.
        WavWriter w;
        ASSERT_TRUE(w.open(path, WavFormat{}));
        const pc::i16 frame[2] = {1, 2};
        w.writeFrames(frame, 1);
        w.abandon(); // the program stops before the file is complete
    }
    {
        WavWriter w; // destroyed without close
        ASSERT_TRUE(w.open(path, WavFormat{}));
    }
    std::vector<unsigned char> b = readFile(path);
    EXPECT_EQ(std::string(b.begin(), b.end()), "previous contents");
    EXPECT_FALSE(exists(path + ".part"));
    WavWriter bad;
    // A missing folder must fail at open, with a reason in error(), and not only at the first
    // write.
    EXPECT_FALSE(bad.open(tempPath("no/such/dir.wav"), WavFormat{}));
    EXPECT_FALSE(bad.error().empty());
    std::remove(path.c_str());
}

// Several megabytes in pieces of odd sizes, copied or made in place: the
// blocks handed to the writing thread reach the file whole and in order.
TEST(WavWriter, LongDataInOrder) {
    std::string path = tempPath("long.wav");
    WavWriter w;
    ASSERT_TRUE(w.open(path, WavFormat{44100, 2, 16}));
    std::vector<pc::i16> frames;
    pc::u32 seed = 1;
    for (int i = 0; i < 2 * 900001; ++i) {
        // A generator that wraps modulo 2^32, of which the high 16 bits are kept. The data does
        // not repeat from block to block, so a lost, doubled or swapped block shows up as a
        // difference.
        seed = seed * 1103515245u + 12345u;
        frames.push_back(pc::i16(seed >> 16));
    }
    std::size_t at = 0;
    // The sizes run 1, 8, 57, 400, 2801, 19608, 17230 and so on, at most 40009 frames, so pieces
    // end at uneven places. Their remainder by 3 picks the way of writing, and these first sizes
    // already reach all three.
    for (std::size_t piece = 1; at < frames.size() / 2; piece = piece * 7 % 40009 + 1) {
        std::size_t n = std::min(piece, frames.size() / 2 - at);
        if (piece % 3 == 0) {
            ASSERT_TRUE(w.writeFrames(frames.data() + 2 * at, n));
        } else if (piece % 3 == 1) {
            // The bytes go in as they lie in memory, 4 to a stereo frame, so this path relies on a
            // little-endian host.
            ASSERT_TRUE(w.writeBytes(frames.data() + 2 * at, n * 4));
        } else {
            // The room may be larger than asked for; commit tells how many bytes of it were really
            // filled.
            std::span<pc::u8> room = w.room(n * 4);
            ASSERT_GE(room.size(), n * 4);
            std::memcpy(room.data(), frames.data() + 2 * at, n * 4);
            ASSERT_TRUE(w.commit(n * 4));
        }
        at += n;
    }
    ASSERT_TRUE(w.close());
    std::vector<unsigned char> b = readFile(path);
    ASSERT_EQ(b.size(), 44 + frames.size() * 2);
    EXPECT_EQ(le32(b, 40), frames.size() * 2);
    // The first difference ends the test, which spares a report for each of the 1,800,002 samples.
    for (std::size_t i = 0; i < frames.size(); ++i)
        if (pc::i16(le16(b, 44 + 2 * i)) != frames[i]) FAIL() << "sample " << i << " differs";
    std::remove(path.c_str());
}

// A device that is full: the failure reaches the caller with its reason.
TEST(WavBlockWriter, FailedWriteIsReported) {
    std::FILE* full = std::fopen("/dev/full", "wb");
    if (!full) GTEST_SKIP() << "no /dev/full";
    // Without buffering the error comes from the write itself; a buffered stream could hold data
    // back and fail only at a later flush.
    std::setvbuf(full, nullptr, _IONBF, 0);
    WavBlockWriter blocks;
    blocks.start(full);
    std::vector<pc::u8> data(1 << 16, 0x5A);
    bool accepted = true;
    // Blocks may be accepted before the failure is known, so the loop offers up to 200 of 64 KiB
    // and stops at the first refusal. The verdict comes from finish().
    for (int i = 0; i < 200 && accepted; ++i)
        accepted = blocks.write(data.data(), data.size());
    EXPECT_FALSE(blocks.finish());
    EXPECT_EQ(blocks.error(), ENOSPC);
    // The failure sticks: after it even a single byte is refused.
    EXPECT_FALSE(blocks.write(data.data(), 1));
    // The stream is closed here by the test, and only after finish(), so that the writer is done
    // with it.
    std::fclose(full);
}

TEST(AudioOutput, ChosenBySetting) {
    std::string error;
    auto null = openAudioOutput("null", &error);
    ASSERT_TRUE(null);
    EXPECT_STREQ(null->kind(), "null");
    std::string path = tempPath("out.wav");
    auto wav = openAudioOutput("wav:" + path, &error);
    ASSERT_TRUE(wav) << error;
    std::vector<pc::i16> frames(200, 100);
    // The first block played sets the rate of the file. The second, 100 frames at twice that rate,
    // shrinks to about 50, which gives the 150 frames checked below.
    wav->write(pc::AudioSource::SoundBlaster, frames.data(), 100, 11025, 0);
    wav->write(pc::AudioSource::SoundBlaster, frames.data(), 100, 22050, 0); // resampled to 11025
    ASSERT_TRUE(wav->close());
    std::vector<unsigned char> b = readFile(path);
    ASSERT_GE(b.size(), 44u);
    EXPECT_EQ(le32(b, 24), 11025u);
    EXPECT_NEAR(double(le32(b, 40)) / 4, 150, 2);
    std::remove(path.c_str());
    // An unknown setting gives a null output and an error that names the setting.
    EXPECT_FALSE(openAudioOutput("speaker", &error));
    EXPECT_NE(error.find("speaker"), std::string::npos);
    EXPECT_FALSE(openAudioOutput("wav:" + tempPath("no/such/dir.wav"), &error));
}

// A recording that no card played into (the silent device, a machine without
// a card) is still made: a valid file of silence as long as the run.
TEST(AudioOutput, AWavNoCardPlayedIntoIsSilenceOfTheRunsLength) {
    // The lengths follow from 44100 frames a second: a quarter of a second is 11025 frames, and a
    // run of no length leaves the bare 44-byte header.
    struct Case {
        pc::Time heard;
        pc::u32 frames;
    } cases[] = {{2 * pc::kSecond, 88200}, {pc::kSecond / 4, 11025}, {0, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.heard);
        std::string path = tempPath("silence.wav");
        std::string error;
        auto wav = openAudioOutput("wav:" + path, &error);
        ASSERT_TRUE(wav) << error;
        ASSERT_TRUE(wav->close(c.heard));
        std::vector<unsigned char> b = readFile(path);
        ASSERT_EQ(b.size(), 44u + std::size_t(c.frames) * 4);
        EXPECT_EQ(le32(b, 4), b.size() - 8);
        EXPECT_EQ(le32(b, 24), 44100u);
        EXPECT_EQ(le16(b, 22), 2u);
        EXPECT_EQ(le16(b, 34), 16u);
        EXPECT_EQ(le32(b, 40), c.frames * 4);
        EXPECT_TRUE(std::all_of(b.begin() + 44, b.end(), [](unsigned char v) { return v == 0; }));
        std::remove(path.c_str());
    }
    // What a card played is the file, the run's length aside.
    std::string path = tempPath("played.wav");
    std::string error;
    auto wav = openAudioOutput("wav:" + path, &error);
    ASSERT_TRUE(wav) << error;
    std::vector<pc::i16> frames(200, 100);
    wav->write(pc::AudioSource::SoundBlaster, frames.data(), 100, 22050, 0);
    ASSERT_TRUE(wav->close(10 * pc::kSecond));
    // 100 stereo frames of 4 bytes: the 10 s passed to close add no silence once a card has
    // played.
    EXPECT_EQ(readFile(path).size(), 44u + 400u);
    std::remove(path.c_str());
}

// A recording that can no longer be made when the first card plays, or when
// the run ends silent, is a failed close, never a quiet one.
TEST(AudioOutput, AWavThatCannotBeMadeLaterFailsItsClose) {
    for (bool played : {true, false}) {
        SCOPED_TRACE(played);
        std::string dir = tempPath("gone");
        ASSERT_EQ(::mkdir(dir.c_str(), 0755), 0);
        std::string error;
        auto wav = openAudioOutput("wav:" + dir + "/out.wav", &error);
        ASSERT_TRUE(wav) << error;
        // rmdir succeeds only on an empty folder, so this also shows that opening the output
        // leaves no file behind. The file has to be made later, by the first write or by close.
        ASSERT_EQ(::rmdir(dir.c_str()), 0);
        std::vector<pc::i16> frames(200, 100);
        // Nothing is checked at the write itself; a failure there has to be remembered until close
        // reports it. In the silent case close is the first to try to make the file.
        if (played) wav->write(pc::AudioSource::SoundBlaster, frames.data(), 100, 22050, 0);
        EXPECT_FALSE(wav->close(pc::kSecond));
    }
}
