/*
 * Exports songs to WAV and checks the result sample by sample against what the command-line
 * renderer, run as a separate process, writes for the same song and settings. The fixture puts a
 * copy of the demo into a temporary folder and loads it as the tracker's current song, so exporter
 * and renderer read the same data. Further tests check that an export leaves running playback as
 * it was, that a cancelled or failed one leaves the folder unchanged, and that the dialog and the
 * per-track files use the expected names.
 */
#include "AppFixture.h"
#include "TempDosFolder.h"
#include "TrackerProcess.h"

#include "pc/Dos.h"
#include "sound/Effects.h"
#include "sound/MixerInterpolation.h"
#include "sound/SongLength.h"
#include "sound/Tempo.h"
#include "tracker/common/Transport.h"
#include "tracker/song/WavExport.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <vector>

using namespace apptest;
namespace fs = std::filesystem;

namespace {

const std::string kDemo = std::string(ZK_SOURCE_DIR) + "/data/demo.zkm";

// The 16-bit samples of a WAV file's data chunk (empty when there is none).
std::vector<int> samplesOf(const std::string& path) {
    std::vector<unsigned char> b = readBytes(path);
    std::vector<int> out;
    // The first chunk follows the 12 bytes of "RIFF", the file size and "WAVE".
    std::size_t at = 12;
    while (at + 8 <= b.size()) {
        // Chunk sizes are little-endian. The top byte is widened before its shift, since shifting
        // a value of 128 or more by 24 would not fit an int.
        std::size_t size =
            b[at + 4] | b[at + 5] << 8 | b[at + 6] << 16 | std::size_t(b[at + 7]) << 24;
        if (std::string(b.begin() + std::ptrdiff_t(at), b.begin() + std::ptrdiff_t(at) + 4) ==
            "data") {
            // Stops at the end of the chunk or of the file, whichever comes first, and ignores an
            // odd last byte. The cast to short restores the sign: bytes FF FF become -1.
            for (std::size_t i = at + 8; i + 1 < at + 8 + size && i + 1 < b.size(); i += 2)
                out.push_back(short(b[i] | b[i + 1] << 8));
            return out;
        }
        // Chunks are padded to an even length: one of 5 bytes moves the position on by 8 + 5 + 1 =
        // 14.
        at += 8 + size + (size & 1);
    }
    return out;
}

struct WavExport : FolderFixture {
    void SetUp() override {
        FolderFixture::SetUp();
        fs::copy_file(kDemo, root / "DEMO.ZKM");
        // If this fails in SetUp, gtest does not run the test body, so the tests can rely on a
        // loaded song.
        ASSERT_TRUE(zk::loadModuleFile("DEMO.ZKM"));
    }
    void TearDown() override { FolderFixture::TearDown(); }
    // The command-line renderer run in the folder, as a user runs it there.
    zkplaytest::Outcome renderer(const std::vector<std::string>& arguments) const {
        // A process of its own shares no player or mixer state with the tracker under test. File
        // names in the arguments are relative to the temporary folder.
        zkplaytest::Start s;
        s.program = zkplaytest::binary();
        s.arguments = arguments;
        s.folder = root.string();
        return zkplaytest::run(s);
    }
    std::vector<std::string> files() const {
        std::vector<std::string> names;
        for (const auto& e : fs::directory_iterator(root))
            names.push_back(e.path().filename().string());
        // Directory order is unspecified; sorting lets a test compare the whole listing with a
        // fixed list.
        std::sort(names.begin(), names.end());
        return names;
    }
};

TEST_F(WavExport, TheExportIsTheSongToItsEndAsTheCommandLineRendererGivesIt) {
    // How the mixer reads between sample values, as the dialog and zkplay choose it.
    const struct {
        zk::ExportMixing mixing;
        const char* options;
    } choices[] = {{{}, ""},
                   {{kvb::MIX_CUBIC, false}, "--interp cubic"},
                   {{kvb::MIX_SINC, true}, "--interp sinc --ramp"}};
    // Filled by the first choice, the default mixing, and compared with the later ones. That
    // choice must therefore stay first in the table.
    std::vector<int> plain;
    for (const auto& c : choices) {
        SCOPED_TRACE(c.options);
        ASSERT_EQ(zk::exportWav(zk::song(), "SONG.WAV", 128, false, nullptr, nullptr, c.mixing),
                  zk::ExportOutcome::Done);
        std::vector<std::string> arguments = {"--quiet", "--rate", "44100", "--amp", "128"};
        for (const std::string& w : zkplaytest::words(c.options))
            arguments.push_back(w);
        // REF.WAV is still there from the round before, and the renderer refuses to replace a file
        // without --force.
        arguments.insert(arguments.end(), {"--render", "REF.WAV", "--force", "DEMO.ZKM"});
        zkplaytest::Outcome r = renderer(arguments);
        ASSERT_EQ(r.code, 0) << r.err;
        std::vector<int> exported = samplesOf((root / "SONG.WAV").string());
        std::vector<int> reference = samplesOf((root / "REF.WAV").string());
        ASSERT_FALSE(exported.empty());
        EXPECT_TRUE(exported == reference)
            << exported.size() << " samples against " << reference.size();
        // The other modes must sound different from the default. Otherwise exporter and renderer
        // could both ignore the setting and still agree.
        if (c.mixing.interpolation == kvb::MIX_NEAREST)
            plain = exported;
        else
            EXPECT_FALSE(exported == plain);
    }
    // SONG.WAV now holds the last choice's export; the length check applies to it as to the
    // others.
    std::vector<int> exported = samplesOf((root / "SONG.WAV").string());
    kvb::SongLength length = kvb::measureSongLength(zk::song());
    double frames = double(exported.size()) / 2;
    // A tick lasts 2.5 / tempo seconds. At tempo 125 that is 0.02 s, or 882 frames at 44100 Hz.
    double tick = zk::kExportRate * 5.0 / (2.0 * zk::song().initialTempo);
    EXPECT_NEAR(frames, length.seconds * zk::kExportRate, tick)
        << "the song's length, within a tick";
    std::vector<unsigned char> head = readBytes((root / "SONG.WAV").string());
    EXPECT_EQ(std::string(head.begin(), head.begin() + 4), "RIFF");
    EXPECT_EQ(head[22], 2) << "stereo";
    EXPECT_EQ(head[34], 16) << "16-bit";
    // The rate is little-endian too: 44100 is 0xAC44, stored as 44 AC 00.
    EXPECT_EQ(head[24] | head[25] << 8 | head[26] << 16, 44100);
}

TEST_F(WavExport, OneFilePerTrackHoldsThatTrackAloneAndThePartsSumToTheMix) {
    ASSERT_EQ(zk::exportWav(zk::song(), "MIX.WAV", 128, false), zk::ExportOutcome::Done);
    ASSERT_EQ(zk::exportWav(zk::song(), "PART.WAV", 128, true), zk::ExportOutcome::Done);
    EXPECT_FALSE(fs::exists(root / "PART.WAV")) << "no mixed file beside the parts";
    std::vector<int> mix = samplesOf((root / "MIX.WAV").string());
    std::vector<int> sum(mix.size(), 0);
    int sounding = 0;
    for (int t = 0; t < zk::song().trackCount; ++t) {
        SCOPED_TRACE(t);
        // The renderer counts tracks from 1 and the loop from 0, so t = 0 is compared with --solo
        // 1.
        zkplaytest::Outcome r =
            renderer({"--quiet", "--rate", "44100", "--amp", "128", "--solo", std::to_string(t + 1),
                      "--render", "SOLO.WAV", "DEMO.ZKM"});
        ASSERT_EQ(r.code, 0) << r.err;
        std::vector<int> part = samplesOf((root / zk::trackFileName("PART.WAV", t)).string());
        EXPECT_TRUE(part == samplesOf((root / "SOLO.WAV").string()))
            << "as the renderer's --solo gives it";
        sounding += std::any_of(part.begin(), part.end(), [](int v) { return v != 0; }) ? 1 : 0;
        // Checked before the samples are added, because sum has the length of the mix.
        ASSERT_EQ(part.size(), mix.size());
        for (std::size_t i = 0; i < part.size(); ++i)
            sum[i] += part[i];
        // The renderer is called without --force here, so a SOLO.WAV left behind would make the
        // next round fail.
        fs::remove(root / "SOLO.WAV");
    }
    EXPECT_GT(sounding, 1) << "each file holds its own track";
    // Each part is rounded on its own: the sum may miss the mix by one per track.
    int tracks = zk::song().trackCount;
    std::size_t off = 0;
    // Samples at the 16-bit limit are passed over: the mix is clipped there, while the sum of the
    // parts can go beyond it. Elsewhere a song of six tracks may differ by up to 6.
    for (std::size_t i = 0; i < mix.size(); ++i)
        if (std::abs(mix[i]) < 32767 && std::abs(sum[i] - mix[i]) > tracks) ++off;
    EXPECT_EQ(off, 0u) << "of " << mix.size() << " samples";
}

TEST_F(WavExport, TheSongPlayingInTheTrackerGoesOnAsItWas) {
    // The song slows down at its last position: the render ends at that
    // tempo, the tracker's play is still at its first one.
    kvb::Module& m = zk::song();
    // With one position the tempo change would sit in the part that is already playing.
    ASSERT_GT(m.positionCount, 1);
    kvb::PatternEvent& last =
        kvb::eventAt(m, m.patterns[m.orders[m.positionCount - 1].pattern], 0, 0);
    last.rightCommand = kvb::FX_SPEED_TEMPO;
    last.rightParameter = 0x50;
    zk::pressPlay();
    pump(1500 * kMs);
    ASSERT_TRUE(zk::song().isPlaying);
    // A copy, because the player is shared state that the export could change. The later `after`
    // is a reference to the live one.
    kvb::Player before = kvb::player();
    const int tempo = kvb::getTempo();
    const kvb::u32 elapsed = kvb::elapsedTime();
    // Makes sure play has not reached the last position yet; if it had, a tempo left behind by the
    // export would go unnoticed.
    ASSERT_NE(tempo, 0x50);
    // Nothing is pumped between the snapshot and the comparisons, so position, row and tick must
    // match exactly.
    ASSERT_EQ(zk::exportWav(zk::song(), "SONG.WAV", 128, false), zk::ExportOutcome::Done);
    const kvb::Player& after = kvb::player();
    EXPECT_TRUE(zk::song().isPlaying);
    EXPECT_EQ(after.position, before.position);
    EXPECT_EQ(after.row, before.row);
    EXPECT_EQ(after.tickCounter, before.tickCounter);
    EXPECT_EQ(kvb::getTempo(), tempo) << "the play goes on at its own tempo";
    // The tick duration is checked apart from the tempo, since putting back the number alone would
    // leave play running at the wrong speed.
    EXPECT_EQ(kvb::tickDuration(), kvb::tickDurationFor(tempo));
    EXPECT_EQ(kvb::elapsedTime(), elapsed) << "and the play time shown stays";
    EXPECT_TRUE(kvb::isOutputRunning());
    EXPECT_EQ(zk::app().mainWindow->playButton->state, 1);
    kvb::u16 row = kvb::currentRow();
    pump(500 * kMs);
    EXPECT_NE(kvb::currentRow(), row) << "and it moves on";
}

// Serves as the progress callback; returning false asks the export to stop.
bool cancelAtOnce(void*, double) {
    return false;
}

TEST_F(WavExport, ACancelledOrFailedExportLeavesNoFileAndKeepsTheOldOne) {
    // The temporary stream is closed at the end of this statement, so the text is on disk before
    // the first export.
    std::ofstream(root / "OLD.WAV") << "previous export";
    struct Case {
        const char* what;
        const char* path;
        bool perTrack;
        zk::ExportOutcome outcome;
    } cases[] = {
        {"cancelled", "OLD.WAV", false, zk::ExportOutcome::Cancelled},
        {"cancelled per track", "NEW.WAV", true, zk::ExportOutcome::Cancelled},
        {"into a folder that is not there", "NOWHERE\\NEW.WAV", false, zk::ExportOutcome::Failed},
    };
    for (const Case& c : cases) {
        // The callback is passed in the third case too. That the outcome is still Failed shows
        // that the missing folder is noticed before progress is first reported.
        EXPECT_EQ(zk::exportWav(zk::song(), c.path, 128, c.perTrack, cancelAtOnce, nullptr),
                  c.outcome)
            << c.what;
        // Comparing the full listing also catches temporaries and track files left under other
        // names.
        EXPECT_EQ(files(), (std::vector<std::string>{"DEMO.ZKM", "OLD.WAV"})) << c.what;
        EXPECT_EQ(readText((root / "OLD.WAV").string()), "previous export") << c.what;
    }
}

TEST_F(WavExport, TheDialogProposesTheSongsNameAndKeepsTheCaseOfANameTyped) {
    constexpr pc::u8 kScanM = 0x32, kScanI = 0x17, kScanX = 0x2D, kScanEnter = 0x1C;
    struct Case {
        const char* what;
        bool typeName;
        const char* file;
    } cases[] = {{"the proposed name", false, "DEMO.WAV"},
                 {"a name typed over it", true, "Mix.WAV"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        pc::Time at = 100 * kMs;
        if (c.typeName) {
            // Shift is held for the M alone, which gives "Mix". The keys are queued before the
            // dialog opens, because openExportDialog does not return until the dialog is done.
            pc.tapKeyWith(pc::KeyboardBios::kLeftShift, kScanM, false, at);
            pc.tapKey(kScanI, false, 0, at + 60 * kMs);
            pc.tapKey(kScanX, false, 0, at + 100 * kMs);
        }
        // Comes 100 ms after the last letter, so the name is complete when Enter is read.
        pc.tapKey(kScanEnter, false, 0, at + 200 * kMs);
        zk::openExportDialog();
        // Looks for the exact spelling in the listing; asking whether the file exists could accept
        // another case on a file system that ignores it.
        std::vector<std::string> names = files();
        EXPECT_NE(std::find(names.begin(), names.end(), c.file), names.end())
            << "as typed, not " << ::testing::PrintToString(names);
        fs::remove(root / c.file);
    }
}

// The number goes before the extension, with two digits and one higher than the track index: track
// 11 gives "_12". A name without an extension gets ".WAV".
TEST(WavExportNames, TrackFilesAreNumberedFromOne) {
    struct Case {
        const char* path;
        int track;
        const char* name;
    } cases[] = {
        {"C:\\OUT\\SONG.WAV", 0, "C:\\OUT\\SONG_01.WAV"},
        {"SONG.WAV", 11, "SONG_12.WAV"},
        {"SONG", 31, "SONG_32.WAV"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(zk::trackFileName(c.path, c.track), c.name);
}

} // namespace
