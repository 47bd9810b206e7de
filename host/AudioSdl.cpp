// The host's audio device through SDL2. Each card feeds its own FIFO at its
// own rate; the device's callback mixes them (saturating) at the device rate.
#include "host/AudioFifo.h"
#include "host/AudioOutput.h"

#include <SDL.h>

#include <algorithm>
#include <array>
#include <memory>
#include <vector>

namespace host {

namespace {

// Small, so that little time passes between a card's sound and its playing; the device may still
// settle on another size, which is why open reads have.samples.
constexpr int kDeviceFrames = 256;          // frames per callback
constexpr pc::u32 kTargetMilliseconds = 10; // FIFO level kept beyond one callback
constexpr pc::u32 kCapacityMilliseconds = 500;

// The machine's side calls write while SDL's audio thread runs callback. The two meet only in the
// FIFOs, and mix_ belongs to the callback once the device is unpaused.
class SdlAudio : public AudioOutput {
  public:
    ~SdlAudio() override { close(); }

    bool open(std::string* error) {
        if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
            if (error) *error = std::string("no audio: ") + SDL_GetError();
            return false;
        }
        // Set before the device is tried, so that close still gives the subsystem back when the
        // open below fails.
        initialised_ = true;
        SDL_AudioSpec want{};
        want.freq = 48000;
        want.format = AUDIO_S16SYS;
        want.channels = 2;
        want.samples = kDeviceFrames;
        want.callback = &SdlAudio::callback;
        want.userdata = this;
        SDL_AudioSpec have{};
        device_ = SDL_OpenAudioDevice(nullptr, 0, &want, &have, SDL_AUDIO_ALLOW_FREQUENCY_CHANGE);
        if (device_ == 0) {
            if (error) *error = std::string("cannot open the audio device: ") + SDL_GetError();
            return false;
        }
        pc::u32 rate = pc::u32(have.freq);
        // Two callbacks' worth or 10 ms, whichever is more: 256 samples at 48000 Hz give max(512,
        // 480) = 512 frames, while at 96000 Hz the 960 frames of 10 ms win.
        pc::u32 target = std::max<pc::u32>(2 * have.samples, rate * kTargetMilliseconds / 1000);
        for (auto& f : fifos_)
            f = std::make_unique<AudioFifo>(rate, rate * kCapacityMilliseconds / 1000, target);
        mix_.resize(std::size_t(have.samples) * 2 * 4);
        // The device opens paused. The FIFOs must exist before this line, since the callback
        // follows their pointers without a null check.
        SDL_PauseAudioDevice(device_, 0);
        return true;
    }

    void write(pc::AudioSource source, const pc::i16* frames, pc::u32 count, pc::u32 rate,
               pc::Time) override {
        if (device_ == 0) return;
        fifos_[std::size_t(source) % fifos_.size()]->push(frames, count, rate);
    }

    // Closing the device ends the callbacks, so the FIFOs can go afterwards. Each step clears its
    // mark, which makes a second call, such as the destructor's, do nothing.
    bool close(pc::Time = 0) override {
        if (device_ != 0) SDL_CloseAudioDevice(device_);
        device_ = 0;
        if (initialised_) SDL_QuitSubSystem(SDL_INIT_AUDIO);
        initialised_ = false;
        return true;
    }
    const char* kind() const override { return "sdl"; }

  private:
    static void callback(void* user, Uint8* stream, int bytes) {
        auto* self = static_cast<SdlAudio*>(user);
        pc::u32 frames = pc::u32(bytes) / 4;
        if (self->mix_.size() < std::size_t(frames) * 2) self->mix_.resize(std::size_t(frames) * 2);
        // mixInto adds to what is there, so the buffer starts from zero; a FIFO with too few
        // frames then adds nothing to the rest.
        std::fill(self->mix_.begin(), self->mix_.begin() + frames * 2, 0);
        for (auto& f : self->fifos_)
            f->mixInto(self->mix_.data(), frames);
        auto* out = reinterpret_cast<pc::i16*>(stream);
        for (pc::u32 i = 0; i < frames * 2; ++i)
            out[i] = pc::i16(std::clamp(self->mix_[i], -32768, 32767));
    }

    SDL_AudioDeviceID device_ = 0;
    bool initialised_ = false;
    std::array<std::unique_ptr<AudioFifo>, 3> fifos_;
    std::vector<pc::i32> mix_;
};

} // namespace

std::unique_ptr<AudioOutput> makeSdlAudio(std::string* error) {
    auto out = std::make_unique<SdlAudio>();
    if (!out->open(error)) return nullptr;
    return out;
}

} // namespace host
