/*
 * Drives a Gravis Ultrasound, whose voices play samples from the card's own memory. initCard finds
 * the card, installs its interrupt, measures the memory and fills soundDevice and voiceOps with
 * the functions here. Voice calls mostly record what is wanted in the shared state g and ramp the
 * volume down; driverHandler, run by the card's timer or the PC timer, later starts the voices and
 * calls the player's tick. Since that handler can interrupt the foreground, register sequences run
 * under an InterruptGuard and a voice's state decides which side writes its registers. Samples
 * must be uploaded before startVoice can play them.
 */
#include "sound/devices/GusDriver.h"

#include "pc/Dos.h"
#include "pc/Platform.h"
#include "sound/MixerLoopGuard.h"
#include "sound/SampleStorage.h"
#include "sound/TimerService.h"
#include "sound/devices/Drivers.h"
#include "sound/devices/GusMemory.h"
#include "sound/devices/GusTables.h"

#include <algorithm>
#include <cstdio>
#include <unordered_map>

namespace kvb {

namespace gus {

namespace {

constexpr u16 DEFAULT_PORT = 0x220;
constexpr int DEFAULT_DMA = 1;
constexpr int DEFAULT_IRQ = 11;
constexpr int DEFAULT_MIDI_IRQ = 5;
constexpr u16 FIRST_PROBE_PORT = 0x200;
constexpr u16 LAST_PROBE_PORT = 0x270;
constexpr u32 MAX_MEMORY = 1024 * 1024;
constexpr u32 SAMPLE_LIMIT = 256 * 1024;
constexpr u32 GUARD_BYTES = 8; // card bytes before (and after) each copy
constexpr u16 MIX_FREQUENCY = 44100;
constexpr u8 RAMP_RATE_VOLUME = 0x10;  // volume changes and ramps back up
constexpr u8 RAMP_RATE_SILENCE = 0x20; // note stops and starts
// Ramp limits on the 12-bit volume scale. The ramp registers take the upper 8 bits, so these
// become 4 and 252.
constexpr int RAMP_LOW = 64;
constexpr int RAMP_HIGH = 4032;
constexpr int TEST_TIMER_COUNT = 10;
constexpr u32 TEST_WAIT_HUNDREDTHS = 6; // at least 50 ms whatever the clock's phase
constexpr u8 ADLIB_TIMER_REGISTER = 4;
constexpr u8 SAME_LINE = 0x40; // latch: the second line shares the first
constexpr u8 DMA_LATCH_ENABLE = 0x80;
constexpr u8 MIX_INITIAL = 0x03; // line in and output off
constexpr u8 MIX_LATCHES = 0x09; // line in off, latches enabled
constexpr u8 MIX_IRQ_LATCH = 0x40;
constexpr u16 PIC1 = 0x20, PIC1_MASK = 0x21, PIC2 = 0xA0, PIC2_MASK = 0xA1;
constexpr u8 PIC_EOI = 0x20;
constexpr u8 PIC_SPECIFIC_EOI = 0x60;
constexpr int CASCADE = 2;
constexpr u32 UPLOAD_BURST = 256; // bytes copied per interrupt-free stretch

// State shared by the foreground calls, the interrupt handler and the functions exported to the
// InterWave driver.
struct GusState {
    Io io;
    Voice voices[MAX_VOICES];
    // The number of voices the handler serves. cardVoices is the number the card runs, which can
    // be higher and sets its output rate.
    int voiceCount = MIN_VOICES;
    int cardVoices = MIN_VOICES;
    bool linear = false;
    CardMemory memory;
    u32 memorySize = 0;
    u32 bytesInUse = 0;
    // Keyed by the address of the sample data, so a sample whose data pointer changes no longer
    // finds its copy.
    std::unordered_map<const u8*, Upload> uploads;

