// The song in memory: the Module with its order list, patterns and
// instruments, and the operations that create, reset, resize and free it.
//
// Plain records with their fields in a fixed order; every array is held by
// a pointer with its count beside it, and whoever replaces an array frees the
// old one. Record arrays (orders, patterns, instruments, samples) and event
// arrays are allocated with new[] and freed with delete[], always through the
// allocate/free operations below so that readers and editors agree. Sample
// data belongs to the sound device's storage (allocateSample / freeSample);
// a sample's guardSave copy is allocated with new u8[] and freed with delete[].
#pragma once

#include "pc/Types.h"

namespace kvb {

using pc::i16;
using pc::i32;
using pc::i64;
using pc::i8;
using pc::u16;
using pc::u32;
using pc::u64;
using pc::u8;

constexpr int MAX_TRACKS = 32;
constexpr int NOTE_COUNT = 120;
constexpr int ENVELOPE_POINTS = 12;
constexpr int NAME_LENGTH = 32; // names hold 32 characters and a zero
constexpr int TRACK_NAME_SIZE = 16;

constexpr u8 NOTE_OFF = 254;
constexpr u8 NOTE_NONE = 255;

// Module flags.
constexpr u32 MODULE_LINEAR_FREQUENCIES = 1; // `linearFrequencies`
constexpr u32 MODULE_TRACK_NAMES = 2;        // the file stored track names
// The song follows the effect rules of MOD, S3M and XM (set by their readers,
// never for songs made here): volume slides skip the row tick, an instrument
// number alone takes that instrument's volume, sample offsets need a note
// and 900 repeats the last offset.
constexpr u32 MODULE_FORMAT_RULES = 4;
// With MODULE_FORMAT_RULES: the S3M file asked for fast volume slides, which
// act on the row tick too.
constexpr u32 MODULE_FAST_VOLUME_SLIDES = 8;
// With MODULE_FORMAT_RULES: the format the song was read from, for the rules
// its own player keeps (loops, memories, limits). None of them: as XM.
constexpr u32 MODULE_FROM_MOD = 0x100;
constexpr u32 MODULE_FROM_S3M = 0x200;
constexpr u32 MODULE_FROM_XM = 0x400;
// With MODULE_FROM_S3M: the file keeps periods within the Amiga's range.
constexpr u32 MODULE_AMIGA_LIMITS = 0x800;

// Instrument flags.
constexpr u16 INSTRUMENT_SAMPLE_PANNING = 1; // `useSamplePanning`

// Envelope flags.
constexpr u16 ENV_ON = 1;
constexpr u16 ENV_SUSTAIN = 2;
constexpr u16 ENV_LOOP = 4;

// Sample flags. DELTA and PACKED4 only say how the data lies in a file.
constexpr i32 SAMPLE_16BIT = 2;
constexpr i32 SAMPLE_DELTA = 4;
constexpr i32 SAMPLE_PACKED4 = 8;

// Sample loop modes.
constexpr i32 LOOP_OFF = 0;
constexpr i32 LOOP_FORWARD = 1;
constexpr i32 LOOP_PINGPONG = 2;

constexpr i32 DEFAULT_BASE_FREQUENCY = 8363;
constexpr i32 DEFAULT_BASE_NOTE = 48;

struct PatternEvent {
    u8 note = NOTE_NONE; // 0..119, NOTE_OFF, NOTE_NONE
    u8 instrument = 0;   // 0 = none, else 1..instrumentCount
    u8 rightCommand = 0;
    u8 leftCommand = 0;
    u8 rightParameter = 0;
    u8 leftParameter = 0;
};

struct OrderEntry {
    u16 pattern = 0;
    // Elapsed play time (timer counts) when play entered this position, 0 when
    // not known. A cache of the player; never stored in files.
    u32 startTime = 0;
};

struct Pattern {
    u16 lastRow = 0;                // rows - 1
    PatternEvent* events = nullptr; // (lastRow + 1) x patternWidth, row after row
    char name[NAME_LENGTH + 1] = {};
    // The rows as a file packed them (PatternPacking.h), while `events` need
    // not hold them: a song read from a file holds what the file proves and
    // gives each pattern its rows when they are used (patternRows). Dropped
    // when the rows are written to (ownEvents); null for other patterns.
    u8* packedRows = nullptr;
    u32 packedSize = 0;
    // Where each packed row starts (lastRow + 2 offsets), made when a row is
    // first read alone (patternRow); null until then.
    u32* packedRowStarts = nullptr;
};

struct EnvelopePoint {
    i32 x = 0; // tick position
    i32 y = 0; // value
};

struct Envelope {
    u16 pointCount = 0; // 0..12
    EnvelopePoint points[ENVELOPE_POINTS] = {};
    i32 sustainPoint = 0;
    i32 loopStart = 0;
    i32 loopEnd = 0;
    u16 flags = 0; // ENV_*
    // One value per tick, derived from the points by buildEnvelopeTable.
    // Values are kept at full width (the volume table reaches 128, which a
    // signed byte cannot hold); tableLength entries, null without points.
    i16* envelopeTable = nullptr;
    i32 tableLength = 0;
};

struct Sample {
    u8* data = nullptr;  // signed 8-bit, or 16-bit little-endian with SAMPLE_16BIT
    u32 inDevice = 0;    // non-zero while a copy is in wavetable memory
    i32 deviceIndex = 0; // registry slot, 1-based; 0 = not registered
    u32 roughness = 0;
    i32 deviceShift = 0; // power-of-two reduction of the device copy
    char name[NAME_LENGTH + 1] = {};
    i32 defaultVolume = 0; // 0..64
    i32 baseVolume = 0;    // 0..64
    i32 loopMode = LOOP_OFF;
    i32 flags = 0;                    // SAMPLE_*
    u32 length = 0;                   // bytes
    u32 loopBegin = 0;                // bytes
    u32 loopEnd = 0;                  // bytes, never beyond length
    i32 baseFrequency = 0;            // Hz at baseNote
    i32 baseNote = 0;                 // 0..119
    u16 linearBase = 0;               // derived: linear period of note 0
    i32 panning = 0;                  // -64..64
    u16 periodTable[NOTE_COUNT] = {}; // derived: periodic period of each note
    u8* guardSave = nullptr;          // the bytes the loop guard overwrote (new u8[])
    i32 guardOffset = 0;              // and where they came from
};

struct Instrument {
    char name[NAME_LENGTH + 1] = {};
    u8 sampleMap[NOTE_COUNT] = {}; // 0-based sample index per note
    Sample* samples = nullptr;
    u8 sampleCount = 0;
    u16 flags = 0;            // INSTRUMENT_*
    Envelope volumeEnvelope;  // values 0..128
    Envelope panningEnvelope; // values -64..64
    u16 fadeout = 0;
    i32 vibratoType = 0; // 0 sine, 1 square, 2 ramp down, 3 ramp up
    i32 vibratoDepth = 0;
    i32 vibratoSweep = 0;
    i32 vibratoSpeed = 0;
    u8 usedInSong = 0; // kept by the application; never stored in files
};

struct Module {
    u32 flags = 0; // MODULE_*
    i32 initialTempo = 125;
    i32 initialSpeed = 6;
    char songName[NAME_LENGTH + 1] = {};
    char composer[NAME_LENGTH + 1] = {};
    u8 patternWidth = 4; // tracks stored per row (the stride); only grows
    i32 trackCount = 4;  // tracks in use, never more than patternWidth
    u8 instrumentCount = 0;
    Instrument* instruments = nullptr;
    u16 positionCount = 0;
    OrderEntry* orders = nullptr;
    u16 patternCount = 0;
    Pattern* patterns = nullptr;
    i8 initialPanning[MAX_TRACKS] = {};
    char trackNames[MAX_TRACKS][TRACK_NAME_SIZE] = {};
    u8 isPlaying = 0;
};

// ---- the player's side of the module operations ----------------------------
// Create, reset, destroy and setTrackCount must reach the player, which sits
// above this layer; the player installs these hooks. Unset hooks do nothing
// (no player in the program means nothing plays).
struct PlayerHooks {
    void (*initChannels)() = nullptr;        // all channels enabled, sine waveforms
    void (*clearPlaying)() = nullptr;        // the player's playing flag cleared
    void (*forgetModule)(Module*) = nullptr; // the player drops it if it is its current one
    void (*stop)(Module*) = nullptr;
    void (*prepare)(Module*) = nullptr; // preparePlay
    void (*play)(Module*) = nullptr;
    u16 (*position)() = nullptr; // current position
    void (*setPosition)(u16) = nullptr;
};
void setPlayerHooks(const PlayerHooks& hooks);
const PlayerHooks& playerHooks();

// ---- module operations -------------------------------------------------------
// An empty module (no positions, patterns or instruments); null without memory.
Module* createModule();
// Frees the order list and the patterns, keeps the instruments, sets defaults.
void resetSong(Module& module);
// Frees everything the module owns and the module itself.
void destroyModule(Module* module);
// Tracks in use (1..32). Widening allocates every pattern anew; when memory
// is short nothing changes and the result is false.
bool setTrackCount(Module& module, int count);
// The default panning (-48 even tracks, +48 odd) and empty track names.
void setDefaultTracks(Module& module);

// Record arrays, default-initialised (empty events, defaults of each record);
// null when memory is short or count is 0.
OrderEntry* allocateOrders(u32 count);
Pattern* allocatePatterns(u32 count);
Instrument* allocateInstruments(u32 count); // each with setInstrumentDefaults
// Frees the array and all it holds, and sets the count to 0.
void freeOrders(Module& module);
void freePatterns(Module& module);
void freeInstruments(Module& module);
// Grows (or shrinks) the pattern array; new records have no events.
bool resizePatterns(Module& module, u16 count);

// Pattern events.
PatternEvent* allocateEvents(u32 rows, u32 tracks); // null when short or empty
void clearEvents(PatternEvent* events, u32 count);
// Frees the pattern's own events (shared rows are only let go).
void freePatternEvents(Pattern& pattern);
// Patterns without a note share one block of empty rows, read only, so a
// song of many empty patterns holds no more than its file proves. Whoever
// writes into a pattern's events takes them with ownEvents first, which
// gives a sharing pattern rows of its own (null without memory; the
// pattern then stays as it was).
constexpr u32 SHARED_EMPTY_ROWS = 1024;
bool eventsShared(const Pattern& pattern);
bool eventsEmpty(const PatternEvent* events, u32 count);
// The pattern's events become the shared empty rows; false for a pattern
// taller than they are.
bool shareEmptyEvents(Pattern& pattern);
// Shares the rows of a pattern whose events are all empty.
void shareIfEmpty(const Module& module, Pattern& pattern);
PatternEvent* ownEvents(const Module& module, Pattern& pattern);
// Whether the pattern has rows, decoded or still packed (a pattern that a
// file stored without data has none).
inline bool hasRows(const Pattern& p) {
    return p.events != nullptr || p.packedRows != nullptr;
}
// The pattern's rows for reading, decoded from the packed form when first
// wanted and then kept in `events`; null for a pattern without rows or when
// memory is short. The decoded copy is a cache: it may be given back at any
// point where nobody holds a pointer into it.
const PatternEvent* patternRows(const Module& module, const Pattern& pattern);
// Gives back the decoded copy of a pattern that still holds its packed rows.
void releasePatternRows(const Pattern& pattern);
// One row's `patternWidth` events for reading: in the pattern's rows when
// they are decoded, else unpacked alone into `scratch` (MAX_TRACKS events),
// so the player reads a song that keeps its rows packed a row at a time,
// whatever order its jumps take them in. Null for a row the pattern does not
// have (or when memory is short).
const PatternEvent* patternRow(const Module& module, const Pattern& pattern, u32 row,
                               PatternEvent* scratch);
// Gives a pattern the packed rows (taking `data`, allocated with new u8[]),
// replacing what it held; its rows decode at the module's width.
void setPackedRows(Pattern& pattern, u8* data, u32 size);
// The rows of one pattern for a walk over the song's patterns: what the walk
// decoded it gives back when done with it, so that a walk over every pattern
// holds the rows of one at a time.
class PatternRowsVisit {
  public:
    PatternRowsVisit(const Module& module, const Pattern& pattern)
        : pattern_(pattern), decoding_(!pattern.events && pattern.packedRows),
          rows_(patternRows(module, pattern)) {}
    ~PatternRowsVisit() {
        if (decoding_) releasePatternRows(pattern_);
    }
    PatternRowsVisit(const PatternRowsVisit&) = delete;
    PatternRowsVisit& operator=(const PatternRowsVisit&) = delete;
    const PatternEvent* rows() const { return rows_; }

