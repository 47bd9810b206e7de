/*
 * Builds small S3M songs and an S3I instrument byte by byte, varies or damages a part at a time,
 * and checks what the readers make of them. S3mFile describes a song through plain fields with
 * loadable defaults: a test changes a few, build() turns them into file bytes, and load() or the
 * fixture's put() and reading() pass them to the reader. Results show in two places: the module,
 * null when the file is refused, and the shared FileError, which can also report a truncation for
 * a module that did load. Tests that want the code therefore compare it right after their own
 * read.
 */
#include "formats/FormatFixture.h"
#include "formats/ModuleCompare.h"
#include "sound/SubSongs.h"

#include "sound/formats/S3mFormat.h"
#include <functional>

using namespace kvb;
using namespace fmttest;

namespace {

struct S3mFormat : FormatFixture {};

// A hand-made S3M: header, orders, one instrument, patterns with the given
// packed rows, an optional panning table, all laid out on 16-byte paragraphs.
struct S3mFile {
    // The defaults make a very small song that still loads: one order naming one pattern, which
    // holds a single row end.
    Bytes orders = {0};
    std::vector<Bytes> patterns = {{0}};
    // One byte per channel slot: 0 to 7 stand for the left side, 8 to 15 for the right, and 16 or
    // more, here 255, leaves the slot disabled. The constructor enables slots 0 and 1.
    std::vector<u8> channels = std::vector<u8>(32, 255);
    Bytes panning = {}; // 16 entries when present
    u8 type = 16;
    // 2 marks the sample data as unsigned, 1 as signed. The default data below is centred on 0x80
    // to match.
    u16 sampleFormat = 2;
    u8 instrumentType = 1;
    // The length and loop points count sample values, so 16-bit or stereo data needs more bytes
    // than length says. Nothing here makes them agree with data, which lets a test claim more than
    // it stores.
    u32 length = 4, c2 = 8363, loopBegin = 0, loopEnd = 0;
    // Bit 0 turns the loop on, bit 1 marks stereo and bit 2 marks 16-bit data, so 5 is a looped
    // 16-bit sample.
    u8 flags = 0;
    Bytes data = {0x80, 0x90, 0x70, 0x80};
    // Chooses what a pattern's length word says: 67 packed bytes are announced as 69 when true and
    // as 67 when false.
    bool lengthCountsItself = true;

    S3mFile() {
        channels[0] = 0;
        channels[1] = 8;
    }
    // Rounds the size up to a multiple of 16 with zero bytes, for example 101 to 112; a size
    // already on a boundary stays. Whatever a paragraph pointer names needs this first, since the
    // pointer is the offset divided by 16 and would lose the remainder.
    static void align(Bytes& b) { b.resize((b.size() + 15) / 16 * 16); }

