/*
 * Tells what converting a module to MOD or XM would lose. conversionLosses fills a table of
 * message templates and counts for the requested format by walking the module's events, patterns
 * and samples, then keeps only the entries whose count is not zero. lossText turns one entry into
 * readable text. The module is only read, and a format other than these two gives an empty list.
 */
#include "ConversionLoss.h"

#include "sound/Effects.h"
#include "sound/formats/FormatTables.h"
#include "sound/formats/ModFormat.h"
#include "sound/formats/XmFormat.h"

#include <functional>

namespace zkplay {

namespace {

// What the writers hold.
constexpr unsigned kModSamples = 31;
constexpr unsigned kModRows = 64;
constexpr unsigned kModPositions = 128;
// MOD stores a sample's length as a 16-bit number of two-byte words, so the limit is 65535 * 2
// bytes.
constexpr kvb::u32 kModSampleBytes = 131070;
// A MOD period has 12 bits, so this is the largest value that fits.
constexpr kvb::u16 kModLongestPeriod = 0xFFF;
constexpr unsigned kXmRows = 256;
constexpr unsigned kXmSamples = 16;
// Eight octaves of 12 notes, counted from 0, so note 95 is the last that XM can hold.
constexpr kvb::u8 kXmNotes = 96;

// Relies on the S3M-only commands being numbered without a gap between these two constants.
bool s3mOnly(kvb::u8 command) {
    return command >= kvb::FX_S3M_VOLUME_SLIDE && command <= kvb::FX_S3M_SPEED;
}

// MOD keeps commands 0-F; R and the S3M-only ones are turned into a near MOD form.
bool modHasNoForm(kvb::u8 command) {
    // The retrigger and the S3M-only commands also lie above FX_SPEED_TEMPO but are excepted,
    // because they are converted rather than dropped. This keeps a command from being reported as
    // both.
    return command > kvb::FX_SPEED_TEMPO && command != kvb::FX_RETRIG_VOLUME && !s3mOnly(command);
}

using EventCheck = std::function<bool(const kvb::PatternEvent&)>;

// A row takes patternWidth events in memory even when fewer tracks are in use, so the width is the
// stride and only the tracks in use are checked. With a width of 32, row 2 of track 3 is event 67.
// lastRow is itself a valid row, and patterns without events are skipped.
unsigned countEvents(const kvb::Module& m, const EventCheck& check) {
    unsigned n = 0;
    int tracks = std::min<int>(m.trackCount, m.patternWidth);
    for (unsigned p = 0; p < m.patternCount; ++p) {
        const kvb::Pattern& pat = m.patterns[p];
        if (!pat.events) continue;
        for (unsigned r = 0; r <= pat.lastRow; ++r)
            for (int t = 0; t < tracks; ++t)
                if (check(pat.events[r * m.patternWidth + unsigned(t)])) ++n;
    }
    return n;
}

// lastRow counts from 0, so a pattern whose lastRow is 63 has 64 rows and is not counted against a
// limit of 64.
unsigned countPatterns(const kvb::Module& m, unsigned rows) {
    unsigned n = 0;
    for (unsigned p = 0; p < m.patternCount; ++p)
        if (m.patterns[p].events && m.patterns[p].lastRow + 1u > rows) ++n;
    return n;
}

// The check receives the sample and its index within the instrument. A firstInstrument at or past
// the end gives 0, which the subtractions in conversionLosses rely on for modules of 31
// instruments or fewer.
template <typename Check>
unsigned countSamples(const kvb::Module& m, unsigned firstInstrument, Check check) {
    unsigned n = 0;
    for (unsigned i = firstInstrument; i < m.instrumentCount; ++i)
        for (unsigned s = 0; s < m.instruments[i].sampleCount; ++s)
            if (check(m.instruments[i].samples[s], s)) ++n;
    return n;
}

} // namespace

std::vector<Loss> conversionLosses(const kvb::Module& m, kvb::u8 format) {
    std::vector<Loss> all;
    if (format == kvb::FORMAT_MOD) {
        // The number of instruments MOD can keep. Entries below subtract the count from this
        // instrument onwards from the full count, so instruments already reported as dropped are
        // not reported again. With 40 instruments of two samples each, 40 - 9 = 31 further samples
        // are listed.
        unsigned modInstruments = std::min<unsigned>(m.instrumentCount, kModSamples);
        all = {
            {"MOD holds one effect column: %u commands of the second column dropped",
             countEvents(m, [](const kvb::PatternEvent& e) { return e.leftCommand != 0; })},
            {"MOD holds 31 samples: %u instruments beyond them dropped",
             m.instrumentCount > kModSamples ? unsigned(m.instrumentCount - kModSamples) : 0u},
            {"MOD holds one sample per instrument: %u further samples dropped",
             countSamples(m, 0, [&](const kvb::Sample&, unsigned s) { return s > 0; }) -
                 countSamples(m, modInstruments,
                              [](const kvb::Sample&, unsigned s) { return s > 0; })},
            {"MOD holds 8-bit sample data: %u 16-bit samples written as bytes",
             countSamples(m, 0,
                          [&](const kvb::Sample& s, unsigned i) {
                              // Only the first sample of an instrument counts here, as the further
                              // ones are reported by the entry above.
                              return i == 0 && (s.flags & kvb::SAMPLE_16BIT);
                          }) -
                 countSamples(m, modInstruments,
                              [](const kvb::Sample& s, unsigned i) {
                                  return i == 0 && (s.flags & kvb::SAMPLE_16BIT);
                              })},
            {"MOD samples hold 128 KB: %u samples cut",
             countSamples(m, 0,
                          [](const kvb::Sample& s, unsigned i) {
                              return i == 0 && s.length > kModSampleBytes;
                          }) -
                 countSamples(m, modInstruments,
                              [](const kvb::Sample& s, unsigned i) {
                                  return i == 0 && s.length > kModSampleBytes;
                              })},
            {"MOD periods hold no lower notes: %u notes out of range raised",
             countEvents(m,
                         [](const kvb::PatternEvent& e) {
                             // The range test comes first so that modNoteToPeriod is called only
                             // for real notes, not for a key off or other special values. A period
                             // of exactly 0xFFF is counted as well.
                             return e.note < kvb::NOTE_COUNT &&
                                    kvb::modNoteToPeriod(e.note) >= kModLongestPeriod;
                         })},
            {"MOD has no key off: %u key offs dropped",
             countEvents(m, [](const kvb::PatternEvent& e) { return e.note == kvb::NOTE_OFF; })},
            {"MOD has no S3M-only commands: %u turned into the nearest MOD command",
             countEvents(m, [](const kvb::PatternEvent& e) { return s3mOnly(e.rightCommand); })},
            {"MOD has no such command: %u commands (G and beyond) dropped",
             countEvents(m,
                         [](const kvb::PatternEvent& e) { return modHasNoForm(e.rightCommand); })},
            {"MOD patterns hold 64 rows: %u patterns cut", countPatterns(m, kModRows)},
            {"MOD holds 128 positions: %u positions dropped",
             m.positionCount > kModPositions ? unsigned(m.positionCount - kModPositions) : 0u},
        };
    } else if (format == kvb::FORMAT_XM) {
        all = {
            {"XM's volume column cannot hold %u commands of the second effect column: dropped",
             countEvents(m,
                         [](const kvb::PatternEvent& e) {
                             // A result of 0 means the volume column has no form for this command
                             // with this parameter; commands that do convert are not a loss.
                             return e.leftCommand != 0 &&
                                    kvb::xmCommandToVolume(e.leftCommand, e.leftParameter) == 0;
                         })},
            {"XM has no S3M-only commands: %u turned into the nearest XM command",
             countEvents(m, [](const kvb::PatternEvent& e) { return s3mOnly(e.rightCommand); })},
            {"XM notes end at B-7: %u notes out of range dropped",
             countEvents(m,
                         [](const kvb::PatternEvent& e) {
                             return e.note >= kXmNotes && e.note < kvb::NOTE_COUNT;
                         })},
            {"XM holds 16 samples per instrument: %u further samples dropped",
             countSamples(m, 0, [](const kvb::Sample&, unsigned s) { return s >= kXmSamples; })},
            {"XM patterns hold 256 rows: %u patterns cut", countPatterns(m, kXmRows)},
        };
    }
    std::vector<Loss> found;
    for (const Loss& l : all)
        if (l.count) found.push_back(l);
    return found;
}

// Replaces only the first %u, by plain text replacement and not through printf, so other percent
// signs are harmless. With a count of 3, "%u patterns cut" becomes "3 patterns cut"; a text
// without %u is returned unchanged.
std::string lossText(const Loss& loss) {
    std::string text = loss.what;
    std::size_t at = text.find("%u");
    if (at != std::string::npos) text.replace(at, 2, std::to_string(loss.count));
    return text;
}

} // namespace zkplay