  private:
    const Pattern& pattern_;
    bool decoding_;
    const PatternEvent* rows_;
};
// The event of row r, track t (no range check). Reading decodes packed rows
// (an empty event when memory is short); writing takes the rows with
// ownEvents, which must not have failed (callers that may run short call it
// first).
const PatternEvent& eventAt(const Module& m, const Pattern& p, u32 row, u32 track);
inline PatternEvent& eventAt(const Module& m, Pattern& p, u32 row, u32 track) {
    return ownEvents(m, p)[row * m.patternWidth + track];
}

// ---- instrument operations ---------------------------------------------------
void setInstrumentDefaults(Instrument& instrument);
// sampleCount = n, n zeroed samples with baseVolume 64; false when short.
bool createSamples(Instrument& instrument, int count);
// Frees the samples (data through the device) and both envelope tables.
void freeInstrumentContents(Instrument& instrument);

// ---- sample operations -------------------------------------------------------
void setSampleDefaults(Sample& sample);
// linearBase and periodTable from baseNote and baseFrequency.
void computePitchData(Sample& sample);
void clampLoop(Sample& sample);
void freeSampleData(Sample& sample);

// ---- envelopes ---------------------------------------------------------------
// Rebuilds the per-tick table; 0 done, -1 without memory (table stays null).
int buildEnvelopeTable(Envelope& envelope);
void freeEnvelopeTable(Envelope& envelope);

// The linear scale's rates of one octave: 8363 x 2^(-i/768), truncated.
constexpr int LINEAR_STEPS = 768;
i32 linearRate(int index);

} // namespace kvb
