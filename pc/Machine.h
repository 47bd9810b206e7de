// The virtual PC: one CPU (a lock), one queue of timed device events, the
// I/O port bus, interrupt vectors and the 8259 pair, physical memory.
//
// Program code (everything above pc/) runs holding the CPU. Devices schedule
// events on the machine's queue; advancing machine time takes them in time
// order and delivers the interrupts they raise at their moment, running the
// program's handlers there. In virtual time the program thread advances the
// clock itself (yields step it forward); in real time a machine thread keeps
// it level with the host's monotonic clock.
#pragma once

#include "pc/AudioSink.h"
#include "pc/PortDevice.h"
#include "pc/Registers.h"
#include "pc/Types.h"
#include "pc/ZeroedMemory.h"

#include <array>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace pc {

class Dma;
class DosServices;
class Dpmi;
class Pic;
class Pit;

// How much machine time a yield is worth in virtual time.
enum class Yield {
    Port,    // one port access: about 1 us
    Clock,   // a read of the clock or the BIOS tick count
    Poll,    // an idle poll of the keyboard or mouse: about 1 ms
    File,    // one host file operation
    Present, // the screen was presented
};

enum class ClockMode { Virtual, Real };

class Machine {
  public:
    explicit Machine(ClockMode mode = ClockMode::Virtual);
    ~Machine();
    Machine(const Machine&) = delete;
    Machine& operator=(const Machine&) = delete;

    // The machine the program runs on. Platform calls (pc/Platform.h) go to it.
    static Machine* current();
    void makeCurrent();

    ClockMode clockMode() const { return mode_; }

    // ---- time ---------------------------------------------------------
    Time now() const { return now_; }
    // Runs every event due up to `to` (and the interrupts they raise) and
    // leaves the clock at `to`. Calls made from inside an event or handler
    // are allowed and nest.
    void advance(Time to);
    void advanceBy(Time delta) { advance(now_ + delta); }
    // The program gives the machine a chance to run due interrupts.
    void yield(Yield kind);
    // Virtual-time cost of each kind of yield.
    void setYieldCost(Yield kind, Time cost);

    // ---- events -------------------------------------------------------
    using EventId = pc::EventId;
    // Schedules fn at machine time `at` (never before now). Events at the same
    // moment run in the order they were scheduled.
    EventId schedule(Time at, std::function<void()> fn);
    void cancel(EventId id);
    // Time of the earliest pending event, or -1.
    Time nextEventTime() const;

    // ---- ports --------------------------------------------------------
    void claimPorts(u16 first, u16 count, PortDevice* device);
    void releasePorts(PortDevice* device);
    u8 in8(u16 port);
    void out8(u16 port, u8 value);
    u16 in16(u16 port);
    void out16(u16 port, u16 value);

    // ---- interrupts ---------------------------------------------------
    bool interruptsEnabled() const { return interruptFlag_; }
    void disableInterrupts() { interruptFlag_ = false; }
    void enableInterrupts();
    InterruptHandler getVector(u8 vector) const { return vectors_[vector]; }
    void setVector(u8 vector, InterruptHandler handler);
    // The handler a vector held when the machine started (the BIOS's).
    InterruptHandler biosVector(u8 vector) const { return biosVectors_[vector]; }
    // A device replaces the BIOS's own handler of a vector (keyboard, mouse).
    void setBiosVector(u8 vector, InterruptHandler handler);
    // An interrupt request line goes active (edge).
    void raiseIrq(int irq);
    // Delivers every deliverable interrupt now (the interrupt flag allowing).
    void checkInterrupts();
    // Number of hardware interrupts delivered per line, for tests.
    u64 irqCount(int irq) const { return irqCounts_[irq & 15]; }
    // True while a hardware interrupt handler runs.
    bool inInterrupt() const { return interruptDepth_ > 0; }

    // Software interrupts: BIOS and driver services registered by devices.
    using Service = std::function<void(Registers&)>;
    void setService(u8 vector, Service service);
    bool hasService(u8 vector) const;
    void softwareInterrupt(u8 vector, Registers& regs);

    Pic& pic() { return *pic_; }
    Pit& pit() { return *pit_; }
    Dma& dma() { return *dma_; }
    Dpmi& dpmi() { return *dpmi_; }
    DosServices& dosServices() { return *dos_; }

    // ---- memory -------------------------------------------------------
    // Conventional memory: the first megabyte plus the high memory area.
    static constexpr u32 kConventionalSize = 0x110000;
    u8* conventional() { return memory_.data(); }
    // Host pointer for `size` bytes at a linear address: conventional memory
    // or a region mapped by a device (a linear frame buffer). Null if the
    // range is not backed.
    u8* linear(u32 address, u32 size);
    void mapRegion(u32 address, u32 size, u8* host);
    void unmapRegion(u32 address);
    bool isMapped(u32 address, u32 size) const;

