// A WAV file of what the cards play: 16-bit stereo at the rate of the first
// card heard. Frames at another rate (a card that changed its rate, a second
// card) are resampled to it.
#include "host/AudioFifo.h"
#include "host/AudioOutput.h"
#include "host/WavWriter.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <vector>

namespace host {

namespace {

class WavAudio : public AudioOutput {
  public:
    explicit WavAudio(std::string path) : path_(std::move(path)) {}
    // A run that ends before its close (a failed start) leaves no file.
    ~WavAudio() override {
        if (writer_.isOpen()) close();
    }

    bool check(std::string* error) {
        // Created and dropped at once: a path that cannot be written fails here.
        WavWriter probe;
        if (!probe.open(path_, WavFormat{})) {
            if (error) *error = probe.error();
            return false;
        }
        probe.abandon();
        return true;
    }

    void write(pc::AudioSource source, const pc::i16* frames, pc::u32 count, pc::u32 rate,
               pc::Time) override {
        if (count == 0 || rate == 0 || closed_) return;
        if (!writer_.isOpen()) {
            if (openFailed_) return;
            WavFormat f;
            f.rate = rate;
            if (!writer_.open(path_, f)) {
                openFailed_ = true;
                return;
            }
        }
        if (rate == writer_.format().rate) {
            writer_.writeFrames(frames, count);
            return;
        }
        auto& fifo = resamplers_[std::size_t(source) % resamplers_.size()];
        if (!fifo) fifo.emplace(writer_.format().rate, 1u << 16, 0);
        fifo->push(frames, count, rate);
        std::vector<pc::i32> mixed(std::size_t(fifo->level()) * 2, 0);
        pc::u32 n = fifo->mixInto(mixed.data(), fifo->level());
        std::vector<pc::i16> out(std::size_t(n) * 2);
        for (std::size_t i = 0; i < out.size(); ++i)
            out[i] = pc::i16(mixed[i]);
        writer_.writeFrames(out.data(), n);
    }

    bool close(pc::Time heard = 0) override {
        if (closed_) return ok_;
        closed_ = true;
        if (!writer_.isOpen() && !openFailed_) writeSilence(heard);
        if (openFailed_) ok_ = false;
        if (writer_.isOpen()) ok_ = writer_.close();
        // A recording that could not be written is gone: say why.
        if (!ok_) std::fprintf(stderr, "ZK_AUDIO=wav: %s\n", writer_.error().c_str());
        return ok_;
    }
    const char* kind() const override { return "wav"; }

  private:
    // No card played (the silent device, a machine without one): the file
    // still comes, as long as the run and as quiet.
    void writeSilence(pc::Time heard) {
        const WavFormat f;
        if (!writer_.open(path_, f)) {
            openFailed_ = true;
            return;
        }
        std::uint64_t bytes = heard > 0
                                  ? std::uint64_t((unsigned __int128)heard * f.rate / pc::kSecond) *
                                        std::uint64_t(f.frameBytes())
                                  : 0;
        std::fprintf(stderr, "ZK_AUDIO=wav: no sound card played; %s holds %.1f s of silence\n",
                     path_.c_str(), double(heard > 0 ? heard : 0) / double(pc::kSecond));
        constexpr std::size_t kBlock = std::size_t(1) << 16;
        while (bytes > 0) {
            const std::size_t n = std::size_t(std::min<std::uint64_t>(bytes, kBlock));
            std::span<pc::u8> room = writer_.room(n);
            if (room.size() < n) return;
            std::fill(room.begin(), room.begin() + std::ptrdiff_t(n), pc::u8(0));
            if (!writer_.commit(n)) return;
            bytes -= n;
        }
    }

    std::string path_;
    WavWriter writer_;
    std::array<std::optional<AudioFifo>, 3> resamplers_;
    bool closed_ = false;
    bool ok_ = true;
    bool openFailed_ = false; // the file could not be made: the run says why at its end
};

} // namespace

std::unique_ptr<AudioOutput> makeWavAudio(const std::string& path, std::string* error) {
    auto out = std::make_unique<WavAudio>(path);
    if (!out->check(error)) return nullptr;
    return out;
}

} // namespace host
