#include "Render.h"

#include "Session.h"
#include "host/WavWriter.h"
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

namespace zkplay {

namespace {

constexpr kvb::u32 kPieceFrames = 4096;

bool finish(host::WavWriter& w, const std::string& path) {
    if (!w.isOpen()) {
        std::fprintf(stderr, "zkplay: nothing was played into %s\n", path.c_str());
        return false;
    }
    if (!w.close()) {
        std::fprintf(stderr, "zkplay: %s\n", w.error().c_str());
        return false;
    }
    return true;
}

// What a card hands the machine's sink, into the WAV file in the layout of
// the output mode in force, up to a frame count known once the song ends.
class CardCapture : public pc::AudioSink {
public:
    CardCapture(host::WavWriter& writer, const std::string& path, int channels, int bits)
        : writer_(writer), path_(path), channels_(channels), bits_(bits) {}

    void write(pc::AudioSource, const pc::i16* frames, pc::u32 count, pc::u32 rate, pc::Time) override {
        if (failed_) return;
        if (!writer_.isOpen()) {
            if (!writer_.open(path_, host::WavFormat{rate, channels_, bits_})) {
                std::fprintf(stderr, "zkplay: %s\n", writer_.error().c_str());
                failed_ = true;
                return;
            }
        }
        pc::u64 room = limit_ > frames_ ? limit_ - frames_ : 0;
        pc::u32 n = pc::u32(std::min<pc::u64>(count, room));
        if (n && !writer_.writeFrames(frames, n)) failed_ = true;
        frames_ += n;
    }
    void setLimit(pc::u64 frames) { limit_ = frames; }
    pc::u64 frames() const { return frames_; }
    bool full() const { return frames_ >= limit_; }
    bool failed() const { return failed_; }
    pc::u32 rate() const { return writer_.isOpen() ? writer_.format().rate : 0; }

private:
    host::WavWriter& writer_;
    std::string path_;
    int channels_, bits_;
    pc::u64 limit_ = ~pc::u64(0);
    pc::u64 frames_ = 0;
    bool failed_ = false;
};

} // namespace

int renderWithMixer(const Options& o, kvb::Module& m, const kvb::SongLength& length) {
    kvb::resetDeviceTables();
    if (!kvb::mixerAllocate()) {
        std::fprintf(stderr, "zkplay: Not enough memory\n");
        return 1;
    }
    kvb::mixerReset();
    kvb::installMixerOperations();
    const bool stereo = !o.mono, sixteen = !o.eightBit;
    kvb::mixerSetAmplification(kvb::u16(o.amplification));
    kvb::mixerSetMixFrequency(kvb::u16(o.rate));
    kvb::mixerSetOutputFormat(stereo, sixteen);
    kvb::mixerSetSignedOutput(sixteen); // WAV: 16-bit signed, 8-bit unsigned
    kvb::outputMode = kvb::u16((stereo ? kvb::CAP_STEREO : 0) | (sixteen ? kvb::CAP_16BIT : 0));

    kvb::preparePlay(m);
    countTicks(o.seconds > 0 ? 0 : length.ticks);
    kvb::voiceOps.setTickHandler(countingTick);
    kvb::play(m);

    host::WavWriter w;
    if (!w.open(o.output, host::WavFormat{o.rate, stereo ? 2 : 1, sixteen ? 16 : 8})) {
        std::fprintf(stderr, "zkplay: %s\n", w.error().c_str());
        return 1;
    }
    const kvb::u32 frameBytes = kvb::mixerFrameBytes();
    pc::u64 total = o.seconds > 0 ? pc::u64(std::llround(o.seconds * o.rate)) : ~pc::u64(0);
    pc::u64 done = 0;
    while (done < total) {
        kvb::u32 n;
        if (o.seconds > 0) {
            n = kvb::u32(std::min<pc::u64>(kPieceFrames, total - done));
        } else {
            // One tick at a time, so the song ends exactly where its last tick does.
            kvb::i32 untilTick = kvb::mixerFramesUntilTick();
            if (untilTick == 0 && ticksPlayed() >= length.ticks) break;
            n = untilTick == 0 ? 1 : kvb::u32(std::min<kvb::i32>(untilTick, kPieceFrames));
        }
        // Rendered straight into the file's next block.
        std::span<kvb::u8> room = w.room(frameBytes);
        n = std::min<kvb::u32>(n, kvb::u32(room.size() / frameBytes));
        if (n == 0) break; // the writer has failed: finish() says why
        kvb::mixerRender(room.data(), n * frameBytes);
        if (!w.commit(std::size_t(n) * frameBytes)) break;
        done += n;
    }
    kvb::stop(m);
    return finish(w, o.output) ? 0 : 1;
}

int renderWithCard(const Options& o, kvb::Module& m, const kvb::SongLength& length) {
    pc::Machine& machine = *pc::Machine::current();
    const char* cardsVariable = std::getenv("ZK_CARDS");
    std::string cards = cardsVariable ? cardsVariable : "";
    int number = 1;
    if (o.device == Device::SoundBlaster && cards.empty()) cards = "sb16";
    if (o.device == Device::Gus) number = 2, cards = cards.empty() ? "gus" : cards;
    if (o.device == Device::InterWave) number = 3, cards = cards.empty() ? "interwave" : cards;
    if (o.device == Device::None || o.device == Device::Auto) {
        std::fprintf(stderr, "zkplay: --render needs --device mixer, sb, gus or interwave\n");
        return 1;
    }
    pc::CardSet installed = pc::installCards(machine, cards);
    if (!installed.error.empty()) {
        std::fprintf(stderr, "zkplay: %s\n", installed.error.c_str());
        return 1;
    }
    applySettings(o);
    if (kvb::initSound(number) != kvb::DEVICE_OK) {
        std::fprintf(stderr, "Initialisation error :\n%s\n", kvb::soundErrorText());
        return 1;
    }
    kvb::setOutputMode(wantedOutputMode(o));
    // A Sound Blaster plays what its model can; the file takes that layout.
    bool stereo = !o.mono, sixteen = !o.eightBit;
    if (number == 1) {
        const kvb::u16 mode = kvb::getOutputMode();
        stereo = (mode & kvb::CAP_STEREO) != 0;
        sixteen = (mode & kvb::CAP_16BIT) != 0;
        if (stereo == o.mono || sixteen == o.eightBit)
            std::fprintf(stderr, "zkplay: the %s plays %s %d-bit\n", kvb::deviceName(),
                         stereo ? "stereo" : "mono", sixteen ? 16 : 8);
    }

    host::WavWriter w;
    CardCapture capture(w, o.output, stereo ? 2 : 1, sixteen ? 16 : 8);
    machine.setAudioSink(&capture);
    // The card first plays the buffer's start-up fill: one pass of silence.
    pc::u64 latency = 0;
    if (number == 1) latency = kvb::sbBufferSize() / ((stereo ? 2u : 1u) * (sixteen ? 2u : 1u));

    kvb::preparePlay(m);
    countTicks(o.seconds > 0 || number != 1 ? 0 : length.ticks);
    kvb::voiceOps.setTickHandler(countingTick);
    kvb::play(m);

    const pc::Time start = machine.now();
    const double seconds = o.seconds > 0 ? o.seconds : length.seconds;
    // Virtual time runs until the file has all it needs (or far beyond).
    const pc::Time giveUp = start + pc::Time((seconds + 10) * double(pc::kSecond));
    while (!capture.failed() && machine.now() < giveUp) {
        machine.advanceBy(10 * pc::kMillisecond);
        pc::u32 rate = capture.rate();
        if (rate == 0) continue;
        if (o.seconds > 0 || number != 1) capture.setLimit(pc::u64(std::llround(seconds * rate)));
        else if (songEnded()) capture.setLimit(latency + endFrame());
        if (capture.full()) break;
    }
    kvb::stop(m);
    kvb::shutdownSound();
    machine.setAudioSink(nullptr);
    if (capture.failed()) {
        w.abandon();
        return 1;
    }
    return finish(w, o.output) ? 0 : 1;
}

} // namespace zkplay
