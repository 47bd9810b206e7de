#include "sound/Module.h"

#include "sound/PatternPacking.h"
#include "sound/SoundDevice.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>

namespace kvb {

namespace {

// The player's hooks, set before main runs.
struct ModuleState {
    PlayerHooks hooks;
    bool channelsInitialised = false;
};

constinit ModuleState g;

void doNothing() {}

// Amiga periods of octave 0, C to B.
constexpr u16 kAmigaPeriods[12] = {1712, 1616, 1524, 1440, 1356, 1280,
                                   1208, 1140, 1076, 1016, 960,  906};

struct LinearRates {
    i32 rate[LINEAR_STEPS] = {};
    LinearRates() {
        for (int i = 0; i < LINEAR_STEPS; ++i)
            rate[i] = i32(std::floor(8363.0L * std::exp2(-(long double)i / LINEAR_STEPS)));
    }
};

const LinearRates& linearRates() {
    static const LinearRates rates;
    return rates;
}

} // namespace

void setPlayerHooks(const PlayerHooks& hooks) {
    g.hooks = hooks;
}
const PlayerHooks& playerHooks() {
    return g.hooks;
}

i32 linearRate(int index) {
    if (index < 0) index = 0;
    if (index >= LINEAR_STEPS) index = LINEAR_STEPS - 1;
    return linearRates().rate[index];
}

// ---- arrays -------------------------------------------------------------------

OrderEntry* allocateOrders(u32 count) {
    if (count == 0) return nullptr;
    return new (std::nothrow) OrderEntry[count];
}

Pattern* allocatePatterns(u32 count) {
    if (count == 0) return nullptr;
    return new (std::nothrow) Pattern[count];
}

Instrument* allocateInstruments(u32 count) {
    if (count == 0) return nullptr;
    Instrument* instruments = new (std::nothrow) Instrument[count];
    if (!instruments) return nullptr;
    for (u32 i = 0; i < count; ++i)
        setInstrumentDefaults(instruments[i]);
    return instruments;
}

void freeOrders(Module& module) {
    delete[] module.orders;
    module.orders = nullptr;
    module.positionCount = 0;
}

void freePatterns(Module& module) {
    for (u32 i = 0; module.patterns && i < module.patternCount; ++i)
        freePatternEvents(module.patterns[i]);
    delete[] module.patterns;
    module.patterns = nullptr;
    module.patternCount = 0;
}

void freeInstruments(Module& module) {
    for (u32 i = 0; module.instruments && i < module.instrumentCount; ++i)
        freeInstrumentContents(module.instruments[i]);
    delete[] module.instruments;
    module.instruments = nullptr;
    module.instrumentCount = 0;
}

bool resizePatterns(Module& module, u16 count) {
    if (count == module.patternCount) return true;
    Pattern* patterns = nullptr;
    if (count > 0) {
        patterns = allocatePatterns(count);
        if (!patterns) return false;
    }
    u32 keep = count < module.patternCount ? count : module.patternCount;
    for (u32 i = 0; i < keep; ++i)
        patterns[i] = module.patterns[i];
    for (u32 i = keep; i < module.patternCount; ++i)
        freePatternEvents(module.patterns[i]);
    delete[] module.patterns;
    module.patterns = patterns;
    module.patternCount = count;
    return true;
}

PatternEvent* allocateEvents(u32 rows, u32 tracks) {
    u64 count = u64(rows) * tracks;
    if (count == 0 || count > 0x10000000u) return nullptr;
    // new[] of PatternEvent gives empty events through the member defaults.
    return new (std::nothrow) PatternEvent[count];
}

void clearEvents(PatternEvent* events, u32 count) {
    for (u32 i = 0; events && i < count; ++i)
        events[i] = PatternEvent{};
}

namespace {
// The rows every empty pattern shows: constant, so it lies in read-only
// memory and a write that forgot ownEvents faults at once instead of
// filling every empty pattern of the song.
const PatternEvent kEmptyRows[SHARED_EMPTY_ROWS * MAX_TRACKS]{};
} // namespace

bool eventsShared(const Pattern& pattern) {
    auto at = reinterpret_cast<std::uintptr_t>(pattern.events);
    auto first = reinterpret_cast<std::uintptr_t>(kEmptyRows);
    return at >= first && at < first + sizeof kEmptyRows;
}

bool eventsEmpty(const PatternEvent* events, u32 count) {
    const PatternEvent none;
    for (u32 i = 0; i < count; ++i) {
        const PatternEvent& e = events[i];
        if (e.note != none.note || e.instrument || e.rightCommand || e.leftCommand ||
            e.rightParameter || e.leftParameter)
            return false;
    }
    return true;
}

bool shareEmptyEvents(Pattern& pattern) {
    if (u32(pattern.lastRow) + 1 > SHARED_EMPTY_ROWS) return false;
    freePatternEvents(pattern);
    pattern.events = const_cast<PatternEvent*>(kEmptyRows);
    return true;
}

void shareIfEmpty(const Module& module, Pattern& pattern) {
    if (pattern.events && !eventsShared(pattern) &&
        eventsEmpty(pattern.events, (u32(pattern.lastRow) + 1) * module.patternWidth))
        shareEmptyEvents(pattern);
}

PatternEvent* ownEvents(const Module& module, Pattern& pattern) {
    if (pattern.packedRows) {
        // The decoded rows become the pattern's own; the packed ones would
        // no longer say what it holds.
        if (!patternRows(module, pattern)) return nullptr;
        delete[] pattern.packedRows;
        delete[] pattern.packedRowStarts;
        pattern.packedRows = nullptr;
        pattern.packedRowStarts = nullptr;
        pattern.packedSize = 0;
        return pattern.events;
    }
    if (!eventsShared(pattern)) return pattern.events;
    PatternEvent* events = allocateEvents(u32(pattern.lastRow) + 1, module.patternWidth);
    if (events) pattern.events = events;
    return events;
}

const PatternEvent* patternRows(const Module& module, const Pattern& pattern) {
    if (pattern.events || !pattern.packedRows) return pattern.events;
    PatternEvent* events = allocateEvents(u32(pattern.lastRow) + 1, module.patternWidth);
    if (!events) return nullptr;
    unpackZkmPattern(pattern.packedRows, pattern.packedSize, events, u32(pattern.lastRow) + 1,
                     module.patternWidth);
    // The decoded copy is a cache of what the pattern holds, filled for a
    // reader of a const song as for any other.
    const_cast<Pattern&>(pattern).events = events;
    return events;
}

const PatternEvent& eventAt(const Module& m, const Pattern& p, u32 row, u32 track) {
    const PatternEvent* rows = patternRows(m, p);
    return rows ? rows[row * m.patternWidth + track] : kEmptyRows[0];
}

const PatternEvent* patternRow(const Module& module, const Pattern& pattern, u32 row,
                               PatternEvent* scratch) {
    if (!hasRows(pattern) || row > pattern.lastRow) return nullptr;
    if (pattern.events) return pattern.events + std::size_t(row) * module.patternWidth;
    const u32 rows = u32(pattern.lastRow) + 1;
    if (!pattern.packedRowStarts) {
        // The rows' offsets, found once: every later read is one row's work.
        u32* starts = new (std::nothrow) u32[rows + 1];
        if (!starts) return nullptr;
        std::size_t pos = 0;
        for (u32 r = 0; r <= rows; ++r) {
            starts[r] = u32(pos);
            if (r < rows && !unpackZkmRow(pattern.packedRows, pattern.packedSize, pos, nullptr, 0))
                pos = pattern.packedSize;
        }
        const_cast<Pattern&>(pattern).packedRowStarts = starts;
    }
    for (u32 t = 0; t < MAX_TRACKS; ++t)
        scratch[t] = PatternEvent{};
    std::size_t pos = pattern.packedRowStarts[row];
    unpackZkmRow(pattern.packedRows, pattern.packedSize, pos, scratch,
                 module.patternWidth < MAX_TRACKS ? module.patternWidth : MAX_TRACKS);
    return scratch;
}

void releasePatternRows(const Pattern& pattern) {
    if (!pattern.packedRows || !pattern.events) return;
    Pattern& p = const_cast<Pattern&>(pattern);
    delete[] p.events;
    p.events = nullptr;
}

void setPackedRows(Pattern& pattern, u8* data, u32 size) {
    freePatternEvents(pattern);
    pattern.packedRows = data;
    pattern.packedSize = size;
}

void freePatternEvents(Pattern& pattern) {
    if (!eventsShared(pattern)) delete[] pattern.events;
    pattern.events = nullptr;
    delete[] pattern.packedRows;
    delete[] pattern.packedRowStarts;
    pattern.packedRows = nullptr;
    pattern.packedRowStarts = nullptr;
    pattern.packedSize = 0;
}

// ---- module -------------------------------------------------------------------

void setDefaultTracks(Module& module) {
    for (int t = 0; t < MAX_TRACKS; ++t)
        module.initialPanning[t] = i8(t % 2 == 0 ? -48 : 48);
    std::memset(module.trackNames, 0, sizeof module.trackNames);
}

Module* createModule() {
    Module* module = new (std::nothrow) Module;
    if (!module) return nullptr;
    if (!g.channelsInitialised && g.hooks.initChannels) {
        g.hooks.initChannels();
        g.channelsInitialised = true;
    }
    resetSong(*module);
    module->instrumentCount = 0;
    module->instruments = nullptr;
    module->flags = 0;
    return module;
}

void resetSong(Module& module) {
    freeOrders(module);
    freePatterns(module);
    module.flags = 0;
    module.initialSpeed = 6;
    module.initialTempo = 125;
    std::memset(module.songName, 0, sizeof module.songName);
    std::memset(module.composer, 0, sizeof module.composer);
    module.patternWidth = 4;
    module.trackCount = 4;
    module.isPlaying = 0;
    setDefaultTracks(module);
    if (g.hooks.clearPlaying) g.hooks.clearPlaying();
}

void destroyModule(Module* module) {
    if (!module) return;
    // The tick handler may still walk this module: detach the player and give
    // the device a handler that does nothing before anything is freed.
    if (g.hooks.forgetModule) g.hooks.forgetModule(module);
    if (module->isPlaying && soundInitialised && voiceOps.setTickHandler)
        voiceOps.setTickHandler(doNothing);
    freeInstruments(*module);
    freeOrders(*module);
    freePatterns(*module);
    delete module;
}

bool setTrackCount(Module& module, int count) {
    if (count < 1) count = 1;
    if (count > MAX_TRACKS) count = MAX_TRACKS;
    bool wasPlaying = module.isPlaying != 0;
    u16 position = g.hooks.position ? g.hooks.position() : 0;
    if (wasPlaying && g.hooks.stop) g.hooks.stop(&module);

    bool done = true;
    if (count > module.patternWidth) {
        // Allocate every new array first: when memory runs short no pattern
        // loses its events and the width stays as it was.
        PatternEvent** wide =
            module.patternCount ? new (std::nothrow) PatternEvent*[module.patternCount]() : nullptr;
        if (module.patternCount && !wide) done = false;
        for (u32 i = 0; done && i < module.patternCount; ++i) {
            const Pattern& p = module.patterns[i];
            // Packed rows decode at any width; the shared rows are wide
            // enough for any count.
            releasePatternRows(p);
            if (!p.events || eventsShared(p)) continue;
            wide[i] = allocateEvents(u32(p.lastRow) + 1, u32(count));
            if (!wide[i]) done = false;
        }
        if (done) {
            for (u32 i = 0; i < module.patternCount; ++i) {
                Pattern& p = module.patterns[i];
                if (!p.events || eventsShared(p)) continue;
                for (u32 r = 0; r <= p.lastRow; ++r)
                    for (u32 t = 0; t < module.patternWidth; ++t)
                        wide[i][r * u32(count) + t] = p.events[r * module.patternWidth + t];
                delete[] p.events;
                p.events = wide[i];
            }
            module.patternWidth = u8(count);
        } else {
            for (u32 i = 0; wide && i < module.patternCount; ++i)
                delete[] wide[i];
        }
        delete[] wide;
    }
    if (done) module.trackCount = count;

    if (g.hooks.prepare) g.hooks.prepare(&module);
    if (g.hooks.setPosition && position < module.positionCount) g.hooks.setPosition(position);
    if (wasPlaying && g.hooks.play) g.hooks.play(&module);
    return done;
}

// ---- instruments --------------------------------------------------------------

void setInstrumentDefaults(Instrument& instrument) {
    freeEnvelopeTable(instrument.volumeEnvelope);
    freeEnvelopeTable(instrument.panningEnvelope);
    instrument = Instrument{};
    Envelope& v = instrument.volumeEnvelope;
    v.pointCount = 2;
    v.points[0] = {0, 128};
    v.points[1] = {50, 128};
    Envelope& p = instrument.panningEnvelope;
    p.pointCount = 2;
    p.points[0] = {0, 0};
    p.points[1] = {50, 0};
    buildEnvelopeTable(v);
    buildEnvelopeTable(p);
}

bool createSamples(Instrument& instrument, int count) {
    instrument.samples = nullptr;
    instrument.sampleCount = 0;
    if (count <= 0) return true;
    if (count > 255) count = 255;
    Sample* samples = new (std::nothrow) Sample[count];
    if (!samples) return false;
    for (int i = 0; i < count; ++i)
        samples[i].baseVolume = 64;
    instrument.samples = samples;
    instrument.sampleCount = u8(count);
    return true;
}

void freeInstrumentContents(Instrument& instrument) {
    for (u32 i = 0; instrument.samples && i < instrument.sampleCount; ++i)
        freeSampleData(instrument.samples[i]);
    delete[] instrument.samples;
    instrument.samples = nullptr;
    instrument.sampleCount = 0;
    freeEnvelopeTable(instrument.volumeEnvelope);
    freeEnvelopeTable(instrument.panningEnvelope);
}

// ---- samples ------------------------------------------------------------------

void setSampleDefaults(Sample& sample) {
    sample = Sample{};
    sample.defaultVolume = 64;
    sample.baseVolume = 64;
    sample.baseNote = DEFAULT_BASE_NOTE;
    sample.baseFrequency = DEFAULT_BASE_FREQUENCY;
    computePitchData(sample);
}

void computePitchData(Sample& sample) {
    // A rate of 0 or below has no octave to fold into and would divide by
    // zero below: such a sample plays as if at the default rate.
    i32 frequency = sample.baseFrequency > 0 ? sample.baseFrequency : DEFAULT_BASE_FREQUENCY;
    // A damaged file may give any note; far outside the keyboard the periods
    // saturate anyway, so the arithmetic stays within a bounded range.
    i32 note = sample.baseNote < -1024 ? -1024 : sample.baseNote > 1024 ? 1024 : sample.baseNote;

    i32 linear = (note - 48) * 64 + 7680;
    i32 f = frequency;
    while (f > 8363) {
        f /= 2;
        linear -= 768;
    }
    while (f < 4185) {
        f *= 2;
        linear += 768;
    }
    const LinearRates& t = linearRates();
    int i = 0;
    while (i < LINEAR_STEPS - 1 && f < t.rate[i])
        ++i;
    if (i > 0 && std::abs(t.rate[i - 1] - f) < std::abs(t.rate[i] - f)) --i;
    sample.linearBase = u16(linear + i);

    // Semitone and octave shift of note 0: 24 - note folded into 0..11.
    int s = 24 - note;
    int o = 6;
    int octaves = s >= 0 ? s / 12 : -((11 - s) / 12);
    s -= octaves * 12;
    o += octaves;
    for (int n = 0; n < NOTE_COUNT; ++n) {
        u32 period = (u32(kAmigaPeriods[s]) * 2140928u) / u32(frequency);
        // Notes far below the base (o < 0) would need a left shift, and very
        // low rates give periods beyond 16 bits: both saturate at the longest
        // period instead of wrapping to a wrong pitch.
        u64 shifted = o >= 32 ? 0 : o >= 0 ? u64(period >> o) : u64(period) << (-o > 16 ? 16 : -o);
        if (shifted > 0xFFFF) shifted = 0xFFFF;
        sample.periodTable[n] = u16(shifted);
        if (++s == 12) {
            s = 0;
            ++o;
        }
    }
}

void clampLoop(Sample& sample) {
    if (sample.loopEnd > sample.length) sample.loopEnd = sample.length;
}

void freeSampleData(Sample& sample) {
    if (!sample.data) return;
    if (soundDevice.freeSample) soundDevice.freeSample(&sample);
    sample.data = nullptr;
}

// ---- envelopes ----------------------------------------------------------------

void freeEnvelopeTable(Envelope& envelope) {
    delete[] envelope.envelopeTable;
    envelope.envelopeTable = nullptr;
    envelope.tableLength = 0;
}

int buildEnvelopeTable(Envelope& envelope) {
    freeEnvelopeTable(envelope);
    int count = envelope.pointCount;
    if (count > ENVELOPE_POINTS) count = ENVELOPE_POINTS; // never past the 12 points
    if (count <= 0) return 0;
    const EnvelopePoint* pts = envelope.points;
    i32 maxX = 0;
    for (int k = 0; k < count; ++k)
        if (pts[k].x > maxX) maxX = pts[k].x;
    // Tick positions beyond this are not meaningful for a song and would only
    // cost memory; a damaged envelope is cut there.
    constexpr i32 kMaxTicks = 65535;
    if (maxX > kMaxTicks) maxX = kMaxTicks;
    i32 length = maxX + 1;
    i16* table = new (std::nothrow) i16[length];
    if (!table) return -1;
    i32 j = 0;
    for (int k = 0; k + 1 < count; ++k) {
        i32 x0 = pts[k].x, x1 = pts[k + 1].x;
        // The table holds 16-bit values; damaged points beyond that range are
        // taken at its ends so the slope arithmetic stays inside 64 bits.
        i64 y0 = std::clamp<i32>(pts[k].y, -32768, 32767);
        i64 y1 = std::clamp<i32>(pts[k + 1].y, -32768, 32767);
        if (x1 > maxX) x1 = maxX;
        for (; j <= x1; ++j) {
            // Points that do not rise give no slope: the entries take y(k).
            i64 value = x1 > x0 ? y0 + (i64(j) - x0) * (y1 - y0) / (i64(x1) - x0) : y0;
            table[j] = i16(value);
        }
    }
    // Entries no pair reached (only one point, or x values that fall back)
    // hold the value of the last point they follow.
    for (; j < length; ++j)
        table[j] = i16(pts[count - 1].y);
    envelope.envelopeTable = table;
    envelope.tableLength = length;
    return 0;
}

} // namespace kvb
