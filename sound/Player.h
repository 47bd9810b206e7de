// The Player: steps a Module through its order list, one tick at a time.
//
// The tick function runs in interrupt context (installed as the device's tick
// handler). On the first tick of a row it reads the row's events, starts notes
// and sets up both effect columns; on every tick it runs the effects' tick
// handlers and the instrument modulation of every voice, also while stopped,
// so that auditioned notes keep their envelopes. The main program changes the
// flags and positions below between interrupts; the tick reads them at its
// next row.
//
// One set of state, library-wide: `player()`. Channel ch always uses voice ch.
#pragma once

#include "sound/Module.h"
#include "sound/SoundDevice.h"

namespace kvb {

struct Player;
struct ChannelState;
struct EffectSlot;

// A per-tick effect handler, called with the channel and the slot it belongs to.
using EffectHandler = void (*)(Player& player, ChannelState& channel, EffectSlot& slot);

// Effect state of one effect column of one channel. Everything but the tick
// handler persists from row to row (memories, counters, waveform positions).
struct EffectSlot {
    u8 command = 0;
    u8 parameter = 0;
    EffectHandler tickHandler = nullptr;
    i32 amount = 0;          // slides of 1, 2, f, e, H, P; intervals of E9x, ECx, EDx, Rxy
    u8 savedVolume = 0;      // 7xy, Txy
    i32 portamentoSpeed = 0; // 3xx, 5xy
    i32 slideFraction = 0;   // MOD: what the slides moved less than a period (1/65536)
    i32 counter = 0;         // waveform position or tick counter
    i32 arpeggioIndex = 0;
    i32 arpeggioPeriods[3] = {};
    i32 vibratoSpeed = 0;
    i32 vibratoDepth = 0;
    i32 tremoloSpeed = 0;
    i32 tremoloDepth = 0;
    i32 retrigOperation = 0;
    u8 memoryVolumeSlide = 0;    // d and k
    u8 memoryFinePortamento = 0; // e and f
    u8 memoryPanSlide = 0;       // Pxy
    u8 memoryGlobalSlide = 0;    // Hxy
    i32 portamentoTarget = 0;
    i32 volumeSlide = 0;
    u8 memoryPortaUp = 0;        // 1xx
    u8 memoryPortaDown = 0;      // 2xx
    u8 memoryFinePortaUp = 0;    // E1x
    u8 memoryFinePortaDown = 0;  // E2x
    u8 memoryFineVolumeUp = 0;   // EAx
    u8 memoryFineVolumeDown = 0; // EBx
    u8 memoryExtraFineUp = 0;    // X1x
    u8 memoryExtraFineDown = 0;  // X2x
    u8 memoryRetrig = 0;         // Rxy
    u8 glissando = 0;
    u8 memoryTremor = 0;
    i32 tremorCounter = 0;
    u8 tremorPhase = 0; // 0 sounding, 1 silent
    u8 loopCounter = 0;
    u8 loopRow = 0; // one byte, as the loop row has always been kept
};

struct ChannelState {
    i32 voice = 0;
    u8 enabled = 1; // 0 = muted: notes are not started, effects still run
    u8 note = 0;
    u8 instrument = 0;
    u8 volume = 0;  // the volume a note start gives the voice
    i32 period = 0; // before vibrato and arpeggio
    EffectSlot right;
    EffectSlot left;
    const i32* vibratoWaveform = nullptr; // 64 entries; sine when null
    const i32* tremoloWaveform = nullptr;
    u8 memorySampleOffset = 0; // last non-zero 9xx, for songs with the format rules
    u8 memoryShared = 0;       // S3M: the one memory of its slides, tremor and retrigger
    u8 noteStarted = 0;        // the row being read starts a note on this channel
    u8 rowNote = 0;            // ... names a note, one a tone portamento slides to too
    u8 noteDelayed = 0;        // ... and a note delay holds it back
    u8 swappedOut = 0;         // MOD: an instrument number alone swapped in an empty sample
    // MOD: the instrument whose sample takes over where the playing one
    // ends (0: none), and where the playing one was at the last tick.
    u8 swapInstrument = 0;
    const u8* swapLastPosition = nullptr;
    // Format rules: the sample offset that the delayed note starts at (bytes), or -1.
    i32 delayedOffset = -1;
    i32 rowOffset = -1; // ... as the row set it, for each repetition of a delayed row
    // Format rules of S3M and XM: the row holds a note delay, and the volume
    // its other column sets when the delay ends (-1: none).
    u8 rowDelayed = 0;
    i32 delayedVolume = -1;
    // Format rules: E4x / E7x with x & 4 keep the vibrato (bit 0) or the
    // tremolo (bit 1) where it stands when a note starts.
    u8 waveHold = 0;
    // Format rules of MOD and XM: the channel's pattern loop.
    u8 loopRow = 0;
    u8 loopCounter = 0;
};

// Where a voice stands in one of its instrument's envelopes.
struct VoiceEnvelope {
    u16 flags = 0;  // the envelope's ENV_* at note start; ENV_ON = it runs
    u8 started = 0; // the positions were set at note start, the envelope on or not
    i32 position = 0;
    i32 end = 0;
    i32 sustainPosition = 0;
    i32 loopEndPosition = 0;
};

struct Voice {
    Instrument* instrument = nullptr; // null = idle
    Sample* sample = nullptr;         // null = idle
    i32 volume = 0;                   // 0..64
    i32 baseVolume = 0;
    i32 period = 0;  // what went to the device this tick
    i32 panning = 0; // -128..128
    u8 keyOff = 0;
    i32 fadeLevel = 0;
    u16 fadeoutSpeed = 0;
    VoiceEnvelope volumeEnvelope;
    VoiceEnvelope panningEnvelope;
    const i32* vibratoWaveform = nullptr; // auto-vibrato; sine when null
    u8 vibratoDepth = 0;
    u8 vibratoSweep = 0;
    u8 vibratoSpeed = 0;
    i32 vibratoPosition = 0;
    i32 vibratoSweepCounter = 0;
};

struct Player {
    Module* module = nullptr;
    u8 playing = 0;
    i32 tickCounter = 0; // ticks left before the next row
    i32 speed = 6;       // ticks per row
    u8 tempo = 125;
    u32 tickDuration = 0; // timer counts per tick
    u16 position = 0;
    u16 currentPattern = 0;
    u16 row = 0;
    u16 lastRow = 0;
    u8 fetchPosition = 0; // the next row starts a position
    u8 jumpPending = 0;   // that position is jumpTarget, not the following one
    u16 jumpTarget = 0;
    u16 breakRow = 0;
    // Format rules: repetitions of the row still to come (pattern delay).
    u16 rowRepeats = 0;
    // XM: a loop that jumped leaves its row as where the next pattern starts.
    u16 loopRestartRow = 0;
    // S3M: one pattern loop for all channels.
    u8 songLoopRow = 0;
    u8 songLoopCounter = 0;
    u8 loopPattern = 0; // set by the application: the position never changes by itself
    u16 tracksPlayed = 0;
    i32 globalVolume = 64;
    u8 linearFrequencies = 0; // the conversions in use
    u8 outputWasRunning = 0;
    ChannelState channels[MAX_TRACKS];
    Voice voices[MAX_TRACKS];

