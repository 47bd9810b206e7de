// Field-by-field comparisons of modules, instruments and samples for the
// round trips of the file formats.
#pragma once

#include "sound/Module.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace fmttest {

// A failed ASSERT leaves only this helper. The calling comparison goes on with its other fields,
// and the trace text tells which envelope differed.
inline void expectSameEnvelope(const kvb::Envelope& a, const kvb::Envelope& b,
                               const std::string& what) {
    SCOPED_TRACE(what);
    // Fatal, because the loop indexes both point arrays with the count of the first.
    ASSERT_EQ(a.pointCount, b.pointCount);
    for (int k = 0; k < a.pointCount; ++k) {
        EXPECT_EQ(a.points[k].x, b.points[k].x) << k;
        EXPECT_EQ(a.points[k].y, b.points[k].y) << k;
    }
    EXPECT_EQ(a.sustainPoint, b.sustainPoint);
    EXPECT_EQ(a.loopStart, b.loopStart);
    EXPECT_EQ(a.loopEnd, b.loopEnd);
    EXPECT_EQ(a.flags, b.flags);
    EXPECT_EQ(a.tableLength, b.tableLength);
}

// Everything a sample chunk stores.
inline void expectSameSample(const kvb::Sample& a, const kvb::Sample& b) {
    EXPECT_STREQ(a.name, b.name);
    EXPECT_EQ(a.defaultVolume, b.defaultVolume);
    EXPECT_EQ(a.baseVolume, b.baseVolume);
    EXPECT_EQ(a.loopMode, b.loopMode);
    // Only the 16-bit flag is compared; the other flag bits may differ without failing.
    EXPECT_EQ(a.flags & kvb::SAMPLE_16BIT, b.flags & kvb::SAMPLE_16BIT);
    EXPECT_EQ(a.length, b.length);
    EXPECT_EQ(a.loopBegin, b.loopBegin);
    EXPECT_EQ(a.loopEnd, b.loopEnd);
    EXPECT_EQ(a.baseFrequency, b.baseFrequency);
    EXPECT_EQ(a.baseNote, b.baseNote);
    EXPECT_EQ(a.panning, b.panning);
    EXPECT_EQ(a.linearBase, b.linearBase);
    // Both samples must have data or both must have none, so that memcmp below is not given one
    // null pointer.
    ASSERT_EQ(a.data != nullptr, b.data != nullptr);
    if (a.data) {
        EXPECT_EQ(std::memcmp(a.data, b.data, a.length), 0);
    }
}

inline void expectSameInstrument(const kvb::Instrument& a, const kvb::Instrument& b) {
    EXPECT_STREQ(a.name, b.name);
    // Fatal, since the loop below walks both sample arrays with one count.
    ASSERT_EQ(a.sampleCount, b.sampleCount);
    // Two instruments without samples count as equal once their names match. Their map, envelopes,
    // fadeout and vibrato are not looked at.
    if (a.sampleCount == 0) return;
    EXPECT_EQ(std::memcmp(a.sampleMap, b.sampleMap, sizeof a.sampleMap), 0);
    EXPECT_EQ(a.flags, b.flags);
    expectSameEnvelope(a.volumeEnvelope, b.volumeEnvelope, "volume envelope");
    expectSameEnvelope(a.panningEnvelope, b.panningEnvelope, "panning envelope");
    EXPECT_EQ(a.fadeout, b.fadeout);
    EXPECT_EQ(a.vibratoType, b.vibratoType);
    EXPECT_EQ(a.vibratoDepth, b.vibratoDepth);
    EXPECT_EQ(a.vibratoSweep, b.vibratoSweep);
    EXPECT_EQ(a.vibratoSpeed, b.vibratoSpeed);
    for (int s = 0; s < a.sampleCount; ++s) {
        // Added to each failure message below, because the sample comparison itself does not say
        // which sample it was given.
        SCOPED_TRACE("sample " + std::to_string(s));
        expectSameSample(a.samples[s], b.samples[s]);
    }
}

// Compares the six fields one by one, so padding bytes in the struct, if there are any, cannot
// matter.
inline bool sameEvent(const kvb::PatternEvent& a, const kvb::PatternEvent& b) {
    return a.note == b.note && a.instrument == b.instrument && a.rightCommand == b.rightCommand &&
           a.leftCommand == b.leftCommand && a.rightParameter == b.rightParameter &&
           a.leftParameter == b.leftParameter;
}

// Events of the first `tracks` tracks of every row.
inline void expectSameEvents(const kvb::Module& a, const kvb::Pattern& pa, const kvb::Module& b,
                             const kvb::Pattern& pb, int tracks) {
    // lastRow is the index of the last row and not a count, so a 64-row pattern has 63 and the
    // loop below includes it. Each pattern is read through its own module, so the two may differ
    // in width, but tracks must not exceed the narrower one.
    ASSERT_EQ(pa.lastRow, pb.lastRow);
    // Patterns may have no rows stored. That has to hold for both or neither, and then there are
    // no events to read.
    ASSERT_EQ(kvb::hasRows(pa), kvb::hasRows(pb));
    if (!kvb::hasRows(pa)) return;
    for (int r = 0; r <= pa.lastRow; ++r)
        for (int t = 0; t < tracks; ++t)
            EXPECT_TRUE(sameEvent(kvb::eventAt(a, pa, r, t), kvb::eventAt(b, pb, r, t)))
                << "row " << r << " track " << t;
}

} // namespace fmttest
