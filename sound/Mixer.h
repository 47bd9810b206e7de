// The software mixer: up to 32 voices mixed into 8-bit or 16-bit, mono or
// stereo unsigned PCM for cards without voices of their own (the Sound
// Blaster family). It implements the voice operations of the device
// interface and drives the player's tick from inside the rendering: after
// every tick's worth of frames it calls the tick handler, so ticks are exact
// in sample time.
//
// The render and the buffer fill run in interrupt context; the voice
// operations are called by the tick handler or, between interrupts, by the
// main program.
#pragma once

#include "sound/MixerInterpolation.h"
#include "sound/MixerRoutines.h"
#include "sound/SoundDevice.h"

namespace kvb {

constexpr int MIXER_ACCUMULATOR_SIZE = 16384; // entries, one per output byte
constexpr u16 MIXER_DEFAULT_FREQUENCY = 24000;
constexpr u16 MIXER_DEFAULT_AMPLIFICATION = 128;
constexpr u32 MIXER_MIN_FILL = 64; // smaller fill requests wait for the next call

// One software voice, fields in the order the mixer keeps them.
struct MixerVoice {
    MixRoutine routine = nullptr;
    u32 stepFraction = 0; // fractional part of the increment
    i32 step = 0;         // integer part of the increment
    u32 positionFraction = 0;
    u32 position = 0; // value index from the data start (bytes, or words for 16-bit)
    u32 end = 0;      // loop end (looping) or data end, same unit
    i32 active = 0;
    u32 loopLength = 0; // same unit
    i32 looping = 0;
    i32 leftVolume = 0; // 0..64
    i32 rightVolume = 0;
    i32 volume = 0; // 0..64
    i32 volumeCopy = 0;
    i32 sixteenBit = 0;
    i32 pingPong = 0;  // the loop runs forwards to its end, then backwards to its begin
    i32 backwards = 0; // a ping-pong voice on its way back
    i32 wrapped = 0; // has gone round its loop: the values before the loop begin are the loop's end
};

// What sits beside each voice.
struct MixerVoiceSide {
    i8 panning = 0;    // -64..64
    i32 frequency = 0; // Hz, last set
    u8 surround = 0;
    const u8* start = nullptr; // the sample data
    u8 guarded = 0;            // reads may run past the end into the guard
};

// ---- buffers -------------------------------------------------------------------
// The volume tables and the accumulator; false when memory is short. Also
// makes the sample storage prepare loop guards.
bool mixerAllocate();
void mixerRelease();
bool mixerAllocated();
// Every setting and voice back to the start state (tables kept).
void mixerReset();

// ---- operations of the device table ---------------------------------------------
u16 mixerGetMixFrequency();
void mixerSetMixFrequency(u16 hz);
void mixerSetAmplification(u16 amplification);
int mixerIsVoice16Bit(int voice);
void mixerSetVoiceSurround(int voice, int on);

// The output format; every voice's routine is chosen again.
void mixerSetOutputFormat(bool stereo, bool sixteenBit);
// How voices are read between their values (MixerInterpolation; nearest
// after a reset), and whether volumes ramp over a few milliseconds on note
// starts, stops and volume changes (off after a reset). Nearest without
// ramps is the mixer's own exact sound; anything else takes a slower path.
void mixerSetInterpolation(int mode);
int mixerInterpolation();
void mixerSetRamping(bool on);
bool mixerRamping();
// Frames a volume ramp takes at the current mixing frequency.
int mixerRampFrames();
// Signed samples instead of the cards' unsigned ones (for WAV files).
void mixerSetSignedOutput(bool on);
bool mixerStereo();
bool mixerSixteenBit();
// Bytes per output frame (1, 2 or 4).
u32 mixerFrameBytes();

// ---- voice operations ------------------------------------------------------------
void mixerSetVoiceCount(int count);
int mixerIsVoiceActive(int voice);
const u8* mixerGetVoicePosition(int voice);
int mixerGetVoicePanning(int voice);
i32 mixerGetVoiceFrequency(int voice);
void mixerSetTickHandler(TickHandler handler);
void mixerSetTempo(int tempo);
int mixerGetVoiceVolume(int voice);
void mixerSetVoiceVolume(int voice, int volume);
void mixerSetVoicePanning(int voice, int panning);
void mixerSetVoiceFrequency(int voice, i32 hz);
void mixerStartVoice(int voice, Sample* sample);
void mixerSetVoiceOffset(int voice, u32 bytes);
void mixerSetVoiceActive(int voice, int on);

// Puts the mixer's voice operations and its slots of the operation table
// (frequency, amplification, 16-bit query, surround) in place.
void installMixerOperations();

// ---- rendering -------------------------------------------------------------------
// Mixes `bytes` bytes of output into dest, calling the tick handler on the way.
void mixerRender(u8* dest, u32 bytes);
// Moves on by `frames` frames exactly as rendering them would (ticks, voice
// positions, loops and stops), without making any output: what follows
// sounds the same as after mixerRender of those frames.
void mixerSkip(u32 frames);

// The card's DMA buffer and the way to learn how much of it the card has
// still to read in the current pass (the channel's remaining byte count).
using RemainingBytesFunction = u32 (*)();
void mixerAttachBuffer(u8* buffer, u32 size, RemainingBytesFunction remaining);
void mixerDetachBuffer();
// Mixes into the DMA buffer up to the card's read position (rounded down to
// 4 bytes): from the interrupt and from the PC timer. Never entered twice.
void mixerFillBuffer();

// ---- a render in between ----------------------------------------------------------
// Everything the mixer holds but its tables (settings, voices, the card's
// buffer), so that a render of something else (an export while a card plays
// through the mixer) can put it all back; null when memory is short.
struct MixerSavedState;
MixerSavedState* mixerSaveState();
// Puts a saved state back, rebuilds the tables for it and frees the copy.
void mixerRestoreState(MixerSavedState* saved);

// ---- state for displays and tests --------------------------------------------------
const MixerVoice& mixerVoice(int voice);
const MixerVoiceSide& mixerVoiceSide(int voice);
int mixerVoiceCount();
int mixerShift();
i32 mixerSamplesPerTick();
i32 mixerFramesUntilTick();
u32 mixerLastWritten();
// Frames rendered since the mixer was reset; exact inside the tick handler.
pc::u64 mixerFramesRendered();
// The routine the voice would be given now, for checking the choice.
MixRoutine mixerRoutineFor(bool stereo, bool surround, bool sixteenBit);

} // namespace kvb
