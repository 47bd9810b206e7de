/*
 * Checks the song data from the bottom up: pitch tables computed from a sample's base note and
 * rate, envelope tables built from points, default values, and then whole modules. The
 * calculations run as plain tests, while the module tests start from a reset library on a fresh
 * virtual machine. Module functions reach the player through hooks, so some tests install
 * recording hooks, compare the calls made and put empty hooks back at the end. Those hooks write
 * to globals that outlive a test, so the call list has to be cleared before a test relies on it.
 */
#include "sound/Module.h"

#include "LibraryFixture.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <string>
#include <vector>

using namespace kvb;

namespace {

// Brings in the library reset and the virtual machine; the calculation tests below do without both
// and use plain TEST.
struct ModuleFixture : LibraryFixture {};

// Copies the table so that length and contents compare in one step. The envelope must hold a built
// table that has not been freed yet.
std::vector<int> tableOf(const Envelope& e) {
    return std::vector<int>(e.envelopeTable, e.envelopeTable + e.tableLength);
}

} // namespace

// ---- pitch data ------------------------------------------------------------------

TEST(PitchData, LinearBaseAndPeriodsFollowBaseNoteAndFrequency) {
    // The linear base rises 64 per semitone of base note and falls 768 per doubling of the rate.
    // Fourth row: 7680 + 12 * 64 - 768 = 7680. The periodic period belongs to the base note
    // itself, so 1712 moves along with it and depends on the rate alone.
    struct Case {
        int note;
        int frequency;
        int linearBase; // linear period of note 0
        int periodNote; // a note whose periodic period is known
        int period;
    } cases[] = {
        {48, 8363, 7680, 48, 1712}, // the defaults: note 48 plays at 8363 Hz
        {48, 16726, 6912, 48, 856}, // an octave higher: 768 linear units, half the period
        {60, 8363, 8448, 60, 1712}, // base note an octave up
        {60, 16726, 7680, 60, 856}, // both an octave up: note 0 keeps its period
        {48, 0, 7680, 48, 1712},    // no rate: played as the default rate
        {48, -100, 7680, 48, 1712},
    };
    for (const Case& c : cases) {
        Sample s;
        setSampleDefaults(s);
        s.baseNote = c.note;
        s.baseFrequency = c.frequency;
        // The defaults already filled the tables for note 48 at 8363 Hz, so they must be computed
        // again once note or rate changes.
        computePitchData(s);
        EXPECT_EQ(s.linearBase, c.linearBase) << c.note << " " << c.frequency;
        EXPECT_EQ(s.periodTable[c.periodNote], c.period) << c.note << " " << c.frequency;
        // Linear periods fall by 64 per semitone: note 48 of the defaults is 4608.
        if (c.note == 48 && c.frequency == 8363) {
            EXPECT_EQ(s.linearBase - 48 * 64, 4608);
        }
    }
}

TEST(PitchData, DoubleRateHalvesEveryPeriodAndOctavesHalveToo) {
    // The base notes take in both ends of the scale, 0 and 119, where the tables run furthest from
    // the base.
    for (int note : {0, 30, 48, 75, 119}) {
        Sample normal, doubled;
        setSampleDefaults(normal);
        setSampleDefaults(doubled);
        normal.baseNote = doubled.baseNote = note;
        doubled.baseFrequency = 2 * normal.baseFrequency;
        computePitchData(normal);
        computePitchData(doubled);
        EXPECT_EQ(doubled.linearBase, normal.linearBase - 768);
        for (int n = 0; n < NOTE_COUNT; ++n) {
            if (normal.periodTable[n] == 0xFFFF) continue; // saturated far below the base
            // The two tables are rounded separately, so halving may be off by one.
            EXPECT_NEAR(doubled.periodTable[n], normal.periodTable[n] / 2, 1) << note << ":" << n;
            if (n + 12 < NOTE_COUNT) {
                // Within one table an octave is an exact right shift, with no tolerance: a period
                // of 1712 is followed twelve notes up by 856.
                EXPECT_EQ(normal.periodTable[n + 12], normal.periodTable[n] >> 1);
            }
        }
    }
}

