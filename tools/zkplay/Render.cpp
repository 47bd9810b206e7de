#include "Render.h"

#include "Inspect.h"
#include "Messages.h"
#include "RenderInParts.h"
#include "RenderLoop.h"
#include "Session.h"
#include "pc/Cards.h"
#include "pc/Machine.h"
#include "sound/Mixer.h"
#include "sound/Player.h"
#include "sound/SoundLibrary.h"
#include "sound/devices/SoundBlaster.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <span>
#include <time.h>
#include <vector>

namespace zkplay {

namespace {

constexpr pc::u64 kMaxWavData = 0xFFFFFFFFu - 44;
// The share of a long song rendered and written first, timed, to tell
// whether parts pay: a twentieth, at most 20 s of music.
constexpr double kProbeShare = 0.05;
constexpr double kProbeSeconds = 20;

bool finish(PcmOutput& w, const OutputTarget& target) {
    if (!w.isOpen()) {
        report(target.name, "nothing was played into it");
        return false;
    }
    if (!w.close()) {
        report(target.name, w.error());
        return false;
    }
    return true;
}

// A stop signal leaves the old file as it was.
int interrupted(PcmOutput& w) {
    w.abandon();
    return exitCodeAfterSignal(1);
}

// What a card hands the machine's sink, into the file in the layout of the
// output mode in force, up to a frame count known once the song ends.
class CardCapture : public pc::AudioSink {
  public:
    CardCapture(PcmOutput& writer, const OutputTarget& target, bool raw, int channels, int bits)
        : writer_(writer), target_(target), raw_(raw), channels_(channels), bits_(bits) {}

    void write(pc::AudioSource, const pc::i16* frames, pc::u32 count, pc::u32 rate,
               pc::Time) override {
        if (failed_) return;
        if (!writer_.isOpen()) {
            if (!writer_.open(target_, PcmFormat{rate, channels_, bits_}, raw_)) {
                report(target_.name, writer_.error());
                failed_ = true;
                return;
            }
        }
        pc::u64 room = limit_ > frames_ ? limit_ - frames_ : 0;
        pc::u32 n = pc::u32(std::min<pc::u64>(count, room));
        if (n && !writer_.writeFrames(frames, n)) {
            report(target_.name, writer_.error());
            failed_ = true;
        }
        frames_ += n;
    }
    void setLimit(pc::u64 frames) { limit_ = frames; }
    bool full() const { return frames_ >= limit_; }
    bool failed() const { return failed_; }
    pc::u32 rate() const { return writer_.isOpen() ? writer_.format().rate : 0; }

  private:
    PcmOutput& writer_;
    const OutputTarget& target_;
    bool raw_ = false;
    int channels_ = 2;
    int bits_ = 16;
    pc::u64 limit_ = ~pc::u64(0);
    pc::u64 frames_ = 0;
    bool failed_ = false;
};

// The song's whole length, all passes.
double songSeconds(const Options& o, const Song& song) {
    return o.seconds > 0 ? o.seconds : song.length.seconds * std::max(1u, song.loops);
}

// The frames of a render's start, kept in memory.
class MemoryBlocks {
  public:
    // Filled once beforehand, so that making the frames does not pay for
    // the memory's first use.
    explicit MemoryBlocks(std::size_t expected) : bytes_(expected) {}
    std::span<pc::u8> room(std::size_t atLeast) {
        if (bytes_.size() - used_ < atLeast)
            bytes_.resize(std::max(2 * bytes_.size(), used_ + atLeast));
        return {bytes_.data() + used_, bytes_.size() - used_};
    }
    bool commit(std::size_t bytes) {
        used_ += bytes;
        return true;
    }
    const pc::u8* data() const { return bytes_.data(); }
    std::size_t size() const { return used_; }

