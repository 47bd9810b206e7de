// The output that hears nothing.
#include "host/AudioOutput.h"

namespace host {

namespace {

class NullAudio : public AudioOutput {
  public:
    void write(pc::AudioSource, const pc::i16*, pc::u32, pc::u32, pc::Time) override {}
    const char* kind() const override { return "null"; }
};

} // namespace

std::unique_ptr<AudioOutput> makeNullAudio() {
    return std::make_unique<NullAudio>();
}

} // namespace host