TEST(PitchData, ExtremeRatesEndAndStayInTheScale) {
    // The rates sit on the edges of the linear scale, which runs from 8363 down to 4185: 4184 lies
    // just below it and 8364 just above. Rates far outside must be brought into that octave by a
    // loop or division that ends.
    for (int note : {0, 48, 119, -5000, 5000, INT_MIN, INT_MAX}) // damaged notes too
        for (int f : {1, 100, 4184, 4185, 8364, 44100, 1000000}) {
            Sample s;
            setSampleDefaults(s);
            s.baseNote = note;
            s.baseFrequency = f;
            computePitchData(s);
            // Periods never rise with the note, also where they saturate.
            for (int n = 1; n < NOTE_COUNT; ++n)
                EXPECT_LE(s.periodTable[n], s.periodTable[n - 1]) << note << " " << f << " " << n;
        }
}

// The last step, 4185, is still above half of 8363 (4181.5), so the scale covers one octave
// without repeating its first value at the end.
TEST(PitchData, LinearScaleEnds) {
    EXPECT_EQ(linearRate(0), 8363);
    EXPECT_EQ(linearRate(767), 4185);
    for (int i = 1; i < LINEAR_STEPS; ++i)
        EXPECT_LE(linearRate(i), linearRate(i - 1));
}

// ---- envelope tables -------------------------------------------------------------

TEST(EnvelopeTable, InterpolatesBetweenPoints) {
    // Tables have one entry per x from 0 to the highest x reached. In the falling case the first
    // step is -64 / 3, cut to -21, which gives 43; rounding down would give 42. With a repeated x
    // the earlier point keeps the entry, so entry 2 is 10 and the jump to 20 shows from entry 3.
    struct Case {
        const char* name;
        std::vector<EnvelopePoint> points;
        std::vector<int> table;
    } cases[] = {
        {"rising", {{0, 0}, {4, 64}}, {0, 16, 32, 48, 64}},
        {"falling truncates toward zero", {{0, 64}, {3, 0}}, {64, 43, 22, 0}},
        {"three points", {{0, 0}, {2, 10}, {4, 0}}, {0, 5, 10, 5, 0}},
        {"full volume", {{0, 128}, {2, 128}}, {128, 128, 128}},
        {"panning", {{0, -64}, {2, 64}}, {-64, 0, 64}},
        {"single point", {{0, 32}}, {32}},
        // x that does not rise: no division by zero, each entry defined once.
        {"repeated x", {{0, 0}, {2, 10}, {2, 20}, {4, 20}}, {0, 5, 10, 20, 20}},
        {"falling x", {{0, 0}, {4, 8}, {1, 50}}, {0, 2, 4, 6, 8}},
    };
    for (const auto& c : cases) {
        Envelope e;
        // Filling by pointCount++ relies on a new Envelope starting with no points.
        for (const EnvelopePoint& p : c.points)
            e.points[e.pointCount++] = p;
        // Zero means success. The assertion stops the test before tableOf reads a table that was
        // not built.
        ASSERT_EQ(buildEnvelopeTable(e), 0) << c.name;
        EXPECT_EQ(tableOf(e), c.table) << c.name;
        freeEnvelopeTable(e);
    }
}

TEST(EnvelopeTable, DamagedCountsStayInsideThePoints) {
    // Having no points is not an error: the call succeeds and leaves the table pointer null.
    Envelope none;
    EXPECT_EQ(buildEnvelopeTable(none), 0);
    EXPECT_EQ(none.envelopeTable, nullptr);

    // A count above 12 uses the 12 points there are.
    Envelope e;
    // Point k lies at x = 2k with value k, so the last usable point fixes both the table length
    // and its final value.
    for (int k = 0; k < ENVELOPE_POINTS; ++k)
        e.points[k] = {k * 2, k};
    e.pointCount = 200;
    ASSERT_EQ(buildEnvelopeTable(e), 0);
    // With 12 points the last x is 22, which makes 23 entries because x = 0 counts too.
    EXPECT_EQ(e.tableLength, 2 * (ENVELOPE_POINTS - 1) + 1);
    EXPECT_EQ(e.envelopeTable[e.tableLength - 1], ENVELOPE_POINTS - 1);
    // Points anywhere in the 32-bit range: no overflow (checked by the
    // sanitizer build), the ends of the 16-bit table at the extremes.
    Envelope wild;
    // The length follows from the last x, 4, and gives 5 entries, although the first x is far
    // below zero.
    wild.pointCount = 3;
    wild.points[0] = {INT_MIN, 0};
    wild.points[1] = {2, INT_MIN};
    wild.points[2] = {4, INT_MAX};
    ASSERT_EQ(buildEnvelopeTable(wild), 0);
    ASSERT_EQ(wild.tableLength, 5);
    // Entries 2 and 4 fall exactly on the extreme points, so they show the clamping to 16 bits
    // without any interpolation.
    EXPECT_EQ(wild.envelopeTable[2], -32768);
    EXPECT_EQ(wild.envelopeTable[4], 32767);
    freeEnvelopeTable(wild);
    // Rebuilding replaces the old table (no leak under the sanitizer build).
    e.pointCount = 2;
    // The table of 23 entries is still attached here, so this build has to release it before
    // storing the new one.
    ASSERT_EQ(buildEnvelopeTable(e), 0);
    EXPECT_EQ(e.tableLength, 3);
    freeEnvelopeTable(e);
}

