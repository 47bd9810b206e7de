/*
 * Checks that modules, instruments and samples in the program's own ZKM, ZKI and ZKS formats come
 * back from a file as they were, and that damaged or shortened files are repaired, loaded in part
 * or refused with a code. The usual path is to build a module, write it to a named file, perhaps
 * patch the bytes with get and put, then read and compare; some tests assemble the file byte by
 * byte instead. FileError is state shared by the reads, so tests look at it right after one. The
 * pattern tests also follow where rows live: packed, shared, decoded for a time, or owned by their
 * pattern.
 */
#include "formats/FormatFixture.h"
#include "formats/ModuleCompare.h"
#include "player/ModuleBuilder.h"
#include "sound/Player.h"
#include "sound/SongLength.h"
#include "sound/ZkiFormat.h"
#include "sound/ZkmFormat.h"
#include "sound/ZksFormat.h"
#include "sound/formats/ConversionLoss.h"
#include "sound/formats/FormatTables.h"

using namespace kvb;
using namespace fmttest;

namespace {

struct NativeFormats : FormatFixture {};

// A module with every field ZKM stores set to something other than its default.
void fillEverything(zktest::ModuleBuilder& b) {
    Module& m = b.module();
    b.speed(9).tempo(140).linear();
    // The title is 32 characters long, as it says, and the second track name below is 15, so a
    // writer or reader that kept one character fewer would show up as a cut string.
    std::strcpy(m.songName, "Every field set, 32 characters!!");
    std::strcpy(m.composer, "Composer");
    // The six tracks get -60, -40, -20, 0, 20 and 40: both signs are covered, and no two tracks
    // agree, so a shifted table is noticed.
    for (int t = 0; t < 6; ++t)
        m.initialPanning[t] = i8(-60 + t * 20);
    std::strcpy(m.trackNames[0], "Bass");
    std::strcpy(m.trackNames[5], "Lead line 15 ch");
    // This becomes pattern 1, as the builder starts with pattern 0. Its last row is 16, and a note
    // is placed there below.
    b.addPattern(17);
    std::strcpy(m.patterns[1].name, "Bridge");
    b.order({1, 0, 1});
    int a = b.addInstrument();
    int c = b.addInstrument({.length = 600,
                             .loopMode = LOOP_PINGPONG,
                             .loopBegin = 100,
                             .loopEnd = 500,
                             .defaultVolume = 40,
                             .baseVolume = 33,
                             .baseFrequency = 22050,
                             .baseNote = 60,
                             .panning = -37});
    // The events sit at the edges, where an off-by-one in packing would lose or move them: rows 0,
    // 63 and 16 (first and last), tracks 0 and 5, and note 0, which must not be taken for an empty
    // cell.
    b.note(0, 0, 0, 0, a).right(0, 0, 0, 0x0F, 0x7D).left(0, 0, 0, 0x0C, 0x20);
    b.note(0, 63, 5, NOTE_OFF, 0);
    b.note(1, 16, 3, 119, c).right(1, 16, 3, 0x28, 0xFF).left(1, 16, 3, 0x19, 0x0F);
    Instrument& ins = b.instrument(c);
    std::strcpy(ins.name, "Pad");
    ins.flags = INSTRUMENT_SAMPLE_PANNING;
    // Notes below 60 play sample 0, the others sample 1. The map is valid only once the second
    // sample is added below; the reader puts an entry beyond the sample count back to 0, which
    // would break the comparison.
    for (int n = 0; n < NOTE_COUNT; ++n)
        ins.sampleMap[n] = u8(n >= 60 ? 1 : 0);
    // The three trailing indexes name points and must lie inside the point list, here 0 to 3, and
    // 0 to 1 for the panning envelope. The reader clears flags whose points do not exist, so a bad
    // index would not survive the round trip.
    b.volumeEnvelope(
        c, {{{0, 128}, {10, 64}, {30, 96}, {50, 0}}, ENV_ON | ENV_SUSTAIN | ENV_LOOP, 1, 1, 2});
    b.panningEnvelope(c, {{{0, -64}, {20, 64}}, ENV_ON | ENV_LOOP, 0, 0, 1});
    ins.fadeout = 1234;
    ins.vibratoType = 2;
    ins.vibratoDepth = 17;
    ins.vibratoSweep = 40;
    ins.vibratoSpeed = 9;
    // A second, 16-bit sample.
    Sample* two = new Sample[2];
    // The one-sample array is replaced by hand. Its sample has to be taken over here before the
    // old array is deleted, and the count is raised last, when both entries are filled.
    two[0] = ins.samples[0];
    setSampleDefaults(two[1]);
    std::strcpy(two[1].name, "Wide");
    two[1].flags = SAMPLE_16BIT;
    // Lengths and loop points count bytes, for 16-bit data too: 8 bytes are four values, and the
    // loop from 2 to 6 covers the second and third.
    two[1].length = 8;
    two[1].loopMode = LOOP_FORWARD;
    two[1].loopBegin = 2;
    two[1].loopEnd = 6;
    soundDevice.allocateSample(&two[1], 8);
    // Samples are stored as differences, and these values make them wrap in 16 bits: from -1000 to
    // 32767 is 33767, which is negative as a signed word, and from 32767 to -32768 is -65535,
    // stored as 1. The reader has to add with the same wrap to get the values back.
    const i16 words[4] = {1000, -1000, 32767, -32768};
    for (int i = 0; i < 4; ++i)
        putU16le(two[1].data + i * 2, u16(words[i]));
    delete[] ins.samples;
    ins.samples = two;
    ins.sampleCount = 2;
}

TEST_F(NativeFormats, ModuleRoundTripKeepsEverythingStored) {
    zktest::ModuleBuilder b(6);
    fillEverything(b);
    Module& m = b.module();
    ASSERT_EQ(writing("ALL.ZKM", [&](pc::dos::Handle h) { return writeZkmModule(h, m); }), kFileOk);
    ModulePtr r(reading("ALL.ZKM", readZkmModule));
    ASSERT_TRUE(r) << fileErrorMessage(FileError);
    EXPECT_EQ(FileError, kFileOk);
    EXPECT_EQ(r->flags & MODULE_LINEAR_FREQUENCIES, MODULE_LINEAR_FREQUENCIES);
    // fillEverything names two tracks but sets no such flag itself.
    EXPECT_TRUE(r->flags & MODULE_TRACK_NAMES);
    EXPECT_EQ(r->initialTempo, 140);
    EXPECT_EQ(r->initialSpeed, 9);
    EXPECT_STREQ(r->songName, m.songName);
    EXPECT_STREQ(r->composer, m.composer);
    EXPECT_EQ(r->patternWidth, 6);
    EXPECT_EQ(r->trackCount, 6);
    // Compares the whole array, so the entries past the six tracks in use have to match as well.
    EXPECT_EQ(std::memcmp(r->initialPanning, m.initialPanning, sizeof m.initialPanning), 0);
    for (int t = 0; t < 6; ++t)
        EXPECT_STREQ(r->trackNames[t], m.trackNames[t]);
    ASSERT_EQ(r->positionCount, m.positionCount);
    for (int i = 0; i < m.positionCount; ++i)
        EXPECT_EQ(r->orders[i].pattern, m.orders[i].pattern);
    ASSERT_EQ(r->patternCount, m.patternCount);
    for (int p = 0; p < m.patternCount; ++p) {
        EXPECT_STREQ(r->patterns[p].name, m.patterns[p].name);
        expectSameEvents(m, m.patterns[p], *r, r->patterns[p], 6);
    }
    ASSERT_EQ(r->instrumentCount, m.instrumentCount);
    for (int i = 0; i < m.instrumentCount; ++i) {
        SCOPED_TRACE("instrument " + std::to_string(i));
        expectSameInstrument(m.instruments[i], r->instruments[i]);
    }
}

TEST_F(NativeFormats, FormatRuleFlagsAreKept) {
    const u32 cases[] = {0,
                         MODULE_FORMAT_RULES,
                         MODULE_FORMAT_RULES | MODULE_FAST_VOLUME_SLIDES |
                             MODULE_LINEAR_FREQUENCIES,
                         MODULE_FORMAT_RULES | MODULE_FROM_MOD,
                         MODULE_FORMAT_RULES | MODULE_FROM_S3M,
                         MODULE_FORMAT_RULES | MODULE_FROM_XM | MODULE_LINEAR_FREQUENCIES};
    for (u32 flags : cases) {
        SCOPED_TRACE(flags);
        zktest::ModuleBuilder b(4);
        // Replaces the whole flag word, including what the builder had set. The comparison below
        // is for equality, so a flag added on the way, such as the one for track names, would fail
        // it too.
        b.module().flags = flags;
        ASSERT_EQ(
            writing("F.ZKM", [&](pc::dos::Handle h) { return writeZkmModule(h, b.module()); }),
            kFileOk);
        ModulePtr r(reading("F.ZKM", readZkmModule));
        ASSERT_TRUE(r);
        EXPECT_EQ(r->flags, flags);
    }
}

TEST_F(NativeFormats, InstrumentAndSampleFilesRoundTrip) {
    zktest::ModuleBuilder b(6);
    fillEverything(b);
    const Instrument& ins = b.instrument(2);
    ASSERT_EQ(writing("I.ZKI", [&](pc::dos::Handle h) { return writeZkiInstrument(h, ins); }),
              kFileOk);
    InstrumentHolder back;
    // The holder is emptied and blanked first, so that a field the reader leaves alone reads as
    // zero and cannot pass for a value that came from the file.
    freeInstrumentContents(back.i);
    back.i = Instrument{};
    ASSERT_EQ(reading("I.ZKI", [&](kvb::ByteSource& h) { return readZkiInstrument(h, back.i); }),
              kFileOk);
    expectSameInstrument(ins, back.i);
    // The two samples differ in kind, one with a ping-pong loop and one 16-bit with a forward
    // loop, so both paths go through the sample file.
    for (int s = 0; s < ins.sampleCount; ++s) {
        ASSERT_EQ(
            writing("S.ZKS", [&](pc::dos::Handle h) { return writeZksSample(h, ins.samples[s]); }),
            kFileOk);
        SampleHolder x;
        ASSERT_EQ(reading("S.ZKS", [&](kvb::ByteSource& h) { return readZksSample(x.s, h); }),
                  kFileOk);
        expectSameSample(ins.samples[s], x.s);
    }
}

// One row and its packed form. An event starts with a mask byte whose bits tell which bytes
// follow: 0x01 a track number, 0x02 the note, 0x04 the instrument, 0x08 to 0x40 the remaining four
// fields. A 0 in place of a mask ends the row, so an empty row costs one byte.
struct PackCase {
    const char* what;
    std::vector<PatternEvent> row; // 4 tracks
    Bytes packed;
};

TEST_F(NativeFormats, RowsPackAndUnpack) {
    const PatternEvent empty{};
    // The track byte is left out when an event is on the track after the previous one, or on track
    // 0 at the start of a row. With events on tracks 0, 1 and 3, only the last carries its number.
    // In the full event the fields 1, 2, 3, 4 are stored as 1, 3, 2, 4, because the packed order
    // takes the fifth field before the fourth.
    const PackCase cases[] = {
        {"empty row", {empty, empty, empty, empty}, {0}},
        {"note 0 is a note", {{0, 0, 0, 0, 0, 0}, empty, empty, empty}, {0x02, 0x00, 0}},
        {"tracks 0, 1 and 3",
         {{48, 1, 0, 0, 0, 0}, {NOTE_NONE, 2, 0, 0, 0, 0}, empty, {NOTE_NONE, 0, 0xC, 0, 0x30, 0}},
         {0x06, 48, 1, 0x04, 2, 0x01 | 0x08 | 0x10, 3, 0xC, 0x30, 0}},
        {"every field",
         {empty, {NOTE_OFF, 9, 1, 2, 3, 4}, empty, empty},
         {0x7F, 1, NOTE_OFF, 9, 1, 3, 2, 4, 0}},
    };
    for (const PackCase& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<u8> out;
        packZkmPattern(c.row.data(), 1, 4, 4, out);
        EXPECT_EQ(out, c.packed);
        std::vector<PatternEvent> back(4);
        ASSERT_TRUE(unpackZkmPattern(out.data(), out.size(), back.data(), 1, 4));
        for (int t = 0; t < 4; ++t)
            EXPECT_TRUE(sameEvent(back[t], c.row[t])) << t;
    }
}

// Packed streams for patterns of 2 tracks: track 200, a row past the last,
// too many events in a row, an event cut short, a track beyond the width.
const Bytes kDamagedStreams[] = {
    {0x03, 200, 48, 0},
    {0, 0, 0x02, 50, 0},
    {0x02, 48, 0x02, 49, 0x02, 50, 0x02, 51, 0x02, 52, 0},
    {0x7F, 1, 2},
    {0x03, 1, 60, 0x7E, 61, 1, 2, 3, 4, 5, 0, 0x05, 0, 7, 0},
};

TEST_F(NativeFormats, PackedStreamNeverWritesOutsideItsPattern) {
    for (const Bytes& s : kDamagedStreams) {
        // Two rows of two tracks take indexes 0 to 3, which leaves index 4 for the guard.
        std::vector<PatternEvent> events(2 * 2 + 1);
        events[4].note = 77; // a guard just past the pattern
        // The result is ignored on purpose: a damaged stream may be accepted or refused here, as
        // long as nothing is written past the fourth event.
        unpackZkmPattern(s.data(), s.size(), events.data(), 2, 2);
        EXPECT_EQ(events[4].note, 77);
    }
}

// A row read alone (as the player reads a pattern that keeps its rows
// packed) is the row of the whole pattern decoded, for the damaged streams
// and for rows a stream never reaches.
TEST_F(NativeFormats, ARowReadAloneIsTheRowOfTheDecodedPattern) {
    for (const Bytes& stream : kDamagedStreams) {
        ModulePtr m(createModule());
        ASSERT_TRUE(m && resizePatterns(*m, 1));
        m->patternWidth = 2;
        Pattern& p = m->patterns[0];
        // Three rows, one more than in the test above. The stream that ran past the last row there
        // now has its note 50 in row 2, while shorter streams end before the last row.
        p.lastRow = 2;
        u8* data = new u8[stream.size()];
        std::copy(stream.begin(), stream.end(), data);
        setPackedRows(p, data, u32(stream.size()));
        PatternEvent alone[3][MAX_TRACKS];
        for (u32 r = 0; r < 3; ++r) {
            // The returned row may lie in this buffer, which is gone after the iteration, so its
            // two events are copied out before the next row is read.
            PatternEvent scratch[MAX_TRACKS];
            const PatternEvent* row = patternRow(*m, p, r, scratch);
            ASSERT_TRUE(row);
            std::copy(row, row + 2, alone[r]);
        }
        // Row 3 lies past lastRow and gives null. The check after it shows that reading rows
        // singly has left the pattern undecoded; it must come before patternRows, which decodes
        // the whole.
        EXPECT_EQ(patternRow(*m, p, 3, alone[0]), nullptr);
        EXPECT_EQ(p.events, nullptr);
        const PatternEvent* whole = patternRows(*m, p);
        ASSERT_TRUE(whole);
        for (u32 r = 0; r < 3; ++r)
            for (u32 t = 0; t < 2; ++t)
                EXPECT_TRUE(sameEvent(alone[r][t], whole[r * 2 + t])) << r << " " << t;
    }
}

TEST_F(NativeFormats, NarrowerTrackCountIsStoredAndReadAtThatWidth) {
    zktest::ModuleBuilder b(8);
    Module& m = b.module();
    b.note(0, 1, 2, 50, 0).note(0, 1, 6, 51, 0);
    // Only the count is lowered; the events stay 8 wide in memory. The writer has to step over 8
    // events a row but store 4, which drops the note on track 6 and keeps the one on track 2.
    m.trackCount = 4;
    writing("W.ZKM", [&](pc::dos::Handle h) { return writeZkmModule(h, m); });
    ModulePtr r(reading("W.ZKM", readZkmModule));
    ASSERT_TRUE(r);
    EXPECT_EQ(r->patternWidth, 4);
    EXPECT_EQ(r->trackCount, 4);
    EXPECT_EQ(eventAt(*r, r->patterns[0], 1, 2).note, 50);
}

TEST_F(NativeFormats, PatternOfAnotherWidthIsBroughtToTheModuleWidth) {
    zktest::ModuleBuilder b(4);
    b.note(0, 3, 1, 60, 0).note(0, 5, 3, 61, 0);
    writing("P.ZKM", [&](pc::dos::Handle h) { return writeZkmModule(h, b.module()); });
    const Bytes good = get("P.ZKM");
    // Offset of the first pattern's track count: the module's chunk header and header, one order
    // entry of 2 bytes, the pattern's chunk header, and the 2 bytes ahead of the count in the
    // pattern header. The assertion below catches a layout change before the patches land on some
    // other byte.
    const std::size_t patternTracks =
        CHUNK_HEADER_SIZE + MODULE_HEADER_SIZE + 2 + CHUNK_HEADER_SIZE + 2;
    ASSERT_EQ(good[patternTracks], 4);
    struct Case {
        const char* what;
        u8 moduleTracks, patternTracks;
    };
    const Case cases[] = {
        {"the module says 6 tracks, the pattern keeps its 4", 6, 4},
        // Held at the module's width: a claim of 255 tracks costs nothing.
        {"the pattern claims 255 tracks", 4, 255},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Bytes f = good;
        // Byte 54 of the module header is the track count.
        f[CHUNK_HEADER_SIZE + 54] = c.moduleTracks;
        f[patternTracks] = c.patternTracks;
        put("Q.ZKM", f);
        ModulePtr r(reading("Q.ZKM", readZkmModule));
        ASSERT_TRUE(r) << fileErrorMessage(FileError);
        ASSERT_EQ(r->patternWidth, c.moduleTracks);
        EXPECT_EQ(eventAt(*r, r->patterns[0], 3, 1).note, 60);
        EXPECT_EQ(eventAt(*r, r->patterns[0], 5, 3).note, 61);
        // The last track tells the two cases apart: at 4 tracks it is track 3, which holds note
        // 61; at 6 it is track 5, which the file's pattern never had and which must be empty.
        EXPECT_EQ(eventAt(*r, r->patterns[0], 5, c.moduleTracks - 1u).note,
                  c.moduleTracks == 4 ? 61 : NOTE_NONE);
    }
}

TEST_F(NativeFormats, InstrumentWithoutSamplesIsABareChunk) {
    InstrumentHolder ins;
    std::strcpy(ins.i.name, "Nothing");
    ins.i.fadeout = 99;
    ASSERT_EQ(writing("E.ZKI", [&](pc::dos::Handle h) { return writeInstrumentChunk(h, ins.i); }),
              kFileOk);
    // The name survives because it is part of the chunk header. The fadeout of 99 belongs to the
    // instrument header, which is not written without samples, so it reads back as 0.
    EXPECT_EQ(get("E.ZKI").size(), CHUNK_HEADER_SIZE);
    Instrument back{};
    ASSERT_EQ(reading("E.ZKI", [&](kvb::ByteSource& h) { return readInstrumentChunk(h, back); }),
              kFileOk);
    EXPECT_STREQ(back.name, "Nothing");
    EXPECT_EQ(back.fadeout, 0);
    EXPECT_EQ(back.sampleCount, 0);
    // A plain Instrument, unlike the holder above, has to be released by hand.
    freeInstrumentContents(back);
}

TEST_F(NativeFormats, SampleDataIsStoredAsDifferences) {
    struct Case {
        bool wide;
        std::vector<u8> data;
        Bytes stored;
    };
    // The first value is stored as it is, then each as its distance from the one before: 5, 8, 6
    // gives 5, 3, -2, and -2 is the byte 0xFE. Wide data is subtracted as whole words, not byte by
    // byte.
    const Case cases[] = {
        {false, {5, 8, 6}, {5, 3, 0xFE}},
        {true, {0xE8, 0x03, 0x18, 0xFC}, {0xE8, 0x03, 0x30, 0xF8}}, // 1000, -1000 -> 1000, 0xF830
    };
    for (const Case& c : cases) {
        SampleHolder s;
        std::strcpy(s.s.name, "d");
        s.s.flags = c.wide ? SAMPLE_16BIT : 0;
        s.s.length = u32(c.data.size());
        soundDevice.allocateSample(&s.s, s.s.length);
        std::memcpy(s.s.data, c.data.data(), c.data.size());
        ASSERT_EQ(writing("D.ZKS", [&](pc::dos::Handle h) { return writeZksSample(h, s.s); }),
                  kFileOk);
        Bytes f = get("D.ZKS");
        ASSERT_EQ(f.size(), CHUNK_HEADER_SIZE + SAMPLE_HEADER_SIZE + c.stored.size());
        // The sample data ends the file, so the stored form is compared from the back.
        EXPECT_EQ(Bytes(f.end() - long(c.stored.size()), f.end()), c.stored);
        EXPECT_EQ(getU16le(f.data() + CHUNK_HEADER_SIZE) & SAMPLE_DELTA, SAMPLE_DELTA);
        SampleHolder back;
        ASSERT_EQ(reading("D.ZKS", [&](kvb::ByteSource& h) { return readZksSample(back.s, h); }),
                  kFileOk);
        EXPECT_EQ(sampleBytes(back.s), c.data);
    }
}

// A ZKS file built by hand: header of `size` bytes with the given fields.
Bytes zksFile(u16 headerSize, u32 length, u32 loopBegin, u32 loopEnd, i32 rate, const Bytes& data) {
    Bytes f;
    putText(f, 0, "ZKSM");
    // Growing the buffer fills it with zeros. The fields set below end at offset 24, so a 30-byte
    // header has zero bytes before the data, which a reader must skip by the size the header
    // states, not by the size it knows.
    f.resize(CHUNK_HEADER_SIZE + headerSize);
    f[4] = 0x20;
    putText(f, 5, "hand");
    f[37] = 0x1A;
    put16le(f, 38, CHUNK_VERSION);
    put16le(f, 40, headerSize);
    std::size_t h = CHUNK_HEADER_SIZE;
    put16le(f, h, SAMPLE_DELTA);
    f[h + 2] = 64;
    f[h + 3] = 50;
    put32le(f, h + 4, length);
    put32le(f, h + 8, LOOP_FORWARD);
    put32le(f, h + 12, loopBegin);
    put32le(f, h + 16, loopEnd);
    put32le(f, h + 20, u32(rate));
    f[h + 24] = 48;
    // The data is not checked against length, so a file can claim 10 bytes and hold 4.
    f.insert(f.end(), data.begin(), data.end());
    return f;
}

TEST_F(NativeFormats, SampleHeadersOfOtherSizesAndDamagedValues) {
    struct Case {
        const char* what;
        Bytes file;
        u8 code;
        u32 length, loopEnd;
        i32 rate;
        i32 loopMode;
    };
    Bytes four = {1, 0, 0, 0}; // differences: the sample is 1, 1, 1, 1
    Bytes cut = zksFile(26, 4, 0, 4, 8363, {});
    // Leaves the 42 bytes of the chunk header and 8 of the 26 of the sample header.
    cut.resize(50);
    // Values that can be mended do not fail the load. A loop end of 4000 is pulled back to the 4
    // bytes present, a loop starting at 9 is switched off, and a rate of 0 becomes 8363. Data that
    // ends early shortens the sample and its loop and is reported by the code.
    const Case cases[] = {
        {"30-byte header", zksFile(30, 4, 0, 4, 8363, four), kFileOk, 4, 4, 8363, LOOP_FORWARD},
        {"loop end beyond the data", zksFile(26, 4, 1, 4000, 8363, four), kFileOk, 4, 4, 8363,
         LOOP_FORWARD},
        {"loop outside the data", zksFile(26, 4, 9, 20, 8363, four), kFileOk, 4, 4, 8363, LOOP_OFF},
        {"rate 0", zksFile(26, 4, 0, 4, 0, four), kFileOk, 4, 4, 8363, LOOP_FORWARD},
        {"data cut short", zksFile(26, 10, 0, 10, 8363, four), kSamplesTruncated, 4, 4, 8363,
         LOOP_FORWARD},
        {"header cut short", cut, kHeaderTruncated, 0, 0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        put("H.ZKS", c.file);
        SampleHolder s;
        EXPECT_EQ(reading("H.ZKS", [&](kvb::ByteSource& h) { return readZksSample(s.s, h); }),
                  c.code);
        EXPECT_EQ(FileError, c.code);
        // No sample came out of this file, so the zeros in its case are not compared.
        if (c.code == kHeaderTruncated) continue;
        EXPECT_EQ(s.s.length, c.length);
        EXPECT_EQ(s.s.loopEnd, c.loopEnd);
        EXPECT_EQ(s.s.baseFrequency, c.rate);
        EXPECT_EQ(s.s.loopMode, c.loopMode);
        EXPECT_EQ(sampleBytes(s.s), Bytes(c.length, 1));
    }
}

TEST_F(NativeFormats, DamagedEnvelopesAreKeptInsideTheModel) {
    InstrumentHolder ins;
    std::strcpy(ins.i.name, "E");
    // Without a sample the instrument would be written as a bare chunk header, and there would be
    // no envelope bytes to patch.
    createSamples(ins.i, 1);
    setSampleDefaults(ins.i.samples[0]);
    writing("V.ZKI", [&](pc::dos::Handle h) { return writeInstrumentChunk(h, ins.i); });
    Bytes f = get("V.ZKI");
    std::size_t h = CHUNK_HEADER_SIZE;
    f[h + 123] = 200; // volume points
    f[h + 220] = 150; // sustain
    // Three points are numbered 0 to 2, so a loop ending at point 9 cannot stand. The reader drops
    // the loop flag and keeps the envelope on.
    f[h + 225] = 3;   // panning points
    f[h + 323] = 2;   // loop 2..9
    f[h + 324] = 9;
    put16le(f, h + 325, ENV_ON | ENV_LOOP);
    f[h + 3 + 10] = 7; // note 10 maps to sample 7 of 1
    put("V.ZKI", f);
    InstrumentHolder back;
    freeInstrumentContents(back.i);
    back.i = Instrument{};
    ASSERT_EQ(reading("V.ZKI", [&](kvb::ByteSource& h) { return readInstrumentChunk(h, back.i); }),
              kFileOk);
    EXPECT_EQ(back.i.volumeEnvelope.pointCount, ENVELOPE_POINTS);
    EXPECT_EQ(back.i.volumeEnvelope.flags & ENV_SUSTAIN, 0);
    EXPECT_EQ(back.i.panningEnvelope.flags, ENV_ON);
    EXPECT_EQ(back.i.sampleMap[10], 0);
}

TEST_F(NativeFormats, ModuleWithCutSampleDataLoadsWithCode3) {
    zktest::ModuleBuilder b(4);
    b.addInstrument({.length = 1000, .loopEnd = 1000});
    writing("C.ZKM", [&](pc::dos::Handle h) { return writeZkmModule(h, b.module()); });
    Bytes f = get("C.ZKM");
    // The only sample's data comes last in the file, so the cut takes 300 of its 1000 bytes and
    // nothing else. The module still loads, with a sample of 700 bytes.
    f.resize(f.size() - 300);
    put("C.ZKM", f);
    ModulePtr r(reading("C.ZKM", readZkmModule));
    ASSERT_TRUE(r);
    EXPECT_EQ(FileError, kSamplesTruncated);
    EXPECT_EQ(r->instruments[0].samples[0].length, 700u);
}

// A ZKM of `patterns` patterns of `rows` rows and 32 tracks, each row
// empty or with a note on its first track.
Bytes manyPatterns(u32 patterns, u32 rows, bool notes) {
    // Appends a chunk header at the end of the buffer. The header it announces is not added here;
    // the caller appends headerSize bytes next.
    auto chunk = [](Bytes& b, const char* magic, u16 headerSize) {
        std::size_t at = b.size();
        putText(b, at, magic);
        b.resize(at + CHUNK_HEADER_SIZE);
        b[at + 4] = 0x20;
        b[at + 37] = 0x1A;
        put16le(b, at + 38, 0x0101);
        put16le(b, at + 40, headerSize);
    };
    Bytes b;
    chunk(b, "ZKMM", MODULE_HEADER_SIZE);
    std::size_t h = b.size();
    b.resize(h + MODULE_HEADER_SIZE);
    b[h + 54] = 32;
    // One order entry and the number of patterns. The entry itself follows the header as two zero
    // bytes, so the song plays pattern 0.
    put16le(b, h + 56, 1);
    put16le(b, h + 58, patterns);
    b[h + 60] = 6;
    b[h + 61] = 125;
    put32le(b, h + 94, 2);
    b.resize(b.size() + 2);
    Bytes data;
    // A row with a note takes three bytes (mask, note 48, end of row) and an empty one takes one.
    // At 999 rows that is 2997 bytes a pattern, or about 3 MB for a thousand.
    for (u32 r = 0; r < rows; ++r) {
        if (notes) data.insert(data.end(), {0x02, 0x30});
        data.push_back(0);
    }
    for (u32 p = 0; p < patterns; ++p) {
        chunk(b, "ZKND", PATTERN_HEADER_SIZE);
        std::size_t at = b.size();
        b.resize(at + PATTERN_HEADER_SIZE);
        put16le(b, at, 1);
        b[at + 2] = 32;
        put16le(b, at + 3, rows);
        put32le(b, at + 5, u32(data.size()));
        b.insert(b.end(), data.begin(), data.end());
    }
    return b;
}

// An order naming pattern 65535 (beyond any count) plays as empty rows;
// preparing play keeps every pattern the file had.
TEST_F(NativeFormats, OrderNamingTheLastPatternNumberKeepsThePatterns) {
    Bytes f = manyPatterns(2, 4, true);
    // Overwrites the single order entry, which comes right after the module header. A pattern
    // numbered 65535 would need a count of 65536, which wraps to 0 in 16 bits, so growing the list
    // to fit the order could lose the patterns loaded.
    put16le(f, CHUNK_HEADER_SIZE + MODULE_HEADER_SIZE, 65535);
    put("O.ZKM", f);
    ModulePtr r(reading("O.ZKM", readZkmModule));
    ASSERT_TRUE(r) << fileErrorMessage(FileError);
    preparePlay(*r);
    ASSERT_GE(r->patternCount, 2);
    ASSERT_TRUE(hasRows(r->patterns[1]));
    EXPECT_EQ(eventAt(*r, r->patterns[1], 3, 0).note, 48);
}

// Counts patterns that hold decoded rows next to their packed ones. A pattern that owns its rows
// has no packed form and is not counted.
u32 decodedPatterns(const Module& m) {
    u32 n = 0;
    for (u32 i = 0; i < m.patternCount; ++i)
        if (m.patterns[i].packedRows && m.patterns[i].events) ++n;
    return n;
}

// What a module holds is bounded by what its file proves: empty patterns
// share their rows however many there are, the others keep their rows as
// the file packed them until they are used. The largest song the editor
// makes (1000 patterns of 999 rows of 32 tracks, a note on every row: 192 MB
// of rows from a 3 MB file) loads, and walks over all of it hold one
// pattern's rows at a time.
TEST_F(NativeFormats, PatternMemoryIsBoundedByTheFile) {
    struct Case {
        const char* name;
        u32 patterns, rows;
        bool notes;
    };
    const Case cases[] = {
        {"a thousand empty patterns of 999 rows", 1000, 999, false},
        {"a thousand patterns of 999 rows with a note on each", 1000, 999, true},
        {"empty patterns taller than the shared rows", 3, 1500, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        put("M.ZKM", manyPatterns(c.patterns, c.rows, c.notes));
        ModulePtr r(reading("M.ZKM", readZkmModule));
        ASSERT_TRUE(r) << fileErrorMessage(FileError);
        ASSERT_EQ(r->patternCount, c.patterns);
        const Module& m = *r;
        EXPECT_EQ(decodedPatterns(m), 0u);
        const Pattern& last = m.patterns[c.patterns - 1];
        EXPECT_EQ(last.lastRow, c.rows - 1);
        // Sharing needs both an empty pattern and a height within the shared block: 999 rows fit,
        // 1500 do not.
        EXPECT_EQ(eventsShared(last), !c.notes && c.rows <= SHARED_EMPTY_ROWS);
        EXPECT_EQ(eventAt(m, last, c.rows - 1, 0).note, c.notes ? 48 : NOTE_NONE);
        EXPECT_EQ(eventAt(m, last, c.rows - 1, 31).note, NOTE_NONE);
        if (!c.notes) continue;
        // Looking at single events above may have decoded the pattern, so its rows are given back
        // before the counts that follow. The reference must not be used after the resize, which
        // cuts the module to 40 patterns.
        releasePatternRows(last);
        // Forty of them, in an order list backwards, for the walks (the
        // rest cost time, not memory). The player reads them a row at a
        // time and decodes no pattern whole.
        const u32 positions = 40;
        ASSERT_TRUE(resizePatterns(*r, u16(positions)));
        // The count is zero while the list is replaced, so if the allocation fails and the test
        // stops, the module does not claim positions it has no entries for.
        r->positionCount = 0;
        delete[] r->orders;
        r->orders = allocateOrders(positions);
        ASSERT_TRUE(r->orders);
        r->positionCount = u16(positions);
        // Position 0 plays pattern 39 and position 39 plays pattern 0, so the first and last
        // pattern seen show that the order list is followed.
        for (u32 i = 0; i < positions; ++i)
            r->orders[i].pattern = u16(positions - 1 - i);
        auto p = std::make_unique<Player>();
        initPrivatePlayer(*p, *r);
        u16 firstPattern = 0xFFFF;
        // Clearing the tick counter makes each tick start a new row, so 40 times 999, or 39960,
        // ticks walk the song exactly once.
        for (u32 rows = 0; rows < positions * c.rows; ++rows) {
            tickPlayer(*p);
            if (rows == 0) firstPattern = p->currentPattern;
            EXPECT_EQ(p->channels[0].note, 48) << "row " << rows;
            p->tickCounter = 0; // straight to the next row
        }
        EXPECT_EQ(firstPattern, positions - 1);
        EXPECT_EQ(p->currentPattern, 0);
        EXPECT_EQ(decodedPatterns(m), 0u);
        // The song-length pass, the loss report and a save: nothing stays
        // decoded.
        EXPECT_TRUE(measureSongLength(m).complete);
        // XM patterns hold at most 256 rows, so all 40 patterns of 999 rows would be cut. The
        // report must say so in a single entry that counts 40.
        bool cutTold = false;
        for (const Loss& loss : conversionLosses(m, FORMAT_XM))
            cutTold = cutTold ||
                      (loss.what.find("256 rows") != std::string::npos && loss.count == positions);
        EXPECT_TRUE(cutTold);
        EXPECT_EQ(decodedPatterns(m), 0u);
        ASSERT_EQ(writing("W.ZKM", [&](pc::dos::Handle h) { return writeZkmModule(h, m); }),
                  kFileOk);
        EXPECT_EQ(decodedPatterns(m), 0u);
        ModulePtr back(reading("W.ZKM", readZkmModule));
        ASSERT_TRUE(back);
        expectSameEvents(m, m.patterns[7], *back, back->patterns[7], 32);
    }
}

// Rows kept packed become a pattern's own when written to; the editor's
// operations on such a song keep every other pattern as it was.
TEST_F(NativeFormats, WritingIntoPackedRowsMakesThemThePatternsOwn) {
    put("E.ZKM", manyPatterns(3, 16, true));
    ModulePtr r(reading("E.ZKM", readZkmModule));
    ASSERT_TRUE(r);
    Pattern& p = r->patterns[1];
    ASSERT_TRUE(p.packedRows);
    // Decodes the rows into the pattern and drops the packed form. Writing to events without this
    // could be lost, as a decoded copy may be released and unpacked again.
    ASSERT_TRUE(ownEvents(*r, p));
    EXPECT_EQ(p.packedRows, nullptr);
    p.events[5 * r->patternWidth + 2].note = 60;
    releasePatternRows(p); // only a decoded copy is given back
    EXPECT_EQ(eventAt(*r, std::as_const(p), 5, 2).note, 60);
    // Widening decodes at the new width.
    ASSERT_TRUE(setTrackCount(*r, 32));
    const Module& m = *r;
    // Pattern 2 was never written to, so its note still comes from the packed rows. Pattern 1 has
    // to show the new note as well as the one the file gave it.
    EXPECT_EQ(eventAt(m, m.patterns[2], 15, 0).note, 48);
    EXPECT_EQ(eventAt(m, m.patterns[1], 5, 2).note, 60);
    EXPECT_EQ(eventAt(m, m.patterns[1], 5, 0).note, 48);
}

// A file cut short after its header keeps its whole patterns and
// instruments; the rest is empty and the load says so.
TEST_F(NativeFormats, ModuleCutShortKeepsWhatItHolds) {
    zktest::ModuleBuilder b(4);
    b.addInstrument({.length = 16, .loopEnd = 16});
    b.addInstrument({.length = 16, .loopEnd = 16});
    b.addPattern(64);
    b.order({0, 1});
    b.note(0, 0, 0, 48, 1).note(1, 2, 3, 50, 2);
    writing("G.ZKM", [&](pc::dos::Handle h) { return writeZkmModule(h, b.module()); });
    const Bytes good = get("G.ZKM");
    // The bytes are copied into a string so that chunks can be found by their magic; starting 4
    // characters past the first match finds the second.
    const std::string text(good.begin(), good.end());
    const std::size_t second = text.find("ZKND", text.find("ZKND") + 4);
    const std::size_t instrument = text.find("ZKIN");
    const std::size_t secondInstrument = text.find("ZKIN", instrument + 4);
    struct Case {
        const char* name;
        std::size_t keep;
        bool secondPattern, firstInstrument, secondInstrument;
    };
    // Chunks follow in order, patterns first, so a cut also loses all that comes after it. The
    // first case keeps 42 bytes of chunk header, 9 of pattern header and 2 of packed rows, which
    // stops short of the note in row 2; a pattern read in part is given no rows at all.
    const Case cases[] = {
        {"cut in the second pattern", second + 42 + 9 + 2, false, false, false},
        {"cut in the first instrument", instrument + 100, true, false, false},
        {"cut in the second instrument's header", secondInstrument + 50, true, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Bytes f = good;
        f.resize(c.keep);
        put("C.ZKM", f);
        ModulePtr r(reading("C.ZKM", readZkmModule));
        ASSERT_TRUE(r) << fileErrorMessage(FileError);
        EXPECT_EQ(FileError, kSamplesTruncated);
        // The counts are those of the module header, so orders and notes still refer to entries
        // that exist, if empty.
        ASSERT_EQ(r->patternCount, 2);
        EXPECT_EQ(eventAt(*r, r->patterns[0], 0, 0).note, 48);
        EXPECT_EQ(hasRows(r->patterns[1]), c.secondPattern);
        if (c.secondPattern) {
            EXPECT_EQ(eventAt(*r, r->patterns[1], 2, 3).note, 50);
        }
        ASSERT_EQ(r->instrumentCount, 2);
        EXPECT_EQ(r->instruments[0].sampleCount != 0, c.firstInstrument);
        EXPECT_EQ(r->instruments[1].sampleCount != 0, c.secondInstrument);
    }
}

TEST_F(NativeFormats, DamagedModulesAreRefusedWithTheirCode) {
    zktest::ModuleBuilder b(4);
    b.addInstrument({.length = 16, .loopEnd = 16});
    b.addInstrument({.length = 16, .loopEnd = 16});
    b.note(0, 0, 0, 48, 1);
    writing("G.ZKM", [&](pc::dos::Handle h) { return writeZkmModule(h, b.module()); });
    const Bytes good = get("G.ZKM");
    const std::string text(good.begin(), good.end());
    const std::size_t second = text.find("ZKIN", text.find("ZKIN") + 4);
    ASSERT_NE(second, std::string::npos);
    const std::size_t pattern = CHUNK_HEADER_SIZE + MODULE_HEADER_SIZE + 2;
    // Each case sets one byte and then, if keep is not 0, shortens the file to that many bytes.
    struct Case {
        const char* what;
        std::size_t at;
        u8 value;
        std::size_t keep;
        u8 code;
    };
    // The cut cases write the 'Z' that is already at offset 0, so only the length changes: 30
    // bytes end inside the chunk header, 100 inside the module header. In the row case the low
    // byte of the row count becomes 255; since every packed row takes at least its ending byte,
    // such a count can be refused before anything is unpacked. The last case fails only after the
    // first instrument and its sample have been loaded.
    const Case cases[] = {
        {"bad module magic", 0, 'X', 0, kBadFormat},
        {"bad pattern magic", pattern, 'X', 0, kBadFormat},
        {"no tracks", CHUNK_HEADER_SIZE + 54, 0, 0, kBadFormat},
        {"33 tracks", CHUNK_HEADER_SIZE + 54, 33, 0, kBadFormat},
        {"cut in the chunk header", 0, 'Z', 30, kHeaderTruncated},
        {"cut in the module header", 0, 'Z', 100, kHeaderTruncated},
        {"more rows than packed bytes", pattern + 42 + 3, 0xFF, 0, kFileCorrupted},
        {"bad magic after a loaded sample", second, 'X', 0, kBadFormat},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Bytes f = good;
        f[c.at] = c.value;
        if (c.keep) f.resize(c.keep);
        put("B.ZKM", f);
        ModulePtr r(reading("B.ZKM", readZkmModule));
        EXPECT_FALSE(r);
        EXPECT_EQ(FileError, c.code);
    }
    // What the failed reads had loaded was released again.
    EXPECT_EQ(registeredSampleCount(), 0);
}

} // namespace
