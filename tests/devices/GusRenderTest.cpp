// Songs played through the virtual GF1 and InterWave sound like the same
// songs through the software mixer: the loudness of every 50 ms follows,
// and the cards' volume ramps keep note starts and stops free of clicks
// that the mixer's hard edges show.
#include "GusDriverFixture.h"

#include "player/ModuleBuilder.h"
#include "sound/Mixer.h"
#include "sound/Player.h"
#include "sound/formats/FileError.h"
#include "sound/formats/FormatTables.h"
#include "sound/formats/XmFormat.h"

#include <string>
#include <unistd.h>

using namespace kvb;
using pc::u32;
using pc::u8;

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr u32 kRate = 44100;
constexpr double kSeconds = 6.0;
constexpr u8 kSetVolume = 12;
constexpr u8 kExtended = 14;
constexpr u8 kNoteCut = 0xC0;

const std::string kDemo = std::string(ZK_SOURCE_DIR) + "/data/demo.zkm";

std::string wideSongPath() {
    return std::string(::testing::TempDir()) + "gus_render_" + std::to_string(::getpid()) + ".xm";
}

// Ten tracks of smooth looping tones (a cosine, so a note that starts
// without a ramp starts at full height) of different volumes, entries
// staggered so that the loudness rises and falls, and notes that end every
// way a song ends them: key off, a note cut, a new note on the same track,
// a volume set to 0. Written as an XM file and read back, as a user's
// module would be.
void writeWideSong(const std::string& path) {
    zktest::ModuleBuilder b(10, 48);
    zktest::SampleShape tone;
    tone.length = 2048;
    tone.loopEnd = 2048;
    zktest::SampleShape soft = tone;
    soft.defaultVolume = 24;
    zktest::SampleShape mid = tone;
    mid.defaultVolume = 44;
    const int instruments[] = {b.addInstrument(tone), b.addInstrument(soft), b.addInstrument(mid)};
    for (int i : instruments) {
        Sample& s = b.instrument(i).samples[0];
        for (u32 k = 0; k < s.length; ++k)
            s.data[k] = u8(pc::i8(std::lround(100.0 * std::cos(k * kPi / 32))));
    }
    struct Entry {
        int row, track, note, instrument;
    };
    const int loud = instruments[0], quiet = instruments[1], half = instruments[2];
    const Entry entries[] = {
        {0, 0, 60, loud},     {2, 1, 67, quiet},    {4, 2, 72, half},     {8, 3, 55, loud},
        {8, 4, 64, quiet},    {10, 0, NOTE_OFF, 0}, {12, 5, 69, loud},    {14, 2, 62, half},
        {16, 6, 57, half},    {18, 1, NOTE_OFF, 0}, {20, 7, 71, loud},    {22, 8, 52, quiet},
        {24, 9, 66, loud},    {26, 3, NOTE_OFF, 0}, {28, 0, 59, loud},    {28, 1, 63, loud},
        {30, 7, NOTE_OFF, 0}, {32, 4, 70, loud},    {34, 9, NOTE_OFF, 0}, {36, 6, 65, loud},
        {38, 5, NOTE_OFF, 0}, {40, 2, NOTE_OFF, 0}, {40, 8, NOTE_OFF, 0}, {42, 3, 60, half},
    };
    for (const Entry& e : entries)
        b.note(0, e.row, e.track, e.note, e.instrument);
    b.right(0, 6, 4, kExtended, kNoteCut | 3);
    b.left(0, 22, 6, kSetVolume, 0);
    b.left(0, 44, 0, kSetVolume, 16);
    pc::dos::Handle h = pc::dos::open(path, pc::dos::OpenMode::Create);
    ASSERT_NE(h, pc::dos::kInvalidHandle);
    EXPECT_EQ(writeXmModule(h, b.module()), 0);
    pc::dos::close(h);
}