// ---- instruments and samples -----------------------------------------------------

TEST(InstrumentDefaults, FlatEnvelopesOffWithTables) {
    Instrument ins;
    // The tables are built even though the envelopes are off, so switching one on needs no build
    // first. 51 entries stand for x = 0 to 50, at full volume and at centre panning.
    setInstrumentDefaults(ins);
    EXPECT_EQ(ins.volumeEnvelope.pointCount, 2);
    EXPECT_EQ(ins.volumeEnvelope.flags & ENV_ON, 0);
    EXPECT_EQ(ins.panningEnvelope.flags & ENV_ON, 0);
    EXPECT_EQ(tableOf(ins.volumeEnvelope), std::vector<int>(51, 128));
    EXPECT_EQ(tableOf(ins.panningEnvelope), std::vector<int>(51, 0));
    EXPECT_EQ(ins.sampleCount, 0);

    ASSERT_TRUE(createSamples(ins, 3));
    EXPECT_EQ(ins.sampleCount, 3);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(ins.samples[i].baseVolume, 64);
        // Samples made by createSamples start with default volume 0, unlike setSampleDefaults,
        // which sets 64. A reader that fills them in has to set the volume itself.
        EXPECT_EQ(ins.samples[i].defaultVolume, 0);
        EXPECT_EQ(ins.samples[i].data, nullptr);
    }
    // Frees the samples and both envelope tables and clears the pointers, so stale ones are not
    // left in the instrument.
    freeInstrumentContents(ins);
    EXPECT_EQ(ins.samples, nullptr);
    EXPECT_EQ(ins.volumeEnvelope.envelopeTable, nullptr);
}

TEST(SampleDefaults, VolumesNoteRateAndLoopClamp) {
    Sample s;
    // A name left over from earlier use must not survive the defaults, so one is planted first.
    s.name[0] = 'x';
    setSampleDefaults(s);
    EXPECT_EQ(s.name[0], 0);
    EXPECT_EQ(s.defaultVolume, 64);
    EXPECT_EQ(s.baseVolume, 64);
    EXPECT_EQ(s.baseNote, 48);
    EXPECT_EQ(s.baseFrequency, 8363);
    EXPECT_EQ(s.periodTable[48], 1712);
    s.length = 100;
    // A loop end past the data would make the mixer read beyond it, so 150 is cut to the length of
    // 100. An end inside the data, such as 60, stays as it is.
    s.loopEnd = 150;
    clampLoop(s);
    EXPECT_EQ(s.loopEnd, 100u);
    s.loopEnd = 60;
    clampLoop(s);
    EXPECT_EQ(s.loopEnd, 60u);
}

// ---- the module ------------------------------------------------------------------

