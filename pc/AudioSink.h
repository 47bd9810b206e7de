// Where the sound cards' output goes: the host audio device, a WAV file, a
// test's capture, or nowhere. Cards write their PCM as machine time passes.
#pragma once

#include "pc/Types.h"

namespace pc {

enum class AudioSource : int { SoundBlaster = 0, Gus = 1, Speaker = 2 };

class AudioSink {
  public:
    virtual ~AudioSink() = default;
    // `count` interleaved stereo frames of signed 16-bit PCM at `rate` Hz,
    // the last of which sounds at machine time `end`. A card keeps calling
    // with its own rate; the sink converts to whatever it needs.
    virtual void write(AudioSource source, const i16* frames, u32 count, u32 rate, Time end) = 0;
};

} // namespace pc
