/*
 * Compares a song with what the MOD and XM writers can hold and returns one counted line per kind
 * of loss. Small predicates judge a single event, envelope or sample; the counting helpers walk
 * the song and apply them. conversionLosses fills a list for the chosen format, each entry pairing
 * a text template with its count, and drops the entries that came to zero. lossText then puts the
 * count and the matching singular or plural words into a template. The song itself is only read.
 */
#include "sound/formats/ConversionLoss.h"

#include "sound/Effects.h"
#include "sound/formats/FormatTables.h"
#include "sound/formats/ModFormat.h"
#include "sound/formats/XmFormat.h"

#include <algorithm>
#include <functional>

namespace kvb {

namespace {

// What the writers hold.
constexpr unsigned kModSamples = 31;
constexpr unsigned kModRows = 64;
constexpr unsigned kModPositions = 128;
// MOD stores a length as a 16-bit number of words, so the limit is 65535 * 2 bytes.
constexpr u32 kModSampleBytes = 131070;
// The period field of a MOD event is 12 bits wide.
constexpr u16 kModLongestPeriod = 0xFFF;
constexpr unsigned kXmRows = 256;
constexpr unsigned kXmSamples = 16;
constexpr u8 kXmNotes = 96;

bool s3mOnly(u8 command) {
    // A range test: it relies on the S3M-only commands having consecutive numbers between these
    // two.
    return command >= FX_S3M_VOLUME_SLIDE && command <= FX_S3M_SPEED;
}

// MOD keeps commands 0-F; R and the S3M-only ones are turned into a near MOD form.
bool modHasNoForm(u8 command) {
    return command > FX_SPEED_TEMPO && command != FX_RETRIG_VOLUME && !s3mOnly(command);
}

// Every event of the tracks in use, with its track, a pattern's rows at a time.
template <typename Each> void forEachEvent(const Module& m, Each each) {
    // Rows are stored patternWidth events apart even when the song uses fewer tracks, so the width
    // gives the stride and the smaller of the two bounds the loop. With a width of 8 and 4 tracks,
    // row 2 of track 3 is event 2 * 8 + 3 = 19, and events 20 to 23 are passed over.
    int tracks = std::min<int>(m.trackCount, m.patternWidth);
    for (unsigned p = 0; p < m.patternCount; ++p) {
        const Pattern& pat = m.patterns[p];
        PatternRowsVisit visit(m, pat);
        const PatternEvent* events = visit.rows();
        // A pattern that yields no rows adds nothing to any count.
        if (!events) continue;
        for (unsigned r = 0; r <= pat.lastRow; ++r)
            for (int t = 0; t < tracks; ++t)
                each(events[r * m.patternWidth + unsigned(t)], t);
    }
}

using EventCheck = std::function<bool(const PatternEvent&)>;

unsigned countEvents(const Module& m, const EventCheck& check) {
    unsigned n = 0;
    forEachEvent(m, [&](const PatternEvent& e, int) {
        if (check(e)) ++n;
    });
    return n;
}

unsigned countPatterns(const Module& m, unsigned rows) {
    // lastRow is an index, so a pattern has lastRow + 1 rows: 63 just fits a limit of 64, and 64
    // is counted as cut. Every pattern of the module is looked at, whether or not the song's
    // positions play it.
    unsigned n = 0;
    for (unsigned p = 0; p < m.patternCount; ++p)
        if (hasRows(m.patterns[p]) && m.patterns[p].lastRow + 1u > rows) ++n;
    return n;
}

template <typename Check>
unsigned countSamples(const Module& m, unsigned firstInstrument, Check check) {
    // The check gets the sample and its index within the instrument, so that a caller can pick out
    // first samples (index 0) or further ones. Starting at firstInstrument lets a caller subtract
    // the tail of the list from the whole.
    unsigned n = 0;
    for (unsigned i = firstInstrument; i < m.instrumentCount; ++i)
        for (unsigned s = 0; s < m.instruments[i].sampleCount; ++s)
            if (check(m.instruments[i].samples[s], s)) ++n;
    return n;
}

// The instruments whose first sample plays (MOD keeps the first 31).
template <typename Check> unsigned countInstruments(const Module& m, unsigned last, Check check) {
    // sampleCount is tested before the check runs, because some checks look at samples[0], which
    // an instrument without samples does not have.
    unsigned n = 0;
    for (unsigned i = 0; i < std::min<unsigned>(m.instrumentCount, last); ++i)
        if (m.instruments[i].sampleCount && check(m.instruments[i])) ++n;
    return n;
}

bool hasEnvelope(const Envelope& e) {
    return (e.flags & ENV_ON) && e.pointCount > 0;
}

// MOD's own panning, which a MOD is read with: left and right by turns.
i8 modPanning(int track) {
    return i8(track % 2 == 0 ? -48 : 48);
}

// The XM volume column's form of a left-column command keeps only part of
// it: a vibrato's depth without its speed, a tone portamento's speed in
// steps of 16, one way of a slide both ways, volumes up to 64.
enum class Partly { No, VibratoSpeed, PortaSteps, OneWay, Volume };
Partly xmKeepsPart(const PatternEvent& e) {
    // Each event gets one kind at most, so the four XM lines built on this never count it twice. A
    // vibrato of 0x84 has speed 8 and depth 4 and loses the speed, while 0x80 or 0x04 fits whole.
    // A tone portamento of 0x35 is off the steps of 16, 0x30 is on one. A slide of 0x21 goes both
    // ways and keeps one; a volume of 70 exceeds 64.
    const u8 x = e.leftParameter >> 4, y = e.leftParameter & 0x0F;
    switch (e.leftCommand) {
    case FX_VIBRATO:
        return x && y ? Partly::VibratoSpeed : Partly::No;
    case FX_TONE_PORTA:
        return y ? Partly::PortaSteps : Partly::No;
    case FX_VOLUME_SLIDE:
    case FX_PAN_SLIDE:
        return x && y ? Partly::OneWay : Partly::No;
    case FX_SET_VOLUME:
        return e.leftParameter > 64 ? Partly::Volume : Partly::No;
    default:
        return Partly::No;
    }
}

// S3M's speed command beyond 31 (or 0): MOD and XM read such an F as a tempo.
bool speedReadAsTempo(const PatternEvent& e) {
    return e.rightCommand == FX_S3M_SPEED && (e.rightParameter == 0 || e.rightParameter > 31);
}

bool oddValues(const Envelope& e) {
    // The bound on ENVELOPE_POINTS keeps a pointCount larger than the array from reading past it.
    for (unsigned k = 0; k < std::min<unsigned>(e.pointCount, ENVELOPE_POINTS); ++k)
        if (e.points[k].y & 1) return true;
    return false;
}

// Instruments of their own panning that XM writes with the mean panning of
// the tracks they play on, when those tracks differ.
unsigned meanPannedInstruments(const Module& m) {
    // The start values are crossed on purpose: an instrument that no event names keeps lowest 1000
    // and highest -1000, so the test for highest above lowest fails and it is not counted.
    std::vector<int> lowest(256, 1000), highest(256, -1000);
    forEachEvent(m, [&](const PatternEvent& e, int t) {
        lowest[e.instrument] = std::min<int>(lowest[e.instrument], m.initialPanning[t]);
        highest[e.instrument] = std::max<int>(highest[e.instrument], m.initialPanning[t]);
    });
    unsigned n = 0;
    // Events number instruments from 1, so instrument i is found in slot i + 1, and slot 0
    // collects the events that name none. The 256 slots thus serve up to 255 instruments. An
    // instrument played on tracks panned -48 and 48 is counted; one played on two tracks that are
    // both at 20 is not, since their mean is exact.
    for (unsigned i = 0; i < m.instrumentCount; ++i)
        if (!(m.instruments[i].flags & INSTRUMENT_SAMPLE_PANNING) && m.instruments[i].sampleCount &&
            highest[i + 1] > lowest[i + 1])
            ++n;
    return n;
}

} // namespace

std::vector<Loss> conversionLosses(const Module& m, u8 format) {
    // A format other than MOD or XM leaves this list empty, and so the result too.
    std::vector<Loss> all;
    if (format == FORMAT_MOD) {
        unsigned modInstruments = std::min<unsigned>(m.instrumentCount, kModSamples);
        // The sample entries count over all instruments and subtract those past the first 31,
        // since the losses of dropped instruments are already told by the line about instruments.
        // With 40 instruments, 5 further samples in all and 2 of them in instruments 32 to 40, the
        // line says 3.
        all = {
            {"MOD holds one effect column: %u {command|commands} of the left column dropped",
             countEvents(m, [](const PatternEvent& e) { return e.leftCommand != 0; })},
            {"MOD holds 31 samples: %u {instrument|instruments} beyond them dropped",
             m.instrumentCount > kModSamples ? unsigned(m.instrumentCount - kModSamples) : 0u},
            {"MOD holds one sample per instrument: %u further {sample|samples} dropped",
             countSamples(m, 0, [&](const Sample&, unsigned s) { return s > 0; }) -
                 countSamples(m, modInstruments, [](const Sample&, unsigned s) { return s > 0; })},
            {"MOD holds 8-bit sample data: %u 16-bit {sample|samples} written as bytes",
             countSamples(
                 m, 0,
                 [&](const Sample& s, unsigned i) { return i == 0 && (s.flags & SAMPLE_16BIT); }) -
                 countSamples(m, modInstruments,
                              [](const Sample& s, unsigned i) {
                                  return i == 0 && (s.flags & SAMPLE_16BIT);
                              })},
            {"MOD samples hold 128 KB: %u {sample|samples} cut",
             countSamples(
                 m, 0,
                 [](const Sample& s, unsigned i) { return i == 0 && s.length > kModSampleBytes; }) -
                 countSamples(m, modInstruments,
                              [](const Sample& s, unsigned i) {
                                  return i == 0 && s.length > kModSampleBytes;
                              })},
            {"MOD periods hold no lower notes: %u {note|notes} out of range raised",
             countEvents(m,
                         [](const PatternEvent& e) {
                             // The test against NOTE_COUNT comes first so that key offs and other
                             // special values never reach the period conversion.
                             return e.note < NOTE_COUNT &&
                                    modNoteToPeriod(e.note) >= kModLongestPeriod;
                         })},
            {"MOD has no key off: %u key {off|offs} dropped",
             countEvents(m, [](const PatternEvent& e) { return e.note == NOTE_OFF; })},
            {"MOD pans its tracks left and right by turns: %u {track's|tracks'} panning lost",
             [&] {
                 unsigned n = 0;
                 // MAX_TRACKS bounds the index into initialPanning. Tracks 0 and 1 are compared
                 // with -48 and 48, so a song with both in the centre counts two losses.
                 for (int t = 0; t < std::min<int>(m.trackCount, MAX_TRACKS); ++t)
                     if (m.initialPanning[t] != modPanning(t)) ++n;
                 return n;
             }()},
            // Their own panning, centred too, gives way to the tracks'.
            {"MOD pans by track only: %u {instrument's|instruments'} own panning lost",
             countInstruments(
                 m, kModSamples,
                 [](const Instrument& i) { return (i.flags & INSTRUMENT_SAMPLE_PANNING) != 0; })},
            {"MOD loops forward only: %u ping-pong {loop|loops} made forward",
             countInstruments(
                 m, kModSamples,
                 [](const Instrument& i) { return i.samples[0].loopMode == LOOP_PINGPONG; })},
            {"MOD has no envelopes: %u {envelope|envelopes} of instruments dropped",
             [&] {
                 unsigned n = 0;
                 // An instrument adds 0, 1 or 2 here, one for each envelope in use, and unlike in
                 // countInstruments it need not have a sample.
                 for (unsigned i = 0; i < std::min<unsigned>(m.instrumentCount, kModSamples); ++i)
                     n += unsigned(hasEnvelope(m.instruments[i].volumeEnvelope)) +
                          unsigned(hasEnvelope(m.instruments[i].panningEnvelope));
                 return n;
             }()},
            {"MOD has no fadeout: %u {instrument's|instruments'} fadeout dropped",
             countInstruments(m, kModSamples, [](const Instrument& i) { return i.fadeout != 0; })},
            {"MOD has no auto-vibrato: %u {instrument's|instruments'} vibrato dropped",
             countInstruments(m, kModSamples,
                              [](const Instrument& i) { return i.vibratoDepth != 0; })},
            {"MOD starts at speed 6, tempo 125: %u other start {value|values} lost",
             unsigned(m.initialSpeed != 6) + unsigned(m.initialTempo != 125)},
            {"MOD reads speeds above 31 as tempo: %u speed {command|commands} dropped",
             countEvents(m, speedReadAsTempo)},
            {"MOD has no S3M-only commands: %u turned into the nearest MOD command",
             countEvents(m,
                         [](const PatternEvent& e) {
                             // Speeds that would be read as a tempo have a line of their own
                             // above, so they are left out here: an S3M speed of 40 counts there,
                             // a speed of 6 counts here.
                             return s3mOnly(e.rightCommand) && !speedReadAsTempo(e);
                         })},
            {"MOD has no such command: %u {command|commands} (G and beyond) dropped",
             countEvents(m, [](const PatternEvent& e) { return modHasNoForm(e.rightCommand); })},
            {"MOD patterns hold 64 rows: %u {pattern|patterns} cut", countPatterns(m, kModRows)},
            {"MOD holds 128 positions: %u {position|positions} dropped",
             m.positionCount > kModPositions ? unsigned(m.positionCount - kModPositions) : 0u},
        };
    } else if (format == FORMAT_XM) {
        auto partly = [&](Partly kind) {
            // Every call walks all the events again for its one kind.
            return countEvents(m, [kind](const PatternEvent& e) { return xmKeepsPart(e) == kind; });
        };
        all = {
            {"XM's volume column cannot hold %u left-column {command|commands}: dropped",
             countEvents(m,
                         [](const PatternEvent& e) {
                             // A result of 0 from xmCommandToVolume is taken as no form in the
                             // volume column. Events without a left command are ruled out first,
                             // since they have nothing to lose.
                             return e.leftCommand != 0 &&
                                    xmCommandToVolume(e.leftCommand, e.leftParameter) == 0;
                         })},
            {"XM's volume column has no vibrato speed with a depth: %u {speed|speeds} dropped",
             partly(Partly::VibratoSpeed)},
            {"XM's volume column portamento steps by 16: %u tone {portamento|portamentos} rounded",
             partly(Partly::PortaSteps)},
            {"XM's volume column slides one way: %u two-way {slide|slides} kept one way",
             partly(Partly::OneWay)},
            {"XM's volume column holds volumes up to 64: %u {volume|volumes} lowered",
             partly(Partly::Volume)},
            {"XM has no track panning: %u {instrument takes its|instruments take their} tracks' "
             "mean panning",
             meanPannedInstruments(m)},
            {"XM envelopes step by 2: %u {envelope|envelopes} with odd values rounded",
             [&] {
                 unsigned n = 0;
                 // Only an envelope in use with at least one odd point counts, and it counts once
                 // however many of its points are odd. A value of 33 is rounded, 32 is kept.
                 for (unsigned i = 0; i < m.instrumentCount; ++i)
                     n += unsigned(hasEnvelope(m.instruments[i].volumeEnvelope) &&
                                   oddValues(m.instruments[i].volumeEnvelope)) +
                          unsigned(hasEnvelope(m.instruments[i].panningEnvelope) &&
                                   oddValues(m.instruments[i].panningEnvelope));
                 return n;
             }()},
            {"XM reads speeds above 31 as tempo: %u speed {command made a tempo change|commands "
             "made tempo changes}",
             countEvents(m, speedReadAsTempo)},
            {"XM has no S3M-only commands: %u turned into the nearest XM command",
             countEvents(m,
                         [](const PatternEvent& e) {
                             return s3mOnly(e.rightCommand) && !speedReadAsTempo(e);
                         })},
            {"XM notes end at B-7: %u {note|notes} out of range dropped",
             countEvents(
                 m,
                 [](const PatternEvent& e) { return e.note >= kXmNotes && e.note < NOTE_COUNT; })},
            {"XM holds 16 samples per instrument: %u further {sample|samples} dropped",
             countSamples(m, 0, [](const Sample&, unsigned s) { return s >= kXmSamples; })},
            {"XM patterns hold 256 rows: %u {pattern|patterns} cut", countPatterns(m, kXmRows)},
        };
    }
    // The order of the entries above is kept, so it is the order in which the losses are told.
    std::vector<Loss> found;
    for (const Loss& l : all)
        if (l.count) found.push_back(l);
    return found;
}

std::string lossText(const Loss& loss) {
    std::string text = loss.what;
    std::size_t at = text.find("%u");
    if (at != std::string::npos) text.replace(at, 2, std::to_string(loss.count));
    // "{one|many}": the words that agree with the count.
    for (std::size_t open = text.find('{'); open != std::string::npos;
         open = text.find('{', open)) {
        // The positions are searched anew for each group, because every replacement shifts the
        // text behind it. A group that lacks its bar or closing brace ends the loop and stays in
        // the text as it is.
        std::size_t bar = text.find('|', open), close = text.find('}', open);
        if (bar == std::string::npos || close == std::string::npos || bar > close) break;
        // In "{note|notes}" the brace is at 0, the bar at 5 and the end at 11: a count of 1 takes
        // 4 characters from 1, any other count takes 5 from 6.
        std::string words = loss.count == 1 ? text.substr(open + 1, bar - open - 1)
                                            : text.substr(bar + 1, close - bar - 1);
        text.replace(open, close - open + 1, words);
        // The search resumes behind the inserted words, so they are not scanned themselves.
        open += words.size();
    }
    return text;
}

} // namespace kvb
