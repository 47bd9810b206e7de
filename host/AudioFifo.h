// The small FIFO between the cards and the host's audio device. The machine
// side pushes each card's frames at the card's own rate; they are resampled
// (linear interpolation) to the device rate on the way in, with the ratio
// nudged by at most half a percent (steered by the averaged level) so that the fill level stays at
// its target: no drift between the two clocks, no underrun while the machine keeps time, and a
// latency of about the target.
//
// One producer (whoever holds the machine's CPU) and one consumer (the
// host's audio thread); the indices are atomic, nothing else is shared.
#pragma once

#include "pc/Types.h"

#include <atomic>
#include <vector>

namespace host {

class AudioFifo {
  public:
    // capacityFrames: the most it holds; targetFrames: the level it keeps.
    AudioFifo(pc::u32 deviceRate, pc::u32 capacityFrames, pc::u32 targetFrames);

    // Producer: interleaved stereo frames at `rate`.
    void push(const pc::i16* frames, pc::u32 count, pc::u32 rate);
    // Consumer: adds up to `count` frames into `out` (interleaved stereo,
    // saturating); returns how many it had. After running dry it waits
    // until the target level is reached again before it gives more.
    pc::u32 mixInto(pc::i32* out, pc::u32 count);

    pc::u32 level() const;
    pc::u32 deviceRate() const { return deviceRate_; }
    pc::u32 target() const { return target_; }
    pc::u64 dropped() const { return dropped_.load(); }
    pc::u64 underruns() const { return underruns_.load(); }

  private:
    void store(pc::i16 left, pc::i16 right);

    const pc::u32 deviceRate_;
    const pc::u32 capacity_;
    const pc::u32 target_;
    std::vector<pc::i16> ring_;
    std::atomic<pc::u64> written_{0};
    std::atomic<pc::u64> read_{0};
    std::atomic<pc::u64> dropped_{0};
    std::atomic<pc::u64> underruns_{0};
    bool priming_ = true; // consumer only

    // Resampler state (producer only).
    pc::u32 sourceRate_ = 0;
    double phase_ = 0; // position of the next output between previous_ and the next input
    pc::i16 previous_[2] = {0, 0};
    bool havePrevious_ = false;
    double smoothedLevel_ = 0;
};

} // namespace host
