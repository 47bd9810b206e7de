// zkplay run as a process: the whole card path gives the mixer's samples
// exactly, --info tells what the library reads, failures are reported.
#include "host/Headless.h"
#include "pc/Dos.h"
#include "sound/Module.h"
#include "sound/SongLength.h"
#include "sound/ZkmFormat.h"
#include "sound/formats/FileError.h"
#include "sound/formats/FormatTables.h"

#include "zkplay/ZkplayRun.h"

#include <gtest/gtest.h>

#include <string>

using namespace zkplaytest;

// The whole path (driver, DSP, DMA, virtual card) against the mixer rendering
// directly, at the rate the card has in force: identical samples once the
// buffer's start-up pass (its initial silence) has played.
TEST(Zkplay, CardPathGivesTheMixersSamples) {
    struct Case {
        const char* cards;
        const char* options;
        unsigned channels, bits;
    } cases[] = {
        {"sb16", "", 2, 16},
        {"sbpro", "--8bit", 2, 8},
        {"sb201", "--8bit --mono", 1, 8},
        {"sb1", "--8bit --mono --rate 11025", 1, 8},
        {"sb16", "--interp sinc --ramp", 2, 16}, // the card plays the mixer's choice
    };
    const unsigned kBufferBytes = 2048; // the driver's default DMA buffer
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.cards) + " " + c.options);
        std::string card = temp("card.wav"), direct = temp("direct.wav");
        Outcome r = zkplay(std::string("ZK_CARDS=") + c.cards, std::string("--render ") + card +
                                                                   " --device sb --seconds 6 " +
                                                                   c.options + " " + kDemo);
        ASSERT_EQ(r.code, 0) << r.err;
        Wav fromCard = readWav(card);
        ASSERT_EQ(fromCard.channels, c.channels);
        ASSERT_EQ(fromCard.bits, c.bits);
        r = zkplay("", std::string("--render ") + direct + " --seconds 6 " + c.options +
                           " --rate " + std::to_string(fromCard.rate) + " " + kDemo);
        ASSERT_EQ(r.code, 0) << r.err;
        Wav fromMixer = readWav(direct);
        ASSERT_EQ(fromMixer.rate, fromCard.rate);
        ASSERT_EQ(fromMixer.data.size(), fromCard.data.size());
        ASSERT_GT(fromCard.data.size(), 4 * kBufferBytes);
        std::size_t n = fromCard.data.size() - kBufferBytes;
        // Not silence: the comparison means something.
        EXPECT_NE(fromMixer.data.substr(0, n), std::string(n, fromMixer.data[0]));
        EXPECT_TRUE(fromCard.data.compare(kBufferBytes, n, fromMixer.data, 0, n) == 0);
        std::remove(card.c_str());
        std::remove(direct.c_str());
    }
}

TEST(Zkplay, InfoAndRenderFollowTheSong) {
    host::PlainPc machine;
    machine.makeCurrent();
    kvb::u8 format = 0;
    kvb::Module* m = kvb::LoadModule(kDemo, &format);
    ASSERT_NE(m, nullptr);
    kvb::SongLength length = kvb::measureSongLength(*m);
    unsigned samples = 0;
    for (unsigned i = 0; i < m->instrumentCount; ++i)
        samples += m->instruments[i].sampleCount;
    char duration[32];
    std::snprintf(duration, sizeof duration, "%.3f", length.seconds);

    Outcome r = zkplay("", "--info " + kDemo);
    ASSERT_EQ(r.code, 0) << r.err;
    auto info = keyValues(r.out);
    EXPECT_EQ(info["format"], "ZKM");
    EXPECT_EQ(info["name"], m->songName);
    EXPECT_EQ(info["tracks"], std::to_string(m->trackCount));
    EXPECT_EQ(info["positions"], std::to_string(m->positionCount));
    EXPECT_EQ(info["patterns"], std::to_string(m->patternCount));
    EXPECT_EQ(info["instruments"], std::to_string(m->instrumentCount));
    EXPECT_EQ(info["samples"], std::to_string(samples));
    EXPECT_EQ(info["duration"], duration);

    // A render without --seconds lasts the song's length, to within a tick.
    std::string out = temp("song.wav");
    r = zkplay("", "--render " + out + " --rate 22050 --mono --8bit " + kDemo);
    ASSERT_EQ(r.code, 0) << r.err;
    Wav w = readWav(out);
    EXPECT_EQ(w.rate, 22050u);
    EXPECT_NEAR(double(w.data.size()) / 22050, length.seconds, 0.025);
    std::remove(out.c_str());

    // Converted and read back, the song keeps its shape.
    for (const char* ext : {".xm", ".zkm"}) {
        std::string converted = temp(std::string("converted") + ext);
        r = zkplay("", "--convert " + converted + " " + kDemo);
        ASSERT_EQ(r.code, 0) << r.err;
        r = zkplay("", "--info " + converted);
        ASSERT_EQ(r.code, 0) << r.err;
        auto again = keyValues(r.out);
        for (const char* key :
             {"name", "tracks", "positions", "patterns", "instruments", "samples"})
            EXPECT_EQ(again[key], info[key]) << ext << " " << key;
        std::remove(converted.c_str());
    }
    kvb::destroyModule(m);
}

