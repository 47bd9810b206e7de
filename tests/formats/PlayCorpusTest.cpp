// Whatever a file holds, loading it as a file of unknown kind and playing
// what it gives stays inside its buffers, through the software mixer and the
// virtual Gravis Ultrasound: every file of the seed corpus (the play fuzz
// targets' findings among them) is played here on every test run.
#include "formats/FormatFixture.h"
#include "fuzz/FuzzPlay.h"
#include "player/ModuleBuilder.h"
#include "sound/ZkiFormat.h"
#include "sound/formats/XmFormat.h"

#include <filesystem>
#include <fstream>
#include <iterator>

using namespace kvb;
using namespace fmttest;

namespace {

constexpr zkfuzz::PlayDevice kDevices[] = {zkfuzz::PlayDevice::Mixer, zkfuzz::PlayDevice::Gus};

const char* deviceName(zkfuzz::PlayDevice d) {
    return d == zkfuzz::PlayDevice::Mixer ? "mixer" : "gus";
}

Bytes fileBytes(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), {});
}

struct PlayCorpus : FormatFixture {};

// Files that hold music are heard, modules and instruments alike; a file
// that holds nothing is silent.
TEST_F(PlayCorpus, ModulesAndInstrumentsOfEveryKindAreHeard) {
    zktest::ModuleBuilder b(4, 32);
    int ins = b.addInstrument(
        {.length = 2000, .loopMode = LOOP_PINGPONG, .loopBegin = 100, .loopEnd = 1999});
    for (int row = 0; row < 32; row += 4)
        b.note(0, row, row % 4, 36 + row, ins);
    ASSERT_EQ(writing("SONG.XM", [&](pc::dos::Handle h) { return writeXmModule(h, b.module()); }),
              kFileOk);
    ASSERT_EQ(writing("PAD.ZKI",
                      [&](pc::dos::Handle h) {
                          return writeZkiInstrument(h, b.module().instruments[0]);
                      }),
              kFileOk);
    const struct {
        const char* what;
        Bytes bytes;
        bool heard;
    } cases[] = {
        {"the demo song", fileBytes(std::string(ZK_SOURCE_DIR) + "/data/demo.zkm"), true},
        {"an XM module", get("SONG.XM"), true},
        {"a ZKI instrument", get("PAD.ZKI"), true},
        {"no bytes at all", Bytes{}, false},
    };
    for (const auto& c : cases) {
        for (zkfuzz::PlayDevice device : kDevices) {
            SCOPED_TRACE(std::string(c.what) + " on the " + deviceName(device));
            zkfuzz::Played p = zkfuzz::playAnything(c.bytes.data(), c.bytes.size(), device);
            if (c.heard) {
                EXPECT_TRUE(p.loaded);
                EXPECT_GT(p.peak, 500);
            } else {
                EXPECT_EQ(p.peak, 0);
            }
            EXPECT_EQ(registeredSampleCount(), 0) << "every sample released";
        }
    }
}

TEST_F(PlayCorpus, EveryFileOfTheCorpusPlaysInsideItsBuffers) {
    std::filesystem::path corpus = std::filesystem::path(ZK_SOURCE_DIR) / "tests/formats/corpus";
    std::size_t files = 0, loaded = 0;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(corpus)) {
        if (!entry.is_regular_file()) continue;
        const Bytes bytes = fileBytes(entry.path());
        ++files;
        for (zkfuzz::PlayDevice device : kDevices) {
            SCOPED_TRACE(entry.path().string() + " on the " + deviceName(device));
            loaded += zkfuzz::playAnything(bytes.data(), bytes.size(), device).loaded;
            EXPECT_EQ(registeredSampleCount(), 0) << "every sample released";
        }
    }
    ASSERT_GT(files, 0u);
    EXPECT_GT(loaded, 0u) << "the corpus holds files that load";
}

} // namespace
