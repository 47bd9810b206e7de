// A song played through the virtual GF1 and InterWave sounds like the same
// song through the software mixer: the loudness of every 50 ms follows.
#include "GusDriverFixture.h"

#include "player/ModuleBuilder.h"
#include "sound/Mixer.h"
#include "sound/MixerLoopGuard.h"
#include "sound/Player.h"

#include <string>

using namespace kvb;
using pc::u32;
using pc::u8;

namespace {

constexpr u32 kRate = 44100;
constexpr double kSeconds = 7.0;

// Eight tracks, one-shot and looping instruments of different volumes,
// entries staggered so that the loudness rises and falls.
void buildSong(zktest::ModuleBuilder& b) {
    zktest::SampleShape shot;
    shot.length = 9000;
    shot.loopMode = LOOP_OFF;
    shot.loopEnd = 0;
    zktest::SampleShape quiet = shot;
    quiet.defaultVolume = 24;
    quiet.length = 20000;
    zktest::SampleShape held;
    held.length = 2048;
    held.loopEnd = 2048;
    held.defaultVolume = 40;
    int loud = b.addInstrument(shot);
    int soft = b.addInstrument(quiet);
    int loop = b.addInstrument(held);
    struct Entry {
        int row, track, note, instrument;
    };
    const Entry entries[] = {
        {0, 0, 48, loud},  {4, 1, 55, soft},  {8, 2, 60, loop}, {16, 3, 36, loud}, {16, 4, 43, loud},
        {20, 2, NOTE_OFF, 0}, {24, 5, 52, soft}, {30, 6, 64, loop}, {34, 7, 48, loud}, {36, 6, NOTE_OFF, 0},
        {40, 0, 41, loud}, {40, 1, 45, loud}, {40, 2, 48, loud}, {44, 3, 57, soft}, {50, 4, 60, loop},
        {56, 4, NOTE_OFF, 0},
    };
    for (const Entry& e : entries) b.note(0, e.row, e.track, e.note, e.instrument);
    for (int i = 1; i <= b.module().instrumentCount; ++i) {
        Sample& s = b.instrument(i).samples[0];
        prepareLoopGuard(s);
        registerSample(&s);
    }
}

// RMS of each 50 ms of a mono signal, from its first sound on: the card
// starts its notes at the handler call after the tick, the mixer at once.
std::vector<double> loudness(const std::vector<double>& mono, u32 rate) {
    std::vector<double> out;
    size_t window = rate / 20;
    size_t first = 0;
    while (first < mono.size() && std::fabs(mono[first]) < 1.0) ++first;
    for (size_t at = first; at + window <= mono.size(); at += window) {
        double sum = 0;
        for (size_t i = at; i < at + window; ++i) sum += mono[i] * mono[i];
        out.push_back(std::sqrt(sum / double(window)));
    }
    return out;
}

double correlation(const std::vector<double>& a, const std::vector<double>& b) {
    size_t n = std::min(a.size(), b.size());
    double ma = 0, mb = 0;
    for (size_t i = 0; i < n; ++i) ma += a[i], mb += b[i];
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

std::vector<double> renderWithMixer() {
    pc::Machine machine;
    machine.makeCurrent();
    GusDriverFixture::reset();
    resetPlayer();
    EXPECT_EQ(initSound(0), DEVICE_OK);
    installMixerOperations();
    EXPECT_TRUE(mixerAllocate());
    mixerSetOutputFormat(true, true);
    mixerSetMixFrequency(u16(kRate));
    std::vector<double> mono;
    {
        zktest::ModuleBuilder b(8);
        buildSong(b);
        preparePlay(b.module());
        play(b.module());
        std::vector<u8> out(size_t(kRate * kSeconds) * 4);
        mixerRender(out.data(), u32(out.size()));
        for (size_t i = 0; i + 3 < out.size(); i += 4) {
            pc::i16 l = pc::i16(u16(out[i] | (out[i + 1] << 8)) ^ 0x8000);
            pc::i16 r = pc::i16(u16(out[i + 2] | (out[i + 3] << 8)) ^ 0x8000);
            mono.push_back(double(l) + r);
        }
        stop(b.module());
    }
    mixerRelease();
    GusDriverFixture::reset();
    return mono;
}

struct CardCase {
    const char* name;
    bool interWave;
};

TEST_F(GusDriverFixture, SongLoudnessFollowsTheSoftwareMixer) {
    std::vector<double> reference = loudness(renderWithMixer(), kRate);
    const CardCase cases[] = {{"gus", false}, {"interwave", true}};
    for (const CardCase& c : cases) {
        SCOPED_TRACE(c.name);
        machine.makeCurrent();
        reset();
        resetPlayer();
        sink.samples.clear();
        if (c.interWave) {
            installInterWave();
        } else {
            install();
        }
        ASSERT_EQ(initSound(c.interWave ? 3 : 2), DEVICE_OK);
        std::vector<double> mono;
        {
            zktest::ModuleBuilder b(8);
            buildSong(b);
            preparePlay(b.module());
            size_t from = sink.frames();
            play(b.module());
            advance(pc::Time(kSeconds * pc::kSecond) + 20 * pc::kMillisecond);
            for (size_t i = from; i < sink.frames(); ++i) mono.push_back(sink.mono(i));
            stop(b.module());
            shutdownSound();
            resetSampleRegistry();
        }
        std::vector<double> env = loudness(mono, sink.rate);
        ASSERT_GE(env.size() + 2, reference.size());
        EXPECT_GE(correlation(reference, env), 0.95);
        card.reset();
    }
}

} // namespace