namespace {

// The hooks capture nothing, so what they record and what they answer has to live in globals.
std::vector<std::string> g_playerCalls;
Module* g_forgotten = nullptr;
u16 g_position = 0;

// Builds hooks that note each call in order. forgetModule stores its pointer apart from the list,
// so destroying a module adds no entry to the expected sequences.
PlayerHooks recordingHooks() {
    PlayerHooks h;
    h.initChannels = [] { g_playerCalls.push_back("init"); };
    h.clearPlaying = [] { g_playerCalls.push_back("clear"); };
    h.forgetModule = [](Module* m) { g_forgotten = m; };
    h.stop = [](Module* m) {
        // Stop and play also switch the flag, as a test compares the module's playing state after
        // the calls as well as their order.
        m->isPlaying = 0;
        g_playerCalls.push_back("stop");
    };
    h.prepare = [](Module*) { g_playerCalls.push_back("prepare"); };
    h.play = [](Module* m) {
        m->isPlaying = 1;
        g_playerCalls.push_back("play");
    };
    h.position = [] { return g_position; };
    h.setPosition = [](u16 p) { g_playerCalls.push_back("position " + std::to_string(p)); };
    return h;
}

// A module with positions and two patterns, one of them stored without data.
Module* twoPatternModule() {
    Module* m = createModule();
    m->positionCount = 3;
    m->orders = allocateOrders(3);
    m->patternCount = 2;
    m->patterns = allocatePatterns(2);
    Pattern& p = m->patterns[0];
    // lastRow is the index of the last row, not a count, so ten rows are allocated for it.
    p.lastRow = 9;
    // Rows are laid out for patternWidth tracks. The notes written below are r * 4 + t, from 0 to
    // 39, so an event that lands in the wrong cell after a change of width is noticed.
    p.events = allocateEvents(10, m->patternWidth);
    for (u32 r = 0; r <= p.lastRow; ++r)
        for (u32 t = 0; t < m->patternWidth; ++t)
            eventAt(*m, p, r, t) = {u8(r * 4 + t), u8(t + 1), 1, 2, 3, 4};
    return m;
}

} // namespace

TEST_F(ModuleFixture, NewModuleIsEmptyWithDefaults) {
    g_playerCalls.clear();
    // The hooks go in before the module is created, since creation is what may set up the
    // channels.
    setPlayerHooks(recordingHooks());
    Module* m = createModule();
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m->positionCount, 0);
    EXPECT_EQ(m->orders, nullptr);
    EXPECT_EQ(m->patternCount, 0);
    EXPECT_EQ(m->instrumentCount, 0);
    EXPECT_EQ(m->initialTempo, 125);
    EXPECT_EQ(m->initialSpeed, 6);
    EXPECT_EQ(m->patternWidth, 4);
    EXPECT_EQ(m->trackCount, 4);
    for (int t = 0; t < MAX_TRACKS; ++t)
        EXPECT_EQ(m->initialPanning[t], t % 2 ? 48 : -48);
    destroyModule(m);
    // Only the pointer value is compared; the module behind it is gone by now.
    EXPECT_EQ(g_forgotten, m);
    // The player's channels are set up once per run, not per module.
    Module* again = createModule();
    destroyModule(again);
    // None is accepted as well as one, because an earlier test in the same process may already
    // have caused the setup.
    EXPECT_LE(std::count(g_playerCalls.begin(), g_playerCalls.end(), "init"), 1);
    setPlayerHooks(PlayerHooks{});
}

TEST_F(ModuleFixture, ResetSongKeepsInstruments) {
    Module* m = twoPatternModule();
    m->instruments = allocateInstruments(2);
    m->instrumentCount = 2;
    // Instrument 0 stays without samples, so the reset meets both kinds.
    ASSERT_TRUE(createSamples(m->instruments[1], 1));
    Sample& s = m->instruments[1].samples[0];
    s.length = 64;
    // Real sample memory makes the later check meaningful: the data pointer must still be set
    // after the song has been cleared.
    ASSERT_EQ(soundDevice.allocateSample(&s, s.length), 0);
    std::strcpy(m->songName, "song");
    m->initialTempo = 200;
    m->trackCount = 2;

    // Clears positions, patterns, name and song settings. The changed tempo of 200 and track count
    // of 3 must return to 125 and 4.
    resetSong(*m);
    EXPECT_EQ(m->positionCount, 0);
    EXPECT_EQ(m->patterns, nullptr);
    EXPECT_EQ(m->songName[0], 0);
    EXPECT_EQ(m->initialTempo, 125);
    EXPECT_EQ(m->trackCount, 4);
    ASSERT_EQ(m->instrumentCount, 2);
    EXPECT_NE(m->instruments[1].samples[0].data, nullptr);
    destroyModule(m);
}

