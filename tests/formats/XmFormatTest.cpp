/*
 * Checks the XM module and XI instrument readers and writers in both directions. Songs made with
 * ModuleBuilder are saved, then compared as bytes or read back and compared with the original.
 * Files made by XmFile, xmHeader() and the functions built on it give the reader headers of
 * unusual size, damaged fields, cuts, and claims far larger than the file. A refused file gives a
 * null module and a code in the shared FileError, while a cut one can still load with
 * kSamplesTruncated, so both results matter.
 */
#include "sound/formats/XmFormat.h"
#include "formats/FormatFixture.h"
#include "formats/ModuleCompare.h"
#include "player/ModuleBuilder.h"

using namespace kvb;
using namespace fmttest;

namespace {

struct XmFormat : FormatFixture {};

// A hand-made XM with chosen header sizes: `channels` channels, one pattern
// of `rows` rows with the given packed data, and one instrument with one
// 8-bit sample of `data` (delta-coded by the caller).
struct XmFile {
    // Each header states its own size, and a reader has to step by that number. build() writes its
    // fields at fixed offsets, so these may be raised but not lowered below the last field set:
    // the instrument header needs at least 234 bytes.
    u32 headerSize = 276, patternHeaderSize = 9, instrumentHeaderSize = 263, sampleHeaderSize = 40;
    u16 version = 0x0104;
    u32 channels = 2, rows = 4, samples = 1;
    Bytes packed = {};
    // Each byte is the difference from the value before, so 1, 1, 1, 1 loads as 1, 2, 3, 4.
    Bytes data = {1, 1, 1, 1};
    std::string magic = "Extended Module: ";