    // Lays the file out front to back and fills in each pointer once its target's offset is known.
    // With the defaults the order is at 96, the pointers at 97, the instrument at 112 (paragraph
    // 7), the pattern at 192 (paragraph 12) and the sample data at 208 (paragraph 13).
    Bytes build() const {
        Bytes b(96, 0);
        putText(b, 0, "hand made");
        b[28] = 0x1A;
        b[29] = type;
        put16le(b, 32, u32(orders.size()));
        put16le(b, 34, 1);
        put16le(b, 36, u32(patterns.size()));
        put16le(b, 42, sampleFormat);
        putText(b, 44, "SCRM");
        b[49] = 3;
        b[50] = 140;
        // 252 tells the reader that a panning table stands right behind the pointers.
        b[53] = panning.empty() ? 0 : 252;
        for (int c = 0; c < 32; ++c)
            b[64 + std::size_t(c)] = channels[std::size_t(c)];
        b.insert(b.end(), orders.begin(), orders.end());
        std::size_t pointers = b.size();
        // Reserves a 16-bit pointer for the instrument and one for each pattern, patched further
        // down. Their place is kept as an offset because the vector grows in between and would
        // invalidate an iterator.
        b.resize(pointers + 2 + 2 * patterns.size());
        b.insert(b.end(), panning.begin(), panning.end());
        align(b);
        put16le(b, pointers, u32(b.size() / 16));
        std::size_t ins = b.size();
        b.resize(ins + 80);
        b[ins] = instrumentType;
        put32le(b, ins + 16, length);
        put32le(b, ins + 20, loopBegin);
        put32le(b, ins + 24, loopEnd);
        b[ins + 28] = 50;
        b[ins + 31] = flags;
        put32le(b, ins + 32, c2);
        putText(b, ins + 48, "instrument");
        putText(b, ins + 76, "SCRS");
        for (std::size_t p = 0; p < patterns.size(); ++p) {
            align(b);
            put16le(b, pointers + 2 + 2 * p, u32(b.size() / 16));
            std::size_t at = b.size();
            b.resize(at + 2);
            put16le(b, at, u32(patterns[p].size() + (lengthCountsItself ? 2 : 0)));
            b.insert(b.end(), patterns[p].begin(), patterns[p].end());
        }
        align(b);
        // The paragraph number of the data has 24 bits, split with the high byte at 13 in front of
        // the low word at 14.
        u32 para = u32(b.size() / 16);
        b[ins + 13] = u8(para >> 16);
        put16le(b, ins + 14, para & 0xFFFF);
        b.insert(b.end(), data.begin(), data.end());
        return b;
    }
};

// Writes the song under one fixed name, so each call replaces the file of the call before. The
// fixture is passed in because this function stands outside the test classes.
ModulePtr load(FormatFixture& f, const S3mFile& s) {
    f.put("T.S3M", s.build());
    return ModulePtr(f.reading("T.S3M", readS3mModule));
}

// Checks the translation of effect letters without a file. A letter travels as its number, A being
// 1, so X arrives as 24. S commands become command 0xE with the upper nibble renumbered and the
// lower one kept: SB2 turns into 0xE 0x62. X80 has its parameter halved to 0x40, and the letters M
// and Z give 0 and 0.
TEST_F(S3mFormat, CommandsMapToTheLibrary) {
    struct Case {
        char letter;
        u8 info, command, parameter;
    };
    // Q00 is a retrigger too: it repeats the memory Scream Tracker 3 shares.
    const Case cases[] = {
        {'A', 6, 0x28, 6},       {'B', 2, 0xB, 2},        {'C', 0x10, 0xD, 0x10},
        {'D', 0x0F, 0x24, 0x0F}, {'E', 3, 0x26, 3},       {'F', 4, 0x25, 4},
        {'G', 9, 0x3, 9},        {'H', 0x44, 0x4, 0x44},  {'I', 0x21, 0x1D, 0x21},
        {'J', 0x37, 0x0, 0x37},  {'K', 1, 0x27, 1},       {'L', 2, 0x5, 2},
        {'O', 8, 0x9, 8},        {'Q', 0x05, 0x1B, 0x05}, {'Q', 0x15, 0x1B, 0x15},
        {'R', 0x22, 0x7, 0x22},  {'S', 0xB2, 0xE, 0x62},  {'S', 0x13, 0xE, 0x33},
        {'S', 0x24, 0xE, 0x54},  {'S', 0x31, 0xE, 0x41},  {'S', 0x42, 0xE, 0x72},
        {'S', 0xA5, 0xE, 0x05},  {'S', 0x03, 0xE, 0x03},  {'S', 0x8F, 0xE, 0x8F},
        {'S', 0xD2, 0xE, 0xD2},  {'S', 0x64, 0xE, 0xF4},  {'T', 0x80, 0xF, 0x80},
        {'U', 0x11, 0x1E, 0x11}, {'V', 0x30, 0x10, 0x30}, {'X', 0x80, 0x8, 0x40},
        {'M', 5, 0, 0},          {'Z', 5, 0, 0},          {'Q', 0x00, 0x1B, 0x00},
    };
    for (const Case& c : cases) {
        // 99 appears in no expected column, so an output the function leaves unwritten fails the
        // check.
        u8 command = 99, parameter = 99;
        mapS3mCommand(u8(c.letter - 'A' + 1), c.info, command, parameter);
        EXPECT_EQ(command, c.command) << c.letter << std::hex << int(c.info);
        EXPECT_EQ(parameter, c.parameter) << c.letter << std::hex << int(c.info);
    }
}

// The first load takes the panning from the channel bytes; the second loads the same song with a
// panning table, whose valid entries override them.
TEST_F(S3mFormat, HeaderOrdersChannelsAndPanning) {
    S3mFile s;
    // Three of the five entries name patterns, so three positions remain and pattern 2 moves up to
    // index 2.
    s.orders = {0, 1, 255, 2, 254};
    s.patterns = {{0}, {0}, {0}};
    std::fill(s.channels.begin(), s.channels.end(), 255);
    // The width is the highest enabled slot plus one, so slot 5 makes it 6. Byte 3 lies on the
    // left side and gives -48, byte 12 on the right and gives 48.
    s.channels[0] = 3;
    s.channels[5] = 12;
    ModulePtr m = load(*this, s);
    ASSERT_TRUE(m) << fileErrorMessage(FileError);
    EXPECT_STREQ(m->songName, "hand made");
    EXPECT_EQ(m->initialSpeed, 3);
    EXPECT_EQ(m->initialTempo, 140);
    ASSERT_EQ(m->positionCount, 3);
    EXPECT_EQ(m->orders[2].pattern, 2);
    EXPECT_EQ(m->patternWidth, 6);
    EXPECT_EQ(m->initialPanning[0], -48);
    EXPECT_EQ(m->initialPanning[5], 48);
    EXPECT_EQ(m->initialPanning[3], 48); // disabled: the default

    s.panning = Bytes(16, 0);
    // Bit 5 marks an entry as valid; the low four bits give the place, from 0, loaded as -64, to
    // 15, loaded as 64.
    s.panning[0] = 0x20;      // hard left
    s.panning[5] = 0x20 | 15; // hard right
    s.panning[1] = 7;         // bit 5 clear: ignored
    ModulePtr p = load(*this, s);
    ASSERT_TRUE(p) << fileErrorMessage(FileError);
    EXPECT_EQ(p->initialPanning[0], -64);
    EXPECT_EQ(p->initialPanning[5], 64);
    EXPECT_EQ(p->initialPanning[1], 48);
}

// 255 ends the song and 254 is skipped; the orders after an end stay
// reachable as a further song, unless the pattern that ends the song has a
// flow of its own that a jump back would change.
TEST_F(S3mFormat, OrderEndEndsTheSongAndKeepsWhatFollows) {
    // One row end is all this pattern stores, yet it plays 64 rows, so two of them in a song make
    // the 128 expected below.
    const Bytes plain = {0};
    // Leaves on row 10 and so plays 11 rows: in the last case 64 + 11 gives 75.
    const Bytes breaks = [] {
        Bytes p(10, 0);                     // rows 0..9 empty
        p.insert(p.end(), {0x80, 3, 0, 0}); // C00 on row 10
        return p;
    }();
    struct Case {
        const char* name;
        Bytes orders;
        std::vector<Bytes> patterns;
        std::vector<u32> songRows; // rows each song plays, main song first
        // Entries left once 254 and 255 are taken out and, where the ending pattern breaks, once
        // everything behind the end is dropped: {0, 1, 255, 0} keeps 2.
        u16 positions;
    };
    const Case cases[] = {
        {"an end and a song after it",
         {0, 1, 255, 255, 2, 255},
         {plain, plain, plain},
         {128, 64},
         3},
        {"254 is skipped", {0, 254, 1, 2}, {plain, plain, plain}, {192}, 3},
        {"an end first", {255, 0, 1}, {plain, plain}, {128}, 2},
        {"an end at the end", {0, 1, 255}, {plain, plain}, {128}, 2},
        {"the ending pattern plays again later", {0, 255, 0, 1}, {plain, plain}, {64, 128}, 3},
        {"the ending pattern breaks: the orders end there",
         {0, 1, 255, 0},
         {plain, breaks},
         {75},
         2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        S3mFile f;
        f.orders = c.orders;
        f.patterns = c.patterns;
        ModulePtr m = load(*this, f);
        ASSERT_TRUE(m) << fileErrorMessage(FileError);
        EXPECT_EQ(m->positionCount, c.positions);
        std::vector<SubSong> songs = findSubSongs(*m);
        // Has to stop the test on a mismatch, because the loop below indexes songRows by the
        // number of songs found.
        ASSERT_EQ(songs.size(), c.songRows.size());
        for (std::size_t i = 0; i < songs.size(); ++i) {
            EXPECT_TRUE(songs[i].length.complete) << i;
            EXPECT_EQ(songs[i].length.rows, c.songRows[i]) << i;
        }
    }
}

TEST_F(S3mFormat, PatternsNoOrderCanNameAreNotBuilt) {
    S3mFile s;
    // An order is one byte, so no number above 255 can be named and 256 of the 300 patterns are
    // built. The check on pattern 255 shows that the last one holds its event and is not merely
    // counted.
    s.patterns = std::vector<Bytes>(300, Bytes{0x20, 0x40, 1, 0});
    ModulePtr m = load(*this, s);
    ASSERT_TRUE(m) << fileErrorMessage(FileError);
    EXPECT_EQ(m->patternCount, 256);
    EXPECT_EQ(eventAt(*m, m->patterns[255], 0, 0).note, 48);
}

// Decodes one hand-packed pattern. In an entry's first byte the low five bits are the channel,
// 0x20 announces a note and an instrument, 0x40 a volume and 0x80 a command with its parameter; a
// 0 ends the row. A note keeps its octave in the upper nibble: 0x45 is 4 * 12 + 5 = 53.
TEST_F(S3mFormat, PatternDecoding) {
    S3mFile s;
    std::fill(s.channels.begin(), s.channels.end(), 255);
    s.channels[0] = 0;
    // Slot 5 makes the song 6 channels wide, so channel 9 lies outside. Its entry must still be
    // read over in full, or the rows behind it would be decoded from the wrong byte.
    s.channels[5] = 8;
    // Row 0: channel 0 note 0x40 instrument 1 volume 32 command X80;
    // row 1: channel 1 note 0x45, channel 9 (beyond the width) note 0x00;
    // row 2: channel 0 note 0x00, a cut and an octave beyond 9.
    s.patterns = {{0xE0, 0x40, 1,    32,   24, 0x80, 0,   0x21, 0x45, 0,    0x29, 0x00,
                   2,    0,    0x20, 0x00, 0,  0x21, 254, 0,    0x22, 0xA3, 1,    0}};
    ModulePtr m = load(*this, s);
    ASSERT_TRUE(m) << fileErrorMessage(FileError);
    const Pattern& p = m->patterns[0];
    EXPECT_EQ(p.lastRow, 63);
    // Inside the width only channels 0 to 2 carry events, so three tracks are enough.
    EXPECT_EQ(m->trackCount, 3);
    EXPECT_TRUE(sameEvent(eventAt(*m, p, 0, 0), PatternEvent{48, 1, 0x8, 0xC, 0x40, 32}));
    EXPECT_EQ(eventAt(*m, p, 1, 1).note, 53);
    EXPECT_EQ(eventAt(*m, p, 2, 0).note, 0);
    EXPECT_EQ(eventAt(*m, p, 2, 1).note, NOTE_OFF);
    // 0xA3 names octave 10: the note is dropped, but the instrument number beside it stays.
    EXPECT_EQ(eventAt(*m, p, 2, 2).note, NOTE_NONE);
    EXPECT_EQ(eventAt(*m, p, 2, 2).instrument, 1);
}

// Loaded data is signed with one channel, so unsigned bytes shift by 0x80 and 0x90 becomes 0x10.
// Loop points end up in bytes: value 2 of a 16-bit sample becomes 4. A stereo pair is averaged,
// rounding down: -4 and -7 give -6, stored as 0xFA. Where the right channel is cut off, the left
// value stands alone, so 20 stays 20.
TEST_F(S3mFormat, SamplesSignedUnsignedAndDamaged) {
    struct Case {
        const char* what;
        u16 format;
        u32 length, c2, loopBegin, loopEnd;
        u8 flags;
        Bytes data;
        Bytes loaded;
        i32 rate;
        // An end past the data is pulled back to it, 90 to 4, and the loop stays on. A loop that
        // also begins past the data is switched off.
        u32 loadedEnd;
        i32 loopMode;
        u8 code;
        i32 sampleFlags = 0;
    };
    // clang-format off
    const Case cases[] = {
        {"unsigned", 2, 4, 8363, 1, 3, 1, {0x80, 0x90, 0x70, 0x81}, {0, 0x10, 0xF0, 1}, 8363, 3, LOOP_FORWARD, kFileOk},
        {"signed", 1, 4, 22050, 0, 0, 0, {0x00, 0x10, 0xF0, 0x01}, {0, 0x10, 0xF0, 1}, 22050, 0, LOOP_OFF, kFileOk},
        {"C2 speed 0", 1, 4, 0, 0, 0, 0, {1, 2, 3, 4}, {1, 2, 3, 4}, 8363, 0, LOOP_OFF, kFileOk},
        {"loop past the data", 1, 4, 8363, 2, 90, 1, {1, 2, 3, 4}, {1, 2, 3, 4}, 8363, 4, LOOP_FORWARD, kFileOk},
        {"loop outside the data", 1, 4, 8363, 6, 90, 1, {1, 2, 3, 4}, {1, 2, 3, 4}, 8363, 4, LOOP_OFF, kFileOk},
        {"cut data", 1, 8, 8363, 0, 0, 0, {1, 2, 3}, {1, 2, 3}, 8363, 0, LOOP_OFF, kSamplesTruncated},
        // Counts are in values: words for 16-bit data.
        {"16-bit unsigned, looped", 2, 2, 8363, 1, 2, 5, {0x00, 0x80, 0xFF, 0x7F}, {0, 0, 0xFF, 0xFF}, 8363, 4,
         LOOP_FORWARD, kFileOk, SAMPLE_16BIT},
        {"16-bit signed", 1, 2, 8363, 0, 0, 4, {0x34, 0x12, 0x00, 0x80}, {0x34, 0x12, 0x00, 0x80}, 8363, 0, LOOP_OFF,
         kFileOk, SAMPLE_16BIT},
        {"16-bit cut inside a value", 1, 2, 8363, 0, 0, 4, {1, 2, 3}, {1, 2}, 8363, 0, LOOP_OFF, kSamplesTruncated,
         SAMPLE_16BIT},
        // Stereo: the left values, then the right ones; the mean stays.
        {"stereo signed", 1, 2, 8363, 0, 0, 2, {10, 0xFC, 30, 0xF9}, {20, 0xFA}, 8363, 0, LOOP_OFF, kFileOk},
        {"stereo unsigned", 2, 2, 8363, 0, 0, 2, {0x80, 0xFF, 0x90, 0x01}, {8, 0}, 8363, 0, LOOP_OFF, kFileOk},
        {"stereo 16-bit", 1, 1, 8363, 0, 0, 6, {0x00, 0x01, 0x00, 0x03}, {0x00, 0x02}, 8363, 0, LOOP_OFF, kFileOk,
         SAMPLE_16BIT},
        {"stereo, right channel cut", 1, 2, 8363, 0, 0, 2, {10, 20, 30}, {20, 20}, 8363, 0, LOOP_OFF,
         kSamplesTruncated},
    };
    // clang-format on
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        S3mFile s;
        s.sampleFormat = c.format;
        s.length = c.length;
        s.c2 = c.c2;
        s.loopBegin = c.loopBegin;
        s.loopEnd = c.loopEnd;
        s.flags = c.flags;
        s.data = c.data;
        ModulePtr m = load(*this, s);
        ASSERT_TRUE(m) << fileErrorMessage(FileError);
        // kSamplesTruncated comes with a module, so a loaded song alone does not prove that the
        // code is kFileOk.
        EXPECT_EQ(FileError, c.code);
        ASSERT_EQ(m->instruments[0].sampleCount, 1);
        const Sample& x = m->instruments[0].samples[0];
        EXPECT_STREQ(m->instruments[0].name, "instrument");
        EXPECT_STREQ(x.name, "instrument");
        EXPECT_EQ(x.flags, c.sampleFlags);
        EXPECT_EQ(x.defaultVolume, 50);
        EXPECT_EQ(x.baseFrequency, c.rate);
        EXPECT_EQ(x.loopEnd, c.loadedEnd);
        EXPECT_EQ(x.loopMode, c.loopMode);
        EXPECT_EQ(sampleBytes(x), c.loaded);
    }
}

TEST_F(S3mFormat, SongsFollowTheirFormatsRulesAndAskForFastSlides) {
    struct Case {
        const char* what;
        u16 flags, version;
        bool fast;
    };
    // Either cause is enough for fast slides: flag 0x40, or the version 0x1300. Version 0x1301
    // without the flag does not bring them.
    const Case cases[] = {
        {"plain", 0, 0x1320, false},
        {"fast slides flag", 0x40, 0x1320, true},
        {"other flags", 0x10, 0x1301, false},
        {"tracker version 0x1300", 0, 0x1300, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Bytes f = S3mFile{}.build();
        // build() leaves the flags and version words at 0, so they are patched in the finished
        // bytes.
        put16le(f, 38, c.flags);
        put16le(f, 40, c.version);
        put("F.S3M", f);
        ModulePtr m(reading("F.S3M", readS3mModule));
        ASSERT_TRUE(m);
        EXPECT_TRUE(m->flags & MODULE_FORMAT_RULES);
        EXPECT_EQ((m->flags & MODULE_FAST_VOLUME_SLIDES) != 0, c.fast);
        // Flag 10h asks for the Amiga's period limits.
        EXPECT_EQ((m->flags & MODULE_AMIGA_LIMITS) != 0, (c.flags & 0x10) != 0);
    }
}

TEST_F(S3mFormat, DamagedFilesGiveTheirCodes) {
    struct Case {
        const char* what;
        Bytes file;
        u8 code;
    };
    S3mFile type17;
    type17.type = 17;
    S3mFile noChannel;
    // 16 is the first value that counts as disabled, so no channel is left.
    std::fill(noChannel.channels.begin(), noChannel.channels.end(), 16);
    S3mFile overrun;
    // 64 row ends use up the pattern; the entry behind them would belong to a 65th row.
    overrun.patterns = {Bytes(64, 0)};
    overrun.patterns[0].insert(overrun.patterns[0].end(), {0x20, 0x40, 1});
    Bytes cut = S3mFile{}.build();
    // One byte short of the 96-byte header.
    cut.resize(95);
    Bytes noScrs = S3mFile{}.build();
    std::string text(noScrs.begin(), noScrs.end());
    // The search cannot stop at the header's SCRM, whose last letter differs, so the instrument's
    // tag is what breaks.
    noScrs[text.find("SCRS")] = 'X';
    const Case cases[] = {
        {"type 17", type17.build(), kBadFormat},
        {"no channel enabled", noChannel.build(), kBadFormat},
        {"entry after the 64th row", overrun.build(), kFileCorrupted},
        {"header cut", cut, kHeaderTruncated},
        {"no SCRS", noScrs, kTypeNotSupported},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        put("D.S3M", c.file);
        ModulePtr m(reading("D.S3M", readS3mModule));
        EXPECT_FALSE(m);
        EXPECT_EQ(FileError, c.code);
    }
}

// Files that other players load: the module comes with what it holds.
TEST_F(S3mFormat, LoadedWhereOtherPlayersLoadThem) {
    // An entry on the last row, ended as every row is.
    Bytes lastRow(63, 0);
    // The 63 row ends pass rows 0 to 62, so this entry lands on row 63 and brings the packed size
    // to 67 bytes.
    lastRow.insert(lastRow.end(), {0x21, 0x40, 1, 0});
    struct Case {
        const char* name;
        // Some of these functions capture lastRow by reference, so the table must not outlive the
        // test body.
        std::function<void(S3mFile&)> make;
        // Counts bytes taken off the end of the file, not the size to keep.
        std::size_t cutTo; // 0: whole
        u8 code;
        const char* warning;
        int row, channel, note; // an event that loads (row -1: none)
        bool sample;            // the instrument's sample loads
    };
    const Case cases[] = {
        {"length counting its own bytes",
         [&](S3mFile& f) {
             f.patterns = {lastRow, lastRow};
         },
         0, kFileOk, nullptr, 63, 1, 48, true},
        {"length not counting its own bytes",
         [&](S3mFile& f) {
             // Taken as counting itself, the word 67 would leave 65 bytes and end this last entry
             // right after its note.
             f.patterns = {lastRow, lastRow};
             f.lengthCountsItself = false;
         },
         0, kFileOk, nullptr, 63, 1, 48, true},
        {"pattern ending inside an entry",
         [](S3mFile& f) {
             // 0xE0 promises a volume and a command that are not there; the entry in front of it
             // must survive.
             f.patterns = {{0x21, 0x40, 1, 0xE0, 0x40, 1}};
         },
         0, kFileOk, nullptr, 0, 1, 48, true},
        {"AdLib instrument", [](S3mFile& f) { f.instrumentType = 2; }, 0, kFileOk, kAdlibWarning,
         -1, 0, 0, false},
        {"cut inside the samples", [&](S3mFile& f) { f.patterns = {lastRow}; }, 2,
         kSamplesTruncated, nullptr, 63, 1, 48, true},
        {"cut inside the second pattern",
         [&](S3mFile& f) {
             // The whole file has 356 bytes. With 80 gone it ends at 276, four bytes into the
             // second pattern at 272, so the first pattern is intact and the sample data is lost
             // entirely.
             f.patterns = {lastRow, lastRow};
         },
         4 + 16 + 60, kSamplesTruncated, nullptr, 63, 1, 48, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        S3mFile f;
        c.make(f);
        Bytes file = f.build();
        if (c.cutTo) file.resize(file.size() - c.cutTo);
        put("L.S3M", file);
        // Cleared so that the text compared below can only come from this read.
        FileWarning = nullptr;
        ModulePtr m(reading("L.S3M", readS3mModule));
        ASSERT_TRUE(m) << fileErrorMessage(FileError);
        EXPECT_EQ(FileError, c.code);
        // The texts, not where they lie: equal literals need not be one copy.
        EXPECT_STREQ(FileWarning ? FileWarning : "", c.warning ? c.warning : "");
        if (c.row >= 0) {
            ASSERT_TRUE(m->patterns[0].events);
            EXPECT_EQ(eventAt(*m, m->patterns[0], u32(c.row), u32(c.channel)).note, c.note);
        }
        EXPECT_EQ(m->instruments[0].sampleCount != 0 && m->instruments[0].samples[0].length != 0,
                  c.sample);
    }
}

TEST_F(S3mFormat, InstrumentFile) {
    // An S3I file is the 80-byte header with the data behind it.
    S3mFile s;
    Bytes module = s.build();
    std::string text(module.begin(), module.end());
    // The tag stands 76 bytes into the instrument header, so stepping back by 76 finds its start.
    std::size_t at = text.find("SCRS") - 76;
    Bytes f(module.begin() + long(at), module.begin() + long(at) + 80);
    // Zero padding up to 96 puts the data on a paragraph boundary, as the pointer needs: 6 * 16 =
    // 96.
    f.resize(96);
    f[13] = 0;
    put16le(f, 14, 6); // data at 96
    f.insert(f.end(), {0x80, 0x81, 0x7F});
    put32le(f, 16, 3);
    put("S.S3I", f);
    SampleHolder x;
    EXPECT_EQ(reading("S.S3I", [&](kvb::ByteSource& h) { return readS3iSample(x.s, h); }), kFileOk);
    EXPECT_STREQ(x.s.name, "instrument");
    EXPECT_EQ(sampleBytes(x.s), Bytes({0, 1, 0xFF}));

    struct Case {
        // An offset inside the 99-byte file overwrites the byte there. 99 itself is past the end
        // and selects the other change, a stated length of 10 over 3 bytes of data; value is then
        // unused.
        std::size_t at;
        u8 value;
        u8 code;
    };
    const Case cases[] = {{76, 'x', kBadFormat}, {0, 2, kTypeNotSupported}, {96 + 3, 0, kFileOk}};
    for (const Case& c : cases) {
        Bytes g = f;
        if (c.at < g.size())
            g[c.at] = c.value;
        else
            put32le(g, 16, 10); // data cut short: still a success
        put("B.S3I", g);
        SampleHolder y;
        EXPECT_EQ(reading("B.S3I", [&](kvb::ByteSource& h) { return readS3iSample(y.s, h); }),
                  c.code);
    }
}

} // namespace
