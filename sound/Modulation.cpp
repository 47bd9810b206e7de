#include "sound/Modulation.h"

#include "sound/PitchTables.h"

#include <algorithm>

namespace kvb {

namespace {

// The shifts by 10 and 17 in modulateVoice depend on this scale.
constexpr i32 kFullFade = 65536;

int pointsOf(const Envelope& e) {
    return std::min<int>(e.pointCount, ENVELOPE_POINTS);
}

// x of a point named by an index from a file; out-of-range indices name the
// nearest point.
i32 pointX(const Envelope& e, i32 index) {
    int n = pointsOf(e);
    // Without points the upper bound below would be -1, under the lower one, which std::clamp does
    // not allow.
    if (n == 0) return 0;
    return e.points[std::clamp<i32>(index, 0, n - 1)].x;
}

// Sets the positions of any envelope with points, so that one switched on
// during the note can run; true when it runs from the start.
bool startEnvelope(VoiceEnvelope& v, const Envelope& e) {
    v.flags = 0;
    v.started = 0;
    if (e.envelopeTable == nullptr || pointsOf(e) == 0) return false;
    v.started = 1;
    v.position = 0;
    v.end = pointX(e, pointsOf(e) - 1);
    v.sustainPosition = (e.flags & ENV_SUSTAIN) ? pointX(e, e.sustainPoint) : v.end + 1;
    v.loopEndPosition = (e.flags & ENV_LOOP) ? pointX(e, e.loopEnd) : v.end + 1;
    if (!(e.flags & ENV_ON)) return false;
    v.flags = e.flags;
    return true;
}

// The live on flag of an envelope, for a voice whose positions were set.
bool followSwitch(VoiceEnvelope& v, const Envelope& e) {
    const bool was = (v.flags & ENV_ON) != 0;
    const bool on = v.started && (e.flags & ENV_ON);
    v.flags = on ? u16(e.flags | ENV_ON) : u16(v.flags & ~ENV_ON);
    return was && !on;
}

void stepEnvelope(VoiceEnvelope& v, const Envelope& e, bool keyOff, bool ft2) {
    // A position set past the last point (command L) holds there, at the
    // last value, instead of jumping back as if the envelope looped.
    if (v.position > v.end) v.position = v.end;
    if (v.position < v.end && (keyOff || v.position < v.sustainPosition)) ++v.position;
    // FastTracker 2 lets a released note leave a loop that ends at the
    // sustain point.
    const bool leaves = ft2 && keyOff && (e.flags & ENV_SUSTAIN) && e.sustainPoint == e.loopEnd;
    if (v.position >= v.loopEndPosition && !leaves) v.position = pointX(e, e.loopStart);
}

const i32* autoVibratoWave(i32 type, const i32* current) {
    switch (type) {
    case 0:
        return sineWave();
    case 1:
        return squareWave();
    case 2:
        return rampDownWave();
    case 3:
        return rampUpWave();
    default:
        return current;
    }
}

} // namespace

bool envelopeValue(const Envelope& e, i32 position, i32& value) {
    if (e.envelopeTable == nullptr || e.tableLength <= 0) return false;
    value = e.envelopeTable[std::clamp<i32>(position, 0, e.tableLength - 1)];
    return true;
}

void startModulation(Voice& v, const Instrument& instrument) {
    v.keyOff = 0;
    startEnvelope(v.volumeEnvelope, instrument.volumeEnvelope);
    startEnvelope(v.panningEnvelope, instrument.panningEnvelope);
    // Every note starts unfaded, so that an envelope switched on later fades
    // from full.
    v.fadeLevel = kFullFade;
    v.fadeoutSpeed = instrument.fadeout;
    v.vibratoWaveform = autoVibratoWave(instrument.vibratoType, v.vibratoWaveform);
    v.vibratoDepth = u8(instrument.vibratoDepth / 4);
    v.vibratoSweep = u8(instrument.vibratoSweep);
    v.vibratoSpeed = u8(instrument.vibratoSpeed / 8);
    v.vibratoPosition = 0;
    v.vibratoSweepCounter = 0;
}

bool followEnvelopeSwitches(Player& p, int index) {
    if (index < 0 || index >= MAX_TRACKS || !usesFormatRules(p)) return false;
    Voice& v = p.voices[index];
    if (v.instrument == nullptr) return false;
    const bool volumeOff = followSwitch(v.volumeEnvelope, v.instrument->volumeEnvelope);
    const bool panningOff = followSwitch(v.panningEnvelope, v.instrument->panningEnvelope);
    if (panningOff) sendPanning(p, index, v.panning / 2);
    // A released note goes on as a key off without an envelope leaves it.
    if (volumeOff && v.keyOff) {
        if (songFormat(p) != SongFormat::Xm) {
            stopVoice(p, index);
            return true;
        }
        v.volume = 0;
    }
    return false;
}

void modulateVoice(Player& p, int index) {
    if (followEnvelopeSwitches(p, index)) return;
    Voice& v = p.voices[index];

    // 1. Auto-vibrato (with depth 0 this sends the voice's period again).
    i32 depth = v.vibratoDepth;
    if (v.vibratoSweep > v.vibratoSweepCounter) {
        depth = (v.vibratoDepth * v.vibratoSweepCounter) / v.vibratoSweep;
        ++v.vibratoSweepCounter;
    }
    const i32* wave = v.vibratoWaveform ? v.vibratoWaveform : sineWave();
    i32 delta = (wave[v.vibratoPosition & 63] * depth) / 16;
    periodToFrequency(p, index, offsetPeriod(v.period, -delta));
    v.vibratoPosition = (v.vibratoPosition + v.vibratoSpeed) & 63;

    // 2. Final volume, 0..16384. FastTracker 2 fades a released note from
    // full in half our steps, and from the tick of the key off on.
    const Instrument* instrument = v.instrument;
    const bool ft2 = songFormat(p) == SongFormat::Xm;
    if (ft2 && v.keyOff && (v.volumeEnvelope.flags & ENV_ON) && instrument) {
        v.fadeLevel -= 2 * i32(v.fadeoutSpeed);
        if (v.fadeLevel <= 0) {
            sendVolume(p, index, 0);
            stopVoice(p, index);
            return;
        }
    }
    u32 volume = u32(std::clamp<i32>(v.volume, 0, 64));
    u32 global = u32(std::clamp<i32>(p.globalVolume, 0, 64));
    u32 base = u32(std::clamp<i32>(v.baseVolume, 0, 64));
    i32 e = 0;
    bool volumeEnvelope = (v.volumeEnvelope.flags & ENV_ON) && instrument &&
                          envelopeValue(instrument->volumeEnvelope, v.volumeEnvelope.position, e);
    u32 final;
    if (!volumeEnvelope)
        final = (volume * global * base) >> 4;
    else {
        u32 fade = u32(std::clamp<i32>(v.fadeLevel, 0, kFullFade));
        u32 f = (u32(std::clamp<i32>(e, 0, 128)) * fade) >> 10;
        final = (f * global * base * volume) >> 17; // at most exactly 2^31 before the shift
    }
    sendVolume(p, index, int(final));

    // 3. Volume envelope step and fadeout.
    if ((v.volumeEnvelope.flags & ENV_ON) && instrument) {
        stepEnvelope(v.volumeEnvelope, instrument->volumeEnvelope, v.keyOff != 0, ft2);
        if (v.keyOff && !ft2) {
            v.fadeLevel -= v.fadeoutSpeed;
            if (v.fadeLevel <= 0) {
                stopVoice(p, index);
                return;
            }
        }
    }

    // 4. Panning envelope: swings around the voice's panning within the room
    // left toward either side.
    if ((v.panningEnvelope.flags & ENV_ON) && instrument) {
        i32 pe = 0;
        if (envelopeValue(instrument->panningEnvelope, v.panningEnvelope.position, pe)) {
            pe = std::clamp<i32>(pe, -64, 64);
            i32 pan = std::clamp<i32>(v.panning, -128, 128);
            i32 room = 128 - (pan < 0 ? -pan : pan);
            sendPanning(p, index, (pe * room) / 128 + pan / 2);
        }
        stepEnvelope(v.panningEnvelope, instrument->panningEnvelope, v.keyOff != 0, ft2);
    }
}

} // namespace kvb
