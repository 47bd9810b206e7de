#include "host/AudioFifo.h"

#include <algorithm>
#include <cmath>

namespace host {

namespace {
constexpr double kMaxAdjust = 0.005; // half a percent: about 9 cents at most
constexpr double kGain = 0.02;       // ratio change per unit of relative level error
constexpr double kSmoothing = 0.01;  // the level is averaged over about 100 pushes
} // namespace

AudioFifo::AudioFifo(pc::u32 deviceRate, pc::u32 capacityFrames, pc::u32 targetFrames)
    : deviceRate_(std::max<pc::u32>(deviceRate, 1)),
      capacity_(std::max<pc::u32>(capacityFrames, 2)),
      target_(std::min(targetFrames, capacity_ / 2)), ring_(std::size_t(capacity_) * 2, 0) {}

pc::u32 AudioFifo::level() const {
    return pc::u32(written_.load() - read_.load());
}

void AudioFifo::store(pc::i16 left, pc::i16 right) {
    pc::u64 w = written_.load(std::memory_order_relaxed);
    if (w - read_.load(std::memory_order_acquire) >= capacity_) {
        dropped_.fetch_add(1, std::memory_order_relaxed);
        return;
    }
    std::size_t at = std::size_t(w % capacity_) * 2;
    ring_[at] = left;
    ring_[at + 1] = right;
    written_.store(w + 1, std::memory_order_release);
}

void AudioFifo::push(const pc::i16* frames, pc::u32 count, pc::u32 rate) {
    if (count == 0 || rate == 0) return;
    if (rate != sourceRate_) {
        sourceRate_ = rate;
        phase_ = 0;
    }
    // Source frames per output frame, nudged toward the target level.
    // The level saw-tooths with every device callback: steer by its average.
    smoothedLevel_ += (double(level()) - smoothedLevel_) * kSmoothing;
    double error = (smoothedLevel_ - double(target_)) / double(std::max<pc::u32>(target_, 1));
    double adjust = target_ == 0 ? 1.0 : 1.0 + std::clamp(error * kGain, -kMaxAdjust, kMaxAdjust);
    if (rate == deviceRate_ && adjust == 1.0 && phase_ == 0) {
        // Same clock, level on target: the frames pass unchanged.
        for (pc::u32 i = 0; i < count; ++i)
            store(frames[2 * i], frames[2 * i + 1]);
        previous_[0] = frames[2 * count - 2];
        previous_[1] = frames[2 * count - 1];
        havePrevious_ = true;
        return;
    }
    const double step = double(rate) / double(deviceRate_) * adjust;
    if (!havePrevious_) {
        previous_[0] = frames[0];
        previous_[1] = frames[1];
        havePrevious_ = true;
    }
    // Outputs lie between previous_ (at 0) and frames[0] (at 1), then
    // between consecutive input frames; phase_ counts from previous_.
    const pc::i16* prev = previous_;
    for (pc::u32 i = 0; i < count; ++i) {
        const pc::i16* next = frames + 2 * i;
        while (phase_ < 1.0) {
            double t = phase_;
            pc::i16 l = pc::i16(std::lround(prev[0] + (next[0] - prev[0]) * t));
            pc::i16 r = pc::i16(std::lround(prev[1] + (next[1] - prev[1]) * t));
            store(l, r);
            phase_ += step;
        }
        phase_ -= 1.0;
        prev = next;
    }
    previous_[0] = prev[0];
    previous_[1] = prev[1];
}

pc::u32 AudioFifo::mixInto(pc::i32* out, pc::u32 count) {
    pc::u64 r = read_.load(std::memory_order_relaxed);
    pc::u64 w = written_.load(std::memory_order_acquire);
    pc::u32 available = pc::u32(w - r);
    if (priming_) {
        if (available < target_ || available == 0) return 0;
        priming_ = false;
    }
    pc::u32 n = std::min(available, count);
    for (pc::u32 i = 0; i < n; ++i) {
        std::size_t at = std::size_t((r + i) % capacity_) * 2;
        out[2 * i] += ring_[at];
        out[2 * i + 1] += ring_[at + 1];
    }
    read_.store(r + n, std::memory_order_release);
    if (n < count) {
        underruns_.fetch_add(1, std::memory_order_relaxed);
        priming_ = true;
    }
    return n;
}

} // namespace host