    // The library's player drives the device's voices and keeps the song's
    // elapsed time (Tempo.h). A private player (measuring a song) has no
    // voice operations, never writes the module and counts its own time.
    bool shared = false;
    const VoiceOperations* ops = nullptr;
    u64 elapsed = 0; // private players only
    // What the last row read did, for observers of the song's flow.
    u32 rowsRead = 0;
    u8 loopJumped = 0; // the row's pattern loop jumps back to breakRow
    u8 flowJumped = 0; // the row's position jump or pattern break
    u8 rowTick = 0;    // the tick being run read a row
    // Only where the song goes and when: the voices' envelopes, vibrato and
    // final volumes are left alone (nothing of the song's timing depends on
    // them). For players that measure a song, never for one that sounds.
    u8 timingOnly = 0;
    // The row being read, when its pattern keeps its rows packed.
    PatternEvent rowScratch[MAX_TRACKS];
};

// The module follows the effect rules of its foreign format (MODULE_FORMAT_RULES).
bool usesFormatRules(const Player& player);
// Volume slides leave the row tick alone: the format rules without the S3M
// fast slides.
bool slidesSkipRowTick(const Player& player);
// Under the format rules, the format whose player the song follows.
enum class SongFormat : u8 { Native, Mod, S3m, Xm };
SongFormat songFormat(const Player& player);
// True while a pattern loop is counting or leaves state that changes where
// play goes next: rows played then may be played again.
bool loopStateActive(const Player& player);
// A digest of that state (0 when none is active).
u64 loopStateDigest(const Player& player);
// Skips the ticks left in the row being played (and its repetitions) and
// returns how many there were: only where the song goes and when matters
// (timing-only players).
u32 skipRowTicks(Player& player);

Player& player();

// Back to the state of program start: no module, all channels enabled, sine
// waveforms, voices idle. Also installs the player's module hooks.
void resetPlayer();

// ---- entry points ---------------------------------------------------------------
void preparePlay(Module& module);
void play(Module& module);
void stop(Module& module);
void setPosition(u16 position);
void setRow(u16 row);

// Display queries. column 0 = right slot, 1 = left slot.
u16 currentPosition();
u16 currentPattern();
u16 currentRow();
u8 channelNote(int channel);
u8 channelInstrument(int channel);
bool isChannelEnabled(int channel);
u8 slotCommand(int channel, int column);
u8 slotParameter(int channel, int column);
const Instrument* voiceInstrument(int voice);
const Sample* voiceSample(int voice);
i32 voiceVolume(int voice);

void setChannelEnabled(int channel, bool on);
// pan -64..64
void setTrackPanning(int channel, int pan);
void stopVoice(int voice);
// Before an instrument is removed: no voice may keep playing it.
void stopInstrumentVoices(const Instrument* instrument);
void setFrequencyMode(Module& module, u32 flags);

// Auditions, playing or not.
void playNote(int channel, Instrument* instrument, u8 note);
void releaseNote(int channel);
void selectSample(int channel, Instrument* instrument, u8 note);
void triggerNote(int channel);

// The tick function (the device's tick handler).
void playerTick();
// One tick of any player (the tick function runs it on the library's player).
void tickPlayer(Player& player);
// A player set up to play `module` from its first position without touching
// the module or any device (what preparePlay gives, minus the device calls):
// an empty order list plays pattern 0, missing patterns play 64 empty rows.
void initPrivatePlayer(Player& player, Module& module);

// ---- pitch conversions of the current frequency mode ------------------------------
// Periods wrap around in 32 bits (the device only takes their low 16 bits),
// so slides left running for hours never overflow.
inline i32 offsetPeriod(i32 period, i32 delta) {
    return i32(u32(period) + u32(delta));
}

// Period of a note of a sample; 0 (nothing to send) without a sample. Notes
// beyond the top note read as the top note.
i32 noteToPeriod(const Sample* sample, int note);
// Sends the rate of a period to the voice; a period of 0 leaves it as it was.
void periodToFrequency(int voice, i32 period);
// The rate that periodToFrequency sends (0 = nothing sent).
i32 periodFrequency(i32 period, bool linear);

// ---- helpers shared with the effects and the modulation -----------------------------
// The engine's own forms of the entry points, on any player.
void stopVoice(Player& player, int voice);
void triggerNote(Player& player, int channel);
void selectSample(Player& player, int channel, Instrument* instrument, u8 note);
void periodToFrequency(Player& player, int voice, i32 period);
i32 noteToPeriod(const Player& player, const Sample* sample, int note);
void setPlayerTempo(Player& player, int tempo);
// Voice operations of a player; each does nothing without a device.
void sendVolume(Player& player, int voice, int volume);
void sendPanning(Player& player, int voice, int panning);
void sendFrequency(Player& player, int voice, i32 hz);
void sendOffset(Player& player, int voice, u32 bytes);
void sendActive(Player& player, int voice, int on);
void sendSurround(Player& player, int voice, int on);
// The key-off action of note 254: with a running volume envelope the note is
// released, otherwise it stops at once.
void keyOffVoice(Player& player, int voice);
// Under the format rules the voice's envelopes follow the instrument's on
// flags as they are now, as FastTracker 2 reads them each tick: switched off,
// the voice sounds as without them; switched on, they go on from where they
// stood. Our own songs keep the envelopes the note started with. True when
// it stopped the voice.
bool followEnvelopeSwitches(Player& player, int voice);
// Stores a panning (-128..128) in the voice and, unless its panning envelope
// runs, sends it to the device.
void applyVoicePanning(Player& player, int voice, i32 pan);

} // namespace kvb