// RMS of each window (50 ms unless said) of a mono signal, from its first
// sound on: the card starts its notes at the handler call after the tick,
// the mixer at once.
std::vector<double> loudness(const std::vector<double>& mono, u32 rate, double seconds = 0.05) {
    std::vector<double> out;
    size_t window = size_t(rate * seconds);
    size_t first = 0;
    while (first < mono.size() && std::fabs(mono[first]) < 1.0)
        ++first;
    for (size_t at = first; at + window <= mono.size(); at += window) {
        double sum = 0;
        for (size_t i = at; i < at + window; ++i)
            sum += mono[i] * mono[i];
        out.push_back(std::sqrt(sum / double(window)));
    }
    return out;
}

double correlation(const std::vector<double>& a, const std::vector<double>& b) {
    size_t n = std::min(a.size(), b.size());
    double ma = 0, mb = 0;
    for (size_t i = 0; i < n; ++i)
        ma += a[i], mb += b[i];
    ma /= double(n);
    mb /= double(n);
    double num = 0, da = 0, db = 0;
    for (size_t i = 0; i < n; ++i) {
        num += (a[i] - ma) * (b[i] - mb);
        da += (a[i] - ma) * (a[i] - ma);
        db += (b[i] - mb) * (b[i] - mb);
    }
    return num / std::sqrt(da * db);
}

// The sharpest bend of the wave (second difference) against its peak. A
// smooth tone bends a little every frame; a note that starts or stops at
// full height bends by its whole height at once.
double sharpestBend(const std::vector<double>& mono) {
    double peak = 0, bend = 0;
    for (size_t i = 2; i < mono.size(); ++i) {
        peak = std::max(peak, std::fabs(mono[i]));
        bend = std::max(bend, std::fabs(mono[i] - 2 * mono[i - 1] + mono[i - 2]));
    }
    return peak > 0 ? bend / peak : 0;
}

Module* load(const std::string& path) {
    Module* m = LoadModule(path);
    EXPECT_TRUE(m) << path << ": " << fileErrorMessage(FileError);
    return m;
}

std::vector<double> renderWithMixer(const std::string& path, u16 amplification = 128) {
    GusDriverFixture::reset();
    EXPECT_EQ(initSound(0), DEVICE_OK);
    installMixerOperations();
    EXPECT_TRUE(mixerAllocate());
    mixerReset();
    mixerSetOutputFormat(true, true);
    mixerSetMixFrequency(u16(kRate));
    mixerSetAmplification(amplification);
    std::vector<double> mono;
    if (Module* m = load(path)) {
        preparePlay(*m);
        play(*m);
        std::vector<u8> out(size_t(kRate * kSeconds) * 4);
        mixerRender(out.data(), u32(out.size()));
        for (size_t i = 0; i + 3 < out.size(); i += 4) {
            pc::i16 l = pc::i16(u16(out[i] | (out[i + 1] << 8)) ^ 0x8000);
            pc::i16 r = pc::i16(u16(out[i + 2] | (out[i + 3] << 8)) ^ 0x8000);
            mono.push_back(double(l) + r);
        }
        stop(*m);
        resetSampleRegistry();
        destroyModule(m);
    }
    mixerRelease();
    GusDriverFixture::reset();
    return mono;
}

struct GusRender : GusDriverFixture {
    // The song through a card, as zkplay renders it: loaded first, then the
    // card initialised (which uploads every sample), then played.
    std::vector<double> renderWithCard(const std::string& path, bool interWave,
                                       u16 amplification = 128) {
        machine.makeCurrent();
        reset();
        deviceSettings.amplification = amplification;
        sink.samples.clear();
        if (interWave) {
            installInterWave();
        } else {
            install();
        }
        std::vector<double> mono;
        Module* m = load(path);
        if (!m) return mono;
        EXPECT_EQ(initSound(interWave ? 3 : 2), DEVICE_OK);
        preparePlay(*m);
        size_t from = sink.frames();
        play(*m);
        advance(pc::Time(kSeconds * pc::kSecond) + 20 * pc::kMillisecond);
        for (size_t i = from; i < sink.frames(); ++i)
            mono.push_back(sink.mono(i));
        stop(*m);
        shutdownSound();
        resetSampleRegistry();
        destroyModule(m);
        card.reset();
        return mono;
    }
};