TEST(Zkplay, FailuresAreReported) {
    std::string missing = temp("missing.mod");
    Outcome r = zkplay("", "--info " + missing);
    EXPECT_EQ(r.code, 1);
    EXPECT_EQ(r.err, "zkplay: " + missing + ": file does not exist\n");
    std::string damaged = temp("damaged.xm");
    {
        std::ofstream f(damaged, std::ios::binary);
        f << "Extended Module: not really";
    }
    r = zkplay("", "--info " + damaged);
    EXPECT_EQ(r.code, 1);
    EXPECT_EQ(r.err.rfind("zkplay: " + damaged + ": ", 0), 0u) << r.err;
    std::remove(damaged.c_str());

    struct Case {
        const char* arguments;
    } usage[] = {{"--rate 100 x.mod"},
                 {"--device speaker x.mod"},
                 {"--render"},
                 {"--info --convert a.xm x.mod"},
                 {"--device mixer x.mod"}};
    for (const Case& c : usage) {
        r = zkplay("", c.arguments);
        EXPECT_EQ(r.code, 2) << c.arguments;
        // One line of what is wrong and where to look, not the whole help.
        EXPECT_EQ(r.err.substr(r.err.find('\n') + 1), "zkplay: zkplay --help lists the options\n")
            << c.arguments;
    }
    // An unknown extension to convert to is a wrong command line, as a
    // render's module name is, and leaves nothing behind.
    std::string odd = temp("out.s3m");
    r = zkplay("", "--convert " + odd + " " + kDemo);
    EXPECT_EQ(r.code, 2);
    EXPECT_TRUE(slurp(odd).empty());
}

// A long song renders in parts at once: the file is byte for byte what one
// render in one process gives,
// for WAV and raw data, 16-bit stereo and 8-bit mono (an odd data length
// takes its pad byte at the end), for the demo and for a song of long notes whose loops
// all turn (ping-pong voices move on to the half way point as they play).
TEST(Zkplay, LongRendersInPartsEqualOneRender) {
    host::PlainPc machine;
    machine.makeCurrent();
    kvb::u8 format = 0;
    kvb::Module* m = kvb::LoadModule(kDemo, &format);
    ASSERT_NE(m, nullptr);
    int turning = 0;
    for (unsigned i = 0; i < m->instrumentCount; ++i)
        for (unsigned s = 0; s < m->instruments[i].sampleCount; ++s) {
            kvb::Sample& smp = m->instruments[i].samples[s];
            if (smp.loopMode == kvb::LOOP_OFF) continue;
            smp.loopMode = kvb::LOOP_PINGPONG;
            ++turning;
        }
    EXPECT_GT(turning, 0);
    // Notes held long, so that voices sound through the half way point.
    for (unsigned p = 0; p < m->patternCount; ++p) {
        kvb::Pattern& pattern = m->patterns[p];
        if (!pattern.events) continue;
        for (unsigned row = 0; row <= pattern.lastRow; ++row)
            for (unsigned t = 0; t < m->patternWidth; ++t)
                if (row % 24 != 0) {
                    kvb::PatternEvent& e = pattern.events[row * m->patternWidth + t];
                    e.note = kvb::NOTE_NONE;
                    e.instrument = 0;
                }
    }
    const std::string pingPong = temp("pingpong.zkm");
    pc::dos::Handle h = pc::dos::open(pingPong, pc::dos::OpenMode::Create);
    ASSERT_NE(h, pc::dos::kInvalidHandle);
    ASSERT_EQ(kvb::writeZkmModule(h, *m), kvb::kFileOk);
    pc::dos::close(h);
    kvb::destroyModule(m);

    const std::string together = temp("together.out"), alone = temp("alone.out"),
                      other = temp("other.out");
    for (const std::string& song : {kDemo, pingPong}) {
        for (const char* layout : {"", "--mono --8bit --rate 22051", "--raw"}) {
            SCOPED_TRACE(song + " " + layout);
            const std::string options = std::string(layout) + " --force " + song;
            // In three parts (the demo's length allows three), against one.
            Outcome r = zkplay("", "--render " + together + " --jobs 4 " + options);
            ASSERT_EQ(r.code, 0) << r.err;
            r = zkplay("", "--render " + alone + " --jobs 1 " + options);
            ASSERT_EQ(r.code, 0) << r.err;
            // As many parts as there are processors: the same again.
            r = zkplay("", "--render " + other + " " + options);
            ASSERT_EQ(r.code, 0) << r.err;
            EXPECT_TRUE(slurp(other) == slurp(alone));
            const std::string a = slurp(together), b = slurp(alone);
            EXPECT_GT(a.size(), 400000u);
            EXPECT_TRUE(a == b) << a.size() << " bytes against " << b.size();
            if (std::string(layout).find("raw") == std::string::npos) {
                Wav w = readWav(together);
                EXPECT_EQ(w.dataSize, w.data.size());
                EXPECT_EQ(a.size(), 44 + w.dataSize + (w.dataSize & 1));
            }
        }
    }
    std::remove(together.c_str());
    std::remove(alone.c_str());
    std::remove(other.c_str());
    std::remove(pingPong.c_str());
}
