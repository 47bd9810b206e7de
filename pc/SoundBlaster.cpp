/*
 * Emulates the card's DSP, mixer and DMA playback behind sixteen ports. Bytes written to the DSP
 * are gathered into a command with its arguments; a play command fills out_, the one output in
 * progress, and schedules an event. Each event fetches about a millisecond of samples by DMA,
 * hands them to the audio sink and schedules the next, until the block ends and the interrupt is
 * raised. The program's handler can run inside that last step and start another block, so the
 * state must be settled before it.
 */
#include "pc/SoundBlaster.h"

#include "pc/Dma.h"
#include "pc/Machine.h"

#include <algorithm>
#include <cstdio>

namespace pc {

namespace {

constexpr Time kResetTime = 20 * kMicrosecond; // from the end of the reset pulse to 0xAA
constexpr u8 kResetAnswer = 0xAA;
constexpr Time kChainWindow =
    kMillisecond; // a new single-cycle block within this goes on seamlessly
constexpr Time kStallRetry = kMillisecond; // a card whose DMA gives nothing asks again after this

// SB16 mode byte of commands 0xBx / 0xCx.
constexpr u8 kModeSigned = 0x10;
constexpr u8 kModeStereo = 0x20;
// Command bits of 0xBx / 0xCx.
constexpr u8 kCommandInput = 0x08;
constexpr u8 kCommandAutoInit = 0x04;

struct Model {
    const char* name;
    u16 version;
    // A value of -1 means no 16-bit DMA channel; code that needs one tests for 4 or more.
    int dma16;
    int type;
};

constexpr Model kModels[] = {
    {"sb16", 0x405, 5, 6}, {"sbpro", 0x302, -1, 4}, {"sb201", 0x201, -1, 3},
    {"sb2", 0x200, -1, 3}, {"sb1", 0x105, -1, 1},
};

} // namespace

bool soundBlasterModel(const std::string& name, SoundBlasterConfig& config) {
    for (const Model& m : kModels) {
        if (name != m.name) continue;
        // Everything goes back to defaults first, so port, IRQ or DMA overrides must be applied
        // after this call. An unknown name returns false and leaves config untouched.
        config = SoundBlasterConfig{};
        config.model = m.name;
        config.dspVersion = m.version;
        config.dma16 = m.dma16;
        config.type = m.type;
        return true;
    }
    return false;
}

std::string blasterVariable(const SoundBlasterConfig& c) {
    char text[64];
    if (c.dma16 >= 4 && c.dspVersion >= 0x400 && c.mpuPort)
        std::snprintf(text, sizeof text, "A%X I%d D%d H%d P%X T%d", c.port, c.irq, c.dma8, c.dma16,
                      c.mpuPort, c.type);
    else if (c.dma16 >= 4)
        std::snprintf(text, sizeof text, "A%X I%d D%d H%d T%d", c.port, c.irq, c.dma8, c.dma16,
                      c.type);
    else
        std::snprintf(text, sizeof text, "A%X I%d D%d T%d", c.port, c.irq, c.dma8, c.type);
    return text;
}

SoundBlaster::SoundBlaster(Machine& machine, const SoundBlasterConfig& config)
    : machine_(machine), config_(config) {
    machine_.claimPorts(config_.port, 16, this);
    resetMixer();
    // The SB16 has its MIDI port on board, on the card's interrupt line.
    if (config_.dspVersion >= 0x400 && config_.mpuPort)
        mpu_ = std::make_unique<Mpu401>(machine_, config_.mpuPort, config_.irq);
}

SoundBlaster::~SoundBlaster() {
    // The scheduled event captures this, so it must not outlive the card.
    if (out_.event) machine_.cancel(out_.event);
    machine_.releasePorts(this);
}

// ---- ports -------------------------------------------------------------------------

u8 SoundBlaster::readPort(u16 port) {
    // Time passes before the register is looked at, so a program polling for the reset answer or
    // for an interrupt flag gets to see it change.
    machine_.yield(Yield::Port);
    switch (u16(port - config_.port)) {
    case kMixerAddress:
        return hasMixer() ? mixerIndex_ : 0xFF;
    case kMixerData:
        return hasMixer() ? readMixer(mixerIndex_) : 0xFF;
    case kReadData:
        checkResetDone();
        // Reading an empty queue is allowed and repeats the last byte delivered.
        if (!readQueue_.empty()) {
            lastRead_ = readQueue_.front();
            readQueue_.pop_front();
        }
        return lastRead_;
    case kWrite:
        checkResetDone();
        return (resetHeld_ || resetPending_) ? 0xFF : 0x7F;
    case kReadStatus:
        checkResetDone();
        // Reading the status also acknowledges the 8-bit interrupt; until then raise(false)
        // produces no new one.
        irq8_ = false;
        return readQueue_.empty() ? 0x7F : 0xFF;
    case kAck16:
        if (config_.dspVersion >= 0x400) irq16_ = false;
        return 0xFF;
    default:
        return 0xFF;
    }
}

void SoundBlaster::writePort(u16 port, u8 value) {
    switch (u16(port - config_.port)) {
    case kMixerAddress:
        if (hasMixer()) mixerIndex_ = value;
        break;
    case kMixerData:
        if (!hasMixer()) break;
        if (mixerIndex_ == kMixerReset) {
            resetMixer();
        } else if (config_.dspVersion < 0x400 || mixerIndex_ < kIrqSelect ||
                   mixerIndex_ > kIrqStatus) {
            // The SB16's IRQ and DMA settings are jumpers here, read only.
            mixer_[mixerIndex_] = value;
        }
        break;
    case kReset:
        if (value & 1) {
            resetHeld_ = true;
            resetDsp();
        } else if (resetHeld_) {
            resetHeld_ = false;
            resetPending_ = true;
            resetReadyAt_ = machine_.now() + kResetTime;
        }
        break;
    case kWrite:
        writeDsp(value);
        break;
    default:
        break;
    }
}

// ---- DSP ---------------------------------------------------------------------------

void SoundBlaster::resetDsp() {
    // Playback, queued answers and a half-received command are dropped. The sample rate, block
    // length and mixer registers are left as they were.
    stopOutput();
    readQueue_.clear();
    argsWanted_ = 0;
    argCount_ = 0;
    highSpeed_ = false;
    speaker_ = false;
    irq8_ = irq16_ = false;
}

void SoundBlaster::pushRead(u8 value) {
    // The DSP's output buffer is small; a program that never reads loses the oldest.
    if (readQueue_.size() >= 64) readQueue_.pop_front();
    readQueue_.push_back(value);
}

void SoundBlaster::checkResetDone() {
    // No event marks the end of a reset: the DSP port accesses call this first, and the answer is
    // queued by the first one made after the time is up.
    if (resetPending_ && machine_.now() >= resetReadyAt_) {
        resetPending_ = false;
        readQueue_.clear();
        pushRead(kResetAnswer);
    }
}

int SoundBlaster::argumentCount(u8 command) const {
    switch (command) {
    case kDirectOutput:
    case kTimeConstant:
    case kIdentify:
    case kWriteTest:
        return 1;
    case kSingleCycle8:
    case kOutputRate:
    case kInputRate:
    case kBlockSize:
    case 0x80: // silence block
        return 2;
    default:
        // These commands carry a mode byte, then the length low and high. They are counted on
        // older cards too, so that their arguments are not mistaken for commands.
        if ((command & 0xF0) == 0xB0 || (command & 0xF0) == 0xC0) return 3;
        return 0;
    }
}

void SoundBlaster::writeDsp(u8 value) {
    if (resetHeld_) return;
    checkResetDone();
    if (resetPending_) return;
    // In high-speed mode the DSP takes no command until it is reset.
    if (highSpeed_ && config_.dspVersion < 0x400) return;
    // Commands and arguments share one port, and only this count tells them apart. For 0xB0 the
    // first write sets it to 3, and the fourth write runs the command.
    if (argsWanted_ > 0) {
        args_[argCount_++] = value;
        if (argCount_ < argsWanted_) return;
        argsWanted_ = 0;
        runCommand();
        return;
    }
    command_ = value;
    argCount_ = 0;
    argsWanted_ = argumentCount(value);
    if (argsWanted_ == 0) runCommand();
}

void SoundBlaster::runCommand() {
    const u16 version = config_.dspVersion;
    // Lengths arrive low byte first and as one less than the count: 0xFF, 0x01 gives 511, which
    // plays 512 samples. For commands with fewer than two arguments this holds leftover bytes and
    // is not used.
    const u32 length = u32(args_[0]) | (u32(args_[1]) << 8);
    const u8 command = command_;
    // Commands newer than the card are taken with their bytes and ignored.
    if ((command & 0xF0) == 0xB0 || (command & 0xF0) == 0xC0) {
        if (version < 0x400 || (command & kCommandInput)) return;
        u8 mode = args_[0];
        u32 samples = (u32(args_[1]) | (u32(args_[2]) << 8)) + 1;
        startOutput((command & 0xF0) == 0xB0, (command & kCommandAutoInit) != 0,
                    (mode & kModeStereo) != 0, (mode & kModeSigned) != 0, samples);
        return;
    }
    // Pro stereo: the mixer's switch interleaves the legacy 8-bit output.
    const bool proStereo =
        version >= 0x300 && version < 0x400 && (mixer_[kOutputControl] & kStereoBit);
    switch (command) {
    case kSingleCycle8:
        startOutput(false, false, proStereo, false, length + 1);
        break;
    case kAutoInit8:
        if (version >= 0x200) startOutput(false, true, proStereo, false, blockLength_ + 1);
        break;
    case kHighSpeedAutoInit8:
    case kHighSpeedSingle8:
        if (version < 0x201) break;
        // Both high-speed commands take their length from the earlier block size command, not from
        // arguments of their own.
        startOutput(false, command == kHighSpeedAutoInit8, proStereo, false, blockLength_ + 1);
        if (version < 0x400) highSpeed_ = true;
        break;
    case kTimeConstant:
        timeConstant_ = args_[0];
        // The time constant is a byte, so the divisor stays between 1 and 256 and is never zero. A
        // value of 211 gives 1000000 / 45 = 22222 Hz.
        rate_ = 1000000u / (256u - timeConstant_);
        break;
    case kOutputRate:
        // The rate comes high byte first, unlike the lengths. The minimum of 1 keeps sampleTime()
        // from dividing by zero.
        if (version >= 0x400) rate_ = std::max<u32>((u32(args_[0]) << 8) | args_[1], 1);
        break;
    case kBlockSize:
        if (version >= 0x200) blockLength_ = length;
        break;
    case kPause8:
    case kPause16:
        // A pause acts only on output of its own width. The chunk under way has not been fetched
        // yet, so cancelling its event loses no data.
        if (out_.active && !out_.paused && out_.sixteenBit == (command == kPause16)) {
            if (out_.event) machine_.cancel(out_.event);
            out_.event = 0;
            out_.paused = true;
        }
        break;
    case kContinue8:
    case kContinue16:
        if (out_.active && out_.paused && out_.sixteenBit == (command == kContinue16)) {
            out_.paused = false;
            // The clock restarts here; counted from the old start, the next chunk would fall due
            // in the past by the length of the pause.
            out_.runStart = machine_.now();
            out_.runSamples = 0;
            scheduleChunk();
        }
        break;
    case kSpeakerOn:
        speaker_ = true;
        break;
    case kSpeakerOff:
        speaker_ = false;
        break;
    case kSpeakerStatus:
        pushRead(speaker_ ? 0xFF : 0x00);
        break;
    case kExitAutoInit8:
    case kExitAutoInit16:
        // This only leaves a mark: the current block plays to its end, where blockEnd() stops
        // instead of reloading.
        if (version >= 0x200 && out_.active) out_.exitAfterBlock = true;
        break;
    case kIdentify:
        pushRead(u8(~args_[0]));
        break;
    case kVersion:
        pushRead(u8(version >> 8));
        pushRead(u8(version));
        break;
    case kWriteTest:
        testRegister_ = args_[0];
        break;
    case kReadTest:
        pushRead(testRegister_);
        break;
    case kForceIrq8:
        raise(false);
        break;
    case kForceIrq16:
        if (version >= 0x400) raise(true);
        break;
    default:
        break; // direct output, silence blocks and input are not played
    }
}

// ---- DMA output ------------------------------------------------------------------

void SoundBlaster::startOutput(bool sixteenBit, bool autoInit, bool stereo, bool isSigned,
                               u32 samples) {
    const bool legacy = !(command_ >= 0xB0 && command_ <= 0xCF);
    Time now = machine_.now();
    // A single-cycle block that follows the last one at once keeps its clock,
    // so a chain of blocks plays at exactly the programmed rate.
    bool chain = !out_.active && out_.blockSamples != 0 && now - lastBlockEnd_ <= kChainWindow;
    // An event left from earlier output would otherwise fire as well and fetch data for the new
    // block at the wrong time.
    if (out_.event) machine_.cancel(out_.event);
    Output o;
    o.active = true;
    o.autoInit = autoInit;
    o.sixteenBit = sixteenBit;
    o.stereo = stereo;
    o.isSigned = isSigned;
    // Without a 16-bit channel, 16-bit samples are fetched through the 8-bit one.
    o.channel = (sixteenBit && config_.dma16 >= 4) ? config_.dma16 : config_.dma8;
    o.blockSamples = samples;
    o.leftInBlock = samples;
    if (legacy && config_.dspVersion < 0x400) {
        // Time-constant rate: bytes per second, both channels together.
        o.rateNum = 1000000;
        // The rate is kept as a fraction because 1000000 / 45 is not a whole number, and rounding
        // it would make long playback drift.
        o.rateDen = 256u - timeConstant_;
    } else {
        o.rateNum = u64(rate_) * (stereo ? 2 : 1);
        o.rateDen = 1;
    }
    o.runStart = chain ? lastBlockEnd_ : now;
    o.runSamples = 0;
    out_ = o;
    scheduleChunk();
}

void SoundBlaster::stopOutput() {
    if (out_.event) machine_.cancel(out_.event);
    out_.event = 0;
    out_.active = false;
    out_.paused = false;
    out_.pendingLeft = false;
}

Time SoundBlaster::sampleTime(u64 k) const {
    // Times are worked out from the start of the run, so rounding errors do not add up from chunk
    // to chunk. With 1000000 / 45 samples a second, sample 22 falls 990 microseconds after the
    // start. The wide type holds the product while runSamples keeps growing in auto-init mode.
    unsigned __int128 t = (unsigned __int128)k * out_.rateDen * u64(kSecond) / out_.rateNum;
    return out_.runStart + Time(t);
}

u32 SoundBlaster::chunkSamples() const {
    // About a millisecond of output per step, in whole frames.
    u64 perSecond = out_.rateNum / out_.rateDen;
    // At 22222 samples a second this gives 22; at 8000 the minimum makes it 16, or two
    // milliseconds. An odd result is then rounded down, 45 to 44, to keep stereo pairs together.
    u32 n = u32(std::clamp<u64>(perSecond / 1000, 16, 4096));
    return n & ~1u;
}

void SoundBlaster::scheduleChunk() {
    u32 n = std::min(out_.leftInBlock, chunkSamples());
    // The event falls at the end of the chunk, so data is fetched once its playing time has passed
    // and the block's interrupt comes when its last sample is due.
    Time at = sampleTime(out_.runSamples + n);
    out_.event = machine_.schedule(at, [this] {
        out_.event = 0;
        chunkDue();
    });
}

void SoundBlaster::chunkDue() {
    if (!out_.active || out_.paused) return;
    const u32 n = std::min(out_.leftInBlock, chunkSamples());
    const u32 width = out_.sixteenBit ? 2 : 1;
    chunk_.resize(n * width);
    u32 got = machine_.dma().transfer(out_.channel, chunk_.data(), n * width) / width;
    emit(chunk_.data(), got);
    // Only samples the DMA delivered count, so a stall lengthens the block instead of ending it
    // early.
    out_.leftInBlock -= got;
    if (got < n) {
        // The DMA channel is masked or finished: the card waits for it.
        out_.runStart = machine_.now() + kStallRetry;
        // With the clock restarted, the time lost in the stall is not made up by a burst of
        // chunks. The next try comes after the retry delay plus the chunk's own playing time.
        out_.runSamples = 0;
        if (out_.leftInBlock == 0)
            blockEnd();
        else
            scheduleChunk();
        return;
    }
    out_.runSamples += got;
    if (out_.leftInBlock == 0)
        blockEnd();
    else
        scheduleChunk();
}

void SoundBlaster::blockEnd() {
    ++blocks_;
    const bool sixteen = out_.sixteenBit;
    if (out_.autoInit && !out_.exitAfterBlock) {
        // The run's start and sample count are left alone, so consecutive auto-init blocks follow
        // one clock without a gap.
        out_.leftInBlock = out_.blockSamples;
        scheduleChunk();
    } else {
        out_.active = false;
        // Both this time and the cleared active flag must be set before the interrupt: a handler
        // that starts the next block at once relies on them in startOutput() to chain it without a
        // gap.
        lastBlockEnd_ = machine_.now();
        // The end of a high-speed single-cycle block leaves high-speed mode.
        if (!out_.autoInit) highSpeed_ = false;
        if (out_.exitAfterBlock) highSpeed_ = false;
    }
    // Last: the handler runs inside this call.
    raise(sixteen);
}

void SoundBlaster::raise(bool sixteen) {
    // The two widths have separate flags but share one IRQ line, so an unacknowledged 8-bit
    // interrupt does not hold back a 16-bit one.
    bool& flag = sixteen ? irq16_ : irq8_;
    // A line the program has not acknowledged stays high: no new edge.
    if (flag) return;
    flag = true;
    machine_.raiseIrq(config_.irq);
}

void SoundBlaster::emit(const u8* data, u32 samples) {
    AudioSink* sink = machine_.audioSink();
    if (!sink || samples == 0) return;
    // Before the SB16 the speaker switch gates the sound. Muted samples still go out as zeros, so
    // the stream keeps its timing.
    const bool muted = config_.dspVersion < 0x400 && !speaker_;
    frames_.clear();
    frames_.reserve(samples * 2 + 2);
    for (u32 i = 0; i < samples; ++i) {
        i16 v;
        if (out_.sixteenBit) {
            u16 w = u16(data[2 * i] | (data[2 * i + 1] << 8));
            // Flipping the top bit turns unsigned into signed: the midpoint 0x8000 becomes 0, and
            // 0 becomes -32768.
            v = out_.isSigned ? i16(w) : i16(w ^ 0x8000);
        } else {
            v = out_.isSigned ? i16(i8(data[i]) * 256) : i16((int(data[i]) - 128) * 256);
        }
        if (muted) v = 0;
        if (!out_.stereo) {
            frames_.push_back(v);
            frames_.push_back(v);
        } else if (!out_.pendingLeft) {
            // The left sample is kept in out_ because a chunk can end between the two channels,
            // after a short DMA transfer or an odd block length; the next call completes the
            // frame.
            out_.left = v;
            out_.pendingLeft = true;
        } else {
            frames_.push_back(out_.left);
            frames_.push_back(v);
            out_.pendingLeft = false;
        }
    }
    if (!frames_.empty())
        sink->write(AudioSource::SoundBlaster, frames_.data(), u32(frames_.size() / 2), frameRate(),
                    machine_.now());
}

u32 SoundBlaster::frameRate() const {
    // The output rate counts samples of both channels, so stereo has half as many frames: 1000000
    // / (45 * 2) gives 11111.
    u64 den = out_.rateDen * (out_.stereo ? 2 : 1);
    return u32(out_.rateNum / den);
}

// ---- mixer chip ------------------------------------------------------------------

void SoundBlaster::resetMixer() {
    mixer_.fill(0);
    mixer_[0x04] = 0x99; // voice
    mixer_[0x22] = 0x99; // master
    mixer_[0x26] = 0x99; // FM
    if (config_.dspVersion >= 0x400) {
        for (u8 r = 0x30; r <= 0x35; ++r)
            mixer_[r] = 0xC0; // master, voice, MIDI left/right
    }
}

u8 SoundBlaster::readMixer(u8 index) const {
    // On an SB16 these registers are built from the configuration and the live flags; on older
    // cards the same indexes are plain storage.
    if (config_.dspVersion >= 0x400) {
        switch (index) {
        case kIrqSelect: {
            u8 bits = 0;
            if (config_.irq == 2 || config_.irq == 9) bits = 0x01;
            if (config_.irq == 5) bits = 0x02;
            if (config_.irq == 7) bits = 0x04;
            if (config_.irq == 10) bits = 0x08;
            return bits;
        }
        case kDmaSelect: {
            u8 bits = 0;
            // One bit per channel: DMA 1 and 5 together read as 0x22.
            if (config_.dma8 >= 0 && config_.dma8 < 8) bits |= u8(1 << config_.dma8);
            if (config_.dma16 >= 4 && config_.dma16 < 8) bits |= u8(1 << config_.dma16);
            return bits;
        }
        case kIrqStatus:
            // A handler on the shared line reads here which source interrupted. Reading clears
            // nothing; the MIDI bit lasts until the MPU-401's queue is empty.
            return u8((irq8_ ? 1 : 0) | (irq16_ ? 2 : 0) |
                      (mpu_ && mpu_->interruptPending() ? 4 : 0));
        default:
            break;
        }
    }
    return mixer_[index];
}

} // namespace pc
