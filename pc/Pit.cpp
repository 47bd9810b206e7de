#include "pc/Pit.h"

#include "pc/Machine.h"

namespace pc {

namespace {
constexpr u16 kCounter0 = 0x40;
constexpr u16 kControl = 0x43;
constexpr u16 kSystemPortB = 0x61;
constexpr u8 kGate2 = 0x01;       // port 0x61 bit 0: channel 2 gate
constexpr u8 kSpeakerData = 0x02; // bit 1: speaker follows channel 2
constexpr u8 kRefresh = 0x10;     // bit 4: toggles every 15 us
constexpr u8 kOut2 = 0x20;        // bit 5: channel 2 output
} // namespace

Pit::Pit(Machine& machine) : machine_(machine) {
    machine_.claimPorts(kCounter0, 4, this);
    machine_.claimPorts(kSystemPortB, 1, this);
    // The BIOS starts channel 0 in mode 3 with divisor 65536: 18.2 Hz.
    load(0, 65536);
}

Time Pit::periodEnd(const Channel& c, u64 periods) const {
    // Absolute from the load time, so periods never drift.
    __int128 counts = static_cast<__int128>(c.reload) * periods;
    __int128 ns = (counts * kSecond + (kPitClockHz - 1)) / kPitClockHz;
    return c.start + static_cast<Time>(ns);
}

u16 Pit::currentCount(const Channel& c) const {
    if (!c.running) return u16(c.reload);
    __int128 elapsed = static_cast<__int128>(machine_.now() - c.start) * kPitClockHz / kSecond;
    u64 period = c.reload;
    u64 within = u64(elapsed % period);
    u32 count = u32(period - within);
    if (c.mode == 3) {
        // Mode 3 counts down by two twice per period.
        count = u32((period - (within * 2) % period));
    }
    return u16(count);
}

void Pit::load(int channel, u32 count) {
    Channel& c = channels_[channel];
    c.reload = count == 0 ? 65536 : count;
    if (c.event) {
        machine_.cancel(c.event);
        c.event = 0;
    }
    c.running = true;
    c.start = machine_.now();
    c.expiries = 0;
    if (channel == 0) scheduleNext(0);
}

void Pit::scheduleNext(int channel) {
    Channel& c = channels_[channel];
    Time at = periodEnd(c, c.expiries + 1);
    c.event = machine_.schedule(at, [this, channel] { expire(channel); });
}

void Pit::expire(int channel) {
    Channel& c = channels_[channel];
    c.event = 0;
    ++c.expiries;
    if (c.mode == 0 || c.mode == 1 || c.mode == 4 || c.mode == 5) {
        c.running = false; // one-shot modes fire once
    } else {
        if (c.expiries >= (u64(1) << 40)) { // keep the arithmetic small on long runs
            c.start = machine_.now();
            c.expiries = 0;
        }
        // The next period is under way before the interrupt runs: its handler
        // may reprogram the channel (which replaces this event) or run long
        // enough to be interrupted by the next expiry.
        scheduleNext(channel);
    }
    if (channel == 0) machine_.raiseIrq(0);
}

double Pit::channel0Rate() const {
    return double(kPitClockHz) / double(channels_[0].reload);
}

bool Pit::speakerOn() const {
    return (port61_ & (kGate2 | kSpeakerData)) == (kGate2 | kSpeakerData) && channels_[2].mode == 3;
}

double Pit::speakerFrequency() const {
    return double(kPitClockHz) / double(channels_[2].reload);
}

u8 Pit::readPort(u16 port) {
    machine_.yield(Yield::Port);
    if (port == kSystemPortB) {
        u8 v = u8(port61_ & 0x0F);
        if ((machine_.now() / (15 * kMicrosecond)) & 1) v |= kRefresh;
        const Channel& c = channels_[2];
        if (c.running && (port61_ & kGate2)) {
            __int128 elapsed =
                static_cast<__int128>(machine_.now() - c.start) * kPitClockHz / kSecond;
            bool high = u64(elapsed % c.reload) < (c.reload + 1) / 2;
            if (c.mode != 3) high = u64(elapsed) >= c.reload;
            if (high) v |= kOut2;
        }
        return v;
    }
    if (port == kControl) return 0xFF;
    Channel& c = channels_[port - kCounter0];
    u16 value = c.latched ? c.latch : currentCount(c);
    u8 out;
    switch (c.access) {
    case 1:
        out = u8(value);
        c.latched = false;
        break;
    case 2:
        out = u8(value >> 8);
        c.latched = false;
        break;
    default:
        if (!c.readHigh) {
            out = u8(value);
            c.readHigh = true;
        } else {
            out = u8(value >> 8);
            c.readHigh = false;
            c.latched = false;
        }
    }
    return out;
}

void Pit::writePort(u16 port, u8 value) {
    if (port == kSystemPortB) {
        bool gateWas = port61_ & kGate2;
        port61_ = u8(value & 0x0F);
        // A rising gate restarts channel 2's count.
        if (!gateWas && (port61_ & kGate2)) {
            channels_[2].start = machine_.now();
            channels_[2].running = true;
        }
        return;
    }
    if (port == kControl) {
        int ch = value >> 6;
        if (ch == 3) return; // read-back (8254): not used by the program
        Channel& c = channels_[ch];
        int access = (value >> 4) & 3;
        if (access == 0) { // counter latch
            c.latch = currentCount(c);
            c.latched = true;
            c.readHigh = false;
            return;
        }
        c.access = access;
        c.mode = (value >> 1) & 7;
        if (c.mode > 5) c.mode -= 4; // 6 and 7 are aliases of 2 and 3
        c.writeHigh = false;
        c.readHigh = false;
        c.latched = false;
        if (ch == 0 && c.event) { // counting stops until a count is written
            machine_.cancel(c.event);
            c.event = 0;
        }
        c.running = false;
        return;
    }
    int ch = port - kCounter0;
    Channel& c = channels_[ch];
    switch (c.access) {
    case 1:
        load(ch, value);
        break;
    case 2:
        load(ch, u32(value) << 8);
        break;
    default:
        if (!c.writeHigh) {
            c.pendingLow = value;
            c.writeHigh = true;
        } else {
            c.writeHigh = false;
            load(ch, c.pendingLow | (u32(value) << 8));
        }
    }
}

} // namespace pc