    int irq = DEFAULT_IRQ;
    u8 vector = 0;
    pc::InterruptHandler oldHandler = nullptr;
    bool installed = false;
    // Last value meant for the mix control register, kept here because the register cannot be read
    // back. timerMask and startMask do the same for the timer registers.
    u8 mix = MIX_INITIAL;
    u8 timerMask = 0;
    u8 startMask = 0;
    int timerCount = 0;
    bool timerRunning = false;
    void (*timerCallback)() = nullptr;
    // Set inside the interrupt by answerTest and polled by initCard.
    bool irqAnswered = false;
    bool cardTimer = true;
    bool pcClient = false;
    int tempo = 0;
    // Handler calls per player tick; dividerCount counts down to the next one.
    int divider = 2;
    int dividerCount = 2;
    TickHandler tick = nullptr;
    bool running = false;
    // The library's amplification (128 = unity), see cardVolume.
    u16 amplification = 128;
};

GusState g;

// Tests against the size of the array, not against voiceCount.
bool validVoice(int v) {
    return v >= 0 && v < MAX_VOICES;
}

// ---- card timer and interrupt ------------------------------------------------------

void startTimer1(int count) {
    // cardInterrupt uses timerMask and the same register ports, so it must not run between these
    // writes.
    pc::InterruptGuard guard;
    g.timerMask |= TIMER1_BIT;
    // The timer counts up and fires when it passes 255: a count of 10 is written as 246.
    g.io.write8(TIMER1_COUNT, u8(256 - count));
    g.io.write8(TIMER_MASK, g.timerMask);
    g.io.out(TIMER_CONTROL, ADLIB_TIMER_REGISTER);
    g.startMask |= TIMER1_START;
    g.io.out(TIMER_DATA, g.startMask);
    g.timerCount = count;
    g.timerRunning = true;
}

void stopTimer1() {
    pc::InterruptGuard guard;
    g.timerMask &= u8(~TIMER1_BIT);
    g.io.write8(TIMER_MASK, g.timerMask);
    g.startMask &= u8(~TIMER1_START);
    g.io.out(TIMER_CONTROL, ADLIB_TIMER_REGISTER);
    // The reset bit goes out with this write only and is not kept in startMask, so the next start
    // does not repeat it.
    g.io.out(TIMER_DATA, u8(g.startMask | TIMER_RESET_FLAGS));
    g.timerRunning = false;
}

int pcLine(int irq) {
    return irq == 2 ? 9 : irq;
} // IRQ 2 arrives on line 9 of an AT

u8 vectorOf(int irq) {
    int line = pcLine(irq);
    return u8(line < 8 ? 0x08 + line : 0x70 + line - 8);
}

// A line from 8 up passes through both controllers, so both have to be told.
void endOfInterrupt() {
    if (pcLine(g.irq) >= 8) pc::outp(PIC2, PIC_EOI);
    pc::outp(PIC1, PIC_EOI);
}

void cardInterrupt() {
    u8 status = g.io.in(IRQ_STATUS);
    bool timer = status & STATUS_TIMER1;
    if (timer) {
        // Taking the enable bit away and back acknowledges the timer.
        g.io.write8(TIMER_MASK, u8(g.timerMask & ~TIMER1_BIT));
        g.io.write8(TIMER_MASK, g.timerMask);
    }
    if (status & STATUS_VOICES) {
        // Each read acknowledges one voice.
        for (int i = 0; i < MAX_CARD_VOICES; ++i)
            if ((g.io.read8(IRQ_SOURCE) & SOURCE_NONE) == SOURCE_NONE) break;
    }
    // Sent before the callback, so that the controllers do not hold back further interrupts for
    // the length of a player tick.
    endOfInterrupt();
    if (timer && g.timerCallback) g.timerCallback();
}

void answerTest() {
    g.irqAnswered = true;
}

// Opens the line and clears an interrupt still marked as in service, which would otherwise block
// new ones. For IRQ 11 that is mask bit 3 on the second controller and the cascade bit on the
// first, then the commands 0x63 and 0x62.
void unmaskLine(int irq) {
    int line = pcLine(irq);
    pc::InterruptGuard guard;
    if (line < 8) {
        pc::outp(PIC1_MASK, u8(pc::inp(PIC1_MASK) & ~(1 << line)));
        pc::outp(PIC1, u8(PIC_SPECIFIC_EOI | line));
    } else {
        pc::outp(PIC2_MASK, u8(pc::inp(PIC2_MASK) & ~(1 << (line - 8))));
        pc::outp(PIC1_MASK, u8(pc::inp(PIC1_MASK) & ~(1 << CASCADE)));
        pc::outp(PIC2, u8(PIC_SPECIFIC_EOI | (line - 8)));
        pc::outp(PIC1, u8(PIC_SPECIFIC_EOI | CASCADE));
    }
}

// Only the card's own line: the cascade serves other devices too.
void maskLine(int irq) {
    int line = pcLine(irq);
    pc::InterruptGuard guard;
    if (line < 8) {
        pc::outp(PIC1_MASK, u8(pc::inp(PIC1_MASK) | (1 << line)));
    } else {
        pc::outp(PIC2_MASK, u8(pc::inp(PIC2_MASK) | (1 << (line - 8))));
    }
}

// Each byte holds the first line's code in its low bits and the second line's three bits higher,
// or SAME_LINE when both are equal. The latches share one port: a write reaches the DMA latch
// while MIX_IRQ_LATCH is clear and the IRQ latch while it is set, so the order of the mix writes
// matters. An interrupt in between could disturb that choice.
void programLatches(int irq, int midiIrq, int dma, int recordDma) {
    u8 irqByte = u8(irqLatch(irq) | (midiIrq == irq ? SAME_LINE : irqLatch(midiIrq) << 3));
    u8 dmaByte = u8(dmaLatch(dma) | (recordDma == dma ? SAME_LINE : dmaLatch(recordDma) << 3));
    pc::InterruptGuard guard;
    g.io.out(REGISTER_CONTROL, 5);
    g.io.out(MIX_CONTROL, g.mix);
    g.io.out(IRQ_DMA_LATCH, 0);
    g.io.out(REGISTER_CONTROL, 0);
    g.io.out(MIX_CONTROL, g.mix);
    g.io.out(IRQ_DMA_LATCH, u8(dmaByte | DMA_LATCH_ENABLE));
    g.io.out(MIX_CONTROL, u8(g.mix | MIX_IRQ_LATCH));
    g.io.out(IRQ_DMA_LATCH, irqByte);
    g.io.out(MIX_CONTROL, g.mix);
    g.io.out(IRQ_DMA_LATCH, dmaByte);
    g.io.out(MIX_CONTROL, u8(g.mix | MIX_IRQ_LATCH));
    g.io.out(IRQ_DMA_LATCH, irqByte);
    g.io.out(VOICE_SELECT, 0);
    // Kept in g.mix so that later setOutput calls, which change only the output bit, leave the
    // latches enabled.
    g.mix |= MIX_LATCHES;
    g.io.out(MIX_CONTROL, g.mix);
    g.io.out(VOICE_SELECT, 0);
}

void setOutput(bool on) {
    g.mix = on ? u8(g.mix & ~OUTPUT_OFF) : u8(g.mix | OUTPUT_OFF);
    g.io.out(MIX_CONTROL, g.mix);
}

// Steps through the memory 1 KB at a time, using address 0 as a marker that must stay 0. On a 256
// KB card the write to 262144 lands on address 0, the marker changes and the result is 256 * 1024.
// Each tested byte gets its old value back. If address 0 does not hold a value, the result is 0.
u32 measureMemory() {
    g.io.poke(0, 0xAA);
    if (g.io.peek(0) != 0xAA) return 0;
    g.io.poke(0, 0);
    u32 kb = 1;
    for (; kb < MAX_MEMORY / 1024; ++kb) {
        u32 a = kb * 1024;
        if (g.io.peek(0) != 0) break;
        u8 saved = g.io.peek(a);
        g.io.poke(a, 0xAA);
        bool kept = g.io.peek(a) == 0xAA;
        bool wrapped = g.io.peek(0) != 0; // the address folded back onto 0
        g.io.poke(a, saved);
        if (!kept || wrapped) break;
    }
    return kb * 1024;
}

// ---- ramps and the handler ---------------------------------------------------------

void rampTo(int v, int target, u8 rate) {
    // The voice and register selection is shared by the whole card, and both the foreground and
    // the handler ramp volumes, so the sequence must not be split.
    pc::InterruptGuard guard;
    int current = g.io.voiceRead16(v, CURRENT_VOLUME) >> 4;
    // The limits are the lower and higher of the current and target volume. Going from 2000 to 0
    // gives 64 >> 4 = 4 and 2000 >> 4 = 125, with the direction set to down. The ramp thus ends at
    // 64 rather than at 0.
    int low = std::max(std::min(current, target), RAMP_LOW) >> 4;
    int high = std::min(std::max(current, target), RAMP_HIGH) >> 4;
    g.io.voice8(v, RAMP_RATE, rate);
    g.io.voice8(v, RAMP_START, u8(low));
    g.io.voice8(v, RAMP_END, u8(high));
    g.io.voice16(v, CURRENT_VOLUME, u16(current << 4));
    u8 keep = g.io.voiceRead8(v, RAMP_CONTROL) & RAMP_KEEP;
    // Written last, so that the ramp runs with the new rate and limits.
    g.io.voice8(v, RAMP_CONTROL, u8(keep | (target < current ? RAMP_DOWN : 0)));
}

void writeFrequency(int v);

void startSample(int v) {
    // Called from driverHandler with the voice already stopped and toStart set.
    Voice& vo = g.voices[v];
    const Sample& s = *vo.toStart;
    u32 current = vo.dramStart + (vo.startOffset >> vo.addressShift);
    // Keeps only the data width; loop bits left from the previous sample must not reach the new
    // one.
    u8 mode = vo.mode & MODE_16BIT;
    u32 loopStart = vo.dramStart;
    u32 loopEnd = vo.dramStart + (s.length >> vo.addressShift);
    // The loop in whole values, within the data, as the mixer plays it.
    const LoopSpan span = loopSpan(s);
    if (span.looping) {
        // Loop bounds are in values and card offsets in bytes. A 16-bit loop from 1000 to 3000
        // with addressShift 0 lies 2000 to 6000 bytes behind dramStart.
        const u32 unit = (s.flags & SAMPLE_16BIT) ? 2 : 1;
        mode |= MODE_LOOP;
        if (span.pingPong) mode |= MODE_BIDIRECTIONAL;
        loopStart = vo.dramStart + ((span.begin * unit) >> vo.addressShift);
        loopEnd = vo.dramStart + ((span.end * unit) >> vo.addressShift);
    }
    vo.mode = mode;
    g.io.voiceAddress(v, LOOP_START, cardAddress(vo, loopStart));
    g.io.voiceAddress(v, LOOP_END, cardAddress(vo, loopEnd));
    g.io.voiceAddress(v, CURRENT_ADDRESS, cardAddress(vo, current));
    // The mode carries no stop bits, so this write sets the voice going; the addresses have to be
    // in place by then.
    g.io.voice8(v, VOICE_CONTROL, mode);
}

// The library's amplification (128 = unity) scales the voices' volume
// indices as the mixer scales its output, so that it acts on every device.
// Above unity the card has little room: its ramps end at 4032, about 1.75
// times the level of full volume at unity.
u16 cardVolume(int index) {
    // An index of 40 at amplification 192 becomes 60. The product is formed in 64 bits, and the
    // cap keeps the result inside the volume table.
    return volume(int(std::min<i64>(i64(index) * g.amplification / 128, VOLUME_STEPS - 1)));
}

// Card timer interrupt or PC timer callback: deferred voice starts, then the
// Player's tick once per `divider` calls.
void driverHandler() {
    for (int v = 0; v < g.voiceCount; ++v) {
        Voice& vo = g.voices[v];
        if (vo.state != STATE_RESUME && vo.state != STATE_START) continue;
        // Ramp and voice are both stopped before their registers are rewritten. The control value
        // is kept as read, because a resumed voice needs its old mode again.
        u8 ramp = g.io.voiceRead8(v, RAMP_CONTROL);
        g.io.voice8(v, RAMP_CONTROL, u8(ramp | STOP_BITS));
        u8 control = g.io.voiceRead8(v, VOICE_CONTROL);
        g.io.voice8(v, VOICE_CONTROL, u8(control | STOP_BITS));
        if (vo.toStart) {
            startSample(v);
        } else if (vo.mainStart) {
            // A resumed voice goes on from the address where it stands. The mask also drops bit 7,
            // which reports a pending interrupt when read.
            g.io.voice8(v, VOICE_CONTROL, u8(control & ~STOP_BITS & 0x7F));
        }
        rampTo(v, cardVolume(vo.volumeIndex), RAMP_RATE_VOLUME);
        vo.toStart = nullptr;
        // From here on the voice calls write this voice's registers directly again.
        vo.state = STATE_IDLE;
    }
    if (--g.dividerCount <= 0) {
        // Reloaded before the tick, because a tick may call setTempo, which lowers the count to a
        // smaller divider.
        g.dividerCount = g.divider;
        if (g.tick) g.tick();
    }
}

void installTick() {
    // Without a tempo there is no rate to program; setTempo installs the timer once it has one.
    if (g.tempo <= 0) return;
    if (g.cardTimer) {
        g.timerCallback = driverHandler;
        TimerSetting s = timerSetting(g.tempo);
        g.divider = s.divider;
        // Keeps a count left from a larger divider from delaying the next tick: with 5 left and a
        // new divider of 2, it becomes 2.
        g.dividerCount = std::min(g.dividerCount, g.divider);
        startTimer1(s.count);
    } else if (!g.pcClient) {
        g.divider = 2;
        // Stays false when the timer service has no room; a later setTempo or setTickHandler tries
        // again while output runs.
        g.pcClient = addTimerClient(driverHandler, pcTimerPeriod(g.tempo)) >= 0;
    }
}

void removeTick() {
    if (g.timerRunning) stopTimer1();
    if (g.pcClient) {
        removeTimerClient(driverHandler);
        g.pcClient = false;
    }
}

// ---- operation table ------------------------------------------------------------

void startOutput() {
    if (g.running) return;
    // Samples have to be in card memory before playback, because startVoice keeps a note silent
    // when it finds no upload.
    fitDeviceMemory();
    if (deviceError != DEVICE_OK) return;
    // Set before the timer starts, since a tick that changes the tempo reprograms the timer only
    // while running is true.
    g.running = true;
    installTick();
    setOutput(true);
    outputRunning = 1;
}

void stopOutput() {
    setOutput(false);
    removeTick();
    g.running = false;
    outputRunning = 0;
}

u16 getMixFrequency() {
    return MIX_FREQUENCY;
}
// Reports how the card plays the voice: 16-bit data that was reduced for the upload counts as
// 8-bit.
int isVoice16Bit(int v) {
    return validVoice(v) && (g.voices[v].mode & MODE_16BIT);
}

// ---- voice operations ------------------------------------------------------------

void setVoiceCount(int count) {
    count = std::clamp(count, 1, MAX_VOICES);
    for (int v = 0; v < count; ++v) {
        g.voices[v].active = false;
        g.voices[v].state = STATE_IDLE;
        g.voices[v].toStart = nullptr;
    }
    g.voiceCount = count;
    // The card never runs fewer than MIN_VOICES, even when the player asks for less.
    g.cardVoices = std::max(count, MIN_VOICES);
    g.io.reset(g.cardVoices);
    // The reset stops the card timer and loses the pan positions, so both are written again.
    restoreAfterReset();
}

int isVoiceActive(int v) {
    if (!validVoice(v) || !g.voices[v].active) return 0;
    // A start still waiting for the handler counts as sounding.
    if (g.voices[v].state != STATE_IDLE) return 1;
    // An unlooped voice that reached its end has stopped by itself; active does not show that,
    // only the card does.
    return (g.io.voiceRead8(v, VOICE_CONTROL) & STOP_BITS) == 0;
}

const u8* getVoicePosition(int v) {
    if (!validVoice(v) || !g.voices[v].mainStart) return nullptr;
    const Voice& vo = g.voices[v];
    u32 at = byteAddress(vo, g.io.voiceReadAddress(v, CURRENT_ADDRESS));
    // Converts card bytes back to bytes of the original data: 100 bytes past dramStart with
    // addressShift 1 is offset 200. It is signed because the address can lie before dramStart.
    i64 offset = (i64(at) - i64(vo.dramStart)) << vo.addressShift;
    // While a start is pending the card still holds an address of the previous sample; the limit
    // keeps the pointer within the new one.
    offset = std::clamp<i64>(offset, 0, vo.mainLength);
    return vo.mainStart + offset;
}

int getVoicePanning(int v) {
    return validVoice(v) ? g.voices[v].panning : 0;
}
i32 getVoiceFrequency(int v) {
    return validVoice(v) ? g.voices[v].frequency : 0;
}

void setTempo(int tempo) {
    // Stored even while output is stopped, for installTick to use later. A tempo of 0 or less
    // leaves a running timer as it is.
    g.tempo = tempo;
    if (tempo <= 0) return;
    if (g.cardTimer) {
        TimerSetting s = timerSetting(tempo);
        g.divider = s.divider;
        g.dividerCount = std::min(g.dividerCount, g.divider);
        if (g.running) startTimer1(s.count);
    } else {
        g.divider = 2;
        if (g.pcClient) {
            changeTimerPeriod(driverHandler, pcTimerPeriod(tempo));
        } else if (g.running) {
            installTick();
        }
    }
}

void setTickHandler(TickHandler handler) {
    g.tick = handler;
    if (g.running) installTick();
}

int getVoiceVolume(int v) {
    // Rounds to the nearest step of 8: index 100 gives 104 / 8 = 13.
    return validVoice(v) ? (g.voices[v].volumeIndex + 4) / 8 : 0;
}

void setVoiceVolume(int v, int value) {
    if (!validVoice(v)) return;
    Voice& vo = g.voices[v];
    // One index step covers 64 units of value, so 640 becomes index 10. This scale is finer than
    // the one getVoiceVolume returns.
    vo.volumeIndex = std::clamp(value >> 6, 0, VOLUME_STEPS - 1);
    // A voice waiting for the handler gets its volume there; ramping it now would raise the old
    // sample again.
    if (vo.active && vo.state == STATE_IDLE)
        rampTo(v, cardVolume(vo.volumeIndex), RAMP_RATE_VOLUME);
}

void setAmplification(u16 amplification) {
    g.amplification = amplification;
    // Voices waiting for a start are left out, as the handler applies the new amplification when
    // it ramps them up.
    for (int v = 0; v < g.voiceCount; ++v) {
        const Voice& vo = g.voices[v];
        if (vo.active && vo.state == STATE_IDLE)
            rampTo(v, cardVolume(vo.volumeIndex), RAMP_RATE_VOLUME);
    }
}

void setVoicePanning(int v, int panning) {
    if (!validVoice(v)) return;
    // Stored so that restoreAfterReset can write it again.
    g.voices[v].panning = std::clamp(panning, -64, 64);
    g.io.voice8(v, PAN_POSITION, panPosition(panning));
}

void writeFrequency(int v) {
    const Voice& vo = g.voices[v];
    // The result depends on the sample's reduction and on the card's output rate, so it has to be
    // written again when either changes.
    g.io.voice16(v, FREQUENCY, frequencyControl(vo.frequency, vo.shift, outputRate(g.cardVoices)));
}

void setVoiceFrequency(int v, i32 hz) {
    if (!validVoice(v)) return;
    g.voices[v].frequency = hz;
    writeFrequency(v);
}

// Only prepares the start: the old sound ramps down now, and the handler loads the new sample on
// its next call. That gap lets the volume fall before the address jumps.
void startVoice(int v, Sample* sample) {
    if (!validVoice(v)) return;
    Voice& vo = g.voices[v];
    rampTo(v, 0, RAMP_RATE_SILENCE);
    const Upload* up = sample ? findUpload(sample) : nullptr;
    if (!up || sample->length == 0) {
        // Not in card memory: the note stays silent.
        vo.active = false;
        vo.state = STATE_IDLE;
        vo.toStart = nullptr;
        return;
    }
    vo.mainStart = sample->data;
    vo.mainLength = sample->length;
    vo.dramStart = up->dramStart;
    bool wide = sample->flags & SAMPLE_16BIT;
    // addressShift converts bytes and shift converts values. 16-bit data reduced by 2 holds one
    // card byte per 4 source bytes, which are 2 values, so shift is 1.
    vo.addressShift = up->shift;
    if (wide && up->shift == 0) {
        vo.mode = MODE_16BIT;
        vo.shift = 0;
    } else {
        // Reduced 16-bit data is stored as 8-bit: one byte per 2^(shift-1) samples.
        vo.mode = 0;
        vo.shift = wide ? up->shift - 1 : up->shift;
    }
    vo.startOffset = 0;
    vo.toStart = sample;
    vo.active = true;
    // Set after toStart and the addresses, because the handler may interrupt here and acts on the
    // state.
    vo.state = STATE_START;
    // The step depends on the new sample's shift. The call goes through the table, so that a
    // driver which replaced this entry gets it.
    if (vo.frequency) voiceOps.setVoiceFrequency(v, vo.frequency);
}

void setVoiceOffset(int v, u32 offset) {
    if (!validVoice(v)) return;
    Voice& vo = g.voices[v];
    // A pending start picks this up in startSample. startVoice sets it to 0, so an offset for a
    // new note has to be given after that call.
    vo.startOffset = offset;
    if (vo.state == STATE_IDLE && vo.mainStart)
        g.io.voiceAddress(v, CURRENT_ADDRESS,
                          cardAddress(vo, vo.dramStart + (offset >> vo.addressShift)));
}

void setVoiceActive(int v, int on) {
    if (!validVoice(v)) return;
    Voice& vo = g.voices[v];
    // Switching on ramps down too, as the handler stops the voice and ramps it up again. Switching
    // off leaves the voice running on the card at the lowest volume.
    rampTo(v, 0, RAMP_RATE_SILENCE);
    if (on) {
        if (vo.state != STATE_START) vo.state = STATE_RESUME; // a pending start stays one
    } else {
        vo.state = STATE_IDLE;
        vo.toStart = nullptr;
    }
    vo.active = on != 0;
}

// Returns 0, or -1 when there is no data or no room for it.
int uploadDeviceSample(Sample* sample) {
    if (!sample || !sample->data) return -1;
    // An older copy is released first, or its block would be lost when the new entry replaces it.
    if (findUpload(sample)) voiceOps.releaseDeviceSample(sample);
    int shift = std::clamp(sample->deviceShift, 0, 30);
    // 10000 bytes at shift 1 need 5000 + 16 = 5016 bytes on the card.
    u32 bytes = (sample->length >> shift) + 2 * GUARD_BYTES;
    u32 block = g.memory.take(bytes);
    if (!block) {
        // Without room, one further halving is tried. The shift that worked is stored in the
        // sample.
        ++shift;
        bytes = (sample->length >> shift) + 2 * GUARD_BYTES;
        block = g.memory.take(bytes);
        if (!block) return -1;
    }
    sample->deviceShift = shift;
    g.bytesInUse += bytes;
    for (u32 j = 0; j < bytes; j += UPLOAD_BURST) {
        // The guard is renewed for each burst, so that pending interrupts get through during a
        // long upload.
        pc::InterruptGuard guard;
        u32 end = std::min(bytes, j + UPLOAD_BURST);
        for (u32 k = j; k < end; ++k)
            g.io.poke(block + k, reducedByte(*sample, shift, k));
    }
    rememberUpload(sample, Upload{block, bytes, block + GUARD_BYTES, shift});
    return 0;
}

void releaseDeviceSample(Sample* sample) {
    const Upload* up = findUpload(sample);
    if (!up) return;
    // The entry must be read before forgetUpload, which erases what up points to.
    g.memory.give(up->block, up->bytes);
    g.bytesInUse -= std::min(g.bytesInUse, up->bytes);
    forgetUpload(sample);
    // With no copy left the free list is built afresh.
    if (g.bytesInUse == 0) g.memory.init(g.io, g.memorySize);
}

void shutdown() {
    shutdownCard();
}

// Leaves the port, the IRQ, the saved vector and the amplification alone; initCard sets those
// itself.
void resetState() {
    for (Voice& v : g.voices)
        v = Voice{};
    g.voiceCount = MIN_VOICES;
    g.cardVoices = MIN_VOICES;
    g.linear = false;
    g.io.upperAddress = false;
    g.bytesInUse = 0;
    g.uploads.clear();
    g.mix = MIX_INITIAL;
    g.timerMask = 0;
    g.startMask = 0;
    g.timerCount = 0;
    g.timerRunning = false;
    g.timerCallback = nullptr;
    g.irqAnswered = false;
    g.pcClient = false;
    g.tempo = 0;
    g.divider = 2;
    g.dividerCount = 2;
    g.tick = nullptr;
    g.running = false;
}

} // namespace

// ---- shared with the InterWave driver ------------------------------------------------

const Io& io() {
    return g.io;
}
Voice& voice(int v) {
    // The mask keeps the index inside the array only while MAX_VOICES is a power of two.
    return g.voices[v & (MAX_VOICES - 1)];
}
int voiceCount() {
    return g.voiceCount;
}
// Sets the counts without resetting the card. Frequencies are then computed for MAX_CARD_VOICES.
void setVoiceCountOnly(int count) {
    g.voiceCount = std::clamp(count, 1, MAX_VOICES);
    g.cardVoices = MAX_CARD_VOICES;
}
void setLinearAddressing(bool linear) {
    g.linear = linear;
    g.io.upperAddress = linear;
}

// Without linear addressing a 16-bit voice keeps address bits 18 and 19, the 256 KB bank, and
// halves only the part below. 0x40100 becomes 0x40080, and byteAddress turns that back into
// 0x40100.
u32 cardAddress(const Voice& v, u32 a) {
    if (!(v.mode & MODE_16BIT)) return a;
    return g.linear ? a >> 1 : ((a >> 1) & 0x1FFFF) | (a & 0xC0000);
}

u32 byteAddress(const Voice& v, u32 a) {
    if (!(v.mode & MODE_16BIT)) return a;
    return g.linear ? a << 1 : (a & 0xC0000) | ((a & 0x1FFFF) << 1);
}

// Computes byte j of a card copy, counted from its leading guard bytes, so j = 8 is the first real
// one. With 8-bit data and shift 1, j = 9 averages source bytes 2 and 3. Reduced 16-bit data
// averages only high bytes: at shift 2, j = 9 uses bytes 5 and 7.
u8 reducedByte(const Sample& s, int shift, i64 j) {
    const i64 length = s.length;
    auto at = [&](i64 offset) -> int {
        // The sample storage must have SAMPLE_GUARD readable bytes on both sides of the data;
        // anything further out counts as silence.
        if (offset < -i64(SAMPLE_GUARD) || offset >= length + SAMPLE_GUARD) return 0;
        return pc::i8(s.data[offset]);
    };
    i64 first = (j - i64(GUARD_BYTES)) << shift;
    if (shift == 0) return u8(at(first));
    int sum = 0;
    if (s.flags & SAMPLE_16BIT) {
        int count = 1 << (shift - 1);
        for (int k = 0; k < count; ++k)
            sum += at(first + 2 * k + 1);
        return u8(sum >> (shift - 1));
    }
    int count = 1 << shift;
    for (int k = 0; k < count; ++k)
        sum += at(first + k);
    return u8(sum >> shift);
}

void rememberUpload(const Sample* s, const Upload& up) {
    g.uploads[s->data] = up;
}
// The pointer holds until the entry is erased; adding other uploads does not move it.
const Upload* findUpload(const Sample* s) {
    if (!s || !s->data) return nullptr;
    auto it = g.uploads.find(s->data);
    return it == g.uploads.end() ? nullptr : &it->second;
}
void forgetUpload(const Sample* s) {
    if (s && s->data) g.uploads.erase(s->data);
}
void forgetAllUploads() {
    g.uploads.clear();
}

void restoreAfterReset() {
    if (g.timerRunning) startTimer1(g.timerCount);
    for (int v = 0; v < MAX_VOICES; ++v)
        voiceOps.setVoicePanning(v, g.voices[v].panning);
}

void shutdownCard() {
    removeTick();
    restoreTimer();
    setOutput(false);
    g.io.reset(MIN_VOICES);
    if (g.installed) {
        // The line is masked before the old handler returns, so that no card interrupt reaches it.
        maskLine(g.irq);
        pc::setVector(g.vector, g.oldHandler);
        g.installed = false;
    }
    g.running = false;
    outputRunning = 0;
    forgetAllUploads();
    g.bytesInUse = 0;
}

u8 initCard() {
    // A second start first gives back the vector; otherwise this driver's own handler would be
    // saved as the old one.
    if (g.installed) shutdownCard();
    resetState();
    const char* env = pc::dos::getEnv("ULTRASND");
    if (!env || !*env) return DEVICE_INIT_FAILED;
    unsigned port = DEFAULT_PORT;
    int dma = DEFAULT_DMA, recordDma = DEFAULT_DMA, irq = DEFAULT_IRQ, midiIrq = DEFAULT_MIDI_IRQ;
    // Fields missing from the variable keep their defaults: "240,3" sets port 0x240 and DMA 3 and
    // leaves the rest.
    std::sscanf(env, "%x,%d,%d,%d,%d", &port, &dma, &recordDma, &irq, &midiIrq);
    // 0xFFFF and 0xFF mark settings not chosen yet; a value already set wins over the variable.
    if (deviceSettings.port == 0xFFFF) deviceSettings.port = u16(port);
    if (deviceSettings.dma == 0xFF) deviceSettings.dma = u8(std::clamp(dma, 0, 7));
    if (deviceSettings.irq == 0xFF) deviceSettings.irq = u8(std::clamp(irq, 0, 255));
    g.irq = deviceSettings.irq;
    if (g.irq < 2 || g.irq > 15) {
        deviceMessage = "Bad IRQ number";
        return DEVICE_ERROR_4;
    }
    // A GF1 decodes 0x2X0 only; any other base from a mistyped variable
    // would send the detection writes to unrelated ports.
    if ((deviceSettings.port & 0xFF0F) != 0x200) return DEVICE_INIT_FAILED;
    g.io.base = deviceSettings.port;
    if (!g.io.detect()) return DEVICE_INIT_FAILED;

    setOutput(false);
    g.io.reset(MIN_VOICES);
    programLatches(g.irq, midiIrq, deviceSettings.dma, recordDma);
    g.vector = vectorOf(g.irq);
    deviceSettings.vector = g.vector;
    g.oldHandler = pc::getVector(g.vector);
    pc::setVector(g.vector, cardInterrupt);
    g.installed = true;
    // The line is opened only once the handler is in place.
    unmaskLine(g.irq);
    setOutput(true);

    g.memorySize = measureMemory();
    deviceMemorySize = g.memorySize;
    deviceSampleLimit = SAMPLE_LIMIT;
    g.memory.init(g.io, g.memorySize);
    // Copies made before a shutdown are gone with the card memory list:
    // registering the samples again makes the next fit upload them.
    for (int i = 1; i <= registeredSampleCount(); ++i)
        if (Sample* s = registeredSample(i); s && s->inDevice) registerSample(s);

    g.cardTimer = deviceSettings.useCardTimer != 0;
    // Checks that the card's interrupt really arrives: a short timer run must reach answerTest
    // within the wait. The time limit keeps a wrong IRQ setting from hanging the program.
    if (g.cardTimer) {
        g.timerCallback = answerTest;
        g.irqAnswered = false;
        startTimer1(TEST_TIMER_COUNT);
        u32 start = pc::clockHundredths();
        while (!g.irqAnswered && pc::clockHundredths() - start < TEST_WAIT_HUNDREDTHS) {
        }
        stopTimer1();
        g.timerCallback = nullptr;
        if (!g.irqAnswered) {
            std::printf("GUS IRQ not responding, using PC timer\n");
            std::fflush(stdout);
            // Stored in the settings too, so the next initCard goes straight to the PC timer.
            deviceSettings.useCardTimer = 0;
            g.cardTimer = false;
        }
    }

    // The tables are filled after the last check that can fail, so a failed start leaves them
    // unchanged.
    soundDevice.startOutput = startOutput;
    soundDevice.stopOutput = stopOutput;
    soundDevice.shutdown = shutdown;
    soundDevice.getMixFrequency = getMixFrequency;
    soundDevice.isVoice16Bit = isVoice16Bit;
    soundDevice.setAmplification = setAmplification;
    g.amplification = deviceSettings.amplification;

    voiceOps.setVoiceCount = setVoiceCount;
    voiceOps.isVoiceActive = isVoiceActive;
    voiceOps.getVoicePosition = getVoicePosition;
    voiceOps.getVoicePanning = getVoicePanning;
    voiceOps.getVoiceFrequency = getVoiceFrequency;
    voiceOps.setTickHandler = setTickHandler;
    voiceOps.setTempo = setTempo;
    voiceOps.getVoiceVolume = getVoiceVolume;
    voiceOps.setVoiceVolume = setVoiceVolume;
    voiceOps.setVoicePanning = setVoicePanning;
    voiceOps.setVoiceFrequency = setVoiceFrequency;
    voiceOps.startVoice = startVoice;
    voiceOps.setVoiceOffset = setVoiceOffset;
    voiceOps.setVoiceActive = setVoiceActive;
    voiceOps.releaseDeviceSample = releaseDeviceSample;
    voiceOps.uploadDeviceSample = uploadDeviceSample;
    return DEVICE_OK;
}

bool probeAt(u16 port) {
    if ((port & 0xFF0F) != 0x200) return false;
    g.io.base = port;
    return g.io.detect();
}

} // namespace gus

u8 initGravisUltrasound() {
    return gus::initCard();
}

// Resets only the variables; the card and the interrupt vector are not touched.
void resetGusDriver() {
    gus::g = gus::GusState{};
}

bool probeGravisUltrasound(DeviceInfo& info) {
    bool found = false;
    // A chosen port is the only one tried. Otherwise the bases from 0x200 to 0x270 are tried in
    // turn, and the first that answers is stored in the settings, where initCard prefers it to the
    // port in ULTRASND.
    if (deviceSettings.port != 0xFFFF) {
        found = gus::probeAt(deviceSettings.port);
    } else {
        for (u16 port = gus::FIRST_PROBE_PORT; port <= gus::LAST_PROBE_PORT && !found;
             port += 0x10) {
            if (gus::probeAt(port)) {
                deviceSettings.port = port;
                found = true;
            }
        }
    }
    if (!found) return false;
    info.name = "Gravis Ultrasound";
    info.init = initGravisUltrasound;
    info.caps = CAP_STEREO | CAP_16BIT | CAP_DEVICE_MEMORY;
    return true;
}

} // namespace kvb
