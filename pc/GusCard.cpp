/*
 * Emulates a wavetable sound card as a port device whose voices are rendered lazily against
 * machine time. A port access runs sync, which renders the frames that have come due into
 * pending_, and then reads or changes a register; a repeating flush event hands pending_ to the
 * audio sink. Voices and timers set status bits, and updateIrq turns these into an edge on the PC
 * interrupt line. An interrupt handler can run inside updateIrq and come back through the ports,
 * so state has to be consistent before that call.
 */
#include "pc/GusCard.h"

#include "pc/Machine.h"

#include <algorithm>

namespace pc {

namespace {

// Port offsets from the base.
constexpr u16 kMixControl =
    0x000; // bit 1 output off, bit 3 latches on, bit 6 selects the IRQ latch
constexpr u16 kIrqStatus = 0x006;
constexpr u16 kTimerControl = 0x008; // register select of the timer interface; read: timer flags
constexpr u16 kTimerData = 0x009;
constexpr u16 kLatch = 0x00B; // IRQ or DMA latch, chosen by mix control bit 6
constexpr u16 kRegisterControl = 0x00F;
constexpr u16 kMidiControl = 0x100;
constexpr u16 kMidiData = 0x101;
constexpr u16 kVoiceSelect = 0x102;
constexpr u16 kRegisterSelect = 0x103;
constexpr u16 kDataLow = 0x104;
constexpr u16 kDataHigh = 0x105;
constexpr u16 kDramData = 0x107;

// Mix control bits.
constexpr u8 kOutputOff = 0x02;
constexpr u8 kLatchesOn = 0x08;
constexpr u8 kSelectIrqLatch = 0x40;

// Interrupt status bits (B+6).
constexpr u8 kStatusTimer1 = 0x04;
constexpr u8 kStatusTimer2 = 0x08;
constexpr u8 kStatusWave = 0x20;
constexpr u8 kStatusRamp = 0x40;

// Voice registers (read at the number + 0x80).
constexpr u8 kVoiceControl = 0x00;
constexpr u8 kFrequency = 0x01; // 6.10 fixed point step per frame
constexpr u8 kLoopStartHigh = 0x02;
constexpr u8 kLoopStartLow = 0x03;
constexpr u8 kLoopEndHigh = 0x04;
constexpr u8 kLoopEndLow = 0x05;
constexpr u8 kRampRate = 0x06;
constexpr u8 kRampStart = 0x07;
constexpr u8 kRampEnd = 0x08;
constexpr u8 kVolume = 0x09; // 12 bits in bits 4-15
constexpr u8 kPositionHigh = 0x0A;
constexpr u8 kPositionLow = 0x0B;
constexpr u8 kPan = 0x0C;
constexpr u8 kRampControl = 0x0D;

// Global registers.
constexpr u8 kRegActiveVoices = 0x0E;
constexpr u8 kRegIrqSource = 0x0F; // read as 0x8F
constexpr u8 kRegDmaControl = 0x41;
constexpr u8 kRegDmaAddress = 0x42;
constexpr u8 kRegDramLow = 0x43;
constexpr u8 kRegDramHigh = 0x44;
constexpr u8 kRegTimerControl = 0x45; // bit 2 timer 1 interrupt, bit 3 timer 2
constexpr u8 kRegTimer1 = 0x46;
constexpr u8 kRegTimer2 = 0x47;
constexpr u8 kRegSamplingControl = 0x49;
constexpr u8 kRegReset = 0x4C; // bit 0 run, bit 1 output, bit 2 interrupts
constexpr u8 kReadFlag = 0x80;
// InterWave registers that take whole words.
constexpr u8 kRegRightOffset = 0x1B;
constexpr u8 kRegLeftOffset = 0x1C;
constexpr u8 kRegDramWord = 0x51;

constexpr u8 kTimer1Enable = 0x04;
constexpr u8 kTimer2Enable = 0x08;
constexpr u8 kResetRun = 0x01;
constexpr u8 kResetOutput = 0x02;
constexpr u8 kResetIrq = 0x04;

// Timer interface register 4: bits 0/1 start, bit 5 masks timer 2, bit 6
// masks timer 1, bit 7 clears the flags.
constexpr u8 kAdlibTimerRegister = 4;
constexpr u8 kAdlibMaskTimer2 = 0x20;
constexpr u8 kAdlibMaskTimer1 = 0x40;
constexpr u8 kAdlibClearFlags = 0x80;

// These masks decide where a DRAM address wraps: 20 bits span 1 MB, 26 bits span 64 MB.
constexpr u32 kGf1AddressMask = 0xFFFFF;
constexpr u32 kInterWaveAddressMask = 0x3FFFFFF;
constexpr u32 kGf1Clock = 617400;
constexpr u32 kInterWaveRate = 44100;
constexpr int kMinVoices = 14;

// At 44100 Hz this comes to about 176 frames a flush.
constexpr Time kFlushInterval = 4 * kMillisecond;
constexpr u32 kRenderChunk = 512;
// The output stage's gain, in 256ths: a centred voice at the driver's full
// volume comes out as loud as the software mixer plays it at its default
// amplification (the equal-power pan law makes a voice panned aside no
// louder than the mixer does), so a song sounds as loud on every card and
// the card clips only where the mixer would.
constexpr i64 kOutputLevel = 181;

// PC interrupt line for each IRQ latch value; IRQ 2 arrives on line 9 of an AT.
constexpr int kLatchIrq[8] = {-1, 9, 5, 3, 7, 11, 12, 15};

// The read flag is masked off first, so 0x89 is classed like 0x09, the volume. Registers not
// listed carry their byte in the high half of the data port, apart from the one fullWord names.
bool isWordRegister(u8 reg) {
    switch (reg & 0x7F) {
    case kFrequency:
    case kLoopStartHigh:
    case kLoopStartLow:
    case kLoopEndHigh:
    case kLoopEndLow:
    case kVolume:
    case kPositionHigh:
    case kPositionLow:
    case kRegRightOffset:
    case kRegLeftOffset:
    case kRegDmaAddress:
    case kRegDramLow:
    case kRegDramWord:
        return true;
    default:
        return false;
    }
}

} // namespace

// Base 0x240 claims 0x240-0x24F and 0x340-0x347. The clock is started before the first flush is
// scheduled because sync needs rate_ and epoch_ set.
GusCard::GusCard(Machine& machine, const GusConfig& config)
    : machine_(machine), config_(config), dram_(config.memoryBytes, 0),
      timers_(machine, [this](int t) { timerExpired(t); }) {
    machine_.claimPorts(config_.port, 0x10, this);
    machine_.claimPorts(u16(config_.port + 0x100), 8, this);
    restartClock();
    scheduleFlush();
}

// The flush event captures `this` and would call into a dead object if it stayed scheduled; the
// timers cancel their own events when they are destroyed.
GusCard::~GusCard() {
    if (flushEvent_) machine_.cancel(flushEvent_);
    machine_.releasePorts(this);
}

// The register holds the count less one in its low five bits: 0xCD gives 13 + 1 = 14. Smaller
// counts are raised to 14, which caps the GF1 rate at 617400 / 14 = 44100 Hz.
int GusCard::activeVoices() const {
    return std::max(kMinVoices, (activeVoices_ & 31) + 1);
}

// Integer division drops the fraction, so 32 voices run at 19293 Hz. sync compares the result with
// rate_ to detect a change of voice count or mode.
u32 GusCard::outputRate() const {
    if (enhancedMode()) return kInterWaveRate;
    return kGf1Clock / u32(activeVoices());
}

int GusCard::pcIrq() const {
    return kLatchIrq[irqLatch_ & 7];
}

// ---- output ------------------------------------------------------------------

void GusCard::restartClock() {
    rate_ = outputRate();
    epoch_ = machine_.now();
    framesDone_ = 0;
}

// Renders the difference between the frames due by now and those already done. Counting from
// epoch_ instead of adding up short steps keeps rounding from accumulating. At 44100 Hz, 441
// frames are due 10 ms after the epoch; if 400 are done, 41 are rendered.
void GusCard::sync() {
    // An interrupt handler started from render may access ports and land here again. framesDone_
    // has not advanced at that point, so a nested render would produce the same frames twice.
    if (rendering_) return;
    Time now = machine_.now();
    i64 due = (now - epoch_) * rate_ / kSecond;
    if (due > framesDone_) {
        rendering_ = true;
        render(u32(due - framesDone_));
        rendering_ = false;
        framesDone_ = due;
        pendingEnd_ = epoch_ + framesDone_ * kSecond / rate_;
    }
    // Keep the products small over long sessions.
    if (framesDone_ >= i64(rate_) * 60) {
        // Sixty seconds are exactly 60 * rate_ frames, so moving both by that amount leaves the
        // number of frames still to render unchanged.
        epoch_ += 60 * kSecond;
        framesDone_ -= i64(rate_) * 60;
    }
    // Checked after rendering, so the elapsed stretch still plays at the old rate.
    u32 rate = outputRate();
    if (rate != rate_) {
        flush();
        restartClock();
    }
}

// Advances the voices and appends interleaved stereo to pending_. A muted card still runs its
// voices, so positions move and interrupts arrive; a card in reset leaves them still but appends
// silence, which keeps the stream in step with time.
void GusCard::render(u32 frames) {
    bool running = reset_ & kResetRun;
    bool audible = running && (reset_ & kResetOutput) && !(mixControl_ & kOutputOff);
    GusAddressing addressing = enhancedMode() ? GusAddressing::InterWave : GusAddressing::Gf1;
    int count = activeVoices();
    bool irq = false;
    std::array<i32, 2 * kRenderChunk> mix{};
    while (frames) {
        u32 n = std::min(frames, kRenderChunk);
        std::fill(mix.begin(), mix.begin() + 2 * n, 0);
        if (running) {
            for (int v = 0; v < count; ++v) {
                GusVoice& voice = voices_[v];
                // A stopped voice may still be ramping; skipping it would freeze its volume and
                // lose the interrupt at the ramp's end.
                if (!voice.running() && !voice.ramping()) continue;
                bool offsets = enhancedMode() && (voice.mode & kIwOffsetEnable);
                irq |= renderGusVoice(voice, dram_.data(), u32(dram_.size()), addressing, offsets,
                                      mix.data(), n);
            }
        }
        if (machine_.audioSink()) {
            for (u32 i = 0; i < 2 * n; ++i) {
                // The product is taken in 64 bits and clamped afterwards: a mix of 20000 becomes
                // 14140, while 50000 becomes 35351 and is held at 32767.
                i64 s = audible ? (mix[i] * kOutputLevel) >> 8 : 0;
                pending_.push_back(i16(std::clamp<i64>(s, -32768, 32767)));
            }
        }
        frames -= n;
    }
    // Raised after the loop, so a handler cannot alter voices in the middle of a render.
    if (irq) updateIrq();
}

// The sample count is halved because a frame is a left and right pair. The buffer is cleared even
// without a sink, so old frames are not carried over to one attached later.
void GusCard::flush() {
    AudioSink* sink = machine_.audioSink();
    if (sink && !pending_.empty())
        sink->write(AudioSource::Gus, pending_.data(), u32(pending_.size() / 2), rate_,
                    pendingEnd_);
    pending_.clear();
}

void GusCard::scheduleFlush() {
    flushEvent_ = machine_.schedule(machine_.now() + kFlushInterval, [this] {
        // This event has fired, so its id is dropped first; the destructor must not cancel a spent
        // one.
        flushEvent_ = 0;
        sync();
        flush();
        scheduleFlush();
    });
}

// ---- interrupts ------------------------------------------------------------------

u8 GusCard::interruptStatus() const {
    // Timer bits are stored, but wave and ramp bits are gathered from the voices at each call, so
    // acknowledging a voice is enough to clear them. All 32 voices are examined, not just the
    // active ones.
    u8 status = timerStatus_;
    for (const GusVoice& v : voices_) {
        if (v.control & kGusIrqPending) status |= kStatusWave;
        if (v.rampControl & kGusIrqPending) status |= kStatusRamp;
    }
    return status;
}

// Recomputes the line from current state and signals on the rising edge alone: while the line
// stays high, further events give no new interrupt. Code that changes timer status, reset or mix
// control calls this afterwards.
void GusCard::updateIrq() {
    bool line = (reset_ & kResetIrq) && (reset_ & kResetRun) && (mixControl_ & kLatchesOn) &&
                interruptStatus() != 0 && pcIrq() >= 0;
    bool rising = line && !irqLineHigh_;
    // Set first: the handler runs inside raiseIrq and may lower the line.
    irqLineHigh_ = line;
    if (rising && !config_.silentIrq) machine_.raiseIrq(pcIrq());
}

// The lowest voice with an interrupt pending: bits 0-4 the voice, bit 6
// clear for a ramp interrupt, bit 7 clear for a wavetable one. Reading it
// acknowledges that voice.
u8 GusCard::takeVoiceInterrupt() {
    for (int i = 0; i < kVoices; ++i) {
        GusVoice& v = voices_[i];
        bool wave = v.control & kGusIrqPending;
        bool ramp = v.rampControl & kGusIrqPending;
        if (!wave && !ramp) continue;
        v.control &= u8(~kGusIrqPending);
        v.rampControl &= u8(~kGusIrqPending);
        // Voice 3 yields 0x63 for a wavetable interrupt alone, 0xA3 for a ramp alone and 0x23 for
        // both.
        u8 result = u8(i | 0x20 | (wave ? 0 : 0x80) | (ramp ? 0 : 0x40));
        // The pending bits are already clear, so the line can drop here. If another voice is
        // pending it stays high without a new edge, so a handler has to read on until 0xFF.
        updateIrq();
        return result;
    }
    return 0xFF;
}

// The timer keeps running whatever is decided here; one that is disabled in register 0x45 or
// masked through B+9 just leaves no status bit.
void GusCard::timerExpired(int timer) {
    if (!(reset_ & kResetRun)) return;
    u8 enable = timer == 0 ? kTimer1Enable : kTimer2Enable;
    u8 mask = timer == 0 ? kAdlibMaskTimer1 : kAdlibMaskTimer2;
    if (!(timerControl_ & enable) || (adlibControl_ & mask)) return;
    timerStatus_ |= timer == 0 ? kStatusTimer1 : kStatusTimer2;
    updateIrq();
}

// The start bits are applied on each write to register 4, but run ignores an unchanged state, so
// unmasking a timer that is already going does not restart its period.
void GusCard::writeTimerData(u8 value) {
    if (adlibSelect_ != kAdlibTimerRegister) return;
    if (value & kAdlibClearFlags) timerStatus_ = 0;
    adlibControl_ = value & u8(~kAdlibClearFlags);
    timers_.run(0, value & 1);
    timers_.run(1, value & 2);
    updateIrq();
}

// ---- DRAM ------------------------------------------------------------------------

void GusCard::stepDramAddress(u32 by) {
    // On a GF1, or with bit 0 clear, the address stays put and the driver must set it for each new
    // byte.
    if (config_.interWave && (memoryControl_ & 1))
        dramAddress_ = (dramAddress_ + by) & kInterWaveAddressMask;
}

u8 GusCard::readDram() {
    // Past the installed memory reads give 0xFF and writes are dropped, which lets a driver find
    // the memory size by probing.
    u8 value = dramAddress_ < dram_.size() ? dram_[dramAddress_] : 0xFF;
    stepDramAddress(1);
    return value;
}

void GusCard::writeDram(u8 value) {
    if (dramAddress_ < dram_.size()) dram_[dramAddress_] = value;
    stepDramAddress(1);
}

// ---- ports -----------------------------------------------------------------------

u8 GusCard::readPort(u16 port) {
    // Yielding comes before sync so that any machine time spent in it is rendered before the
    // register is read.
    machine_.yield(Yield::Port);
    sync();
    switch (offset(port)) {
    case kIrqStatus:
        return interruptStatus();
    case kTimerControl: {
        // Timer 1 alone reads 0xC0, both timers 0xE0, neither 0.
        u8 flags = u8(((timerStatus_ & kStatusTimer1) ? 0x40 : 0) |
                      ((timerStatus_ & kStatusTimer2) ? 0x20 : 0));
        return flags ? u8(flags | 0x80) : 0;
    }
    case kMidiControl:
        return 0x02; // transmit register empty
    case kVoiceSelect:
        return voiceSelect_;
    case kRegisterSelect:
        return registerSelect_;
    case kDataLow:
        // The low half of a byte register reads 0xFF without calling readRegister; otherwise
        // reading it with 0x8F selected would acknowledge an interrupt and lose its source.
        return isWordRegister(registerSelect_) ? u8(readRegister(registerSelect_, false)) : 0xFF;
    case kDataHigh: {
        u16 value = readRegister(registerSelect_, false);
        return isWordRegister(registerSelect_) ? u8(value >> 8) : u8(value);
    }
    case kDramData:
        return readDram();
    default:
        return 0xFF;
    }
}

u16 GusCard::readPort16(u16 port) {
    if (offset(port) != kDataLow) return PortDevice::readPort16(port);
    machine_.yield(Yield::Port);
    sync();
    u16 value = readRegister(registerSelect_, true);
    // A byte register appears in the high half: an interrupt source of 0x63 reads as 0x6300.
    return isWordRegister(registerSelect_) || fullWord(registerSelect_) ? value : u16(value << 8);
}

void GusCard::writePort(u16 port, u8 value) {
    // Frames up to now are rendered with the old settings before any of them changes.
    sync();
    switch (offset(port)) {
    case kMixControl:
        mixControl_ = value;
        updateIrq();
        break;
    case kTimerControl:
        adlibSelect_ = value;
        break;
    case kTimerData:
        writeTimerData(value);
        break;
    case kLatch:
        if (mixControl_ & kSelectIrqLatch) {
            irqLatch_ = value;
        } else {
            dmaLatch_ = value;
        }
        break;
    case kRegisterControl:
        registerControl_ = value;
        break;
    case kMidiControl:
        midiControl_ = value;
        break;
    case kMidiData:
        break;
    case kVoiceSelect:
        voiceSelect_ = value & 31;
        break;
    case kRegisterSelect:
        registerSelect_ = value;
        break;
    case kDataLow:
        // Held until the high byte commits the register, so a word goes low byte first. With the
        // frequency selected, 0x00 and then 0x04 store 0x0400, one sample per frame in 6.10.
        dataLow_ = value;
        break;
    case kDataHigh:
        writeRegister(registerSelect_,
                      u16(isWordRegister(registerSelect_) ? (value << 8) | dataLow_ : value),
                      false);
        break;
    case kDramData:
        writeDram(value);
        break;
    default:
        break;
    }
}

void GusCard::writePort16(u16 port, u16 value) {
    if (offset(port) != kDataLow) {
        PortDevice::writePort16(port, value);
        return;
    }
    sync();
    bool whole = isWordRegister(registerSelect_) || fullWord(registerSelect_);
    // A byte register takes the high half: 0x0700 written to the reset register stores 0x07.
    writeRegister(registerSelect_, whole ? value : u16(value >> 8), true);
}

// The InterWave takes the DRAM address high part as a whole word.
bool GusCard::fullWord(u8 reg) const {
    return config_.interWave && reg == kRegDramHigh;
}

// ---- registers ---------------------------------------------------------------------

void GusCard::writeRegister(u8 reg, u16 value, bool word) {
    // The InterWave handler goes first; what it declines falls through to the GF1 registers.
    if (config_.interWave && writeInterWave(reg, value, word)) return;
    if (reg < 0x0E) {
        writeVoiceRegister(voices_[voiceSelect_], reg, value);
        return;
    }
    switch (reg) {
    case kRegActiveVoices:
        activeVoices_ = u8(value);
        // Inside a render this returns at once, and the outer sync picks up the new rate when it
        // finishes.
        sync(); // a new voice count changes the output rate now
        break;
    case kRegDmaControl:
        dmaControl_ = u8(value);
        break;
    case kRegDramLow:
        // The high part stays as it is. For address 0x12345 a driver writes 0x2345 here and 0x01
        // to the high register.
        dramAddress_ = (dramAddress_ & ~0xFFFFu) | value;
        break;
    case kRegDramHigh:
        dramAddress_ = ((u32(value & 0xFF) << 16) | (dramAddress_ & 0xFFFF)) &
                       (config_.interWave ? kInterWaveAddressMask : kGf1AddressMask);
        break;
    case kRegTimerControl:
        timerControl_ = u8(value);
        // Disabling a timer's interrupt also drops its flag, so a handler can acknowledge it by
        // clearing the enable bit and setting it again.
        if (!(timerControl_ & kTimer1Enable)) timerStatus_ &= u8(~kStatusTimer1);
        if (!(timerControl_ & kTimer2Enable)) timerStatus_ &= u8(~kStatusTimer2);
        updateIrq();
        break;
    case kRegTimer1:
        timers_.setCount(0, u8(value));
        break;
    case kRegTimer2:
        timers_.setCount(1, u8(value));
        break;
    case kRegSamplingControl:
        samplingControl_ = u8(value);
        break;
    case kRegReset:
        reset_ = u8(value);
        // Reset withdraws what is pending, so nothing stale is signalled when the card starts
        // again. Voice positions and DRAM are kept.
        if (!(reset_ & kResetRun)) {
            timers_.stopAll();
            timerStatus_ = 0;
            adlibControl_ = 0;
            for (GusVoice& v : voices_) {
                v.control &= u8(~kGusIrqPending);
                v.rampControl &= u8(~kGusIrqPending);
            }
        }
        updateIrq();
        break;
    default:
        break;
    }
}

u16 GusCard::readRegister(u8 reg, bool word) {
    if (config_.interWave) {
        u16 value = 0;
        if (readInterWave(reg, word, value)) return value;
    }
    if (reg == (kReadFlag | kRegIrqSource)) return takeVoiceInterrupt();
    if (reg == (kReadFlag | kRegActiveVoices)) return activeVoices_;
    // Voice registers need the read flag: 0x81 returns the frequency, while a plain 0x01 falls to
    // the default and reads 0xFF.
    if (reg >= kReadFlag && reg < (kReadFlag | 0x0E))
        return readVoiceRegister(voices_[voiceSelect_], u8(reg & 0x7F));
    switch (reg) {
    case kRegDmaControl:
        return dmaControl_;
    case kRegDramLow:
        return u16(dramAddress_);
    case kRegDramHigh:
        return u16((dramAddress_ >> 16) & 0xFF);
    case kRegTimerControl:
        return timerControl_;
    case kRegTimer1:
        return timers_.count(0);
    case kRegTimer2:
        return timers_.count(1);
    case kRegSamplingControl:
        return samplingControl_;
    case kRegReset:
        return reset_;
    default:
        return 0xFF;
    }
}

void GusCard::writeVoiceRegister(GusVoice& v, u8 reg, u16 value) {
    // Enhanced mode widens the high address parts to 16 bits.
    const u32 highMask = enhancedMode() ? 0xFFFF : 0x1FFF;
    // setHigh keeps the low 16 bits and setLow keeps everything above them, so the halves may come
    // in either order: high 0x0012 and low 0x3400 give 0x123400. The bits from v.upper enter an
    // address here when its high half is written.
    const i64 upper = enhancedMode() ? i64(v.upper) << 32 : 0;
    auto setHigh = [&](i64& address) {
        address = upper | (i64(value & highMask) << 16) | (address & 0xFFFF);
    };
    auto setLow = [&](i64& address) { address = (address & ~i64(0xFFFF)) | value; };
    switch (reg) {
    case kVoiceControl:
        v.control = u8(value & 0x7F);
        break;
    case kFrequency:
        v.frequency = value;
        break;
    case kLoopStartHigh:
        setHigh(v.loopStart);
        break;
    case kLoopStartLow:
        setLow(v.loopStart);
        break;
    case kLoopEndHigh:
        setHigh(v.loopEnd);
        break;
    case kLoopEndLow:
        setLow(v.loopEnd);
        break;
    case kRampRate:
        v.rampRate = u8(value);
        break;
    case kRampStart:
        v.rampStart = u8(value);
        break;
    case kRampEnd:
        v.rampEnd = u8(value);
        break;
    case kVolume:
        // The low four bits are discarded: 0xFFF5 is stored as 0xFFF and reads back as 0xFFF0.
        v.volume = u16(value >> 4);
        break;
    case kPositionHigh:
        setHigh(v.position);
        break;
    case kPositionLow:
        setLow(v.position);
        break;
    case kPan:
        v.pan = u8(value & 15);
        break;
    case kRampControl:
        v.rampControl = u8(value & 0x7F);
        // The new ramp starts with a fresh countdown, not with what the previous one had left.
        v.rampCountdown = 0;
        break;
    default:
        break;
    }
}

// Reading here has no side effects; acknowledging interrupts is left to takeVoiceInterrupt. The
// casts to u16 cut the wanted half out of the wider address.
u16 GusCard::readVoiceRegister(const GusVoice& v, u8 reg) const {
    switch (reg) {
    case kVoiceControl:
        return v.control;
    case kFrequency:
        return v.frequency;
    case kLoopStartHigh:
        return u16(v.loopStart >> 16);
    case kLoopStartLow:
        return u16(v.loopStart);
    case kLoopEndHigh:
        return u16(v.loopEnd >> 16);
    case kLoopEndLow:
        return u16(v.loopEnd);
    case kRampRate:
        return v.rampRate;
    case kRampStart:
        return v.rampStart;
    case kRampEnd:
        return v.rampEnd;
    case kVolume:
        return u16(v.volume << 4);
    case kPositionHigh:
        return u16(v.position >> 16);
    case kPositionLow:
        return u16(v.position);
    case kPan:
        return v.pan;
    case kRampControl:
        return v.rampControl;
    default:
        return 0xFF;
    }
}

} // namespace pc
