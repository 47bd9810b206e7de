// The 8253/8254 programmable interval timer at 0x40-0x43, with port 0x61
// (speaker gate and data, refresh toggle, channel 2 output).
#pragma once
#include "pc/PortDevice.h"

namespace pc {

class Pit : public PortDevice {
  public:
    explicit Pit(Machine& machine);

    u8 readPort(u16 port) override;
    void writePort(u16 port, u8 value) override;

    // Reload value of a channel (0 stands for 65536).
    u32 divisor(int channel) const { return channels_[channel].reload; }
    int mode(int channel) const { return channels_[channel].mode; }
    // Frequency of channel 0's interrupt, in Hz.
    double channel0Rate() const;
    // The speaker sounds: channel 2 gated on, speaker data bit set, square wave.
    bool speakerOn() const;
    double speakerFrequency() const;

  private:
    struct Channel {
        int mode = 3;
        int access = 3;     // 1 low, 2 high, 3 low then high
        u32 reload = 65536; // counts per period
        bool writeHigh = false;
        bool readHigh = false;
        bool latched = false;
        u16 latch = 0;
        u16 pendingLow = 0;
        bool running = false;
        Time start = 0;   // when the current count was loaded
        u64 expiries = 0; // periods completed since start
        EventId event = 0;
    };
    u16 currentCount(const Channel& c) const;
    Time periodEnd(const Channel& c, u64 periods) const;
    void load(int channel, u32 count);
    void scheduleNext(int channel);
    void expire(int channel);

    Machine& machine_;
    Channel channels_[3];
    u8 port61_ = 0;
};

} // namespace pc
