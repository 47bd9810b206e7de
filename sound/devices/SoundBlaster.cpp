/*
 * Plays the software mixer's output on a Sound Blaster by DMA. The probe stores the DSP version in
 * g, and that version decides the model, the rate coding, the start command and the interrupt
 * handler, so the probe must run before init. Init settles port, IRQ and DMA channels, allocates
 * the buffer and unmasks the line. While output runs, the card's interrupt and a timer client both
 * call mixerFillBuffer. A change of rate, stereo or filter stops a running output and starts it
 * again.
 */
#include "sound/devices/SoundBlaster.h"

#include "pc/Dos.h"
#include "pc/Dpmi.h"
#include "pc/Platform.h"
#include "sound/Mixer.h"
#include "sound/SoundLibrary.h"
#include "sound/Tempo.h"
#include "sound/TimerService.h"
#include "sound/devices/Drivers.h"
#include "sound/devices/SoundBlasterDsp.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <string>

namespace kvb {

namespace {

// These two mark a setting nobody gave, which init then fills from the BLASTER variable.
constexpr u16 kNotGiven16 = 0xFFFF;
constexpr u8 kNotGiven = 0xFF;
constexpr u32 kMaxBlock = 4096;
constexpr u32 kMinTimerRate = 50;
constexpr u16 kPicMask1 = 0x21;
constexpr u16 kPicMask2 = 0xA1;
constexpr u16 kPicCommand1 = 0x20;
constexpr u16 kPicCommand2 = 0xA0;
constexpr u8 kEndOfInterrupt = 0x20;
constexpr u8 kCascadeBit = 0x04;

const char* const kBadBlaster = "Bad BLASTER variable";
const char* const kNoBlaster = "No BLASTER variable";
const char* const kBadIrq = "Bad IRQ number";
const char* const kBadDma = "Bad DMA channel";
const char* const kNoDmaBuffer = "Unable to alloc DMA buffer";

struct Model {
    u16 from; // lowest dspVersion of the row
    const char* name;
    u16 caps;
};
// Highest first: the first row at or below the version is the card's.
constexpr Model kModels[] = {
    {0x400, "Sound Blaster 16", CAP_SOFTWARE_MIXING | CAP_STEREO | CAP_16BIT},
    {0x300, "Sound Blaster Pro", CAP_SOFTWARE_MIXING | CAP_STEREO},
    {0x000, "Sound Blaster", CAP_SOFTWARE_MIXING},
};

struct Driver {
    u16 dspVersion = 0;
    // The DOS block holding the buffer, and the buffer inside it.
    u16 selector = 0;
    // Tells whether selector is valid, so freeBuffer may be called with nothing allocated.
    bool haveBlock = false;
    u32 bufferAddress = 0;
    u32 bufferSize = 0;
    u32 bufferEnd = 0;
    u8* buffer = nullptr;
    // What the driver changed and puts back.
    pc::InterruptHandler savedVector = nullptr;
    bool vectorHooked = false;
    bool irqWasMasked = false;
    bool cascadeWasMasked = false;
    bool picChanged = false;
    int timerClient = -1;
    u32 timerRate = 0;
    DmaChannel channel;
    bool channelInUse = false;
    // What the last start chose, which may differ from the output mode by now: the acknowledge and
    // the halt command must match the transfer that runs.
    bool sixteenBitOut = false;
    u8 timeConstant = 0;
    // The rate the card really plays at after rounding. Stereo changes start again from
    // requestedRate, so rounding errors do not pile up.
    u16 rateInForce = 0;
    u16 requestedRate = 24000;
    bool rateStereo = false; // the stereo setting the rate was set for
    bool filter = true;
};

Driver g;

bool isPro() {
    return g.dspVersion >= 0x300 && g.dspVersion < 0x400;
}
bool stereoOn() {
    return (outputMode & CAP_STEREO) != 0;
}
bool sixteenBitOn() {
    return (outputMode & CAP_16BIT) != 0;
}
// A buffer of 16384 bytes gives 4096, one of 4096 gives 2048.
u32 blockLength() {
    return std::min(g.bufferSize / 2, kMaxBlock);
}

// 0x302 stops at the Pro row, 0x201 goes on to the last. That row starts at 0, so the loop finds a
// match for every version.
const Model& modelOf(u16 version) {
    for (const Model& m : kModels)
        if (version >= m.from) return m;
    return kModels[2];
}

void endInterrupt() {
    if (deviceSettings.irq > 7) pc::outp(kPicCommand2, kEndOfInterrupt);
    pc::outp(kPicCommand1, kEndOfInterrupt);
}

u32 remainingBytes() {
    return dmaRemainingBytes(g.channel);
}

// The sources of the card's interrupt. On an SB16 the mixer chip tells them
// apart: its MIDI port shares the line. The mixer's index is put back, so the
// program may be anywhere in a mixer access when the interrupt comes.
u8 interruptSources() {
    if (g.dspVersion < 0x400) return SB_SOURCE_8BIT;
    const u16 address = u16(deviceSettings.port + SB_MIXER_ADDRESS);
    const u8 index = pc::inp(address);
    const u8 sources = readMixer(MIXER_IRQ_STATUS);
    pc::outp(address, index);
    return sources;
}

void autoInitHandler() {
    const u8 sources = interruptSources();
    if (sources & (SB_SOURCE_8BIT | SB_SOURCE_16BIT)) {
        // Reading this port acknowledges the interrupt to the card; 16-bit transfers have a port
        // of their own.
        pc::inp(u16(deviceSettings.port + (g.sixteenBitOut ? SB_ACK_16 : SB_DSP_STATUS)));
        mixerFillBuffer();
    }
    // A MIDI byte is the business of the handler this one was hooked before
    // (the program's MIDI input), which ends the interrupt then.
    if ((sources & SB_SOURCE_MIDI) && g.savedVector)
        g.savedVector();
    else
        endInterrupt();
}

// The DSP takes the length less one, low byte first: 2048 goes out as 0xFF, 0x07.
void sendLength(u32 length) {
    dspWrite(u8(length - 1));
    dspWrite(u8((length - 1) >> 8));
}

// For DSPs below 2.00, which stop after each block. The next block is started before the
// acknowledge and the refill, to keep the gap in the sound short.
void singleCycleHandler() {
    dspWrite(DSP_SINGLE_CYCLE_8);
    sendLength(blockLength());
    pc::inp(u16(deviceSettings.port + SB_DSP_STATUS));
    mixerFillBuffer();
    endInterrupt();
}

void fail(u8 code, const char* message) {
    deviceError = code;
    deviceMessage = message;
}

void freeBuffer() {
    if (g.haveBlock) pc::dpmi::freeDosMemory(g.selector);
    g.haveBlock = false;
    g.buffer = nullptr;
    g.bufferAddress = g.bufferSize = g.bufferEnd = 0;
}

// Takes twice the size so that one half lies inside a 64 KB page. With size 4096 and a block at
// 0x1F800, the first half would end at 0x207FF in the next page, so the second half at 0x20800 is
// used. The block is locked because the buffer is filled at interrupt time, when it must not be
// paged out.
bool allocateBuffer(u32 size) {
    u16 paragraphs = u16((2 * size + 15) / 16);
    u16 segment = 0, selector = 0;
    if (!pc::dpmi::allocateDosMemory(paragraphs, &segment, &selector)) return false;
    u32 block = u32(segment) * 16;
    // A transfer cannot cross a 64 KB page: take the half that does not.
    u32 address = block;
    if ((address >> 16) != ((address + size - 1) >> 16)) address = block + size;
    pc::dpmi::lockLinearRegion(block, 2 * size);
    g.selector = selector;
    g.haveBlock = true;
    g.bufferAddress = address;
    g.bufferSize = size;
    g.buffer = pc::linearPointer(address, size);
    if (!g.buffer) {
        freeBuffer();
        return false;
    }
    return true;
}

// ---- operation table -------------------------------------------------------------

void sbStopOutput();
void sbStartOutput();

// The Pro's stereo switch follows the output mode.
void applyStereoSwitch() {
    // Only 3.x has this switch; from 4.00 on, stereo is part of the start command.
    if (!isPro()) return;
    u8 v = readMixer(MIXER_OUTPUT);
    writeMixer(MIXER_OUTPUT, stereoOn() ? u8(v | MIXER_STEREO_BIT) : u8(v & ~MIXER_STEREO_BIT));
}

// The time constant (below DSP 4.00) or the rate in Hz for the current
// stereo setting; the mixer gets the rate in force.
void applyRate(u16 rate) {
    if (g.dspVersion < 0x400) {
        u32 dspRate = std::max<u32>(u32(rate) * (stereoOn() ? 2 : 1), 1);
        // Microseconds per byte; below 3906 Hz the time constant would wrap.
        u32 period = std::min<u32>(1000000 / dspRate, 256);
        // The shortest period is 22 microseconds above DSP 2.00 and 46 up to it. On a Pro, 22050
        // Hz stereo asks for 44100 bytes per second: period 22, constant 234.
        u8 limit = g.dspVersion > 0x200 ? 234 : 210;
        int fastest = g.dspVersion > 0x200 ? 21 : 45;
        u8 tc = int(period) - 1 < fastest ? limit : u8(256 - period);
        {
            // A handler writing to the DSP between these two bytes would have its byte taken for
            // the time constant.
            pc::InterruptGuard guard;
            dspWrite(DSP_TIME_CONSTANT);
            dspWrite(tc);
        }
        g.timeConstant = tc;
        // Worked back from the constant, so that the mixer renders at the pace the card plays.
        // Above DSP 2.00, 22050 Hz mono has period 45 and really runs at 22222.
        u32 inForce = 1000000 / (256 - u32(tc));
        if (stereoOn()) inForce /= 2;
        g.rateInForce = u16(inForce);
    } else {
        g.rateInForce = rate; // sent to the DSP when the output starts
    }
    g.rateStereo = stereoOn();
    mixerSetMixFrequency(g.rateInForce);
}

// A running output is stopped first, because on 4.00 and up the rate is sent only by the start.
// When sbSetStereo calls this, output is already stopped and that caller restarts it.
void sbSetMixFrequency(u16 rate) {
    bool ran = outputRunning != 0;
    if (ran) sbStopOutput();
    g.requestedRate = rate;
    applyRate(rate);
    if (ran) sbStartOutput();
}

void sbSetStereo(int on) {
    bool ran = outputRunning != 0;
    if (ran) sbStopOutput();
    // Asking for stereo on a card without it selects mono.
    if (on && (deviceCaps & CAP_STEREO))
        outputMode |= CAP_STEREO;
    else
        outputMode &= u16(~CAP_STEREO);
    applyStereoSwitch();
    mixerSetOutputFormat(stereoOn(), sixteenBitOn());
    sbSetMixFrequency(g.requestedRate);
    if (ran) sbStartOutput();
}

void sbStartOutput() {
    if (outputRunning || !g.buffer) return;
    const bool sixteen = sixteenBitOn() && g.dspVersion >= 0x400;
    const bool stereo = stereoOn();
    // The output mode may have changed since the rate was set.
    if (g.rateStereo != stereo) {
        applyStereoSwitch();
        applyRate(g.requestedRate);
    }
    mixerSetOutputFormat(stereo, sixteen);

    // Hooked once: a second start must not save the driver's own handler.
    if (!g.vectorHooked) {
        g.savedVector = pc::getVector(deviceSettings.vector);
        g.vectorHooked = true;
    }
    // The handler is in place before the start command goes out, so the first interrupt already
    // finds it.
    pc::setVector(deviceSettings.vector,
                  g.dspVersion >= 0x200 ? autoInitHandler : singleCycleHandler);
    dspWrite(DSP_SPEAKER_ON);

    std::memset(g.buffer, 128, g.bufferSize);
    // Without a 16-bit channel, 16-bit sound goes through the 8-bit one.
    u8 channel =
        (sixteen && deviceSettings.dma16 != kNotGiven) ? deviceSettings.dma16 : deviceSettings.dma;
    g.channel = makeDmaChannel(channel);
    g.channelInUse = true;
    g.sixteenBitOut = sixteen;
    mixerAttachBuffer(g.buffer, g.bufferSize, remainingBytes);
    // Buffer and DMA channel must be ready before the DSP commands below, as the card asks for
    // data once its start command is complete.
    programDmaChannel(g.channel, g.bufferAddress, g.bufferSize);

    const u32 length = blockLength();
    if (g.dspVersion >= 0x400) {
        u16 rate = g.rateInForce;
        // The rate goes out high byte first, unlike the length. It counts frames, so stereo does
        // not double it here.
        dspWrite(DSP_OUTPUT_RATE);
        dspWrite(u8(rate >> 8));
        dspWrite(u8(rate));
        dspWrite(sixteen ? DSP_OUTPUT_16 : DSP_OUTPUT_8);
        dspWrite(stereo ? DSP_MODE_STEREO : 0);
        sendLength(length);
    } else if (g.dspVersion >= 0x200) {
        dspWrite(DSP_BLOCK_SIZE);
        sendLength(length);
        // Above 2.00 high-speed mode serves every rate. The DSP takes no commands in that mode,
        // which is why sbStopOutput begins with a reset.
        dspWrite(g.dspVersion == 0x200 ? DSP_AUTO_INIT_8 : DSP_HIGH_SPEED_8);
    } else {
        dspWrite(DSP_SINGLE_CYCLE_8);
        sendLength(length);
    }

    // The timer keeps the buffer filled at least twice per pass and 50 times a second.
    u32 bytesPerSecond = u32(g.rateInForce) * (sixteen ? 2 : 1) * (stereo ? 2 : 1);
    // 44100 Hz in 16-bit stereo is 176400 bytes a second: a buffer of 4096 gives 86 calls a
    // second, one of 16384 gives 21, raised to 50.
    g.timerRate = std::max(bytesPerSecond * 2 / g.bufferSize, kMinTimerRate);
    g.timerClient = addTimerClient(mixerFillBuffer, TIMER_CLOCK_HZ / g.timerRate);
    outputRunning = 1;
}

void sbStopOutput() {
    // The timer client goes first, so that it cannot fill the buffer while the transfer is taken
    // down.
    if (g.timerClient >= 0) {
        removeTimerClient(mixerFillBuffer);
        g.timerClient = -1;
    }
    dspReset();
    if (g.dspVersion > 0x200)
        dspWrite(g.sixteenBitOut ? DSP_HALT_16 : DSP_HALT_8);
    else
        dspReset();
    dspWrite(DSP_SPEAKER_OFF);
    if (g.channelInUse) {
        maskDmaChannel(g.channel);
        g.channelInUse = false;
    }
    mixerDetachBuffer();
    outputRunning = 0;
}

void sbShutdown() {
    // Stopped first: the card must not read a buffer that is given back.
    if (outputRunning) sbStopOutput();
    // The old vector comes back only here; after a plain stop the driver's handler stays hooked
    // for the next start.
    if (g.vectorHooked) {
        pc::setVector(deviceSettings.vector, g.savedVector);
        g.vectorHooked = false;
    }
    restoreTimer();
    if (g.picChanged) {
        pc::InterruptGuard guard;
        u8 irq = deviceSettings.irq;
        if (irq < 8) {
            // A line that was open before stays open. The mask is read afresh, so bits that others
            // changed in the meantime survive.
            if (g.irqWasMasked) pc::outp(kPicMask1, u8(pc::inp(kPicMask1) | (1 << irq)));
        } else {
            if (g.irqWasMasked) pc::outp(kPicMask2, u8(pc::inp(kPicMask2) | (1 << (irq - 8))));
            if (g.cascadeWasMasked) pc::outp(kPicMask1, u8(pc::inp(kPicMask1) | kCascadeBit));
        }
        g.picChanged = false;
    }
    freeBuffer();
    dspReset();
    if (modelOf(g.dspVersion).caps & CAP_STEREO) writeMixer(MIXER_OUTPUT, 0);
}

// Reads the digits after the token's letter: A220 in base 16 gives 0x220. Another character ends
// the number, so I5X gives 5, while IX fails. Hex letters must be upper case already. Values above
// 0xFFFF fail at once, which also keeps v from overflowing.
bool parseNumber(const std::string& token, int base, u32& out) {
    if (token.size() < 2) return false;
    u32 v = 0;
    for (std::size_t i = 1; i < token.size(); ++i) {
        int c = token[i], d;
        if (c >= '0' && c <= '9')
            d = c - '0';
        else if (base == 16 && c >= 'A' && c <= 'F')
            d = c - 'A' + 10;
        else
            return i > 1 ? (out = v, true) : false;
        v = v * u32(base) + u32(d);
        if (v > 0xFFFF) return false;
    }
    out = v;
    return true;
}

} // namespace

// ---- the BLASTER variable ------------------------------------------------------

BlasterSettings parseBlaster(const char* value) {
    BlasterSettings s;
    if (!value) return s;
    // Set even for an empty value: found means the variable exists, and the has flags tell what it
    // holds.
    s.found = true;
    std::string text(value);
    for (char& c : text)
        c = char(std::toupper(static_cast<unsigned char>(c)));
    std::size_t at = 0;
    while (at < text.size()) {
        while (at < text.size() && std::isspace(static_cast<unsigned char>(text[at])))
            ++at;
        std::size_t end = at;
        while (end < text.size() && !std::isspace(static_cast<unsigned char>(text[end])))
            ++end;
        std::string token = text.substr(at, end - at);
        at = end;
        if (token.empty()) continue;
        u32 v = 0;
        // The first usable entry of each letter wins; one that does not parse leaves the place
        // open for a later one. A220 I5 D1 H5 P330 T6 gives ports 0x220 and 0x330, IRQ 5 and
        // channels 1 and 5, and T6 is skipped.
        switch (token[0]) {
        case 'A':
            if (!s.hasPort && parseNumber(token, 16, v)) s.hasPort = true, s.port = u16(v);
            break;
        case 'I':
            if (!s.hasIrq && parseNumber(token, 10, v)) s.hasIrq = true, s.irq = v;
            break;
        case 'D':
            if (!s.hasDma && parseNumber(token, 10, v)) s.hasDma = true, s.dma = v;
            break;
        case 'H':
            if (!s.hasDma16 && parseNumber(token, 10, v)) s.hasDma16 = true, s.dma16 = v;
            break;
        case 'P':
            if (!s.hasMidiPort && parseNumber(token, 16, v))
                s.hasMidiPort = true, s.midiPort = u16(v);
            break;
        default:
            break;
        }
    }
    return s;
}

BlasterSettings findBlaster() {
    const char* v = pc::dos::getEnv("BLASTER");
    if (!v) v = pc::dos::getEnv("blaster");
    return parseBlaster(v);
}

// ---- probe and init ------------------------------------------------------------

bool probeSoundBlaster(DeviceInfo& info) {
    BlasterSettings blaster = findBlaster();
    // A port set beforehand wins, and the variable is then not consulted here.
    if (blaster.found && deviceSettings.port == kNotGiven16) {
        if (!blaster.hasPort) {
            fail(DEVICE_ERROR_4, kBadBlaster);
            return false;
        }
        deviceSettings.port = blaster.port;
    }
    if (deviceSettings.port == kNotGiven16) return false; // nowhere to look
    setDspPort(deviceSettings.port);
    if (!dspDetect()) return false;
    dspWrite(DSP_VERSION);
    u16 major = dspRead();
    u16 minor = dspRead();
    g.dspVersion = u16((major << 8) | minor);
    // With SBSTD set, any card is driven as a 2.00: 8-bit mono, auto-init, no high speed.
    if (pc::dos::getEnv("SBSTD")) g.dspVersion = 0x200;
    const Model& m = modelOf(g.dspVersion);
    info.name = m.name;
    info.caps = m.caps;
    info.init = initSoundBlaster;
    return true;
}

u8 initSoundBlaster() {
    DeviceSettings& s = deviceSettings;
    installMixerOperations();
    soundDevice.setMixFrequency = sbSetMixFrequency;
    soundDevice.setStereo = sbSetStereo;

    BlasterSettings blaster = findBlaster();
    // The variable may be absent only when port, IRQ and 8-bit DMA channel are all given.
    if (!blaster.found && (s.port == kNotGiven16 || s.irq == kNotGiven || s.dma == kNotGiven)) {
        fail(DEVICE_ERROR_4, kNoBlaster);
        return deviceError;
    }
    if (s.port == kNotGiven16) {
        if (!blaster.hasPort) {
            fail(DEVICE_ERROR_4, kBadBlaster);
            return deviceError;
        }
        s.port = blaster.port;
    }
    if ((s.irq == kNotGiven && !blaster.hasIrq) || (s.dma == kNotGiven && !blaster.hasDma)) {
        fail(DEVICE_ERROR_4, kBadBlaster);
        return deviceError;
    }
    // The cap comes before the narrowing: 511 would become 255, the mark for not given. As 254 it
    // is refused by the range check below.
    if (s.irq == kNotGiven) s.irq = u8(std::min<u32>(blaster.irq, 0xFE));
    if (s.dma == kNotGiven) s.dma = u8(std::min<u32>(blaster.dma, 0xFE));
    if (g.dspVersion >= 0x400 && s.dma16 == kNotGiven && blaster.hasDma16)
        s.dma16 = u8(std::min<u32>(blaster.dma16, 0xFE));
    // Line 0 is the timer, 1 the keyboard; beyond 15 there is no line.
    if (s.irq < 2 || s.irq > 15) {
        fail(DEVICE_ERROR_4, kBadIrq);
        return deviceError;
    }
    s.vector = u8(s.irq < 8 ? s.irq + 8 : s.irq + 0x68);
    if (s.dma > 3) {
        fail(DEVICE_ERROR_4, kBadDma);
        return deviceError;
    }
    // A 16-bit channel that does not exist (4 is the cascade) is not used.
    if (s.dma16 == 4 || s.dma16 > 7) s.dma16 = kNotGiven;

    setDspPort(s.port);
    dspReset();
    soundDevice.startOutput = sbStartOutput;
    soundDevice.stopOutput = sbStopOutput;
    soundDevice.shutdown = sbShutdown;

    // Whole frames of 16-bit stereo on both sides of the wrap.
    u32 size = std::clamp<u32>(s.dmaBufferSize, MIN_DMA_BUFFER_SIZE, MAX_DMA_BUFFER_SIZE) & ~3u;
    // The old block goes back before g is cleared, since its selector is known only there. The
    // version is carried over because the probe read it and init does not ask the DSP again.
    freeBuffer();
    const u16 version = g.dspVersion;
    g = Driver{};
    g.dspVersion = version;
    if (!allocateBuffer(size)) {
        fail(DEVICE_ERROR_4, kNoDmaBuffer);
        return deviceError;
    }
    if (!mixerAllocate()) {
        freeBuffer();
        deviceError = DEVICE_NO_MEMORY;
        return deviceError;
    }
    mixerSetAmplification(s.amplification);
    g.requestedRate = s.mixFrequency;
    if (stereoOn()) sbSetStereo(1);

    {
        // Each mask is read, changed and written back with interrupts off, so no handler can
        // change it in between. A line above 7 also needs the cascade open on the first
        // controller. The old bits are kept for sbShutdown.
        pc::InterruptGuard guard;
        if (s.irq < 8) {
            u8 mask = pc::inp(kPicMask1);
            g.irqWasMasked = (mask & (1 << s.irq)) != 0;
            pc::outp(kPicMask1, u8(mask & ~(1 << s.irq)));
        } else {
            u8 mask2 = pc::inp(kPicMask2);
            u8 mask1 = pc::inp(kPicMask1);
            g.irqWasMasked = (mask2 & (1 << (s.irq - 8))) != 0;
            g.cascadeWasMasked = (mask1 & kCascadeBit) != 0;
            pc::outp(kPicMask2, u8(mask2 & ~(1 << (s.irq - 8))));
            pc::outp(kPicMask1, u8(mask1 & ~kCascadeBit));
        }
        g.picChanged = true;
    }

    g.bufferEnd = g.bufferAddress + g.bufferSize;
    // Stereo comes on for every card that has it. With output stopped, these two calls set the
    // mode and rate without starting anything.
    sbSetStereo((deviceCaps & CAP_STEREO) != 0);
    sbSetMixFrequency(s.mixFrequency);
    deviceError = DEVICE_OK;
    return deviceError;
}

// A set bit turns the filter off. The register also holds the stereo bit, so its value is changed
// rather than replaced.
void setOutputFilter(int on) {
    if (!isPro()) return;
    bool ran = outputRunning != 0;
    if (ran) sbStopOutput();
    u8 v = readMixer(MIXER_OUTPUT);
    writeMixer(MIXER_OUTPUT, on ? u8(v & ~MIXER_FILTER_OFF_BIT) : u8(v | MIXER_FILTER_OFF_BIT));
    g.filter = on != 0;
    if (ran) sbStartOutput();
}

// Forgets the state without giving anything back. The DOS block and the old vector are known only
// through g, so sbShutdown has to come first.
void resetSoundBlaster() {
    g = Driver{};
    resetDspState();
}

// ---- state for displays and tests ----------------------------------------------

u16 sbDspVersion() {
    return g.dspVersion;
}
u8 sbTimeConstant() {
    return g.timeConstant;
}
u16 sbRateInForce() {
    return g.rateInForce;
}
int sbTimerClient() {
    return g.timerClient;
}
// Keeps its last value after a stop, while the timer client goes back to -1.
u32 sbTimerRate() {
    return g.timerRate;
}
u32 sbBufferAddress() {
    return g.bufferAddress;
}
u32 sbBufferSize() {
    return g.bufferSize;
}
DmaChannel sbDmaChannel() {
    return g.channel;
}
bool sbOutputFilter() {
    return g.filter;
}

} // namespace kvb
