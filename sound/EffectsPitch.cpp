// Pitch effects: arpeggio, portamentos, tone portamento with glissando,
// vibrato, finetune.
#include "sound/EffectHandlers.h"

#include "sound/Effects.h"

#include "sound/PitchTables.h"

#include <algorithm>
#include <cstdlib>

namespace kvb::fx {

bool isSkippedTick(const Player& p) {
    return p.tickCounter == p.speed - 1;
}

namespace {

void slidePeriod(ChannelState& c, i32 delta) {
    c.period = offsetPeriod(c.period, delta);
}

// Scream Tracker 3's limits of a sliding period: with the file's Amiga
// limits it stays within C-1..B-3 of the Amiga, otherwise a note slid above
// the highest period stops, and one slid down holds at the lowest.
constexpr i32 kS3mHighestPeriod = 0x40;
constexpr i32 kS3mLowestPeriod = 0x7FFF;
constexpr i32 kAmigaHighestPeriod = 113 * 4;
constexpr i32 kAmigaLowestPeriod = 856 * 4;

// ProTracker holds slides within its periods 113..856 (B-3..C-1), whatever
// the finetune; MOD notes play at the PAL clock, 3546895 / period Hz.
constexpr i32 kPalClock = 3546895;
constexpr i32 kModHighestPeriod = i32((113ll * 14318182 + kPalClock / 2) / kPalClock);
constexpr i32 kModLowestPeriod = i32((856ll * 14318182 + kPalClock / 2) / kPalClock);

void limitPeriod(Player& p, ChannelState& c) {
    if (songFormat(p) == SongFormat::Mod) {
        c.period = std::clamp(c.period, kModHighestPeriod, kModLowestPeriod);
        return;
    }
    if (songFormat(p) != SongFormat::S3m) return;
    if (p.module->flags & MODULE_AMIGA_LIMITS)
        c.period = std::clamp(c.period, kAmigaHighestPeriod, kAmigaLowestPeriod);
    else if (c.period > kS3mLowestPeriod)
        c.period = kS3mLowestPeriod;
    else if (c.period < kS3mHighestPeriod) {
        c.period = kS3mHighestPeriod;
        stopVoice(p, c.voice);
    }
}

// MOD notes play at the PAL clock, so one of ProTracker's period units is
// 14318182 / 3546895 (about 4.04) of ours, not 4: its slides move in those
// steps, the part of a period left over carried from one to the next.
constexpr i64 kPalUnit = (i64(14318182) << 16) / kPalClock;

i32 slideAmount(const Player& p, EffectSlot& s, i32 amount) {
    if (songFormat(p) != SongFormat::Mod) return amount;
    // To the nearest period, so that slides to and fro (101, 201) cancel.
    const i64 total = i64(amount / 4) * kPalUnit + s.slideFraction;
    const i64 step = (total + 32768) >> 16;
    s.slideFraction = i32(total - step * 65536);
    return i32(step);
}

void slideLimited(Player& p, ChannelState& c, i32 delta) {
    slidePeriod(c, delta);
    limitPeriod(p, c);
}

const i32* waveOrSine(const i32* wave) {
    return wave ? wave : sineWave();
}

// The period of the note nearest to `period`, or -1 when every note of the
// sample is lower than it.
i32 glissandoPeriod(const Player& p, const Sample* sample, i32 period) {
    // Periods fall as notes rise, so the first period not above the target and the one before it
    // enclose it. Between 400 and 380, a period of 392 gives 400, while 390 is a tie and takes the
    // higher note, 380.
    for (int i = 0; i < NOTE_COUNT; ++i) {
        i32 pi = noteToPeriod(p, sample, i);
        if (pi > period) continue;
        if (i == 0) return pi;
        i32 prev = noteToPeriod(p, sample, i - 1);
        return std::abs(i64(prev) - period) < std::abs(i64(pi) - period) ? prev : pi;
    }
    return -1;
}

void vibratoStep(Player& p, ChannelState& c, EffectSlot& s, int divisor) {
    Voice& v = voiceOf(p, c);
    s.counter &= 63;
    i32 delta = (waveOrSine(c.vibratoWaveform)[s.counter] * s.vibratoDepth) / 16;
    const SongFormat format = songFormat(p);
    if (format == SongFormat::Native) {
        v.period = offsetPeriod(c.period, -(delta / divisor));
        setFrequency(p, c);
        s.counter += s.vibratoSpeed;
        return;
    }
    // ProTracker, Scream Tracker 3 and FastTracker 2 raise the period first
    // and leave the wave where it stands on a row's first tick: ProTracker
    // plays the channel's own pitch there, the others the wave's.
    const bool rowTick = isSkippedTick(p);
    v.period =
        rowTick && format == SongFormat::Mod ? c.period : offsetPeriod(c.period, delta / divisor);
    setFrequency(p, c);
    if (!rowTick) s.counter += s.vibratoSpeed;
}

// Each nibble is remembered separately: 0x40 sets the speed to 4 and keeps the depth.
void setVibratoParameters(EffectSlot& s) {
    if (hi(s.parameter)) s.vibratoSpeed = hi(s.parameter);
    if (lo(s.parameter)) s.vibratoDepth = lo(s.parameter);
}

const i32* waveformBySelector(int y, const i32* current) {
    switch (y) {
    case 0:
        return sineWave();
    case 1:
        return rampDownWave();
    case 2:
        return squareWave();
    default:
        return current;
    }
}

} // namespace

// Reads the voice's period, not the channel's, so callers store it in the voice first.
void setFrequency(Player& p, ChannelState& c) {
    periodToFrequency(p, c.voice, voiceOf(p, c).period);
}

// ---- row actions ---------------------------------------------------------------------

void rowArpeggio(Player& p, ChannelState& c, EffectSlot& s) {
    // Command 0 with parameter 0 is also what an empty effect column holds, so it must not install
    // a handler.
    if (s.parameter == 0) return;
    const Sample* sample = voiceOf(p, c).sample;
    // The nibbles are semitones above the note: 0x47 steps through the note, +4 and +7. The
    // periods are worked out once here and the ticks only look them up.
    const int notes[3] = {c.note, c.note + hi(s.parameter), c.note + lo(s.parameter)};
    for (int i = 0; i < 3; ++i)
        // Without a sample there is no pitch to step through: hold the channel's.
        s.arpeggioPeriods[i] = sample ? noteToPeriod(p, sample, notes[i]) : c.period;
    // The first tick plays the low nibble's note, then the cycle continues with the base note and
    // the high nibble's.
    s.arpeggioIndex = 2;
    s.tickHandler = tickArpeggio;
}

void rowPortaUp(Player& p, ChannelState& c, EffectSlot& s) {
    // Parameter 5 slides by -20 on each acting tick. Up and down have separate memories, so a zero
    // parameter repeats the last value of its own direction.
    s.amount = -(remember(s.memoryPortaUp, s.parameter) * 4);
    s.tickHandler = tickPortamento;
}

void rowPortaDown(Player& p, ChannelState& c, EffectSlot& s) {
    s.amount = remember(s.memoryPortaDown, s.parameter) * 4;
    s.tickHandler = tickPortamento;
}

void setPortamentoTarget(Player& p, ChannelState& c, EffectSlot& s) {
    // The foreign formats aim a tone portamento at the note of its row; on a
    // row without one it slides on to the note it was last aimed at, though
    // other notes may have played since.
    if (usesFormatRules(p) && !c.rowNote && s.portamentoTarget != 0) return;
    const Sample* sample = voiceOf(p, c).sample;
    s.portamentoTarget = sample ? noteToPeriod(p, sample, c.note) : c.period;
}

void rowTonePorta(Player& p, ChannelState& c, EffectSlot& s) {
    if (s.parameter) s.portamentoSpeed = s.parameter * 4;
    // FastTracker 2's volume column keeps the speed of the effect column's.
    if (s.parameter && songFormat(p) == SongFormat::Xm)
        c.left.portamentoSpeed = c.right.portamentoSpeed = s.portamentoSpeed;
    setPortamentoTarget(p, c, s);
    s.tickHandler = tickTonePorta;
}

void rowVibrato(Player& p, ChannelState& c, EffectSlot& s) {
    setVibratoParameters(s);
    s.tickHandler = tickVibrato;
}

void rowFineVibrato(Player& p, ChannelState& c, EffectSlot& s) {
    setVibratoParameters(s);
    s.tickHandler = tickFineVibrato;
}

void rowExtraFinePorta(Player& p, ChannelState& c, EffectSlot& s) {
    switch (hi(s.parameter)) {
    case 1:
        slidePeriod(c, -(remember(s.memoryExtraFineUp, u8(lo(s.parameter)))));
        break;
    case 2:
        slidePeriod(c, remember(s.memoryExtraFineDown, u8(lo(s.parameter))));
        break;
    default:
        break;
    }
}

void rowS3mPortaUp(Player& p, ChannelState& c, EffectSlot& s) {
    u8 m = remember(s.memoryFinePortamento, s.parameter);
    if (hi(m) == 15)
        slideLimited(p, c, -(lo(m) * 4));
    else if (hi(m) == 14)
        slideLimited(p, c, -(lo(m)));
    else {
        s.amount = -(m * 4);
        s.tickHandler = tickPortamento;
    }
}

void rowS3mPortaDown(Player& p, ChannelState& c, EffectSlot& s) {
    u8 m = remember(s.memoryFinePortamento, s.parameter);
    if (hi(m) == 15)
        slideLimited(p, c, lo(m) * 4);
    else if (hi(m) == 14)
        slideLimited(p, c, lo(m));
    else {
        s.amount = m * 4;
        s.tickHandler = tickPortamento;
    }
}

void rowFinePortaUp(Player& p, ChannelState& c, EffectSlot& s) {
    slideLimited(p, c,
                 slideAmount(p, s, -(remember(s.memoryFinePortaUp, u8(lo(s.parameter))) * 4)));
}

void rowFinePortaDown(Player& p, ChannelState& c, EffectSlot& s) {
    slideLimited(p, c, slideAmount(p, s, remember(s.memoryFinePortaDown, u8(lo(s.parameter))) * 4));
}

void rowGlissando(Player& p, ChannelState& c, EffectSlot& s) {
    s.glissando = u8(lo(s.parameter));
}

// The formats' players read x & 3 as the wave and x & 4 as "keep its
// position when a note starts".
void selectWave(Player& p, ChannelState& c, EffectSlot& s, const i32*& wave, u8 holdBit) {
    int y = lo(s.parameter);
    if (usesFormatRules(p)) {
        c.waveHold = u8((y & 4) ? (c.waveHold | holdBit) : (c.waveHold & ~holdBit));
        y &= 3;
    }
    wave = waveformBySelector(y, wave);
}

void rowVibratoWaveform(Player& p, ChannelState& c, EffectSlot& s) {
    selectWave(p, c, s, c.vibratoWaveform, 1);
}

void rowTremoloWaveform(Player& p, ChannelState& c, EffectSlot& s) {
    selectWave(p, c, s, c.tremoloWaveform, 2);
}

void rowFinetune(Player& p, ChannelState& c, EffectSlot& s) {
    int y = lo(s.parameter);
    // With linear periods 8 is the neutral setting: 0 adds 64 and 15 subtracts 56. Otherwise the
    // factor is 14-bit fixed point, where 16384 means 1.0, and the product is formed in 64 bits so
    // that it cannot overflow.
    if (p.linearFrequencies)
        slidePeriod(c, -(y * 8 - 64));
    else
        c.period = i32((i64(c.period) * finetuneFactors()[y]) >> 14);
}

// ---- tick handlers -------------------------------------------------------------------

// Which of note, note + x and note + y the foreign formats play at this
// tick: the note on a row's first tick; then ProTracker and Scream Tracker 3
// count from that tick, FastTracker 2 counts the ticks left in the row, and
// past 16 of them reads beyond its table of three.
int formatArpeggioIndex(const Player& p, SongFormat format) {
    const int left = std::max(p.tickCounter, 0) + 1; // this tick and those after it
    if (isSkippedTick(p)) return 0;
    if (format != SongFormat::Xm) return (std::max(p.speed, 1) - left) % 3;
    if (left > 16) return 2;
    return left == 16 ? 0 : left % 3;
}

void tickArpeggio(Player& p, ChannelState& c, EffectSlot& s) {
    const SongFormat format = songFormat(p);
    if (format != SongFormat::Native) s.arpeggioIndex = formatArpeggioIndex(p, format);
    if (s.arpeggioIndex < 0 || s.arpeggioIndex > 2) s.arpeggioIndex = 0;
    voiceOf(p, c).period = s.arpeggioPeriods[s.arpeggioIndex];
    setFrequency(p, c);
    if (++s.arpeggioIndex == 3) s.arpeggioIndex = 0;
}

void tickPortamento(Player& p, ChannelState& c, EffectSlot& s) {
    if (isSkippedTick(p)) return;
    slideLimited(p, c, slideAmount(p, s, s.amount));
    voiceOf(p, c).period = c.period;
    setFrequency(p, c);
}

void tonePortaStep(Player& p, ChannelState& c, EffectSlot& s) {
    i64 distance = i64(c.period) - s.portamentoTarget;
    const i32 speed = slideAmount(p, s, s.portamentoSpeed);
    if ((distance < 0 ? -distance : distance) <= speed)
        c.period = s.portamentoTarget;
    else
        slidePeriod(c, distance > 0 ? -speed : speed);
    Voice& v = voiceOf(p, c);
    if (!s.glissando || v.sample == nullptr)
        v.period = c.period;
    else {
        // The audible pitch moves in semitones; the slide goes on underneath.
        i32 snapped = glissandoPeriod(p, v.sample, c.period);
        if (snapped >= 0) v.period = snapped;
    }
    setFrequency(p, c);
}

void tickTonePorta(Player& p, ChannelState& c, EffectSlot& s) {
    if (isSkippedTick(p)) return;
    tonePortaStep(p, c, s);
}

void tickVibrato(Player& p, ChannelState& c, EffectSlot& s) {
    vibratoStep(p, c, s, 1);
}

void tickFineVibrato(Player& p, ChannelState& c, EffectSlot& s) {
    vibratoStep(p, c, s, 4);
}

} // namespace kvb::fx

namespace kvb {

void restartWaves(const Player& p, ChannelState& c) {
    if (!usesFormatRules(p)) return;
    for (EffectSlot* s : {&c.left, &c.right}) {
        const bool vibrato = s->command == FX_VIBRATO || s->command == FX_VIBRATO_VOLUME ||
                             s->command == FX_FINE_VIBRATO || s->command == FX_S3M_VIBRATO_VOLUME;
        const u8 hold = vibrato ? 1 : (s->command == FX_TREMOLO ? 2 : 0);
        // The row's own actions set the other counters afresh.
        if (!(c.waveHold & hold)) s->counter = 0;
    }
}

} // namespace kvb
