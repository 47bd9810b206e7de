// Changes an editor makes to a sample that the player, the mixer or a
// wavetable card may be reading from an interrupt: each one first stops the
// voices that play the sample, so no voice ever reads storage that moved,
// shrank or holds a loop it was not started with.
#pragma once

#include "sound/Module.h"

namespace kvb {

// Stops every voice of the library's player that plays the sample.
void stopSampleVoices(const Sample* sample);
// Stops every voice that plays one of the instrument's samples (before its
// sample array is reallocated).
void stopInstrumentSampleVoices(const Instrument& instrument);

// The bytes the sample's data may be read over: its length, but never more
// than its storage holds.
u32 sampleDataLimit(const Sample& sample);

// New loop points in bytes: the end is lowered to the data limit and raised
// to the begin, the begin lowered to the end; the voices that play the
// sample stop first and the loop guard follows the new loop.
void setSampleLoop(Sample& sample, u32 begin, u32 end);
// The same for a new loop mode.
void setSampleLoopMode(Sample& sample, i32 mode);

// Replaces the sample's data with `length` bytes copied from `bytes` (null:
// silence) and its loop with the given points (bytes, clamped to the new
// data): new storage is allocated through the sound device, the voices that
// play the sample stop, the old storage is freed, the guard is prepared, the
// sample registered again and the card's memory fitted. False (nothing
// changed) when memory is short.
bool replaceSampleData(Sample& sample, const u8* bytes, u32 length, u32 loopBegin, u32 loopEnd);

// A new number of instruments (0..255): the array is reallocated, new
// instruments get the instrument defaults, removed ones are freed after
// their voices stopped, and the voices that play a kept instrument follow it
// into the new array. False (nothing changed) when memory is short.
bool resizeInstruments(Module& module, int count);

// A new number of samples (0..100) for an instrument: its voices stop (the
// sample records move), new samples get the sample defaults, removed ones
// have their data freed, the registry follows the records and the card's
// memory is fitted again. False (nothing changed) when memory is short.
bool resizeSamples(Instrument& instrument, int count);

} // namespace kvb