TEST_F(ModuleFixture, WideningKeepsEventsAndNarrowingKeepsTheWidth) {
    Module* m = twoPatternModule();
    // Wider rows need a new layout: row 3 used to start at event 12 and now starts at 24, so
    // events have to be moved row by row.
    ASSERT_TRUE(setTrackCount(*m, 8));
    EXPECT_EQ(m->patternWidth, 8);
    EXPECT_EQ(m->trackCount, 8);
    EXPECT_EQ(m->patterns[1].events, nullptr); // still without data
    const Pattern& p = m->patterns[0];
    for (u32 r = 0; r <= p.lastRow; ++r) {
        for (u32 t = 0; t < 4; ++t) {
            const PatternEvent& e = eventAt(*m, p, r, t);
            EXPECT_EQ(e.note, r * 4 + t);
            EXPECT_EQ(e.instrument, t + 1);
            EXPECT_EQ(e.leftParameter, 4);
        }
        for (u32 t = 4; t < 8; ++t) {
            const PatternEvent& e = eventAt(*m, p, r, t);
            EXPECT_EQ(e.note, NOTE_NONE);
            EXPECT_EQ(e.instrument, 0);
            // The OR of the four fields is zero only if each of them is zero.
            EXPECT_EQ(e.rightCommand | e.leftCommand | e.rightParameter | e.leftParameter, 0);
        }
    }
    // Track 6 lies outside the four tracks kept below, so this note shows whether narrowing
    // discards anything.
    eventAt(*m, m->patterns[0], 3, 6).note = 77;
    ASSERT_TRUE(setTrackCount(*m, 4));
    EXPECT_EQ(m->patternWidth, 8);
    EXPECT_EQ(m->trackCount, 4);
    // Reading track 6 works because rows are still spaced by patternWidth, 8, and not by
    // trackCount, 4.
    EXPECT_EQ(eventAt(*m, p, 3, 6).note, 77);
    destroyModule(m);
}

// Empty patterns share one block of rows: widening leaves them sharing,
// writing takes rows of their own for that pattern alone, freeing lets the
// block go without deleting it.
TEST_F(ModuleFixture, EmptyPatternsShareTheirRowsUntilWritten) {
    Module* m = twoPatternModule();
    ASSERT_TRUE(resizePatterns(*m, 4));
    for (u16 i = 1; i < 4; ++i) {
        // Pattern 3 gets the greatest height the shared block can serve; the others get 64 rows.
        m->patterns[i].lastRow = u16(i == 3 ? SHARED_EMPTY_ROWS - 1 : 63);
        ASSERT_TRUE(shareEmptyEvents(m->patterns[i]));
    }
    Pattern tall;
    tall.lastRow = u16(SHARED_EMPTY_ROWS);
    EXPECT_FALSE(shareEmptyEvents(tall)); // taller than the block
    shareIfEmpty(*m, m->patterns[0]);
    EXPECT_FALSE(eventsShared(m->patterns[0])); // it holds notes
    // Pattern 0 gets wider rows of its own here, while the sharing patterns keep pointing at the
    // block.
    ASSERT_TRUE(setTrackCount(*m, 32));
    EXPECT_TRUE(eventsShared(m->patterns[1]));
    // The last row and last track reach the far corner of the block, so it must already be 32
    // tracks wide.
    EXPECT_EQ(eventAt(*m, m->patterns[3], SHARED_EMPTY_ROWS - 1, 31).note, NOTE_NONE);

    // Rows must be made the pattern's own before anything is written; a write through the shared
    // block would show up in the other empty patterns.
    PatternEvent* own = ownEvents(*m, m->patterns[2]);
    ASSERT_NE(own, nullptr);
    EXPECT_FALSE(eventsShared(m->patterns[2]));
    EXPECT_EQ(ownEvents(*m, m->patterns[2]), own); // taken once
    eventAt(*m, m->patterns[2], 63, 31).note = 12;
    EXPECT_EQ(eventAt(*m, m->patterns[1], 63, 31).note, NOTE_NONE);
    EXPECT_EQ(eventAt(*m, m->patterns[3], 63, 31).note, NOTE_NONE);
    EXPECT_EQ(eventAt(*m, m->patterns[0], 3, 1).note, 3 * 4 + 1);

    // This pattern lets go of the block while pattern 3 still uses it, so the block itself must
    // remain.
    freePatternEvents(m->patterns[1]);
    EXPECT_EQ(m->patterns[1].events, nullptr);
    // A single note in the last cell is enough to keep the rows private. Once it is cleared, the
    // pattern goes back to the shared block.
    shareIfEmpty(*m, m->patterns[2]);
    EXPECT_FALSE(eventsShared(m->patterns[2]));
    eventAt(*m, m->patterns[2], 63, 31).note = NOTE_NONE;
    shareIfEmpty(*m, m->patterns[2]);
    EXPECT_TRUE(eventsShared(m->patterns[2]));
    destroyModule(m); // under the sanitizers: nothing freed twice, nothing lost
}

