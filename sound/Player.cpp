#include "sound/Player.h"

#include "sound/Effects.h"
#include "sound/Modulation.h"
#include "sound/PitchTables.h"
#include "sound/SoundLibrary.h"
#include "sound/Tempo.h"

#include <algorithm>

namespace kvb {

namespace {

constexpr i32 kPeriodicClock = 14318182; // periodic period -> Hz
constexpr int kEmptyPatternLastRow = 63; // what a pattern without events plays

Player& libraryPlayer() {
    static Player g; // the player's record, made on first use
    return g;
}

template <typename T> T clampTo(T v, T lo, T hi) {
    return v < lo ? lo : (v > hi ? hi : v);
}

bool voiceInRange(int v) {
    return v >= 0 && v < MAX_TRACKS;
}

// The envelope flags must go too: a leftover ENV_ON would make keyOffVoice wait for an envelope
// and applyVoicePanning hold panning back from the device. Volume and panning keep their values.
void clearVoice(Voice& v) {
    v.instrument = nullptr;
    v.sample = nullptr;
    v.volumeEnvelope.flags = 0;
    v.panningEnvelope.flags = 0;
}

void initChannel(ChannelState& c, int index) {
    c.voice = index;
    c.enabled = 1;
    c.vibratoWaveform = sineWave();
    c.tremoloWaveform = sineWave();
}

// ---- module hooks -------------------------------------------------------------------

// The library's player sets its channels up on first use, once per program
// run: muting survives new and loaded modules.
void hookInitChannels() {
    (void)player();
}

void hookClearPlaying() {
    player().playing = 0;
}

// Takes the place of playerTick once the module is gone; preparePlay installs playerTick again.
void idleTick() {}

void hookForgetModule(Module* module) {
    Player& p = player();
    if (p.module != module || module == nullptr) return;
    p.module = nullptr;
    p.playing = 0;
    // The voices point into the module's instruments, which are about to go.
    for (int v = 0; v < MAX_TRACKS; ++v)
        stopVoice(p, v);
    if (voiceOps.setTickHandler) voiceOps.setTickHandler(idleTick);
}

void hookStop(Module* module) {
    if (module) stop(*module);
}
void hookPrepare(Module* module) {
    if (module) preparePlay(*module);
}
void hookPlay(Module* module) {
    if (module) play(*module);
}
u16 hookPosition() {
    return currentPosition();
}
void hookSetPosition(u16 position) {
    setPosition(position);
}

void installHooks() {
    PlayerHooks hooks;
    hooks.initChannels = hookInitChannels;
    hooks.clearPlaying = hookClearPlaying;
    hooks.forgetModule = hookForgetModule;
    hooks.stop = hookStop;
    hooks.prepare = hookPrepare;
    hooks.play = hookPlay;
    hooks.position = hookPosition;
    hooks.setPosition = hookSetPosition;
    setPlayerHooks(hooks);
}

// The comma expression installs the hooks as a side effect of initialising this constant, so no
// explicit call is needed at program start.
const bool g_hooksInstalled = (installHooks(), true);

// ---- song structure ---------------------------------------------------------------

const Pattern* patternOf(const Module& m, u16 number) {
    // An order entry may name a pattern the module does not have. Callers take null as a pattern
    // of empty rows.
    if (m.patterns == nullptr || number >= m.patternCount) return nullptr;
    return &m.patterns[number];
}

u16 patternAt(const Module& m, u16 position) {
    // Reading pattern 0 here is what lets an empty order list play.
    if (m.orders == nullptr || position >= m.positionCount) return 0;
    return m.orders[position].pattern;
}

u16 lastRowOf(const Module& m, u16 pattern) {
    const Pattern* pat = patternOf(m, pattern);
    return (pat && hasRows(*pat)) ? pat->lastRow : kEmptyPatternLastRow;
}

void enterPosition(Player& p, u16 breakRow) {
    // The timing calls are library-wide, so a private player must not reach them. With an empty
    // order list, position 0 is no real entry.
    if (p.shared && p.module->positionCount > 0)
        enterPositionTiming(*p.module, p.position, breakRow);
}

// ---- reading a row ------------------------------------------------------------------

// An instrument number alone that names another instrument (format rules):
// the channel takes it, and the sounding note the default volume of the
// sample its note maps to there; the sound goes on.
void takeInstrument(Player& p, ChannelState& ch, u8 number) {
    const Module& m = *p.module;
    ch.instrument = number;
    // Instrument numbers count from 1. noteStep passes only non-zero ones, so number - 1 is a
    // valid index after this check. A number the module lacks is still remembered, but changes no
    // volume.
    if (number > m.instrumentCount || m.instruments == nullptr || ch.note >= NOTE_COUNT) return;
    const Instrument& ins = m.instruments[number - 1];
    if (ins.samples == nullptr || ins.sampleMap[ch.note] >= ins.sampleCount) return;
    ch.volume = u8(clampTo(ins.samples[ins.sampleMap[ch.note]].defaultVolume, 0, 64));
    p.voices[ch.voice].volume = ch.volume;
}

// A swap waiting on a channel: when the playing sample has ended or gone
// round its loop since the last tick, the other sample plays its loop
// there, at the channel's pitch and volume; one without a loop is silence.
void swapAtSampleEnd(Player& p, int chIndex, bool now = false) {
    ChannelState& ch = p.channels[chIndex];
    Voice& voice = p.voices[ch.voice];
    const Module& m = *p.module;
    if (voice.sample == nullptr || ch.swapInstrument > m.instrumentCount || !m.instruments) {
        ch.swapInstrument = 0;
        return;
    }
    if (!now) {
        const u8* position = p.ops->getVoicePosition(ch.voice);
        const bool active = !p.ops->isVoiceActive || p.ops->isVoiceActive(ch.voice);
        bool ended = !active || position < ch.swapLastPosition;
        ch.swapLastPosition = position;
        // Nearer to the end now than it will be past it at the next tick:
        // the swap comes now.
        const Sample& playing = *voice.sample;
        const u32 end = playing.loopMode != LOOP_OFF && playing.loopEnd > playing.loopBegin
                            ? playing.loopEnd
                            : playing.length;
        const i32 hz = periodFrequency(voice.period, p.linearFrequencies != 0);
        if (!ended && playing.data && position >= playing.data && position < playing.data + end &&
            hz > 0) {
            const u64 left = u64(playing.data + end - position);
            const u64 bytesPerSample = (playing.flags & SAMPLE_16BIT) ? 2 : 1;
            ended = 2 * left * TIMER_CLOCK_HZ < u64(hz) * bytesPerSample * p.tickDuration;
        }
        if (!ended) return;
    }
    Instrument& ins = m.instruments[ch.swapInstrument - 1];
    ch.swapInstrument = 0;
    if (ch.note >= NOTE_COUNT || ins.samples == nullptr ||
        ins.sampleMap[ch.note] >= ins.sampleCount)
        return;
    Sample& next = ins.samples[ins.sampleMap[ch.note]];
    if (next.loopMode == LOOP_OFF || next.loopEnd <= next.loopBegin || next.data == nullptr) {
        stopVoice(p, ch.voice);
        return;
    }
    voice.instrument = &ins;
    voice.sample = &next;
    if (p.ops->startVoice) p.ops->startVoice(ch.voice, &next);
    sendOffset(p, ch.voice, next.loopBegin);
    periodToFrequency(p, ch.voice, voice.period);
}

// ProTracker: an instrument number alone swaps the playing sample for its
// own, which goes on where the playing one ends. Its volume is taken now; an
// empty sample silences the channel (at once here), and a sample with data
// sounds again on a channel that an empty one silenced.
void swapModSample(Player& p, int chIndex, u8 number) {
    ChannelState& ch = p.channels[chIndex];
    Voice& voice = p.voices[ch.voice];
    const Module& m = *p.module;
    takeInstrument(p, ch, number);
    Instrument* ins =
        (number <= m.instrumentCount && m.instruments) ? &m.instruments[number - 1] : nullptr;
    const bool empty = ins == nullptr || ch.note >= NOTE_COUNT || ins->samples == nullptr ||
                       ins->sampleMap[ch.note] >= ins->sampleCount ||
                       ins->samples[ins->sampleMap[ch.note]].data == nullptr ||
                       ins->samples[ins->sampleMap[ch.note]].length == 0;
    if (empty) {
        if (voice.sample) {
            stopVoice(p, ch.voice);
            ch.swappedOut = 1;
        }
        return;
    }
    if (!ch.swappedOut) {
        // Another sample waits for the end of the playing one (the device
        // tells where its voice is; without one nothing changes).
        Sample* next = &ins->samples[ins->sampleMap[ch.note]];
        if (voice.sample && next != voice.sample && p.ops && p.ops->getVoicePosition) {
            ch.swapInstrument = number;
            ch.swapLastPosition = p.ops->getVoicePosition(ch.voice);
            // A loop that goes round within a tick ends before the next one.
            const Sample& playing = *voice.sample;
            const i32 hz = periodFrequency(voice.period, p.linearFrequencies != 0);
            const u64 loopBytes =
                playing.loopMode != LOOP_OFF && playing.loopEnd > playing.loopBegin
                    ? playing.loopEnd - playing.loopBegin
                    : 0;
            const u64 bytesPerSample = (playing.flags & SAMPLE_16BIT) ? 2 : 1;
            if (loopBytes && hz > 0 &&
                loopBytes * TIMER_CLOCK_HZ < u64(hz) * bytesPerSample * p.tickDuration)
                swapAtSampleEnd(p, chIndex, true);
        }
        return;
    }
    ch.swappedOut = 0;
    selectSample(p, chIndex, ins, ch.note);
    triggerNote(p, chIndex);
}

void noteStep(Player& p, int chIndex, const PatternEvent& e) {
    ChannelState& ch = p.channels[chIndex];
    ch.noteStarted = 0;
    ch.noteDelayed = 0;
    ch.delayedOffset = -1;
    ch.rowOffset = -1;
    ch.delayedVolume = -1;
    ch.rowDelayed = isNoteDelay(e.leftCommand, e.leftParameter) ||
                    isNoteDelay(e.rightCommand, e.rightParameter);
    Voice& voice = p.voices[ch.voice];
    const Module& m = *p.module;
    u8 note = e.note;
    // A damaged file may hold notes past the top one: they play as no note.
    if (note >= NOTE_COUNT && note < NOTE_OFF) note = NOTE_NONE;
    if (note < NOTE_OFF) ch.note = note;
    ch.rowNote = note < NOTE_COUNT ? 1 : 0;
    const bool xm = songFormat(p) == SongFormat::Xm;
    if (note == NOTE_OFF) {
        keyOffVoice(p, ch.voice);
        // FastTracker 2: an instrument number beside it gives the note its
        // volume back (the release goes on).
        if (xm && e.instrument != 0 && e.instrument == ch.instrument && voice.sample)
            voice.volume = ch.volume = u8(clampTo(voice.sample->defaultVolume, 0, 64));
        return;
    }
    // ProTracker and Scream Tracker 3 start a note that slides to nowhere:
    // nothing sounds on the channel yet.
    const SongFormat format = songFormat(p);
    const bool slideStarts = note != NOTE_NONE && voice.sample == nullptr &&
                             (format == SongFormat::Mod || format == SongFormat::S3m);
    if (note == NOTE_NONE && e.instrument != 0 && format == SongFormat::Mod) {
        swapModSample(p, chIndex, e.instrument);
        return;
    }
    if (note == NOTE_NONE ||
        (!slideStarts && (isTonePortamento(e.leftCommand) || isTonePortamento(e.rightCommand)))) {
        if (e.instrument != 0 && e.instrument == ch.instrument && voice.sample) {
            voice.volume = clampTo(voice.sample->defaultVolume, 0, 64);
            // The foreign formats: the channel's later notes keep it.
            if (usesFormatRules(p)) ch.volume = u8(voice.volume);
            // FastTracker 2 starts the instrument's envelopes and fadeout
            // again, and a released note is held again.
            if (xm && voice.instrument) startModulation(voice, *voice.instrument);
        } else if (e.instrument != 0 &&
                   (note == NOTE_NONE || format == SongFormat::Mod || format == SongFormat::S3m) &&
                   usesFormatRules(p)) {
            // ProTracker and Scream Tracker 3: a tone portamento takes the other
            // instrument's volume too; Scream Tracker 3 keeps the sounding
            // sample for the channel's later notes as well.
            const u8 sounding = ch.instrument;
            takeInstrument(p, ch, e.instrument);
            if (note != NOTE_NONE && format == SongFormat::S3m) ch.instrument = sounding;
            // FastTracker 2 starts the sounding note's envelopes again.
            if (xm && note == NOTE_NONE && voice.sample && voice.instrument)
                startModulation(voice, *voice.instrument);
        }
        return;
    }
    ch.noteStarted = 1;
    ch.swappedOut = 0;
    ch.swapInstrument = 0;
    if (e.instrument != 0) {
        ch.instrument = e.instrument;
        if (e.instrument > m.instrumentCount || m.instruments == nullptr)
            stopVoice(p, ch.voice);
        else
            selectSample(p, chIndex, &m.instruments[e.instrument - 1], note);
    } else if (usesFormatRules(p) && ch.instrument != 0 && ch.instrument <= m.instrumentCount &&
               m.instruments && voice.instrument != &m.instruments[ch.instrument - 1]) {
        // The channel's instrument plays, with the volume the channel has.
        u8 volume = ch.volume;
        selectSample(p, chIndex, &m.instruments[ch.instrument - 1], note);
        ch.volume = volume;
    }
    if (ch.rowDelayed)
        ch.noteDelayed = 1;
    else {
        restartWaves(p, ch);
        triggerNote(p, chIndex);
    }
}

void runColumn(Player& p, ChannelState& ch, EffectSlot& slot, u8 command, u8 parameter) {
    // The foreign formats' tremolo swings the sound around the channel's
    // volume: where it ends, that volume sounds again.
    if (slot.command == FX_TREMOLO && command != FX_TREMOLO && usesFormatRules(p))
        p.voices[ch.voice].volume = ch.volume;
    // Scream Tracker 3 counts a retrigger's ticks on from row to row until a
    // note starts.
    const bool retrigGoesOn = slot.command == FX_RETRIG_VOLUME && command == FX_RETRIG_VOLUME &&
                              !ch.noteStarted && songFormat(p) == SongFormat::S3m;
    const i32 counted = slot.counter;
    slot.command = command;
    slot.parameter = parameter;
    slot.tickHandler = nullptr;
    runRowAction(p, ch, slot);
    if (retrigGoesOn) slot.counter = std::min(counted, slot.counter);
}

void readRow(Player& p) {
    Module& m = *p.module;
    ++p.rowsRead;
    const bool loopJump = p.loopJumped != 0;
    p.loopJumped = 0;
    p.flowJumped = 0;
    if (p.fetchPosition) {
        p.fetchPosition = 0;
        if (p.loopPattern)
            p.jumpPending = 0;
        else if (p.jumpPending) {
            p.jumpPending = 0;
            p.position = p.jumpTarget;
        } else
            ++p.position;
        if (p.position >= m.positionCount) p.position = 0;
        enterPosition(p, p.breakRow);
        if (!loopJump) {
            p.loopRestartRow = 0;
            // Scream Tracker 3 starts each pattern with its loop at row 0.
            if (songFormat(p) == SongFormat::S3m) p.songLoopRow = 0;
        }
        p.currentPattern = patternAt(m, p.position);
        p.lastRow = lastRowOf(m, p.currentPattern);
        if (p.breakRow > p.lastRow) p.breakRow = p.lastRow;
        p.row = p.breakRow;
    } else {
        ++p.row;
        // The editor may have resized the pattern meanwhile.
        p.lastRow = lastRowOf(m, p.currentPattern);
    }
    if (p.row >= p.lastRow) {
        p.fetchPosition = 1;
        // FastTracker 2 starts the next pattern where a loop last jumped to.
        p.breakRow = p.loopRestartRow;
    }

    // A song that keeps its rows packed is read a row at a time.
    const Pattern* pat = patternOf(m, p.currentPattern);
    const PatternEvent* events = pat ? patternRow(m, *pat, p.row, p.rowScratch) : nullptr;
    // A track count of 0 reads as 4, as preparing play makes it.
    int tracks = m.trackCount == 0 ? 4 : m.trackCount;
    int count = std::min<int>({p.tracksPlayed, tracks, m.patternWidth, MAX_TRACKS});
    const PatternEvent empty;
    for (int chIndex = 0; chIndex < count; ++chIndex) {
        const PatternEvent e = events ? events[chIndex] : empty;
        ChannelState& ch = p.channels[chIndex];
        noteStep(p, chIndex, e);
        runColumn(p, ch, ch.left, e.leftCommand, e.leftParameter);
        runColumn(p, ch, ch.right, e.rightCommand, e.rightParameter);
        Voice& voice = p.voices[ch.voice];
        voice.period = ch.period;
        periodToFrequency(p, ch.voice, voice.period);
    }
}

void prepareState(Player& p, Module& m) {
    p.tickCounter = 0;
    p.speed = m.initialSpeed;
    p.tempo = u8(m.initialTempo);
    p.tickDuration = p.tempo ? TICK_DURATION_SCALE / p.tempo : 0;
    p.elapsed = 0;
    p.row = 0;
    p.position = 0;
    p.currentPattern = patternAt(m, 0);
    p.lastRow = lastRowOf(m, p.currentPattern);
    p.module = &m;
    p.jumpTarget = 0;
    p.globalVolume = 64;
    p.fetchPosition = 1;
    p.breakRow = 0;
    p.jumpPending = 1;
    p.tracksPlayed = std::min<u16>(m.patternWidth, MAX_TRACKS);
    p.linearFrequencies = (m.flags & MODULE_LINEAR_FREQUENCIES) ? 1 : 0;
    p.rowsRead = 0;
    p.loopJumped = 0;
    p.rowRepeats = 0;
    p.loopRestartRow = 0;
    p.songLoopRow = 0;
    p.songLoopCounter = 0;
}

void preparePanning(Player& p, const Module& m) {
    for (int ch = 0; ch < p.tracksPlayed; ++ch) {
        applyVoicePanning(p, ch, clampTo<i32>(m.initialPanning[ch] * 2, -128, 128));
        p.channels[ch].instrument = 0;
        p.channels[ch].memorySampleOffset = 0;
        p.channels[ch].memoryShared = 0;
        p.channels[ch].swappedOut = 0;
        p.channels[ch].swapInstrument = 0;
        p.channels[ch].loopRow = 0;
        p.channels[ch].loopCounter = 0;
        p.channels[ch].vibratoWaveform = sineWave();
        p.channels[ch].tremoloWaveform = sineWave();
        p.channels[ch].voice = ch;
    }
}

} // namespace

bool usesFormatRules(const Player& p) {
    return p.module && (p.module->flags & MODULE_FORMAT_RULES);
}

bool slidesSkipRowTick(const Player& p) {
    return usesFormatRules(p) && !(p.module->flags & MODULE_FAST_VOLUME_SLIDES);
}

SongFormat songFormat(const Player& p) {
    if (!usesFormatRules(p)) return SongFormat::Native;
    if (p.module->flags & MODULE_FROM_MOD) return SongFormat::Mod;
    if (p.module->flags & MODULE_FROM_S3M) return SongFormat::S3m;
    return SongFormat::Xm;
}

bool loopStateActive(const Player& p) {
    if (p.songLoopCounter || p.loopRestartRow) return true;
    for (int ch = 0; ch < p.tracksPlayed && ch < MAX_TRACKS; ++ch) {
        const ChannelState& c = p.channels[ch];
        if (c.loopCounter | c.left.loopCounter | c.right.loopCounter) return true;
    }
    return false;
}

u64 loopStateDigest(const Player& p) {
    if (!loopStateActive(p)) return 0;
    // Every counter, with the row its loop goes back to while it counts.
    u64 h = 14695981039346656037ull;
    auto mix = [&h](u32 v) {
        h = (h ^ v) * 0x100000001B3ull;
        h ^= h >> 32;
    };
    auto counting = [](u8 counter, u8 row) { return counter ? (u32(counter) << 8 | row) : 0u; };
    mix(counting(p.songLoopCounter, p.songLoopRow));
    mix(p.loopRestartRow);
    for (int ch = 0; ch < p.tracksPlayed && ch < MAX_TRACKS; ++ch) {
        const ChannelState& c = p.channels[ch];
        mix(counting(c.loopCounter, c.loopRow) << 16 |
            counting(c.right.loopCounter, c.right.loopRow));
        mix(counting(c.left.loopCounter, c.left.loopRow));
    }
    return h | 1; // never 0
}

u32 skipRowTicks(Player& p) {
    u32 ticks = u32(std::max(p.tickCounter, 0)) + u32(p.rowRepeats) * u32(std::max(p.speed, 1));
    p.tickCounter = 0;
    p.rowRepeats = 0;
    for (int ch = 0; ch < MAX_TRACKS; ++ch) {
        p.channels[ch].left.tickHandler = nullptr;
        p.channels[ch].right.tickHandler = nullptr;
    }
    return ticks;
}

Player& player() {
    Player& p = libraryPlayer();
    if (!p.shared) {
        p.shared = true;
        p.ops = &voiceOps;
        for (int ch = 0; ch < MAX_TRACKS; ++ch)
            initChannel(p.channels[ch], ch);
        for (Voice& v : p.voices)
            v.vibratoWaveform = sineWave();
    }
    return p;
}

void resetPlayer() {
    Player& p = libraryPlayer();
    // The fresh state has shared off, which makes the player() call below run the setup again.
    p = Player{};
    player();
    (void)g_hooksInstalled;
    installHooks();
}

// ---- device calls -----------------------------------------------------------------

void sendVolume(Player& p, int v, int volume) {
    // The first test covers private players, which have no operations, the second a device that
    // does not offer this one. The other send functions follow the same pattern.
    if (p.ops && p.ops->setVoiceVolume) p.ops->setVoiceVolume(v, volume);
}
void sendPanning(Player& p, int v, int panning) {
    if (p.ops && p.ops->setVoicePanning) p.ops->setVoicePanning(v, panning);
}
void sendFrequency(Player& p, int v, i32 hz) {
    if (p.ops && p.ops->setVoiceFrequency) p.ops->setVoiceFrequency(v, hz);
}
void sendOffset(Player& p, int v, u32 bytes) {
    if (p.ops && p.ops->setVoiceOffset) p.ops->setVoiceOffset(v, bytes);
}
void sendActive(Player& p, int v, int on) {
    if (p.ops && p.ops->setVoiceActive) p.ops->setVoiceActive(v, on);
}
void sendSurround(Player& p, int v, int on) {
    // Surround belongs to the device itself and not to the voice operations, so p.shared is what
    // keeps private players away from it.
    if (p.shared && soundDevice.setVoiceSurround) soundDevice.setVoiceSurround(v, on);
}

void setPlayerTempo(Player& p, int tempo) {
    p.tempo = u8(tempo);
    // With a tempo of 0 the previous tick duration stays in force.
    if (p.tempo != 0) p.tickDuration = TICK_DURATION_SCALE / p.tempo;
    if (p.shared) setTempo(p.tempo);
}

// ---- pitch ----------------------------------------------------------------------------

i32 noteToPeriod(const Player& p, const Sample* sample, int note) {
    if (sample == nullptr) return 0;
    note = clampTo(note, 0, NOTE_COUNT - 1);
    // Higher notes have smaller periods, 64 less per note: a base of 7680 gives 4608 for note 48.
    // The cast wraps the result to 16 bits.
    if (p.linearFrequencies) return u16(sample->linearBase - note * 64);
    return sample->periodTable[note];
}

i32 noteToPeriod(const Sample* sample, int note) {
    return noteToPeriod(player(), sample, note);
}

i32 periodFrequency(i32 period, bool linear) {
    // Only the low 16 bits count, so a period that has wrapped to 65536 is treated as 0.
    u32 p = u32(period) & 0xFFFF;
    if (p == 0) return 0;
    // Period 1712 gives 14318182 / 1712 = 8363 Hz.
    if (!linear) return kPeriodicClock / i32(p);
    u32 octave = p / LINEAR_STEPS;
    // A shift count must stay below the width of the shifted value; periods this long yield no
    // rate.
    if (octave > 30) return 0;
    // The remainder picks the rate within an octave, and each full octave halves it. Multiplying
    // before the shift keeps low bits that would otherwise be lost.
    return (linearRate(int(p % LINEAR_STEPS)) * 64) >> octave;
}

void periodToFrequency(Player& p, int voice, i32 period) {
    if ((u32(period) & 0xFFFF) == 0) return;
    sendFrequency(p, voice, periodFrequency(period, p.linearFrequencies != 0));
}

void periodToFrequency(int voice, i32 period) {
    periodToFrequency(player(), voice, period);
}

// ---- voices ---------------------------------------------------------------------------

void stopVoice(Player& p, int v) {
    if (!voiceInRange(v)) return;
    sendActive(p, v, 0);
    clearVoice(p.voices[v]);
}

void keyOffVoice(Player& p, int v) {
    if (!voiceInRange(v)) return;
    followEnvelopeSwitches(p, v);
    Voice& voice = p.voices[v];
    if (voice.volumeEnvelope.flags & ENV_ON)
        voice.keyOff = 1;
    else if (songFormat(p) == SongFormat::Xm) {
        // FastTracker 2 silences the note and lets it run: an instrument
        // number can give it its volume back.
        voice.keyOff = 1;
        voice.volume = 0;
    } else
        stopVoice(p, v);
}

void applyVoicePanning(Player& p, int v, i32 pan) {
    if (!voiceInRange(v)) return;
    pan = clampTo(pan, -128, 128);
    followEnvelopeSwitches(p, v);
    Voice& voice = p.voices[v];
    if (!(voice.panningEnvelope.flags & ENV_ON)) sendPanning(p, v, pan / 2);
    voice.panning = pan;
}

void selectSample(Player& p, int chIndex, Instrument* instrument, u8 note) {
    ChannelState& ch = p.channels[chIndex];
    Voice& voice = p.voices[ch.voice];
    // Each test makes the next one valid to evaluate. If anything on the way from instrument to
    // sample data is missing, the voice is stopped, so the previous sample does not sound for the
    // new note.
    if (instrument == nullptr || note >= NOTE_COUNT || instrument->samples == nullptr ||
        instrument->sampleMap[note] >= instrument->sampleCount ||
        instrument->samples[instrument->sampleMap[note]].data == nullptr) {
        stopVoice(p, ch.voice);
        return;
    }
    Sample& sample = instrument->samples[instrument->sampleMap[note]];
    voice.instrument = instrument;
    // Points into the instrument's own array, so the voice must be stopped before that instrument
    // goes away. Nothing sounds until triggerNote is called.
    voice.sample = &sample;
    ch.note = note;
    ch.volume = u8(clampTo(sample.defaultVolume, 0, 64));
}

// Starts the sample that selectSample left in the voice, at the channel's note and volume.
void triggerNote(Player& p, int chIndex) {
    if (chIndex < 0 || chIndex >= MAX_TRACKS) return;
    ChannelState& ch = p.channels[chIndex];
    Voice& voice = p.voices[ch.voice];
    // A muted channel still has its note and sample recorded by noteStep; only the start is
    // skipped.
    if (!ch.enabled || voice.instrument == nullptr || voice.sample == nullptr) return;
    Sample& sample = *voice.sample;
    i32 period = noteToPeriod(p, &sample, ch.note);
    // The channel keeps the base period that each row returns to, while the voice holds the one
    // that goes to the device.
    ch.period = voice.period = period;
    periodToFrequency(p, ch.voice, period);
    voice.volume = clampTo<i32>(ch.volume, 0, 64);
    voice.baseVolume = clampTo(sample.baseVolume, 0, 64);
    // The new note's envelopes start first, so that a panning envelope of the
    // previous note does not keep this note's panning from the device.
    bool panEnvelopeRan = (voice.panningEnvelope.flags & ENV_ON) != 0;
    startModulation(voice, *voice.instrument);
    // If the old note had a panning envelope and the new one has none, the device may still hold
    // the envelope's last value, so the stored panning is sent again. A sample with its own
    // panning replaces it anyway.
    bool panEnvelopeRuns = (voice.panningEnvelope.flags & ENV_ON) != 0;
    if (voice.instrument->flags & INSTRUMENT_SAMPLE_PANNING)
        applyVoicePanning(p, ch.voice, clampTo(sample.panning * 2, -128, 128));
    else if (panEnvelopeRan && !panEnvelopeRuns)
        sendPanning(p, ch.voice, voice.panning / 2);
    if (p.ops && p.ops->startVoice) p.ops->startVoice(ch.voice, &sample);
}

// ---- the tick -------------------------------------------------------------------------

void tickPlayer(Player& p) {
    bool stepping = p.playing && p.module;
    if (stepping) {
        if (p.shared)
            advanceElapsed();
        else
            p.elapsed += p.tickDuration;
        // A row always ends: a speed or delay of 0 cannot stall the song.
        p.rowTick = 0;
        if (p.tickCounter <= 0) {
            p.tickCounter = std::max(p.speed, 1);
            if (p.rowRepeats > 0) {
                // A delayed row again: its notes are not read again, but the
                // effects that count ticks from the row's start do.
                --p.rowRepeats;
                repeatRow(p);
            } else
                readRow(p);
            p.rowTick = 1;
        }
        --p.tickCounter;
        for (int ch = 0; ch < p.tracksPlayed && ch < MAX_TRACKS; ++ch) {
            ChannelState& c = p.channels[ch];
            if (c.swapInstrument && p.ops && p.ops->getVoicePosition) swapAtSampleEnd(p, ch);
            if (c.right.tickHandler) c.right.tickHandler(p, c, c.right);
            if (c.left.tickHandler) c.left.tickHandler(p, c, c.left);
        }
    }
    if (p.timingOnly) return;
    for (int v = 0; v < p.tracksPlayed && v < MAX_TRACKS; ++v)
        modulateVoice(p, v);
}

void playerTick() {
    tickPlayer(player());
}

void initPrivatePlayer(Player& p, Module& m) {
    p = Player{};
    for (int ch = 0; ch < MAX_TRACKS; ++ch)
        initChannel(p.channels[ch], ch);
    for (Voice& v : p.voices)
        v.vibratoWaveform = sineWave();
    prepareState(p, m);
    preparePanning(p, m);
    p.playing = 1;
}

// ---- entry points ---------------------------------------------------------------------

void preparePlay(Module& m) {
    Player& p = player();
    if (m.positionCount == 0) {
        OrderEntry* orders = allocateOrders(1);
        if (orders) {
            freeOrders(m);
            m.orders = orders;
            m.positionCount = 1;
        }
    }
    u32 highest = 0;
    for (u32 i = 0; i < m.positionCount; ++i)
        highest = std::max<u32>(highest, m.orders[i].pattern);
    // Pattern 65535 has no room in the count: it plays as empty rows, and
    // the count never wraps to 0 (which would drop every pattern).
    highest = std::min<u32>(highest, 0xFFFE);
    if (m.positionCount > 0 && highest + 1 > m.patternCount) resizePatterns(m, u16(highest + 1));
    clearStartTimes(m);
    for (u32 i = 0; i < m.positionCount; ++i) {
        u16 number = m.orders[i].pattern;
        if (number >= m.patternCount) continue;
        Pattern& pat = m.patterns[number];
        if (hasRows(pat)) continue;
        // The shared empty rows: thousands of such patterns cost nothing.
        pat.lastRow = kEmptyPatternLastRow;
        shareEmptyEvents(pat);
        pat.name[0] = 0;
    }
    prepareState(p, m);
    resetElapsed();
    if (m.trackCount == 0) m.trackCount = 4;
    if (voiceOps.setVoiceCount) voiceOps.setVoiceCount(m.trackCount);
    preparePanning(p, m);
    if (voiceOps.setTickHandler) voiceOps.setTickHandler(playerTick);
    setPlayerTempo(p, p.tempo);
}

void play(Module& m) {
    Player& p = player();
    // A module that is already loaded is not prepared again, so play goes on from where stop or
    // setPosition left it.
    if (p.module != &m) preparePlay(m);
    // stop reads this to switch the output off only if play switched it on.
    p.outputWasRunning = isOutputRunning() ? 1 : 0;
    if (!p.outputWasRunning && soundDevice.startOutput) soundDevice.startOutput();
    // The tempo in force may have been changed from the song settings meanwhile.
    if (getTempo() != 0) setPlayerTempo(p, getTempo());
    m.isPlaying = 1;
    // Set last, so that no row is read before the output and the tempo are ready.
    p.playing = 1;
}

void stop(Module& m) {
    Player& p = player();
    if (!p.outputWasRunning && soundDevice.stopOutput) soundDevice.stopOutput();
    int channels = std::min<int>(m.patternWidth, MAX_TRACKS);
    for (int ch = 0; ch < channels; ++ch) {
        stopVoice(p, ch);
        ChannelState& c = p.channels[ch];
        c.right.command = c.left.command = 0;
        // A handler left from the interrupted row must not act on the next play.
        c.right.tickHandler = c.left.tickHandler = nullptr;
    }
    m.isPlaying = 0;
    // The module and position stay in the player, which is what lets a later play resume.
    p.playing = 0;
}

void setPosition(u16 position) {
    Player& p = player();
    p.fetchPosition = 1;
    p.jumpPending = 1;
    p.jumpTarget = position;
    p.breakRow = 0;
    p.rowRepeats = 0;
    p.position = position;
    p.row = 0;
    if (p.module) {
        p.currentPattern = patternAt(*p.module, position);
        p.lastRow = lastRowOf(*p.module, p.currentPattern);
        if (position < p.module->positionCount) setPositionTiming(*p.module, position);
    }
}

void setRow(u16 row) {
    Player& p = player();
    p.breakRow = row;
    p.rowRepeats = 0;
    p.row = row;
    p.fetchPosition = 1;
    p.jumpPending = 1;
    p.jumpTarget = p.position;
    invalidateElapsed();
}

u16 currentPosition() {
    return player().position;
}
u16 currentPattern() {
    return player().currentPattern;
}
u16 currentRow() {
    return player().row;
}

namespace {
const ChannelState* channelAt(int ch) {
    return (ch >= 0 && ch < MAX_TRACKS) ? &player().channels[ch] : nullptr;
}
const Voice* voiceAt(int v) {
    return voiceInRange(v) ? &player().voices[v] : nullptr;
}
const EffectSlot* slotAt(int ch, int column) {
    const ChannelState* c = channelAt(ch);
    if (!c) return nullptr;
    return column == 0 ? &c->right : &c->left;
}
} // namespace

u8 channelNote(int ch) {
    return channelAt(ch) ? channelAt(ch)->note : 0;
}
u8 channelInstrument(int ch) {
    return channelAt(ch) ? channelAt(ch)->instrument : 0;
}
bool isChannelEnabled(int ch) {
    return channelAt(ch) && channelAt(ch)->enabled;
}
u8 slotCommand(int ch, int column) {
    return slotAt(ch, column) ? slotAt(ch, column)->command : 0;
}
u8 slotParameter(int ch, int column) {
    return slotAt(ch, column) ? slotAt(ch, column)->parameter : 0;
}
const Instrument* voiceInstrument(int v) {
    return voiceAt(v) ? voiceAt(v)->instrument : nullptr;
}
const Sample* voiceSample(int v) {
    return voiceAt(v) ? voiceAt(v)->sample : nullptr;
}
i32 voiceVolume(int v) {
    return voiceAt(v) ? voiceAt(v)->volume : 0;
}

void setChannelEnabled(int ch, bool on) {
    if (ch < 0 || ch >= MAX_TRACKS) return;
    Player& p = player();
    p.channels[ch].enabled = on ? 1 : 0;
    // Silences the device but keeps the voice's instrument and sample, unlike stopVoice. Enabling
    // again sends nothing, so the channel is heard from its next note start.
    if (!on) sendActive(p, ch, 0);
}

void setTrackPanning(int ch, int pan) {
    if (ch < 0 || ch >= MAX_TRACKS) return;
    Player& p = player();
    pan = clampTo(pan, -64, 64);
    // Stored and sent even while a panning envelope runs, unlike in applyVoicePanning.
    p.voices[ch].panning = pan * 2;
    sendPanning(p, ch, pan);
}

void stopVoice(int v) {
    stopVoice(player(), v);
}

void stopInstrumentVoices(const Instrument* instrument) {
    Player& p = player();
    // Idle voices have a null instrument, so without the second test a null argument would match
    // all of them.
    for (int v = 0; v < MAX_TRACKS; ++v)
        if (p.voices[v].instrument == instrument && instrument != nullptr) stopVoice(p, v);
}

void setFrequencyMode(Module& m, u32 flags) {
    m.flags = flags;
    // The pitch conversions read the player's own copy of this flag and not the module's, so both
    // are set.
    player().linearFrequencies = (flags & MODULE_LINEAR_FREQUENCIES) ? 1 : 0;
}

void selectSample(int ch, Instrument* instrument, u8 note) {
    if (ch < 0 || ch >= MAX_TRACKS) return;
    selectSample(player(), ch, instrument, note);
}

void triggerNote(int ch) {
    triggerNote(player(), ch);
}

void playNote(int ch, Instrument* instrument, u8 note) {
    if (ch < 0 || ch >= MAX_TRACKS) return;
    // If the instrument has no sample for the note, this empties the voice and the trigger below
    // does nothing.
    selectSample(player(), ch, instrument, note);
    triggerNote(player(), ch);
}

void releaseNote(int ch) {
    if (ch < 0 || ch >= MAX_TRACKS) return;
    keyOffVoice(player(), player().channels[ch].voice);
}

} // namespace kvb