    u8 peek8(u32 address) const { return memory_[address % kConventionalSize]; }
    u16 peek16(u32 address) const;
    u32 peek32(u32 address) const;
    void poke8(u32 address, u8 v) { memory_[address % kConventionalSize] = v; }
    void poke16(u32 address, u16 v);
    void poke32(u32 address, u32 v);

    // ---- BIOS time ------------------------------------------------------
    u32 biosTicks() const { return peek32(0x46C); }
    // The C library's clock, in hundredths of a second since start.
    u32 clockHundredths() const { return u32(now_ / (10 * kMillisecond)); }

    // ---- sound output ---------------------------------------------------
    void setAudioSink(AudioSink* sink) { audioSink_ = sink; }
    AudioSink* audioSink() const { return audioSink_; }

    // ---- real time and the CPU lock -------------------------------------
    // Starts the machine thread that keeps machine time level with the host
    // clock. The calling thread must hold the CPU (it does after construction).
    void startRealTime();
    void stopRealTime();
    // The program thread gives up the CPU around a blocking host wait.
    void releaseCpu();
    void acquireCpu();
    // RAII: the CPU released for the scope of a blocking host call.
    class CpuReleased {
      public:
        explicit CpuReleased(Machine& m) : m_(m) { m_.releaseCpu(); }
        ~CpuReleased() { m_.acquireCpu(); }
        CpuReleased(const CpuReleased&) = delete;
        CpuReleased& operator=(const CpuReleased&) = delete;

      private:
        Machine& m_;
    };

    // The host's way of waiting for input while the program idles in real
    // time. It is called with the CPU released and returns when input came or
    // the timeout passed; input it took is scheduled on the machine later.
    using HostWait = std::function<void(Time timeout)>;
    void setHostWait(HostWait wait) { hostWait_ = std::move(wait); }
    // Called with the CPU held at every poll and present yield: the host hands
    // the input it collected to the machine's devices.
    using HostPump = std::function<void()>;
    void setHostPump(HostPump pump) { hostPump_ = std::move(pump); }
    // Woken by the host (any thread) when input arrived.
    void notifyHostInput();
    // From a host thread of its own (a MIDI input, say): runs `fn` with the
    // CPU held at the machine time of the host's clock, so that what it
    // raises is delivered then. Real time only: false (nothing run) in
    // virtual time, where the program's thread alone drives the machine.
    bool runFromHost(const std::function<void()>& fn);

    // Host clock in machine time units (real time only).
    Time hostNow() const;

  private:
    struct Event {
        Time at;
        EventId id;
        std::function<void()> fn;
    };
    void runEvent();
    void deliver(int irq);
    void machineThread();
    void biosTimerTick();
    static void biosTimerHandler();
    friend void defaultVectorHandler(Machine& m, u8 vector);

    ClockMode mode_;
    Time now_ = 0;
    std::array<Time, 5> yieldCost_{};

    std::multimap<std::pair<Time, EventId>, std::function<void()>> events_;
    std::map<EventId, Time> eventTimes_;
    EventId nextEventId_ = 1;

    ZeroedArray<PortDevice*> ports_{65536};
    // What each device claimed, so that releasing clears just that.
    struct PortClaim {
        u16 first, count;
        PortDevice* device;
    };
    std::vector<PortClaim> claims_;

    bool interruptFlag_ = true;
    int interruptDepth_ = 0;
    std::array<InterruptHandler, 256> vectors_{};
    std::array<InterruptHandler, 256> biosVectors_{};
    std::array<u64, 16> irqCounts_{};
    std::map<u8, Service> services_;

    AudioSink* audioSink_ = nullptr;
    std::unique_ptr<Pic> pic_;
    std::unique_ptr<Pit> pit_;
    std::unique_ptr<Dma> dma_;
    std::unique_ptr<Dpmi> dpmi_;
    std::unique_ptr<DosServices> dos_;

    ZeroedMemory memory_;
    struct Region {
        u32 address;
        u32 size;
        u8* host;
    };
    std::vector<Region> regions_;

    // Real time.
    std::mutex cpu_;
    std::thread thread_;
    std::atomic<bool> running_{false};
    std::chrono::steady_clock::time_point hostEpoch_{};
    Time hostEpochMachine_ = 0;
    HostWait hostWait_;
    HostPump hostPump_;
    std::mutex wakeMutex_;
    std::condition_variable wake_;
    bool inputPending_ = false;
};

} // namespace pc