TEST_F(GusRender, SongsSoundLikeTheSoftwareMixerWithoutClicks) {
    const std::string wide = wideSongPath();
    ASSERT_NO_FATAL_FAILURE(writeWideSong(wide));
    struct SongCase {
        const char* name;
        std::string path;
        bool smooth; // only tones: any sharp bend is a click
    };
    const SongCase songs[] = {{"demo song", kDemo, false}, {"ten-track XM", wide, true}};
    for (const SongCase& song : songs) {
        SCOPED_TRACE(song.name);
        std::vector<double> mixed = renderWithMixer(song.path);
        ASSERT_FALSE(mixed.empty());
        std::vector<double> reference = loudness(mixed, kRate);
        if (song.smooth) {
            // The measure sees the clicks of notes started and stopped hard.
            EXPECT_GT(sharpestBend(mixed), 0.1);
        }
        for (bool interWave : {false, true}) {
            SCOPED_TRACE(interWave ? "interwave" : "gus");
            std::vector<double> mono = renderWithCard(song.path, interWave);
            ASSERT_FALSE(mono.empty());
            std::vector<double> env = loudness(mono, sink.rate);
            ASSERT_GE(env.size() + 2, reference.size());
            EXPECT_GE(correlation(reference, env), 0.95);
            if (song.smooth) {
                EXPECT_LT(sharpestBend(mono), 0.05);
            }
        }
    }
    std::remove(wide.c_str());
}

double peakOf(const std::vector<double>& mono) {
    double peak = 0;
    for (double v : mono)
        peak = std::max(peak, std::fabs(v));
    return peak;
}

// Switching cards does not change how loud a song is: through the GF1 and
// the InterWave it lies within 2 dB of the mixer at the default
// amplification, over the song and in most quarter seconds of it, and the
// amplification acts on the cards as on the mixer.
TEST_F(GusRender, SongsAreAsLoudOnEveryCard) {
    const std::string wide = wideSongPath();
    ASSERT_NO_FATAL_FAILURE(writeWideSong(wide));
    struct Case {
        const char* name;
        std::string path;
        u16 amplification;
    };
    const Case cases[] = {
        {"demo song", kDemo, 128},
        {"ten-track XM", wide, 128},
        {"demo song, half the amplification", kDemo, 64},
        {"demo song, twice the amplification", kDemo, 256},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<double> mixed = renderWithMixer(c.path, c.amplification);
        std::vector<double> reference = loudness(mixed, kRate, 0.25);
        for (bool interWave : {false, true}) {
            SCOPED_TRACE(interWave ? "interwave" : "gus");
            std::vector<double> mono = renderWithCard(c.path, interWave, c.amplification);
            std::vector<double> level = loudness(mono, sink.rate, 0.25);
            size_t n = std::min(level.size(), reference.size());
            ASSERT_GT(n, 8u);
            double card = 0, mixer = 0;
            size_t steady = 0, heard = 0;
            for (size_t i = 0; i < n; ++i) {
                card += level[i] * level[i];
                mixer += reference[i] * reference[i];
                if (reference[i] < 100) continue; // a pause between notes
                ++heard;
                if (std::fabs(20 * std::log10(level[i] / reference[i])) <= 2) ++steady;
            }
            EXPECT_LE(std::fabs(10 * std::log10(card / mixer)), 2.0);
            EXPECT_GE(steady * 4, heard * 3) << steady << " of " << heard;
            // Where the mixer stays clear of full scale, so does the card.
            if (peakOf(mixed) < 60000) {
                EXPECT_LT(peakOf(mono), 1.1 * peakOf(mixed));
            }
        }
    }
    std::remove(wide.c_str());
}

} // namespace