  private:
    std::vector<pc::u8> bytes_;
    std::size_t used_ = 0;
};

double threadSeconds() {
    timespec t{};
    ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

// The start of a long song, rendered and written here while timed, tells
// whether parts pay: each part's copy renders on a processor of its own, but
// this process writes all they make, so parts beyond the ratio of the time
// rendering takes to the time writing takes only cost (the file cannot be
// written faster). `asked` parts, when given, are made whatever they cost.
// The copies for the rest of the song are left in `parts`.
LoopEnd renderStart(PcmOutput& w, kvb::u32 frameBytes, const Song& song, pc::u64& done,
                    Parts& parts, int asked) {
    const double share = std::min(kProbeShare, kProbeSeconds / song.length.seconds);
    const pc::u32 probeTicks = pc::u32(double(song.length.ticks) * share);
    MemoryBlocks start(std::size_t(song.length.seconds * share * w.format().rate + 1) *
                           w.format().frameBytes() +
                       (1 << 16));
    double before = threadSeconds();
    LoopEnd end = renderLoop(
        start, frameBytes, ~pc::u64(0), true,
        [&] { return ticksPlayed() >= probeTicks || atSongEnd(); }, done);
    const double rendering = threadSeconds() - before;
    if (end != LoopEnd::Reached) return end;
    before = threadSeconds();
    if (!w.writeAt(w.dataOffset(), start.data(), start.size())) return LoopEnd::Failed;
    const double writing = threadSeconds() - before;
    w.countWrittenElsewhere(start.size());
    if (!w.seekData(start.size())) return LoopEnd::Failed;
    if (atSongEnd()) return LoopEnd::Reached;

    const double rest = song.length.seconds * (1 - share);
    int count = asked;
    if (!asked) count = writing > 0 ? std::min(partsAtOnce(), int(rendering / writing)) : 1;
    count = std::min(count, int(rest / kPartSeconds));
    if (count < 2) return LoopEnd::Reached;
    const pc::u32 first = ticksPlayed();
    std::vector<kvb::u32> starts;
    for (int i = 0; i < count; ++i)
        starts.push_back(
            first + kvb::u32(pc::u64(song.length.ticks - first) * pc::u64(i) / pc::u64(count)));
    parts.start(starts, frameBytes);
    return LoopEnd::Reached;
}

} // namespace

int renderWithMixer(const Options& o, kvb::Module& m, const Song& song,
                    const OutputTarget& target) {
    kvb::resetDeviceTables();
    if (!kvb::mixerAllocate()) {
        report(target.name, "not enough memory for the mixer");
        return 1;
    }
    kvb::mixerReset();
    kvb::installMixerOperations();
    const bool stereo = !o.mono, sixteen = !o.eightBit;
    kvb::mixerSetAmplification(kvb::u16(o.amplification));
    kvb::mixerSetMixFrequency(kvb::u16(o.rate));
    kvb::mixerSetOutputFormat(stereo, sixteen);
    kvb::mixerSetSignedOutput(sixteen); // WAV: 16-bit signed, 8-bit unsigned
    kvb::mixerSetInterpolation(o.interpolation);
    kvb::mixerSetRamping(o.ramp);
    kvb::outputMode = kvb::u16((stereo ? kvb::CAP_STEREO : 0) | (sixteen ? kvb::CAP_16BIT : 0));

    startSong(o, m, song);
    kvb::play(m);
    const kvb::u32 frameBytes = kvb::mixerFrameBytes();
    const bool byTicks = o.seconds == 0;

    PcmOutput w;
    if (!w.open(target, PcmFormat{o.rate, stereo ? 2 : 1, sixteen ? 16 : 8}, o.raw)) {
        report(target.name, w.error());
        return 1;
    }
    pc::u64 total = o.seconds > 0 ? pc::u64(std::llround(o.seconds * o.rate)) : ~pc::u64(0);
    // RIFF sizes are 32-bit: a WAV ends there, raw data goes on.
    const pc::u64 wavFrames = kMaxWavData / frameBytes;
    if (!o.raw && songSeconds(o, song) * o.rate > double(wavFrames)) {
        warn(target.name, "a WAV file holds " + clockText(double(wavFrames) / o.rate) +
                              " at this rate and layout; it ends there (--raw goes on)");
        total = wavFrames;
    }
    pc::u64 done = 0;
    LoopEnd end = LoopEnd::Reached;

    // A long song in parts at once, where the machine has the processors and
    // they pay. Not for a song near a WAV file's 4 GB limit: only one process
    // may cut the data there.
    Parts parts;
    const int most = o.jobs ? int(o.jobs) : partsAtOnce();
    if (byTicks && most > 1 && song.loops <= 1 && song.length.complete && !target.stream &&
        song.length.seconds * o.rate < double(kMaxWavData / frameBytes) / 2 &&
        song.length.seconds >= 2 * kPartSeconds) {
        end = renderStart(w, frameBytes, song, done, parts, o.jobs ? most : 0);
    }
    if (end == LoopEnd::Reached && parts.running()) {
        const pc::u64 at = w.dataOffset() + done * frameBytes;
        pc::u64 frames = 0;
        if (parts.gather(w, at, frames)) {
            done += frames;
        } else if (stopSignal()) {
            end = LoopEnd::Stopped;
        } else if (w.error().empty()) {
            // Without the copies' parts: the rest here, from where they were made.
            end = renderLoop(w, frameBytes, total, true, atSongEnd, done);
        }
    } else if (end == LoopEnd::Reached) {
        end = renderLoop(w, frameBytes, total, byTicks, atSongEnd, done);
    }
    if (end == LoopEnd::Stopped) return interrupted(w);
    // A failed writer: finish() says why.
    kvb::stop(m);
    return finish(w, target) ? 0 : 1;
}

int renderWithCard(const Options& o, kvb::Module& m, const Song& song, const OutputTarget& target) {
    pc::Machine& machine = *pc::Machine::current();
    const char* cardsVariable = std::getenv("ZK_CARDS");
    std::string cards = cardsVariable ? cardsVariable : "";
    int number = 1;
    if (o.device == Device::SoundBlaster && cards.empty()) cards = "sb16";
    if (o.device == Device::Gus) number = 2, cards = cards.empty() ? "gus" : cards;
    if (o.device == Device::InterWave) number = 3, cards = cards.empty() ? "interwave" : cards;
    if (o.device == Device::None || o.device == Device::Auto) {
        report("--render needs --device mixer, sb, gus or interwave");
        return 2;
    }
    pc::CardSet installed = pc::installCards(machine, cards);
    if (!installed.error.empty()) {
        report("ZK_CARDS=" + cards + ": " + installed.error);
        return 1;
    }
    applySettings(o);
    if (!initCard(number, o.device)) return 1;
    kvb::setOutputMode(wantedOutputMode(o));
    kvb::mixerSetInterpolation(o.interpolation); // the Sound Blaster plays the mixer's output
    kvb::mixerSetRamping(o.ramp);
    // A Sound Blaster plays what its model can; the file takes that layout.
    bool stereo = !o.mono, sixteen = !o.eightBit;
    if (number == 1) {
        const kvb::u16 mode = kvb::getOutputMode();
        stereo = (mode & kvb::CAP_STEREO) != 0;
        sixteen = (mode & kvb::CAP_16BIT) != 0;
        if ((stereo == o.mono || sixteen == o.eightBit) && !o.quiet)
            report(std::string("the ") + kvb::deviceName() + " plays " +
                   (stereo ? "stereo" : "mono") + " " + (sixteen ? "16" : "8") + "-bit");
    }

    PcmOutput w;
    CardCapture capture(w, target, o.raw, stereo ? 2 : 1, sixteen ? 16 : 8);
    machine.setAudioSink(&capture);
    // The card first plays the buffer's start-up fill: one pass of silence.
    pc::u64 latency = 0;
    if (number == 1) latency = kvb::sbBufferSize() / ((stereo ? 2u : 1u) * (sixteen ? 2u : 1u));

    Song counted = song;
    // Only the Sound Blaster's mixer tells the frame the song ends at.
    if (number != 1) counted.length.complete = false;
    startSong(o, m, counted);
    kvb::play(m);

    const pc::Time start = machine.now();
    const double seconds = songSeconds(o, song);
    // Virtual time runs until the file has all it needs (or far beyond).
    const pc::Time giveUp = start + pc::Time((seconds + 10) * double(pc::kSecond));
    bool rateTold = false;
    while (!capture.failed() && machine.now() < giveUp && !stopSignal()) {
        machine.advanceBy(10 * pc::kMillisecond);
        pc::u32 rate = capture.rate();
        if (rate == 0) continue;
        // A wavetable card mixes at a rate of its own, whatever --rate asks.
        if (number != 1 && rate != o.rate && !rateTold && !o.quiet)
            report(std::string("the ") + kvb::deviceName() + " plays at " + std::to_string(rate) +
                   " Hz");
        rateTold = true;
        if (o.seconds > 0 || number != 1)
            capture.setLimit(pc::u64(std::llround(seconds * rate)));
        else if (songEnded())
            capture.setLimit(latency + endFrame());
        if (capture.full()) break;
    }
    kvb::stop(m);
    kvb::shutdownSound();
    machine.setAudioSink(nullptr);
    if (stopSignal()) return interrupted(w);
    if (capture.failed()) {
        w.abandon();
        return 1;
    }
    return finish(w, target) ? 0 : 1;
}

} // namespace zkplay
