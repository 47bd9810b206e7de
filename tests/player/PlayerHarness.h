// Runs the Player on the silence device in virtual time and records, per
// tick and per track, what reached the device: frequency, volume, panning,
// note starts, whether the voice sounds; and where the song stood.
//
// The recorder sits between the player and the silence device: it takes the
// device's voice operations, notes every call and passes it on, and wraps the
// tick handler so that a frame is taken after every tick.
#pragma once

#include "host/Headless.h"
#include "sound/Player.h"
#include "sound/SampleStorage.h"
#include "sound/SoundDevice.h"
#include "sound/SoundLibrary.h"

#include <gtest/gtest.h>

#include <utility>
#include <vector>

namespace zktest {

struct VoiceFrame {
    kvb::i32 frequency = 0; // Hz last set
    int volume = 0;         // 0..16384 last set
    int panning = 0;        // -64..64 last set
    int starts = 0;         // startVoice calls during this tick
    int offsets = 0;        // setVoiceOffset calls during this tick
    kvb::u32 offset = 0;    // bytes of the last setVoiceOffset
    bool active = false;    // the device's voice sounds after the tick
};

struct TickFrame {
    VoiceFrame voices[kvb::MAX_TRACKS];
    kvb::u16 position = 0;
    kvb::u16 row = 0;
    bool rowTick = false; // this tick read a row
};

class PlayerHarness {
  public:
    PlayerHarness() {
        machine_.makeCurrent();
        kvb::resetSoundLibrary();
        EXPECT_EQ(kvb::initSound(0), kvb::DEVICE_OK);
        current() = this;
        device_ = kvb::voiceOps;
        kvb::voiceOps.setTickHandler = onSetTickHandler;
        kvb::voiceOps.setVoiceVolume = onVolume;
        kvb::voiceOps.setVoicePanning = onPanning;
        kvb::voiceOps.setVoiceFrequency = onFrequency;
        kvb::voiceOps.startVoice = onStart;
        kvb::voiceOps.setVoiceOffset = onOffset;
    }
    ~PlayerHarness() {
        kvb::Player& p = kvb::player();
        if (p.module) kvb::stop(*p.module);
        if (kvb::soundDevice.stopOutput) kvb::soundDevice.stopOutput();
        current() = nullptr;
    }
    PlayerHarness(const PlayerHarness&) = delete;
    PlayerHarness& operator=(const PlayerHarness&) = delete;

    pc::Machine& machine() { return machine_.machine(); }

    // Prepares and plays the module; the first tick reads row 0.
    void start(kvb::Module& module) {
        kvb::preparePlay(module);
        kvb::play(module);
    }

    // Lets virtual time pass until n more ticks ran.
    void runTicks(int n) {
        size_t target = frames_.size() + size_t(n);
        // A tick at the slowest tempo comes within 0.2 s; allow for far more.
        for (long guard = 0; frames_.size() < target && guard < 1000000; ++guard)
            machine_.advanceBy(pc::kMillisecond);
        ASSERT_EQ(frames_.size(), target) << "the device stopped ticking";
    }

    const std::vector<TickFrame>& frames() const { return frames_; }
    const TickFrame& frame(size_t tick) const { return frames_.at(tick); }
    const VoiceFrame& voice(size_t tick, int track) const { return frames_.at(tick).voices[track]; }
    void clearFrames() { frames_.clear(); }
    // (position, row) of every row read, in order.
    std::vector<std::pair<int, int>> rowsPlayed() const {
        std::vector<std::pair<int, int>> rows;
        for (const TickFrame& f : frames_)
            if (f.rowTick) rows.emplace_back(f.position, f.row);
        return rows;
    }
    // Ticks of each row read, in order.
    std::vector<int> rowLengths() const {
        std::vector<int> lengths;
        for (const TickFrame& f : frames_) {
            if (f.rowTick) lengths.push_back(0);
            if (!lengths.empty()) ++lengths.back();
        }
        return lengths;
    }

  private:
    static PlayerHarness*& current() {
        static PlayerHarness* h = nullptr;
        return h;
    }
    static void tick() {
        PlayerHarness* h = current();
        if (!h || !h->handler_) return;
        h->handler_();
        for (int v = 0; v < kvb::MAX_TRACKS; ++v)
            h->now_.voices[v].active = h->device_.isVoiceActive(v) != 0;
        h->now_.position = kvb::player().position;
        h->now_.row = kvb::player().row;
        h->now_.rowTick = kvb::player().rowsRead != h->rowsRead_;
        h->rowsRead_ = kvb::player().rowsRead;
        h->frames_.push_back(h->now_);
        for (VoiceFrame& v : h->now_.voices)
            v.starts = v.offsets = 0;
    }
    static bool valid(int v) { return v >= 0 && v < kvb::MAX_TRACKS; }
    static void onSetTickHandler(kvb::TickHandler handler) {
        current()->handler_ = handler;
        current()->device_.setTickHandler(tick);
    }
    static void onVolume(int v, int volume) {
        if (valid(v)) current()->now_.voices[v].volume = volume;
        current()->device_.setVoiceVolume(v, volume);
    }
    static void onPanning(int v, int panning) {
        if (valid(v)) current()->now_.voices[v].panning = panning;
        current()->device_.setVoicePanning(v, panning);
    }
    static void onFrequency(int v, kvb::i32 hz) {
        if (valid(v)) current()->now_.voices[v].frequency = hz;
        current()->device_.setVoiceFrequency(v, hz);
    }
    static void onStart(int v, kvb::Sample* sample) {
        if (valid(v)) ++current()->now_.voices[v].starts;
        current()->device_.startVoice(v, sample);
    }
    static void onOffset(int v, kvb::u32 bytes) {
        if (valid(v)) {
            ++current()->now_.voices[v].offsets;
            current()->now_.voices[v].offset = bytes;
        }
        current()->device_.setVoiceOffset(v, bytes);
    }

    host::PlainPc machine_;
    kvb::VoiceOperations device_{};
    kvb::TickHandler handler_ = nullptr;
    TickFrame now_;
    kvb::u32 rowsRead_ = 0;
    std::vector<TickFrame> frames_;
};

} // namespace zktest