TEST_F(ModuleFixture, TrackCountRestartsPlayAtTheSamePosition) {
    struct Case {
        bool playing;
        std::vector<std::string> calls;
    } cases[] = {
        {false, {"prepare", "position 2"}},
        {true, {"stop", "prepare", "position 2", "play"}},
    };
    for (const Case& c : cases) {
        setPlayerHooks(recordingHooks());
        Module* m = twoPatternModule();
        // Cleared after the module is built, so calls made by its creation do not count.
        g_playerCalls.clear();
        m->isPlaying = c.playing;
        // Position 2 is the last of the three in this module. The player must be told to return
        // there, because preparing the module again comes in between.
        g_position = 2;
        setTrackCount(*m, 6);
        EXPECT_EQ(g_playerCalls, c.calls);
        EXPECT_EQ(m->isPlaying, c.playing);
        destroyModule(m);
        setPlayerHooks(PlayerHooks{});
    }
}

TEST_F(ModuleFixture, TrackCountIsLimitedTo32) {
    Module* m = twoPatternModule();
    // 40 is cut to 32 and, further down, 0 is raised to 1. The width follows upward only, so it
    // stays at 32 for a single track.
    setTrackCount(*m, 40);
    EXPECT_EQ(m->trackCount, 32);
    EXPECT_EQ(m->patternWidth, 32);
    setTrackCount(*m, 0);
    EXPECT_EQ(m->trackCount, 1);
    EXPECT_EQ(m->patternWidth, 32);
    destroyModule(m);
}

TEST_F(ModuleFixture, PatternArrayGrowsWithoutTouchingOldPatterns) {
    Module* m = twoPatternModule();
    // The event pointer is kept rather than the pattern's address, since the array of patterns may
    // move as it grows.
    PatternEvent* events = m->patterns[0].events;
    ASSERT_TRUE(resizePatterns(*m, 5));
    EXPECT_EQ(m->patternCount, 5);
    EXPECT_EQ(m->patterns[0].events, events);
    EXPECT_EQ(m->patterns[4].events, nullptr);
    ASSERT_TRUE(resizePatterns(*m, 1));
    EXPECT_EQ(m->patternCount, 1);
    destroyModule(m);
}

namespace {
// Counts the ticks that arrive. A plain function is used, so the count has to be a global.
int g_ticksOnModule = 0;
void tickOnModule() {
    ++g_ticksOnModule;
}
} // namespace

TEST_F(ModuleFixture, DestroyingThePlayingModuleStopsItsTicks) {
    ASSERT_EQ(initSound(0), DEVICE_OK);
    Module* m = createModule();
    g_ticksOnModule = 0;
    voiceOps.setTickHandler(tickOnModule);
    // Tempo 125 gives 125 * 2 / 5 = 50 ticks per second, the count expected after one second.
    voiceOps.setTempo(125);
    soundDevice.startOutput();
    // Set by hand, as no player is involved: this flag marks the module as the one in play when it
    // is destroyed.
    m->isPlaying = 1;
    // advance takes a point in time, not a duration, hence now() plus one second.
    machine.advance(machine.now() + pc::kSecond);
    EXPECT_EQ(g_ticksOnModule, 50);
    destroyModule(m);
    // The output still runs, but no tick reaches code that walks the module.
    machine.advance(machine.now() + pc::kSecond);
    EXPECT_EQ(g_ticksOnModule, 50);
    EXPECT_TRUE(isOutputRunning());
    soundDevice.stopOutput();
}