    // Writes the song header, the pattern, the instrument header, the sample headers and the
    // sample data in that order. With the usual sizes the pattern header is at 336 and the
    // instrument header at 345 plus the packed bytes, offsets that later tests work out for
    // themselves.
    Bytes build() const {
        Bytes b;
        putText(b, 0, magic);
        putText(b, 17, "hand made");
        b.resize(60);
        b[37] = 0x1A;
        put16le(b, 58, version);
        put32le(b, 60, headerSize);
        put16le(b, 64, 1);
        put16le(b, 68, channels);
        put16le(b, 70, 1);
        put16le(b, 72, 1);
        put16le(b, 74, 1);
        put16le(b, 76, 5);
        put16le(b, 78, 130);
        // The header size counts from its own field at 60, not from the start of the file, so the
        // usual 276 ends at 336.
        b.resize(60 + headerSize);
        std::size_t p = b.size();
        b.resize(p + patternHeaderSize);
        put32le(b, p, patternHeaderSize);
        put16le(b, p + 5, rows);
        put16le(b, p + 7, u32(packed.size()));
        b.insert(b.end(), packed.begin(), packed.end());
        std::size_t i = b.size();
        b.resize(i + instrumentHeaderSize);
        put32le(b, i, instrumentHeaderSize);
        putText(b, i + 4, "instrument");
        put16le(b, i + 27, samples);
        put32le(b, i + 29, sampleHeaderSize);
        // From here come the sample map for 96 notes, the volume points at 96 and the panning
        // points at 144, with 48 bytes for each envelope. The point counts are at 192 and 193, the
        // flags at 200 and 201.
        std::size_t block = i + 33;
        b[block + 192] = 2; // volume envelope (0, 32) (10, 16)
        // The first point's tick stays 0. Loading doubles the heights, so the second point's 16
        // becomes 32.
        put16le(b, block + 98, 32);
        put16le(b, block + 100, 10);
        put16le(b, block + 102, 16);
        b[block + 200] = ENV_ON;
        // All sample headers come before any sample data, hence two loops. Every sample gets the
        // same header and the same bytes.
        for (u32 s = 0; s < samples; ++s) {
            std::size_t h = b.size();
            b.resize(h + sampleHeaderSize);
            put32le(b, h, u32(data.size()));
            b[h + 12] = 48;
            b[h + 15] = 128;
            putText(b, h + 18, "sample");
        }
        for (u32 s = 0; s < samples; ++s)
            b.insert(b.end(), data.begin(), data.end());
        return b;
    }
};

// From 0x60 up the upper nibble of a volume byte picks the command and the lower one its amount:
// 0x63 becomes 0xA 0x03 and 0x84 becomes 0xE 0xB4. 0x10 to 0x50 set the volume, 0 to 64. Slides by
// nothing, such as 0x60, and values without a meaning, such as 0x55, give no command and therefore
// come back as 0, not as the byte they were.
TEST_F(XmFormat, VolumeColumnBothWays) {
    struct Case {
        u8 volume, command, parameter, back; // back: the column the writer makes of it
    };
    const Case cases[] = {
        {0x00, 0, 0, 0},          {0x0F, 0, 0, 0},         {0x10, 0xC, 0, 0x10},
        {0x50, 0xC, 0x40, 0x50},  {0x51, 0, 0, 0},         {0x55, 0, 0, 0},
        {0x5F, 0, 0, 0},          {0x60, 0, 0, 0},         {0x63, 0xA, 0x03, 0x63},
        {0x70, 0, 0, 0},          {0x7F, 0xA, 0xF0, 0x7F}, {0x80, 0, 0, 0},
        {0x84, 0xE, 0xB4, 0x84},  {0x9A, 0xE, 0xAA, 0x9A}, {0xA5, 0x4, 0x50, 0xA5},
        {0xB6, 0x4, 0x06, 0xB6},  {0xC7, 0xE, 0x87, 0xC7}, {0xD8, 0x19, 0x08, 0xD8},
        {0xE9, 0x19, 0x90, 0xE9}, {0xF3, 0x3, 0x30, 0xF3},
    };
    for (const Case& c : cases) {
        u8 command = 99, parameter = 99;
        xmVolumeToCommand(c.volume, command, parameter);
        EXPECT_EQ(command, c.command) << std::hex << int(c.volume);
        EXPECT_EQ(parameter, c.parameter) << std::hex << int(c.volume);
        EXPECT_EQ(xmCommandToVolume(command, parameter), c.back) << std::hex << int(c.volume);
    }
    EXPECT_EQ(xmCommandToVolume(0x1, 0x20), 0); // portamento up has no column form
    // 0x70 is above the full volume 0x40, so it is written as the highest volume the column has.
    EXPECT_EQ(xmCommandToVolume(0xC, 0x70), 0x50);
}

// Saves a song, reads it back and compares it field by field. Two losses are expected and are
// copied into the original before the events are compared: the slide 0x24 returns as 0xA, and the
// left command 0x1 is gone because the volume column cannot express it.
TEST_F(XmFormat, RoundTripKeepsWhatXmHolds) {
    zktest::ModuleBuilder b(5, 33);
    Module& m = b.module();
    // The 20 letters here and the 22 of the instrument name fill their fields in the file
    // completely, so a lost last letter would show.
    std::strcpy(m.songName, "Twenty characters!!!");
    b.speed(4).tempo(177).linear();
    int a = b.addInstrument({.length = 300,
                             .loopMode = LOOP_PINGPONG,
                             .loopBegin = 20,
                             .loopEnd = 280,
                             .defaultVolume = 50,
                             .baseFrequency = 16726,
                             .baseNote = 50,
                             .panning = -64});
    Instrument& ins = b.instrument(a);
    std::strcpy(ins.name, "Twenty-two characters!");
    ins.flags = INSTRUMENT_SAMPLE_PANNING;
    ins.sampleMap[95] = 0;
    b.volumeEnvelope(a, {{{0, 128}, {8, 64}, {20, 0}}, ENV_ON | ENV_SUSTAIN, 1, 0, 0});
    b.panningEnvelope(a, {{{0, -64}, {30, 64}}, ENV_ON | ENV_LOOP, 0, 0, 1});
    ins.fadeout = 700;
    ins.vibratoType = 1;
    ins.vibratoSweep = 10;
    ins.vibratoDepth = 12;
    ins.vibratoSpeed = 30;
    b.addPattern(64);
    // The orders run against the pattern numbers, so mixing up position and pattern would be
    // noticed.
    b.order({1, 0});
    b.note(0, 0, 0, 0, a).right(0, 0, 0, 0x8, 0x7F).left(0, 0, 0, 0xC, 0x40);
    b.note(0, 32, 4, 95, 0).right(0, 32, 4, 0x24, 0x0F).left(0, 32, 4, 0x1, 0x20);
    b.note(1, 3, 2, NOTE_OFF, 0).left(1, 3, 2, 0x19, 0x30);
    b.note(1, 4, 1, NOTE_NONE, a);
    ASSERT_EQ(writing("R.XM", [&](pc::dos::Handle h) { return writeXmModule(h, m); }), kFileOk);
    // Saving leaves the song in memory as it was.
    EXPECT_EQ(eventAt(m, m.patterns[0], 32, 4).rightCommand, 0x24);
    ModulePtr r(reading("R.XM", readXmModule));
    ASSERT_TRUE(r) << fileErrorMessage(FileError);
    EXPECT_STREQ(r->songName, m.songName);
    EXPECT_EQ(r->flags, MODULE_LINEAR_FREQUENCIES | MODULE_FORMAT_RULES | MODULE_FROM_XM);
    EXPECT_EQ(r->initialSpeed, 4);
    EXPECT_EQ(r->initialTempo, 177);
    EXPECT_EQ(r->patternWidth, 6); // written even
    ASSERT_EQ(r->positionCount, 2);
    EXPECT_EQ(r->orders[0].pattern, 1);
    ASSERT_EQ(r->patternCount, 2);
    EXPECT_EQ(r->patterns[0].lastRow, 32);
    // Everything but the dropped left command survives; the S3M-only slide
    // comes back as XM's own.
    eventAt(m, m.patterns[0], 32, 4).rightCommand = 0xA;
    eventAt(m, m.patterns[0], 32, 4).leftCommand = 0;
    eventAt(m, m.patterns[0], 32, 4).leftParameter = 0;
    for (int p = 0; p < 2; ++p)
        for (int row = 0; row <= m.patterns[p].lastRow; ++row)
            for (int t = 0; t < 5; ++t)
                EXPECT_TRUE(sameEvent(eventAt(m, m.patterns[p], row, t),
                                      eventAt(*r, r->patterns[p], row, t)))
                    << p << " " << row << " " << t;
    const Instrument& ri = r->instruments[0];
    EXPECT_STREQ(ri.name, ins.name);
    expectSameEnvelope(ins.volumeEnvelope, ri.volumeEnvelope, "volume");
    expectSameEnvelope(ins.panningEnvelope, ri.panningEnvelope, "panning");
    EXPECT_EQ(ri.fadeout, 700);
    EXPECT_EQ(ri.vibratoType, 1);
    EXPECT_EQ(ri.vibratoSweep, 10);
    EXPECT_EQ(ri.vibratoDepth, 12);
    EXPECT_EQ(ri.vibratoSpeed, 30);
    const Sample& s = ri.samples[0];
    const Sample& o = ins.samples[0];
    EXPECT_EQ(s.loopMode, LOOP_PINGPONG);
    EXPECT_EQ(s.loopBegin, 20u);
    EXPECT_EQ(s.loopEnd, 280u);
    EXPECT_EQ(s.panning, -64);
    EXPECT_EQ(s.defaultVolume, 50);
    // The pitch is kept, as a relative note and a finetune (the note-0
    // period fixes the pitch of every note).
    EXPECT_NEAR(s.linearBase, o.linearBase, 1);
    EXPECT_EQ(sampleBytes(s), sampleBytes(o));
}

// Looks at the saved bytes themselves, because a round trip would not notice a mistake that reader
// and writer share.
TEST_F(XmFormat, WriterDetails) {
    zktest::ModuleBuilder b(5, 2);
    Module& m = b.module();
    b.addPattern(3); // all empty
    b.order({0, 1});
    b.note(0, 0, 0, 10, 0);
    ASSERT_EQ(writing("W.XM", [&](pc::dos::Handle h) { return writeXmModule(h, m); }), kFileOk);
    Bytes f = get("W.XM");
    EXPECT_EQ(getU16le(f.data() + 68), 6);
    // The first pattern header stands behind 60 + 276 bytes of song header.
    std::size_t p = 336;
    EXPECT_EQ(getU32le(f.data() + p), 9u);
    u16 size = getU16le(f.data() + p + 7);
    // Row 0: note, four empty events, the padding channel; row 1: six empties.
    const Bytes expected = {0x81, 11,   0x80, 0x80, 0x80, 0x80, 0x80,
                            0x80, 0x80, 0x80, 0x80, 0x80, 0x80};
    // Thirteen bytes: 2 for the note, 5 for the rest of row 0 and 6 for row 1. Note 10 is stored
    // as 11 because file notes count from 1.
    ASSERT_EQ(size, expected.size());
    EXPECT_EQ(Bytes(f.begin() + long(p) + 9, f.begin() + long(p) + 9 + size), expected);
    std::size_t q = p + 9 + size;
    EXPECT_EQ(getU16le(f.data() + q + 5), 3);
    EXPECT_EQ(getU16le(f.data() + q + 7), 0); // an all-empty pattern has no data
    ModulePtr r(reading("W.XM", readXmModule));
    ASSERT_TRUE(r);
    EXPECT_EQ(r->patterns[1].events, nullptr);
}

// Fills every event of 300 rows, of which 256 are kept. Even at six bytes an event, a mask and
// five fields, 256 rows of 32 channels take 49152 bytes and fit the pattern's 16-bit size word.
// The last kept event has note 1 + 286 % 90 = 17, which shows that rows and channels are still in
// step at the cut.
TEST_F(XmFormat, PatternsLongerThanXmHoldsAreCutAt256Rows) {
    zktest::ModuleBuilder b(32, 300);
    for (int r = 0; r < 300; ++r)
        for (int t = 0; t < 32; ++t)
            b.note(0, r, t, 1 + (r + t) % 90, 1).right(0, r, t, 0xF, 1).left(0, r, t, 0xC, 9);
    ASSERT_EQ(writing("L.XM", [&](pc::dos::Handle h) { return writeXmModule(h, b.module()); }),
              kFileOk);
    ModulePtr r(reading("L.XM", readXmModule));
    ASSERT_TRUE(r) << fileErrorMessage(FileError);
    EXPECT_EQ(r->patterns[0].lastRow, 255);
    EXPECT_EQ(eventAt(*r, r->patterns[0], 255, 31).note, 1 + (255 + 31) % 90);
}

// Panning is stored as 128 + 2 * pan, held to one byte: 10 gives 148, and 64 would give 256 and
// becomes 255.
TEST_F(XmFormat, SamplePanningOnWriting) {
    const std::pair<int, u8> cases[] = {{64, 255}, {-64, 0}, {0, 128}, {10, 148}};
    for (auto [pan, stored] : cases) {
        InstrumentHolder ins;
        createSamples(ins.i, 1);
        setSampleDefaults(ins.i.samples[0]);
        ins.i.samples[0].panning = pan;
        ASSERT_EQ(writing("P.XI", [&](pc::dos::Handle h) { return writeXiInstrument(h, ins.i); }),
                  0);
        // The byte lies behind the 66-byte file header, 230 bytes of instrument data and the
        // 2-byte sample count, at offset 15 of the first sample header.
        EXPECT_EQ(get("P.XI")[66 + 230 + 2 + 15], stored) << pan;
    }
}

// With its top bit set, an event's first byte is a mask of the fields that follow: 1 note, 2
// instrument, 4 volume, 8 command, 16 parameter. Without that bit it is the note itself and the
// other four fields follow, as in the first case. File note 1 loads as 0, 97 is key off, and 98
// counts as no note.
TEST_F(XmFormat, EventDecoding) {
    struct Case {
        const char* what;
        Bytes packed;
        PatternEvent event;
    };
    const Case cases[] = {
        {"key off", {97, 0, 0, 0, 0}, {NOTE_OFF, 0, 0, 0, 0, 0}},
        {"note 0 with an instrument", {0x82, 3}, {NOTE_NONE, 3, 0, 0, 0, 0}},
        {"note above key off", {0x81, 98}, {NOTE_NONE, 0, 0, 0, 0, 0}},
        {"C-0", {0x81, 1}, {0, 0, 0, 0, 0, 0}},
        {"set panning halved", {0x98, 0x8, 0xFF}, {NOTE_NONE, 0, 0x8, 0, 0x7F, 0}},
        {"volume column", {0x84, 0x30}, {NOTE_NONE, 0, 0, 0xC, 0, 0x20}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        XmFile x;
        x.rows = 1;
        x.packed = c.packed;
        // The single row needs an event for both channels; a mask with no field bits is an empty
        // one.
        x.packed.push_back(0x80); // channel 1
        put("E.XM", x.build());
        ModulePtr r(reading("E.XM", readXmModule));
        ASSERT_TRUE(r) << fileErrorMessage(FileError);
        EXPECT_TRUE(sameEvent(eventAt(*r, r->patterns[0], 0, 0), c.event));
    }
}

// Most of these files enlarge one header beyond its usual size. A reader that stepped by the usual
// size would look for the next part too early, so the checks go for what lies behind the enlarged
// header: the note, the envelope and the sample bytes.
TEST_F(XmFormat, FilesOfOtherProgramsLoad) {
    struct Case {
        const char* what;
        XmFile file;
    };
    XmFile bigHeader;
    bigHeader.headerSize = 300;
    XmFile bigPattern;
    bigPattern.patternHeaderSize = 12;
    XmFile bigInstrument;
    bigInstrument.instrumentHeaderSize = 300;
    XmFile bigSample;
    bigSample.sampleHeaderSize = 48;
    // With two samples the step from one sample header to the next is tested as well as the step
    // to the data.
    bigSample.samples = 2;
    XmFile upper;
    upper.magic = "EXTENDED MODULE: ";
    const Case cases[] = {{"header 300", bigHeader},
                          {"pattern header 12", bigPattern},
                          {"instrument header 300", bigInstrument},
                          {"sample header 48", bigSample},
                          {"magic in capitals", upper}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        XmFile x = c.file;
        // Eight events fill 4 rows of 2 channels exactly. The second, file note 50, is the 49
        // checked below.
        x.packed = {0x81, 49, 0x81, 50, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80};
        put("O.XM", x.build());
        ModulePtr r(reading("O.XM", readXmModule));
        ASSERT_TRUE(r) << fileErrorMessage(FileError);
        EXPECT_EQ(FileError, kFileOk);
        EXPECT_EQ(eventAt(*r, r->patterns[0], 0, 1).note, 49);
        const Instrument& ins = r->instruments[0];
        ASSERT_EQ(ins.sampleCount, x.samples);
        EXPECT_EQ(ins.volumeEnvelope.points[1].y, 32);
        EXPECT_EQ(sampleBytes(ins.samples[x.samples - 1]), Bytes({1, 2, 3, 4}));
        EXPECT_STREQ(ins.samples[0].name, "sample");
    }
}

TEST_F(XmFormat, DamagedFilesGiveTheirCodes) {
    struct Case {
        const char* what;
        Bytes file;
        u8 code;
    };
    XmFile old;
    old.version = 0x0103;
    XmFile wide;
    wide.channels = 33;
    XmFile many;
    many.samples = 17;
    XmFile overrun;
    overrun.rows = 1;
    // One row of two channels takes two events, so the third has no place to go.
    overrun.packed = {0x80, 0x80, 0x80};
    XmFile tall;
    tall.rows = 2000;
    Bytes noMagic = XmFile{}.build();
    noMagic[3] = 'X';
    Bytes cutHeader = XmFile{}.build();
    // One byte short of the 336 bytes that the song header takes.
    cutHeader.resize(335);
    const Case cases[] = {
        {"version 0x0103", old.build(), kTypeNotSupported},
        {"33 channels", wide.build(), kBadFormat},
        {"17 samples", many.build(), kFileCorrupted},
        {"data after the last row", overrun.build(), kFileCorrupted},
        {"magic", noMagic, kBadFormat},
        {"header cut", cutHeader, kHeaderTruncated},
        {"2000 rows", tall.build(), kFileCorrupted},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        put("D.XM", c.file);
        ModulePtr r(reading("D.XM", readXmModule));
        EXPECT_FALSE(r);
        EXPECT_EQ(FileError, c.code);
    }
    // No refused file may leave a sample registered behind it.
    EXPECT_EQ(registeredSampleCount(), 0);
}

// Files other players load: a last instrument header that stops after its
// sample count, and files cut short, which keep what they hold.
TEST_F(XmFormat, LoadedWhereOtherPlayersLoadThem) {
    XmFile base;
    // Row 0 begins with file note 49 and row 1 with 50, loaded as 48 and 49, so the checks can
    // tell which rows arrived.
    base.packed = {0x81, 49, 0x80, 0x81, 50, 0x80, 0x80, 0x80, 0x80, 0x80};
    // Comes to 355, the start of the instrument header, from which most of the cuts below are
    // measured.
    const std::size_t instrument = 336 + 9 + base.packed.size();
    XmFile noSamples = base;
    noSamples.samples = 0;
    struct Case {
        const char* name;
        Bytes file;
        // The size to keep, with 0 for the whole file.
        std::size_t cutTo;
        u8 code;
        u8 secondRowNote; // NOTE_NONE: that event is not in the file
        bool instrumentName, sample;
    };
    // What survives depends on the place of the cut. Two of the four sample bytes still make a
    // sample, but half a sample header makes none. 20 bytes of instrument header give no name,
    // although its letters are among them. The last cut keeps four packed bytes, so the mask that
    // opens row 1 has lost its note.
    const Case cases[] = {
        {"whole", base.build(), 0, kFileOk, 49, true, true},
        {"a 29-byte last instrument header", noSamples.build(), instrument + 29, kFileOk, 49, true,
         false},
        {"cut inside the sample data", base.build(), instrument + 263 + 40 + 2, kSamplesTruncated,
         49, true, true},
        {"cut inside the sample header", base.build(), instrument + 263 + 20, kSamplesTruncated, 49,
         true, false},
        {"cut inside the instrument header", base.build(), instrument + 20, kSamplesTruncated, 49,
         false, false},
        {"cut inside the pattern", base.build(), 336 + 9 + 4, kSamplesTruncated, NOTE_NONE, false,
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Bytes file = c.file;
        if (c.cutTo) file.resize(c.cutTo);
        put("L.XM", file);
        ModulePtr r(reading("L.XM", readXmModule));
        ASSERT_TRUE(r) << fileErrorMessage(FileError);
        EXPECT_EQ(FileError, c.code);
        ASSERT_TRUE(r->patterns[0].events);
        EXPECT_EQ(eventAt(*r, r->patterns[0], 0, 0).note, 48);
        EXPECT_EQ(eventAt(*r, r->patterns[0], 1, 0).note, c.secondRowNote);
        // The count stays what the song header states, even where the file ends before the
        // instrument.
        ASSERT_EQ(r->instrumentCount, 1);
        EXPECT_EQ(std::string(r->instruments[0].name) == "instrument", c.instrumentName);
        EXPECT_EQ(r->instruments[0].sampleCount != 0 && r->instruments[0].samples[0].length != 0,
                  c.sample);
    }
}

TEST_F(XmFormat, ZeroSpeedAndTempoStartAtTheDefaults) {
    Bytes f = XmFile{}.build();
    // The words at 76 and 78 are the starting speed and tempo; 0 in them is replaced by 6 and 125.
    put16le(f, 76, 0);
    put16le(f, 78, 0);
    put("Z.XM", f);
    ModulePtr r(reading("Z.XM", readXmModule));
    ASSERT_TRUE(r);
    EXPECT_EQ(r->initialSpeed, 6);
    EXPECT_EQ(r->initialTempo, 125);
}

// An XM header of one position, speed 6, tempo 125.
Bytes xmHeader(u32 channels, u32 patterns, u32 instruments) {
    Bytes b;
    putText(b, 0, "Extended Module: ");
    // Growing to the full 336 bytes sets the fields not written below to 0, the order list among
    // them, so the one position plays pattern 0.
    b.resize(336);
    put16le(b, 58, 0x0104);
    put32le(b, 60, 276);
    put16le(b, 64, 1);
    put16le(b, 68, channels);
    put16le(b, 70, patterns);
    put16le(b, 72, instruments);
    put16le(b, 76, 6);
    put16le(b, 78, 125);
    return b;
}

// A header of a few bytes per pattern that claims 1024 rows of 32 channels:
// the events the file could not have described are refused, not allocated.
Bytes claimingPatterns(u32 patterns, bool note) {
    Bytes b = xmHeader(32, patterns, 0);
    for (u32 p = 0; p < patterns; ++p) {
        std::size_t at = b.size();
        put32le(b, at, 9);
        // 1024 rows of 32 channels are 32768 events of 6 bytes, or 192 KB, described by one or two
        // packed bytes.
        put16le(b, at + 5, 1024);
        put16le(b, at + 7, note ? 2 : 1);
        if (note)
            b.insert(b.end(), {0x81, 49});
        else
            b.push_back(0x80);
    }
    return b;
}

// The limit weighs the memory for events against the size of the file. 20 patterns with a note
// claim 3840 KB from 556 bytes and load; 400 claim 75 MB from 4736 bytes and are refused as
// corrupted. The 4000 without a note load because they need no events of their own.
TEST_F(XmFormat, PatternsClaimingMoreThanTheFileHoldsAreRefused) {
    struct Case {
        u32 patterns;
        bool note;
        bool loads;
    };
    // 192 KB of events per 11 bytes of file: 20 fit the allowance, 400 do
    // not; empty ones share their rows, however many.
    const Case cases[] = {{20, true, true}, {400, true, false}, {4000, false, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.patterns);
        put("BIG.XM", claimingPatterns(c.patterns, c.note));
        ModulePtr m(reading("BIG.XM", readXmModule));
        EXPECT_EQ(bool(m), c.loads);
        if (m) {
            // The last pattern is the one to look at, as it shows that the reader got through the
            // whole list.
            const Pattern& last = m->patterns[c.patterns - 1];
            EXPECT_EQ(last.lastRow, 1023);
            EXPECT_EQ(eventsShared(last), !c.note);
            EXPECT_EQ(eventAt(*m, last, 0, 0).note, c.note ? 48 : NOTE_NONE);
        } else {
            EXPECT_EQ(FileError, kFileCorrupted);
        }
    }
}

// Instruments whose envelopes run to tick 65535: 256 KB of tables from
// 303 bytes of file each.
Bytes longEnvelopes(u32 instruments) {
    // No patterns are stated, so the envelope tables are the one large thing the file asks for.
    Bytes b = xmHeader(2, 0, instruments);
    for (u32 i = 0; i < instruments; ++i) {
        std::size_t at = b.size();
        b.resize(at + 263 + 40);
        put32le(b, at, 263);
        put16le(b, at + 27, 1);
        put32le(b, at + 29, 40);
        std::size_t block = at + 33;
        // Sets the points (0, 32) and (65535, 0) in both envelopes. The last tick fixes the table
        // length at 65536, one entry for each tick from 0 up.
        for (std::size_t envelope : {block + 96, block + 144}) {
            put16le(b, envelope + 2, 32);
            put16le(b, envelope + 4, 65535);
        }
        b[block + 192] = b[block + 193] = 2;
        b[block + 200] = b[block + 201] = ENV_ON;
    }
    return b;
}

// 20 instruments ask for 5 MB of tables and load. 255 ask for almost 64 MB from a file of about 76
// KB and are refused.
TEST_F(XmFormat, EnvelopeTablesCountAgainstTheFile) {
    const std::pair<u32, bool> cases[] = {{20, true}, {255, false}};
    for (auto [instruments, loads] : cases) {
        SCOPED_TRACE(instruments);
        put("E.XM", longEnvelopes(instruments));
        ModulePtr m(reading("E.XM", readXmModule));
        EXPECT_EQ(bool(m), loads);
        if (m) {
            EXPECT_EQ(m->instruments[instruments - 1].volumeEnvelope.tableLength, 65536);
        } else {
            EXPECT_EQ(FileError, kFileCorrupted);
        }
    }
}

TEST_F(XmFormat, DataEndingInsideAnEventOrEnvelopeIsKeptInBounds) {
    XmFile x;
    x.rows = 1;
    x.packed = {0x81, 49, 0x9F, 50}; // the second event lacks three of its fields
    Bytes f = x.build();
    // The instrument header follows the 4 packed bytes at 349, so the block starts at 382.
    std::size_t block = 336 + 9 + x.packed.size() + 33;
    // 40 points are more than an envelope holds, so the count is held to ENVELOPE_POINTS. Sustain
    // point 30 then lies outside; its flag is dropped while the envelope itself stays on.
    f[block + 192] = 40; // volume points
    f[block + 194] = 30; // sustain point
    f[block + 200] = ENV_ON | ENV_SUSTAIN;
    put("B.XM", f);
    ModulePtr r(reading("B.XM", readXmModule));
    ASSERT_TRUE(r) << fileErrorMessage(FileError);
    EXPECT_EQ(eventAt(*r, r->patterns[0], 0, 0).note, 48);
    // An event that the data breaks off inside is dropped whole, although its note byte is
    // present.
    EXPECT_EQ(eventAt(*r, r->patterns[0], 0, 1).note, NOTE_NONE);
    const Envelope& e = r->instruments[0].volumeEnvelope;
    EXPECT_EQ(e.pointCount, ENVELOPE_POINTS);
    EXPECT_EQ(e.flags, ENV_ON);
}

// Saves an instrument with an 8-bit and a 16-bit sample, reads it back, then spoils the magic.
// Here the magic must match in case, whereas a module's may be written in capitals.
TEST_F(XmFormat, InstrumentFilesRoundTripAndCheckTheirMagic) {
    InstrumentHolder ins;
    std::strcpy(ins.i.name, "Bell");
    createSamples(ins.i, 2);
    for (int s = 0; s < 2; ++s) {
        Sample& x = ins.i.samples[s];
        setSampleDefaults(x);
        std::strcpy(x.name, s ? "wide" : "narrow");
        x.flags = s ? SAMPLE_16BIT : 0;
        // Length and loop points are in bytes here, so the 16-bit sample holds 32 values and its
        // loop points have to be even.
        x.length = 64;
        x.loopMode = LOOP_FORWARD;
        x.loopBegin = 8;
        x.loopEnd = 40;
        x.panning = s ? 20 : -20;
        // The buffer must exist before the loop fills it. Adding s makes the two samples differ in
        // every byte, so swapped data would show.
        soundDevice.allocateSample(&x, 64);
        for (int k = 0; k < 64; ++k)
            x.data[k] = u8(k * 37 + s);
    }
    ins.i.sampleMap[40] = 1;
    ins.i.fadeout = 256;
    ASSERT_EQ(writing("I.XI", [&](pc::dos::Handle h) { return writeXiInstrument(h, ins.i); }), 0);
    InstrumentHolder back;
    ASSERT_EQ(reading("I.XI", [&](kvb::ByteSource& h) { return readXiInstrument(h, back.i); }),
              kFileOk);
    EXPECT_STREQ(back.i.name, "Bell");
    // Expected after reading, although the test does not set this flag on the instrument it saves.
    EXPECT_TRUE(back.i.flags & INSTRUMENT_SAMPLE_PANNING);
    ASSERT_EQ(back.i.sampleCount, 2);
    EXPECT_EQ(back.i.sampleMap[40], 1);
    EXPECT_EQ(back.i.fadeout, 256);
    for (int s = 0; s < 2; ++s) {
        EXPECT_STREQ(back.i.samples[s].name, ins.i.samples[s].name);
        EXPECT_EQ(back.i.samples[s].panning, ins.i.samples[s].panning);
        EXPECT_EQ(back.i.samples[s].flags, ins.i.samples[s].flags);
        EXPECT_EQ(sampleBytes(back.i.samples[s]), sampleBytes(ins.i.samples[s]));
    }
    Bytes f = get("I.XI");
    // Nine bytes cover the word Extended and the space behind it, so only letters of the magic
    // change.
    for (std::size_t k = 0; k < 9; ++k)
        f[k] = u8(std::toupper(f[k]));
    put("U.XI", f);
    InstrumentHolder upper;
    EXPECT_EQ(reading("U.XI", [&](kvb::ByteSource& h) { return readXiInstrument(h, upper.i); }),
              kBadFormat);
}

} // namespace
