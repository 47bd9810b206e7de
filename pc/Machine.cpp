#include "pc/Machine.h"

#include "pc/Dma.h"
#include "pc/DosServices.h"
#include "pc/Dpmi.h"
#include "pc/Pic.h"
#include "pc/Pit.h"

#include <algorithm>
#include <cstring>
#include <utility>

namespace pc {

namespace {

// Interrupt handlers are plain functions without arguments, so the stubs and the BIOS timer
// handler find their machine here.
Machine* g_current = nullptr;

constexpr u32 kBiosTicks = 0x46C;
constexpr u32 kBiosMidnight = 0x470;
// The count runs from 0 to 0x1800AF; reaching this value wraps it to 0.
constexpr u32 kTicksPerDay = 0x1800B0;
constexpr u32 kEquipment = 0x410;

// Real time: how long an idle poll of the program sleeps without input, and
// how often the machine thread catches up with the host clock.
constexpr Time kIdlePollWait = 10 * kMillisecond;
constexpr Time kMachineStep = 5 * kMillisecond;
constexpr Time kMachineMaxSleep = 20 * kMillisecond;

bool isMasterIrqVector(u8 v) {
    return v >= 0x08 && v <= 0x0F;
}
bool isSlaveIrqVector(u8 v) {
    return v >= 0x70 && v <= 0x77;
}

} // namespace

u16 PortDevice::readPort16(u16 port) {
    u16 lo = readPort(port);
    // The cast wraps the second port, so a word read at 0xFFFF takes its high byte from port 0.
    u16 hi = readPort(u16(port + 1));
    return u16(lo | (hi << 8));
}

void PortDevice::writePort16(u16 port, u16 value) {
    writePort(port, u8(value));
    writePort(u16(port + 1), u8(value >> 8));
}

// What a vector does before the program takes it: the BIOS timer counts,
// other hardware lines are acknowledged, software vectors return.
void defaultVectorHandler(Machine& m, u8 vector) {
    if (isMasterIrqVector(vector)) {
        m.out8(0x20, 0x20);
    } else if (isSlaveIrqVector(vector)) {
        // The slave's request came in through the master, so both controllers need an end of
        // interrupt (0x20) before either passes on further requests of that priority.
        m.out8(0xA0, 0x20);
        m.out8(0x20, 0x20);
    }
}

namespace {

// A handler is not told which vector called it, so the number is built into a separate function
// for each of the 256 vectors.
template <std::size_t N> void vectorStub() {
    if (g_current) defaultVectorHandler(*g_current, u8(N));
}

template <std::size_t... I>
constexpr std::array<InterruptHandler, 256> makeStubs(std::index_sequence<I...>) {
    return {&vectorStub<I>...};
}

const std::array<InterruptHandler, 256> kStubs = makeStubs(std::make_index_sequence<256>{});

} // namespace

Machine::Machine(ClockMode mode) : mode_(mode), memory_(kConventionalSize) {
    yieldCost_[int(Yield::Port)] = 1 * kMicrosecond;
    yieldCost_[int(Yield::Clock)] = 10 * kMicrosecond;
    yieldCost_[int(Yield::Poll)] = 1 * kMillisecond;
    yieldCost_[int(Yield::File)] = 10 * kMicrosecond;
    yieldCost_[int(Yield::Present)] = 1 * kMillisecond;

    vectors_ = kStubs;
    vectors_[0x08] = &Machine::biosTimerHandler;
    // Copied before the devices are built, so a device calling setBiosVector from its constructor
    // finds both tables equal and its handler goes live at once.
    biosVectors_ = vectors_;

    // BIOS data area: 640 KB, colour text mode 3, empty keyboard buffer.
    poke16(kEquipment, 0x0021);
    poke16(0x413, 640);
    // Head equal to tail means empty. The values are offsets from 0x400: the bounds 0x1E and 0x3E
    // give 32 bytes, room for 16 key words, starting at 0x41E.
    poke16(0x41A, 0x1E);
    poke16(0x41C, 0x1E);
    poke16(0x480, 0x1E);
    poke16(0x482, 0x3E);
    poke8(0x449, 0x03);
    poke16(0x44A, 80);
    poke8(0x484, 24);

    setService(0x11, [this](Registers& r) { r.setAx(peek16(kEquipment)); });

    // The interrupt controller comes first because raiseIrq and checkInterrupts dereference pic_,
    // and a device built later may reach them.
    pic_ = std::make_unique<Pic>(*this);
    pit_ = std::make_unique<Pit>(*this);
    dma_ = std::make_unique<Dma>(*this);
    dpmi_ = std::make_unique<Dpmi>(*this);
    setService(0x31, [this](Registers& r) { dpmi_->service(r); });
    dos_ = std::make_unique<DosServices>(*this);
    // The first machine built becomes the current one; a later one has to call makeCurrent.
    if (!g_current) g_current = this;
}

Machine::~Machine() {
    // The machine thread uses the members, so it must have ended before they are destroyed.
    stopRealTime();
    if (g_current == this) g_current = nullptr;
}

Machine* Machine::current() {
    return g_current;
}
void Machine::makeCurrent() {
    g_current = this;
}

// ---- time ------------------------------------------------------------------

void Machine::setYieldCost(Yield kind, Time cost) {
    yieldCost_[int(kind)] = cost;
}

void Machine::runEvent() {
    auto it = events_.begin();
    Time at = it->first.first;
    EventId id = it->first.second;
    // The event leaves both maps before it runs, so its function may schedule new events or cancel
    // its own id, which then does nothing.
    std::function<void()> fn = std::move(it->second);
    events_.erase(it);
    eventTimes_.erase(id);
    // An event can run late, after a nested advance has already moved the clock past it; the clock
    // must not go back.
    if (at > now_) now_ = at;
    fn();
}

void Machine::advance(Time to) {
    // The front of the queue is read afresh each round, so an event scheduled by a handler runs in
    // this same call if it is due by the target time.
    while (!events_.empty() && events_.begin()->first.first <= to) {
        runEvent();
        checkInterrupts();
    }
    if (to > now_) now_ = to;
    checkInterrupts();
}

void Machine::yield(Yield kind) {
    const bool pump = hostPump_ && (kind == Yield::Poll || kind == Yield::Present);
    // Inside an interrupt handler time moves as in virtual time even in real
    // time: the machine thread runs a few milliseconds of events at once, and
    // a handler that reads the clock must not jump to the host's time in the
    // middle of them (a Sound Blaster's next block would start late).
    if (mode_ == ClockMode::Virtual || interruptDepth_ > 0) {
        if (pump) hostPump_();
        advanceBy(yieldCost_[int(kind)]);
        return;
    }
    if (running_ && kind == Yield::Poll) {
        // The program is idling: sleep until host input or a timeout, leaving
        // the CPU to the machine thread meanwhile. The machine thread runs the
        // interrupts; the program only misses its next look at the input and
        // the player by up to the timeout.
        releaseCpu();
        if (hostWait_) {
            hostWait_(kIdlePollWait);
        } else {
            std::unique_lock<std::mutex> lock(wakeMutex_);
            wake_.wait_for(lock, std::chrono::nanoseconds(kIdlePollWait),
                           [this] { return inputPending_; });
            inputPending_ = false;
        }
        acquireCpu();
    }
    // After the wait, so that the input which ended it is on the machine now.
    if (pump) hostPump_();
    advance(hostNow());
}

Machine::EventId Machine::schedule(Time at, std::function<void()> fn) {
    // A past time is raised to now. The raised value must also go into eventTimes_, since cancel
    // rebuilds the queue key from it. Ids only grow, which keeps events of equal time in
    // scheduling order.
    if (at < now_) at = now_;
    EventId id = nextEventId_++;
    events_.emplace(std::make_pair(at, id), std::move(fn));
    eventTimes_[id] = at;
    return id;
}

void Machine::cancel(EventId id) {
    auto t = eventTimes_.find(id);
    // The event has already run or was cancelled before; nothing is left to remove.
    if (t == eventTimes_.end()) return;
    events_.erase(std::make_pair(t->second, id));
    eventTimes_.erase(t);
}

Time Machine::nextEventTime() const {
    return events_.empty() ? -1 : events_.begin()->first.first;
}

// ---- ports -----------------------------------------------------------------

void Machine::claimPorts(u16 first, u16 count, PortDevice* device) {
    for (u32 p = first; p < u32(first) + count && p < 65536; ++p)
        ports_[p] = device;
    claims_.push_back(PortClaim{first, count, device});
}

void Machine::releasePorts(PortDevice* device) {
    for (auto c = claims_.begin(); c != claims_.end();) {
        if (c->device != device) {
            ++c;
            continue;
        }
        // A later claim of the same ports by another device stays.
        for (u32 p = c->first; p < u32(c->first) + c->count && p < 65536; ++p)
            if (ports_[p] == device) ports_[p] = nullptr;
        c = claims_.erase(c);
    }
}

u8 Machine::in8(u16 port) {
    PortDevice* d = ports_[port];
    if (!d) {
        // Reading an unclaimed port still costs time, so a program looping on it lets events and
        // interrupts proceed.
        yield(Yield::Port);
        return 0xFF;
    }
    return d->readPort(port);
}

void Machine::out8(u16 port, u8 value) {
    if (PortDevice* d = ports_[port]) d->writePort(port, value);
}

u16 Machine::in16(u16 port) {
    PortDevice* d = ports_[port];
    if (!d) {
        yield(Yield::Port);
        return 0xFFFF;
    }
    return d->readPort16(port);
}

void Machine::out16(u16 port, u16 value) {
    if (PortDevice* d = ports_[port]) d->writePort16(port, value);
}

// ---- interrupts --------------------------------------------------------------

void Machine::enableInterrupts() {
    interruptFlag_ = true;
    checkInterrupts();
}

void Machine::setVector(u8 vector, InterruptHandler handler) {
    // Null puts the vector's stub back, so deliver can call the entry without a check.
    vectors_[vector] = handler ? handler : kStubs[vector];
}

void Machine::setBiosVector(u8 vector, InterruptHandler handler) {
    // The live vector changes only while it still holds the BIOS handler; a program's hook stays
    // in place. The comparison needs the old BIOS entry, so it comes before the update.
    if (vectors_[vector] == biosVectors_[vector]) vectors_[vector] = handler;
    biosVectors_[vector] = handler;
}

void Machine::raiseIrq(int irq) {
    // With the interrupt flag clear nothing is delivered here; enableInterrupts and later advances
    // check again.
    pic_->request(irq);
    checkInterrupts();
}

void Machine::deliver(int irq) {
    u8 vector = pic_->acknowledge(irq);
    ++irqCounts_[irq & 15];
    // The CPU clears the interrupt flag on entry; the return restores it.
    bool saved = interruptFlag_;
    interruptFlag_ = false;
    // A depth rather than a flag, because a handler that enables interrupts can be interrupted by
    // another line.
    ++interruptDepth_;
    vectors_[vector]();
    --interruptDepth_;
    interruptFlag_ = saved;
}

void Machine::checkInterrupts() {
    // Asks the controller again after each delivery, as a handler may have raised another request
    // or made one deliverable.
    while (interruptFlag_) {
        int irq = pic_->pending();
        if (irq < 0) return;
        deliver(irq);
    }
}

void Machine::setService(u8 vector, Service service) {
    services_[vector] = std::move(service);
}

bool Machine::hasService(u8 vector) const {
    return services_.count(vector) != 0;
}

void Machine::softwareInterrupt(u8 vector, Registers& regs) {
    auto it = services_.find(vector);
    if (it != services_.end()) {
        it->second(regs);
    } else {
        regs.setCarry(true); // nothing answers this interrupt
    }
    // The call takes machine time, so a program that loops on a service still sees timers and
    // interrupts run.
    yield(Yield::Port);
}

void Machine::biosTimerTick() {
    u32 ticks = peek32(kBiosTicks) + 1;
    // From 0x1800AF the next tick stores 0 and sets the midnight byte.
    if (ticks >= kTicksPerDay) {
        ticks = 0;
        poke8(kBiosMidnight, 1);
    }
    poke32(kBiosTicks, ticks);
    // The program's tick hook runs inside the timer interrupt, before the end of interrupt is
    // sent.
    vectors_[0x1C]();
    out8(0x20, 0x20);
}

void Machine::biosTimerHandler() {
    if (g_current) g_current->biosTimerTick();
}

// ---- memory ----------------------------------------------------------------

u16 Machine::peek16(u32 a) const {
    return u16(peek8(a) | (peek8(a + 1) << 8));
}
u32 Machine::peek32(u32 a) const {
    return u32(peek16(a)) | (u32(peek16(a + 2)) << 16);
}
void Machine::poke16(u32 a, u16 v) {
    poke8(a, u8(v));
    poke8(a + 1, u8(v >> 8));
}
void Machine::poke32(u32 a, u32 v) {
    poke16(a, u16(v));
    poke16(a + 2, u16(v >> 16));
}

u8* Machine::linear(u32 address, u32 size) {
    // The sum is 64 bits wide so that an address near 4 GB cannot wrap into range. Two bytes at
    // 0x10FFFF end at 0x110001 and fail the test.
    if (u64(address) + size <= kConventionalSize) return memory_.data() + address;
    for (const Region& r : regions_) {
        if (address >= r.address && u64(address) + size <= u64(r.address) + r.size)
            return r.host + (address - r.address);
    }
    return nullptr;
}

void Machine::mapRegion(u32 address, u32 size, u8* host) {
    // A region is identified by its start address, so mapping there again replaces the old one.
    unmapRegion(address);
    regions_.push_back({address, size, host});
}

void Machine::unmapRegion(u32 address) {
    std::erase_if(regions_, [address](const Region& r) { return r.address == address; });
}

bool Machine::isMapped(u32 address, u32 size) const {
    // The cast only lets a const method call linear, which changes nothing.
    return const_cast<Machine*>(this)->linear(address, size) != nullptr;
}

// ---- real time ---------------------------------------------------------------

Time Machine::hostNow() const {
    if (!running_) return now_;
    auto d = std::chrono::steady_clock::now() - hostEpoch_;
    return hostEpochMachine_ + std::chrono::duration_cast<std::chrono::nanoseconds>(d).count();
}

void Machine::startRealTime() {
    if (running_) return;
    mode_ = ClockMode::Real;
    // Taken before the thread starts, so the thread's first step waits until the program releases
    // the CPU.
    cpu_.lock(); // the calling program thread holds the CPU from now on
    hostEpoch_ = std::chrono::steady_clock::now();
    // Pairs the host clock with the current machine time, so machine time carries on from here
    // without a jump.
    hostEpochMachine_ = now_;
    running_ = true;
    thread_ = std::thread([this] { machineThread(); });
}

void Machine::stopRealTime() {
    if (!running_) return;
    // Cleared before the unlock, so the machine thread, on getting the CPU, sees it and leaves
    // without advancing. The join must follow the unlock, or a thread waiting for the CPU would
    // never finish.
    running_ = false;
    cpu_.unlock();
    {
        std::lock_guard<std::mutex> lock(wakeMutex_);
        inputPending_ = true;
    }
    wake_.notify_all();
    if (thread_.joinable()) thread_.join();
    mode_ = ClockMode::Virtual;
}

void Machine::releaseCpu() {
    if (running_) cpu_.unlock();
}

void Machine::acquireCpu() {
    if (running_) cpu_.lock();
}

void Machine::notifyHostInput() {
    {
        // Setting the flag under the lock keeps the wakeup from falling between the waiter's check
        // and its sleep.
        std::lock_guard<std::mutex> lock(wakeMutex_);
        inputPending_ = true;
    }
    wake_.notify_all();
}

bool Machine::runFromHost(const std::function<void()>& fn) {
    {
        std::lock_guard<std::mutex> lock(cpu_);
        if (!running_) return false;
        advance(hostNow());
        fn();
    }
    notifyHostInput();
    return true;
}

void Machine::machineThread() {
    while (running_) {
        // Events due within one step are run together: the cards' sound comes
        // in millisecond chunks, and waking for each would cost more than the
        // emulation. A step is well inside the host audio's buffer.
        Time wait = kMachineMaxSleep;
        {
            std::lock_guard<std::mutex> lock(cpu_);
            if (!running_) break;
            advance(hostNow());
            Time next = nextEventTime();
            // An event due in 1 ms waits 5 ms and one due in 60 ms is looked at again after 20 ms.
            // Late events still run at their own machine time, since advance steps the clock to
            // each.
            if (next >= 0) wait = std::clamp<Time>(next - now_, kMachineStep, kMachineMaxSleep);
        }
        // Sleeps with the CPU released, so the program thread can take it.
        std::this_thread::sleep_for(std::chrono::nanoseconds(wait));
    }
}

} // namespace pc
