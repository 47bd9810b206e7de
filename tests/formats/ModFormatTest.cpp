/*
 * Checks the MOD reader and writer on real files in the fixture's temporary directory. The reader
 * is tested with files laid out byte by byte, through ModFile or a plain byte vector, so that
 * tags, sizes and header values can be made to disagree. The writer is tested with songs from
 * ModuleBuilder, whose files are inspected as raw bytes or loaded again with readModModule.
 * FileError holds the outcome of the latest read, also when a module is returned with a warning,
 * so it has to be checked before another file is read.
 */
#include "sound/formats/ModFormat.h"
#include "formats/FormatFixture.h"
#include "formats/ModuleCompare.h"
#include "player/ModuleBuilder.h"
#include "sound/Player.h"
#include "sound/SongLength.h"
#include "sound/ZkmFormat.h"

#include <cmath>

using namespace kvb;
using namespace fmttest;

namespace {

struct ModFormat : FormatFixture {};

// A hand-made 31-sample MOD: the tag, one sample of `sampleWords` words,
// the order table and `patterns` patterns of `channels` channels.
struct ModFile {
    // 1084 is the whole header: 20 bytes of song name, 31 sample headers of 30 bytes up to 950,
    // the length byte and one more, 128 orders from 952, and the tag at 1080.
    Bytes b = Bytes(1084, 0);
    u32 channels = 4;
    // The channel count only sets how many bytes pattern() appends. It is not taken from the tag,
    // so a test can give an M.K. file eight channels or write FLT8 as four-channel halves.
    explicit ModFile(const std::string& tag, u32 ch = 4) : channels(ch) {
        putText(b, 0, "hand made");
        putText(b, 1080, tag);
    }
    // Fills header i only; the sample's bytes must be added with data(), in header order. Length,
    // repeat and repeat length are in 16-bit words, so sample(0, 8, 1, 40, 2, 4) describes 16
    // bytes that loop from byte 4 to byte 12.
    ModFile& sample(int i, u32 words, u8 finetune, u8 volume, u32 repeat, u32 repeatLength) {
        std::size_t h = 20 + 30 * std::size_t(i);
        putText(b, h, "sample");
        put16be(b, h + 22, words);
        b[h + 24] = finetune;
        b[h + 25] = volume;
        put16be(b, h + 26, repeat);
        put16be(b, h + 28, repeatLength);
        return *this;
    }
    // The length byte is set apart from the entries, so orders can stand beyond the song's end.
    // Entries not given stay 0, and more than 128 would run into the tag.
    ModFile& orders(std::initializer_list<u8> o, u8 length) {
        b[950] = length;
        std::size_t k = 952;
        for (u8 p : o)
            b[k++] = p;
        return *this;
    }
    // Appends a pattern with one event at row 0, channel 0 (others empty).
    ModFile& pattern(u8 instrument, u16 period, u8 effect, u8 parameter) {
        std::size_t at = b.size();
        // A pattern has 64 rows of 4 bytes per channel, hence 256 bytes per channel. All patterns
        // must be appended before the first data() call, since both add at the end.
        b.resize(at + 256 * channels);
        // The instrument number is split: its high four bits share a byte with the top of the
        // 12-bit period, its low four bits share one with the effect. Instrument 0x13, period 428
        // (0x1AC) and effect 0xA give 11 AC 3A.
        b[at] = u8((instrument & 0xF0) | (period >> 8));
        b[at + 1] = u8(period);
        b[at + 2] = u8((instrument << 4) | effect);
        b[at + 3] = parameter;
        return *this;
    }
    ModFile& data(std::size_t n, u8 value) {
        b.insert(b.end(), n, value);
        return *this;
    }
};

TEST_F(ModFormat, PeriodsBecomeNotes) {
    // Halving the period raises the note by 12: 856 is 36, 428 is 48. A period between two notes
    // takes the nearest, so 430 is also 48. Zero means no note, and the smallest period stops at
    // note 119.
    const std::pair<u32, u8> cases[] = {
        {1712, 24}, {57, 83},  {428, 48},  {0, NOTE_NONE}, {856, 36},
        {113, 71},  {430, 48}, {3424, 12}, {1, 119},
    };
    for (auto [period, note] : cases)
        EXPECT_EQ(modPeriodToNote(period), note) << period;
    // Notes of the writer's range come back as themselves.
    for (int n = 12; n < 96; ++n)
        EXPECT_EQ(modPeriodToNote(modNoteToPeriod(u8(n))), n) << n;
    // An event has 12 bits for the period. Doubling from 1712 at note 24 would give 6848 at note
    // 0, which does not fit, so the writer's period has to be limited.
    EXPECT_LE(modNoteToPeriod(0), 0xFFF);
}

TEST_F(ModFormat, TagsGiveChannelsAndSamples) {
    struct Case {
        const char* tag;
        u32 channels; // 0: refused
        std::vector<int> panning;
    };
    // An empty panning list means that the panning is not checked. The four-channel tags expect
    // the outer channels on one side and the inner two on the other, while 6CHN and 8CHN
    // alternate. Counts of 0 and 33 lie just outside the accepted range of 1 to 32.
    const Case cases[] = {
        {"M.K.", 4, {-48, 48, 48, -48}},
        {"6CHN", 6, {-48, 48, -48, 48, -48, 48}},
        {"8CHN", 8, {-48, 48, -48, 48, -48, 48, -48, 48}},
        {"16CH", 16, {}},
        {"FLT8", 8, {}},
        {"M!K!", 4, {-48, 48, 48, -48}},
        {"OKTA", 8, {}},
        {"CD81", 8, {}},
        {"TDZ6", 6, {}},
        {"0CHN", 0, {}},
        {"33CH", 0, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.tag);
        // Refused tags still get a full four-channel pattern, so the refusal comes from the tag
        // and not from a file that is too short.
        ModFile f(c.tag, c.channels ? c.channels : 4);
        f.orders({0}, 1).pattern(0, 428, 0, 0);
        put("T.MOD", f.b);
        ModulePtr m(reading("T.MOD", readModModule));
        if (c.channels == 0) {
            EXPECT_FALSE(m);
            EXPECT_EQ(FileError, kBadFormat);
            continue;
        }
        ASSERT_TRUE(m) << fileErrorMessage(FileError);
        EXPECT_EQ(m->patternWidth, c.channels);
        EXPECT_EQ(m->trackCount, i32(c.channels));
        EXPECT_EQ(m->instrumentCount, 31);
        // Period 428 is note 48. Finding it in the first event shows that the patterns were read
        // from the right offset.
        EXPECT_EQ(eventAt(*m, m->patterns[0], 0, 0).note, 48);
        for (std::size_t t = 0; t < c.panning.size(); ++t)
            EXPECT_EQ(m->initialPanning[t], c.panning[t]) << t;
    }
}

TEST_F(ModFormat, FifteenSampleModule) {
    // Song length at 470, orders at 472, patterns from 600.
    Bytes b(600, 0);
    putText(b, 0, "old one");
    put16be(b, 20 + 22, 2); // sample 0: 4 bytes
    b[20 + 25] = 64;
    // Without a tag, 15 headers of 30 bytes after the name end at 20 + 450 = 470, and the 128
    // orders from 472 end at 600, where the patterns start.
    b[470] = 2;
    b[472] = 0;
    b[473] = 1;
    for (int p = 0; p < 2; ++p) {
        std::size_t at = b.size();
        // Four channels of 64 rows with 4 bytes each make 1024 bytes.
        b.resize(at + 1024);
        b[at + 1] = u8(p == 0 ? 214 : 107); // periods of notes 60 and 72
        // The high four bits hold the low part of the instrument number, so this is instrument 1
        // with effect 0.
        b[at + 2] = 0x10;
    }
    b.insert(b.end(), {1, 2, 3, 4});
    put("OLD.NST", b);
    ModulePtr m(reading("OLD.NST", readModModule));
    ASSERT_TRUE(m) << fileErrorMessage(FileError);
    EXPECT_EQ(m->instrumentCount, 15);
    EXPECT_EQ(m->positionCount, 2);
    EXPECT_EQ(m->patternCount, 2);
    EXPECT_EQ(eventAt(*m, m->patterns[1], 0, 0).note, 72);
    EXPECT_EQ(eventAt(*m, m->patterns[1], 0, 0).instrument, 1);
    // The four bytes match only if the reader skipped exactly two patterns after the 600-byte
    // header.
    EXPECT_EQ(sampleBytes(m->instruments[0].samples[0]), Bytes({1, 2, 3, 4}));
}

// Files other players load: FLT8's split patterns, an M.K. tag on an
// 8-channel file, a 15-sample module played through, a file cut short.
TEST_F(ModFormat, VariantsOtherPlayersLoad) {
    {
        SCOPED_TRACE("FLT8 stores each pattern as two 4-channel halves");
        // Four channels here make each pattern() call append one 1024-byte half.
        ModFile f("FLT8", 4);
        // FLT8 orders count halves, so entry 2 means pattern 2 / 2 = 1. That pattern is built from
        // halves 2 and 3, which carry instruments 3 and 4; they must appear in channels 0 and 4 of
        // the same row.
        f.orders({2}, 1);
        for (int half = 0; half < 4; ++half)
            f.pattern(u8(half + 1), 428, 0, 0);
        put("F.MOD", f.b);
        ModulePtr m(reading("F.MOD", readModModule));
        ASSERT_TRUE(m) << fileErrorMessage(FileError);
        EXPECT_EQ(m->patternWidth, 8);
        ASSERT_EQ(m->patternCount, 2);
        EXPECT_EQ(m->orders[0].pattern, 1);
        EXPECT_EQ(eventAt(*m, m->patterns[1], 0, 0).instrument, 3);
        EXPECT_EQ(eventAt(*m, m->patterns[1], 0, 4).instrument, 4);
        EXPECT_EQ(eventAt(*m, m->patterns[1], 1, 0).instrument, 0);
    }
    for (u32 channels : {4u, 8u}) {
        SCOPED_TRACE("M.K. whose size proves its channels");
        ModFile f("M.K.", channels);
        // With four channels the file has 1084 + 1024 + 4 = 2112 bytes, with eight 1084 + 2048 + 4
        // = 3136. The tag is the same in both, so only the size against the declared sample bytes
        // can tell them apart.
        f.sample(0, 2, 0, 64, 0, 0).orders({0}, 1).pattern(1, 428, 0, 0).data(4, 7);
        put("K.MOD", f.b);
        ModulePtr m(reading("K.MOD", readModModule));
        ASSERT_TRUE(m) << fileErrorMessage(FileError);
        EXPECT_EQ(m->patternWidth, channels);
        // A wrong channel count would also move the start of the sample data, and these bytes
        // would come out differently.
        EXPECT_EQ(sampleBytes(m->instruments[0].samples[0]), Bytes(4, 7));
    }
    {
        SCOPED_TRACE("cut inside the second pattern");
        ModFile f("M.K.");
        f.sample(0, 2, 0, 64, 0, 0)
            .orders({0, 1}, 2)
            .pattern(1, 428, 0, 0)
            .pattern(1, 214, 0, 0)
            .data(4, 7);
        // Eight bytes of the second pattern remain, which are the first two events of its row 0.
        // Its first event, period 214 or note 60, must therefore survive, while nothing is left
        // for the sample.
        f.b.resize(1084 + 1024 + 8);
        put("C.MOD", f.b);
        ModulePtr m(reading("C.MOD", readModModule));
        ASSERT_TRUE(m) << fileErrorMessage(FileError);
        EXPECT_EQ(FileError, kSamplesTruncated);
        EXPECT_EQ(eventAt(*m, m->patterns[0], 0, 0).note, 48);
        // This has to be fatal, because eventAt below reads from the events.
        ASSERT_TRUE(m->patterns[1].events);
        EXPECT_EQ(eventAt(*m, m->patterns[1], 0, 0).note, 60);
        EXPECT_EQ(m->instruments[0].sampleCount, 0);
    }
}

// A 15-sample module plays its whole song, its repeat offset counted in
// bytes as its trackers did; files that only happen to have no tag are not
// read as one.
TEST_F(ModFormat, FifteenSampleProbeIsStrict) {
    Bytes old(600, 0);
    putText(old, 0, "old one");
    put16be(old, 20 + 22, 8); // 16 bytes, repeat from byte 8 (not word 8) for 4 words
    old[20 + 25] = 64;
    put16be(old, 20 + 26, 8);
    put16be(old, 20 + 28, 4);
    // Three orders with only the second one set play patterns 0, 1, 0, which gives the 3 * 64 rows
    // measured below.
    old[470] = 3;
    old[473] = 1;
    old.resize(600 + 2 * 1024);
    old.insert(old.end(), 16, 5);
    // The WAV, the text and the zeros are all at least 4000 bytes long, more than the 600 + 1024 a
    // one-pattern module needs. Length alone therefore cannot refuse them; the reader has to look
    // at the header fields.
    Bytes wav(4000, 0);
    putText(wav, 0, "RIFF");
    put32le(wav, 4, 3992);
    putText(wav, 8, "WAVEfmt ");
    put32le(wav, 16, 16);
    put16le(wav, 20, 1);
    put16le(wav, 22, 1);
    put32le(wav, 24, 22050);
    putText(wav, 36, "data");
    for (std::size_t i = 44; i < wav.size(); ++i)
        wav[i] = u8(128 + 100 * std::sin(double(i) / 7));
    Bytes text;
    while (text.size() < 4000)
        putText(text, text.size(), "Lorem ipsum dolor sit amet, consectetur adipiscing elit. ");
    Bytes zeros(4000, 0);
    struct Case {
        const char* name;
        const Bytes& file;
        bool loads;
    };
    const Case cases[] = {
        {"module", old, true}, {"WAV", wav, false}, {"text", text, false}, {"zeros", zeros, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        put("X.MOD", c.file);
        ModulePtr m(reading("X.MOD", readModModule));
        EXPECT_EQ(bool(m), c.loads);
        if (!m) {
            // A refused file must also report why; the song checks below need a module.
            EXPECT_EQ(FileError, kBadFormat);
            continue;
        }
        SongLength length = measureSongLength(*m);
        // The song is played through to its end, so a wrong order table or pattern count shows up
        // as a wrong number of rows.
        EXPECT_TRUE(length.complete);
        EXPECT_EQ(length.rows, 3u * 64);
        const Sample& s = m->instruments[0].samples[0];
        EXPECT_EQ(s.loopMode, LOOP_FORWARD);
        // Byte 8 plus 4 words gives 8 to 16, the end of the data. Counted in words the loop would
        // start at byte 16, where no data is left.
        EXPECT_EQ(s.loopBegin, 8u);
        EXPECT_EQ(s.loopEnd, 16u);
    }
}

TEST_F(ModFormat, HeaderAndOrderChecks) {
    ModFile base("M.K.");
    base.orders({0}, 1).pattern(0, 0, 0, 0);
    struct Case {
        const char* what;
        Bytes file;
        u8 code;
    };
    // Too short for a tag, with a header of the 15-sample form.
    Bytes short1083(1083, 0);
    putText(short1083, 0, "old one");
    // The file is one byte short of a tagged header. It could hold the 600-byte header of the
    // 15-sample form, but not the 1024-byte pattern that must follow it, so neither form fits.
    short1083[470] = 1;
    ModFile longSong = base;
    // The order table has 128 entries, so 129 is the first length that cannot be right.
    longSong.b[950] = 129;
    ModFile loud = base;
    // 64 is full volume. The four data bytes match the declared two words, which leaves the volume
    // as the only thing wrong with the file.
    loud.sample(0, 2, 0, 65, 0, 0).data(4, 0);
    ModFile badTune = base;
    // Finetune has 16 steps, 0 to 15, so 16 is the first value out of range.
    badTune.sample(0, 2, 16, 64, 0, 0).data(4, 0);
    ModFile noPattern("M.K.");
    noPattern.orders({0}, 1);
    const Case cases[] = {
        {"1083 bytes", short1083, kHeaderTruncated},
        {"song length 129", longSong.b, kBadFormat},
        {"volume 65", loud.b, kBadFormat},
        {"finetune 16", badTune.b, kBadFormat},
        // A file cut short loads what it holds, with the warning.
        {"pattern missing", noPattern.b, kSamplesTruncated},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        put("H.MOD", c.file);
        ModulePtr m(reading("H.MOD", readModModule));
        // Of the codes in the table, only the truncation warning comes with a module; the other
        // two leave none.
        EXPECT_EQ(bool(m), c.code == kSamplesTruncated);
        EXPECT_EQ(FileError, c.code);
    }
}

TEST_F(ModFormat, PatternCountComesFromTheWholeOrderTable) {
    ModFile f("M.K.");
    // Entry 40 lies beyond the song length of 2 but still counts, so the file holds 40 + 1 = 41
    // patterns. A count taken from the played orders alone would be 1, and the sample data would
    // then be looked for inside the patterns.
    f.orders({0, 0, 40}, 2);
    for (int p = 0; p < 41; ++p)
        f.pattern(0, 0, 0, 0);
    put("O.MOD", f.b);
    ModulePtr m(reading("O.MOD", readModModule));
    ASSERT_TRUE(m) << fileErrorMessage(FileError);
    EXPECT_EQ(m->positionCount, 2);
    EXPECT_EQ(m->patternCount, 41);
}

TEST_F(ModFormat, EffectsAreMadeExplicit) {
    struct Case {
        u8 effect, parameter, command, commandParameter;
    };
    // The first pair is what the file holds, the second what the reader must return. Slides with a
    // zero parameter are removed: 1, 2, A, and the fine forms E1, E2, EA and EB. Effects 5 and 6
    // lose only their volume slide and become plain 3 and 4. Anything with a real amount passes
    // unchanged, as EA1 and 103 show.
    const Case cases[] = {
        {0x1, 0, 0, 0},         {0x2, 0, 0, 0},         {0xA, 0, 0, 0},    {0x5, 0, 0x3, 0},
        {0x6, 0, 0x4, 0},       {0xE, 0xA0, 0, 0},      {0xE, 0x10, 0, 0}, {0xE, 0x20, 0, 0},
        {0xE, 0xB0, 0, 0},      {0xE, 0xA1, 0xE, 0xA1}, {0x1, 3, 0x1, 3},  {0x8, 0x80, 0x8, 0x80},
        {0xF, 0x7D, 0xF, 0x7D},
    };
    for (const Case& c : cases) {
        ModFile f("M.K.");
        // Period 0 with instrument 3 is an event without a note. The instrument must be kept even
        // when the effect beside it is removed.
        f.orders({0}, 1).pattern(3, 0, c.effect, c.parameter);
        put("E.MOD", f.b);
        ModulePtr m(reading("E.MOD", readModModule));
        ASSERT_TRUE(m);
        const PatternEvent& e = eventAt(*m, m->patterns[0], 0, 0);
        EXPECT_EQ(e.note, NOTE_NONE);
        EXPECT_EQ(e.instrument, 3);
        EXPECT_EQ(e.rightCommand, c.command) << int(c.effect) << "/" << int(c.parameter);
        EXPECT_EQ(e.rightParameter, c.commandParameter) << int(c.effect) << "/" << int(c.parameter);
        // A MOD event has one effect, which is read into the right column, so the left one has to
        // stay empty.
        EXPECT_EQ(e.leftCommand, 0);
    }
}

TEST_F(ModFormat, SamplesLoopsAndCutData) {
    ModFile f("M.K.");
    f.sample(0, 8, 1, 40, 2, 4);  // 16 bytes, loop 4..12, finetune +1
    // Four words are 8 bytes. The loop would run from byte 6 to 6 + 18 = 24, and its end is pulled
    // back to 8.
    f.sample(1, 4, 15, 64, 3, 9); // loop end beyond the data: clamped
    f.sample(2, 4, 0, 64, 0, 1);  // repeat of one word: no loop
    // The 24 bytes of value 7 fill the first two samples. The third declares 8 bytes and gets 3,
    // so it is shortened to those 3 and the read ends with the warning.
    f.orders({0}, 1).pattern(0, 0, 0, 0).data(16 + 8, 7).data(3, 9); // the last sample is cut
    put("S.MOD", f.b);
    ModulePtr m(reading("S.MOD", readModModule));
    ASSERT_TRUE(m);
    EXPECT_EQ(FileError, kSamplesTruncated);
    const Sample& a = m->instruments[0].samples[0];
    EXPECT_EQ(a.length, 16u);
    EXPECT_EQ(a.loopBegin, 4u);
    EXPECT_EQ(a.loopEnd, 12u);
    EXPECT_EQ(a.loopMode, LOOP_FORWARD);
    EXPECT_EQ(a.baseFrequency, modFinetuneFrequency(1));
    EXPECT_EQ(a.defaultVolume, 40);
    EXPECT_EQ(m->instruments[1].samples[0].loopEnd, 8u);
    // The finetune nibble is signed, so 15 stands for -1, one step below normal pitch.
    EXPECT_EQ(m->instruments[1].samples[0].baseFrequency, modFinetuneFrequency(15));
    EXPECT_EQ(m->instruments[2].samples[0].loopMode, LOOP_OFF);
    EXPECT_EQ(sampleBytes(m->instruments[2].samples[0]), Bytes(3, 9));
    // A header with a length of zero gives an instrument without samples.
    EXPECT_EQ(m->instruments[3].sampleCount, 0);
}

TEST_F(ModFormat, WriterTagsAndPadding) {
    struct Case {
        int tracks;
        const char* tag;
        u32 channels;
    };
    // Four tracks get the classic tag, other counts a tag made from the number. Five tracks are
    // written as six, because the writer pads to an even count.
    const Case cases[] = {
        {4, "M.K.", 4}, {6, "6CHN", 6}, {5, "6CHN", 6}, {12, "12CH", 12}, {32, "32CH", 32}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.tag);
        // The pattern has 32 rows while a MOD pattern always has 64, so the writer has to add the
        // other half.
        zktest::ModuleBuilder b(c.tracks, 32);
        // The note stands in the last row and last track, where a row or track count that is one
        // too small would lose it.
        b.note(0, 31, c.tracks - 1, 60, 1)
            .right(0, 31, c.tracks - 1, 0x1C, 0x12)
            .left(0, 31, 0, 0xC, 9);
        ASSERT_EQ(
            writing("W.MOD", [&](pc::dos::Handle h) { return writeModModule(h, b.module()); }),
            kFileOk);
        Bytes f = get("W.MOD");
        EXPECT_EQ(std::string(f.begin() + 1080, f.begin() + 1084), c.tag);
        // One 64-row pattern of the padded width, and no sample data after it.
        ASSERT_EQ(f.size(), 1084 + 256 * c.channels);
        ModulePtr m(reading("W.MOD", readModModule));
        ASSERT_TRUE(m);
        ASSERT_EQ(m->patternWidth, c.channels);
        const Pattern& p = m->patterns[0];
        const PatternEvent& e = eventAt(*m, p, 31, u32(c.tracks - 1));
        EXPECT_EQ(e.note, 60);
        EXPECT_EQ(e.rightCommand, 0); // a command without a MOD form is dropped
        EXPECT_EQ(eventAt(*m, p, 31, 0).leftCommand, 0);
        // Rows 32 to 63 are the writer's padding and must read back empty in every channel.
        for (u32 r = 32; r < 64; ++r)
            for (u32 t = 0; t < c.channels; ++t)
                EXPECT_TRUE(sameEvent(eventAt(*m, p, r, t), PatternEvent{}));
        // With five tracks this looks at channel 5, the one added to make the count even.
        for (u32 t = u32(c.tracks); t < c.channels; ++t)
            EXPECT_TRUE(sameEvent(eventAt(*m, p, 31, t), PatternEvent{}));
    }
}

// A MOD note plays at the rate its period gives on a PAL Amiga
// (3546895 / period Hz): C-2 of each finetune against the period the
// Amiga's own finetune tables hold for it, within their rounding to whole
// periods (two cents at C-2); and kept as ZKM
// the sample keeps that pitch.
TEST_F(ModFormat, NotesPlayAtThePalAmigaRate) {
    const u32 c2Periods[16] = {428, 425, 422, 419, 416, 413, 410, 407,
                               453, 450, 447, 444, 441, 437, 434, 431};
    for (int f = 0; f < 16; ++f) {
        SCOPED_TRACE(f);
        ModFile file("M.K.");
        file.sample(0, 4, u8(f), 64, 0, 0);
        // Period 428 is C-2, the note the table above is for. It is the same in all 16 files, so
        // only the finetune byte changes the pitch.
        file.orders({0}, 1).pattern(1, 428, 0, 0).data(8, 1);
        put("P.MOD", file.b);
        ModulePtr m(reading("P.MOD", readModModule));
        ASSERT_TRUE(m);
        const Sample& s = m->instruments[0].samples[0];
        const PatternEvent& e = eventAt(*m, m->patterns[0], 0, 0);
        i32 played = periodFrequency(s.periodTable[e.note], false);
        // For finetune 0 this is 3546895 / 428, about 8287 Hz.
        double amiga = 3546895.0 / c2Periods[f];
        // One whole period at 428 is about 4 cents, so rounding to whole periods can be off by
        // about 2. The limit of 2.5 leaves a little room for the played rate being a whole number
        // of Hz.
        EXPECT_LT(std::fabs(1200.0 * std::log2(played / amiga)), 2.5) << played << " Hz";
        ASSERT_EQ(writing("P.ZKM", [&](pc::dos::Handle h) { return writeZkmModule(h, *m); }),
                  kFileOk);
        ModulePtr z(reading("P.ZKM", readZkmModule));
        ASSERT_TRUE(z);
        // The ZKM copy must give exactly the same rate, not just one within the tolerance.
        EXPECT_EQ(periodFrequency(z->instruments[0].samples[0].periodTable[e.note], false), played);
    }
}

TEST_F(ModFormat, EveryFinetuneSurvivesASaveAndReload) {
    for (int f = 0; f < 16; ++f) {
        zktest::ModuleBuilder b(4);
        // A module stores a frequency and not a finetune, so the writer has to find the step whose
        // frequency this is.
        b.addInstrument({.length = 64, .loopEnd = 64, .baseFrequency = modFinetuneFrequency(f)});
        writing("F.MOD", [&](pc::dos::Handle h) { return writeModModule(h, b.module()); });
        // Byte 24 of the first sample header. Checking the file itself keeps a writer and reader
        // that share the same mistake from passing together.
        EXPECT_EQ(get("F.MOD")[20 + 24], f);
        ModulePtr m(reading("F.MOD", readModModule));
        ASSERT_TRUE(m);
        EXPECT_EQ(m->instruments[0].samples[0].baseFrequency, modFinetuneFrequency(f));
    }
}

TEST_F(ModFormat, LongSampleIsCutToWhatTheFileHolds) {
    zktest::ModuleBuilder b(4);
    // The length field counts words in 16 bits, so a sample holds at most 65535 * 2 = 131070
    // bytes. The first loop starts before that point and has its end moved there; the second
    // starts at 135000, beyond the cut, and must be dropped.
    b.addInstrument({.length = 140000, .loopBegin = 1000, .loopEnd = 139000});
    b.addInstrument({.length = 140000, .loopBegin = 135000, .loopEnd = 139000});
    ASSERT_EQ(writing("L.MOD", [&](pc::dos::Handle h) { return writeModModule(h, b.module()); }),
              kFileOk);
    // Header, one four-channel pattern and two samples at the limit. Data written beyond the
    // declared length would show up here.
    EXPECT_EQ(get("L.MOD").size(), 1084u + 1024 + 2 * 131070);
    ModulePtr m(reading("L.MOD", readModModule));
    ASSERT_TRUE(m);
    EXPECT_EQ(FileError, kFileOk);
    const Sample& a = m->instruments[0].samples[0];
    EXPECT_EQ(a.length, 131070u);
    EXPECT_EQ(a.loopBegin, 1000u);
    EXPECT_EQ(a.loopEnd, 131070u);
    EXPECT_EQ(m->instruments[1].samples[0].loopMode, LOOP_OFF);
    // The cut keeps the start of the sample, so the bytes must equal the first 131070 of the
    // original.
    EXPECT_EQ(std::memcmp(a.data, b.instrument(1).samples[0].data, a.length), 0);
}

TEST_F(ModFormat, RoundTripKeepsWhatModHolds) {
    zktest::ModuleBuilder b(4);
    Module& m = b.module();
    // Exactly 20 characters fill the name field up to the first sample header and leave no room
    // for a terminator, so the reader has to end the string itself. The 22-character instrument
    // name below tests the same for its field.
    std::strcpy(m.songName, "Twenty characters!!!");
    // MOD has no header field for speed or tempo, so these come back as the defaults 6 and 125
    // checked at the end.
    b.speed(3).tempo(150);
    int a = b.addInstrument({.length = 200,
                             .loopMode = LOOP_PINGPONG,
                             .loopBegin = 10,
                             .loopEnd = 100,
                             .defaultVolume = 33,
                             .baseVolume = 20,
                             .panning = 30});
    std::strcpy(b.instrument(a).name, "Twenty-two characters!");
    b.addPattern(64);
    // The first order is pattern 1, so that orders and pattern numbers cannot be mixed up
    // unnoticed.
    b.order({1, 0, 1});
    b.note(1, 5, 2, 40, a).right(1, 5, 2, 0xA, 0x0F);
    // Last row and last channel, with effects in both columns, of which the file can keep only
    // one.
    b.note(0, 63, 3, 83, a).right(0, 63, 3, 0x28, 0x03).left(0, 63, 3, 0xC, 10);
    ASSERT_EQ(writing("R.MOD", [&](pc::dos::Handle h) { return writeModModule(h, m); }), kFileOk);
    ModulePtr r(reading("R.MOD", readModModule));
    ASSERT_TRUE(r);
    EXPECT_EQ(r->flags, MODULE_FORMAT_RULES | MODULE_FROM_MOD);
    EXPECT_STREQ(r->songName, m.songName);
    EXPECT_STREQ(r->instruments[0].name, "Twenty-two characters!");
    ASSERT_EQ(r->positionCount, 3);
    EXPECT_EQ(r->orders[0].pattern, 1);
    ASSERT_EQ(r->patternCount, 2);
    const PatternEvent& e = eventAt(*r, r->patterns[1], 5, 2);
    EXPECT_EQ(e.note, 40);
    EXPECT_EQ(e.instrument, a);
    EXPECT_EQ(e.rightCommand, 0xA);
    EXPECT_EQ(e.rightParameter, 0x0F);
    const PatternEvent& d = eventAt(*r, r->patterns[0], 63, 3);
    EXPECT_EQ(d.rightCommand, 0xF); // the S3M speed command is MOD's set speed
    EXPECT_EQ(d.rightParameter, 0x03);
    EXPECT_EQ(d.leftCommand, 0); // the left column is dropped
    const Sample& s = r->instruments[0].samples[0];
    EXPECT_EQ(s.loopMode, LOOP_FORWARD); // ping-pong is written as forward
    EXPECT_EQ(s.loopBegin, 10u);
    EXPECT_EQ(s.loopEnd, 100u);
    EXPECT_EQ(s.defaultVolume, 33);
    // A MOD header has neither base volume nor panning. The 20 and 30 set above are replaced by 64
    // and 0.
    EXPECT_EQ(s.baseVolume, 64);
    EXPECT_EQ(s.panning, 0);
    EXPECT_EQ(r->initialSpeed, 6);
    EXPECT_EQ(r->initialTempo, 125);
    EXPECT_EQ(std::memcmp(s.data, b.instrument(a).samples[0].data, 200), 0);
}

// Commands beyond MOD's sixteen are written as the MOD effect that does the
// same, or dropped; their low four bits alone would name another effect.
TEST_F(ModFormat, CommandsWithoutAModNumberAreMappedOrDropped) {
    struct Case {
        u8 command, parameter, effect, effectParameter;
    };
    // Each row gives the command and parameter in the module, then the effect expected in the
    // file. For volume slide 0x24 a low nibble of F means fine up and a high one fine down (3F to
    // EA3, F2 to EB2); with two ordinary nibbles the low one wins, so 34 becomes A04. Slides 0x25
    // and 0x26 turn F3 into E13 and E23, while their E3 form has no match. 0x27 with a fine slide
    // keeps only the vibrato. Speed 0x21 is dropped because MOD reads F values from 0x20 as a
    // tempo.
    const Case cases[] = {
        {0x1B, 0x83, 0xE, 0x93}, // retrigger: the volume change is lost
        {0x1B, 0x80, 0, 0},      // R with its memory
        {0x11, 0x01, 0, 0},      // global volume slide: not a portamento
        {0x19, 0x02, 0, 0},      // pan slide: not a sample offset
        {0x1D, 0x12, 0, 0},      // tremor: not a pattern break
        {0x1E, 0x44, 0, 0},      // fine vibrato: not an extended command
        {0x10, 0x20, 0, 0},      {0x14, 0x00, 0, 0},      {0x15, 0x10, 0, 0},
        {0x21, 0x12, 0, 0},      {0x1C, 0x12, 0, 0},      {0x24, 0x04, 0xA, 0x04},
        {0x24, 0x30, 0xA, 0x30}, {0x24, 0x34, 0xA, 0x04}, {0x24, 0x3F, 0xE, 0xA3},
        {0x24, 0xF2, 0xE, 0xB2}, {0x24, 0x00, 0, 0},      {0x25, 0x12, 0x1, 0x12},
        {0x25, 0xF3, 0xE, 0x13}, {0x25, 0xE3, 0, 0},      {0x25, 0x00, 0, 0},
        {0x26, 0x12, 0x2, 0x12}, {0x26, 0xF3, 0xE, 0x23}, {0x26, 0xE3, 0, 0},
        {0x27, 0x05, 0x6, 0x05}, {0x27, 0x0F, 0x6, 0x0F}, {0x27, 0x3F, 0x4, 0},
        {0x27, 0x00, 0x4, 0},    {0x28, 0x03, 0xF, 0x03}, {0x28, 0x21, 0, 0},
        {0x0B, 0x01, 0xB, 0x01}, {0x0F, 0x7D, 0xF, 0x7D},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << std::hex << int(c.command) << "/" << int(c.parameter));
        zktest::ModuleBuilder b(4);
        b.note(0, 7, 1, 48, 1).right(0, 7, 1, c.command, c.parameter);
        ASSERT_EQ(
            writing("C.MOD", [&](pc::dos::Handle h) { return writeModModule(h, b.module()); }),
            kFileOk);
        Bytes f = get("C.MOD");
        // Row 7, channel 1 of four is event 29, so it starts 116 bytes into the pattern.
        const u8* event = f.data() + 1084 + (7 * 4 + 1) * 4;
        // The high four bits of this byte belong to the instrument number and are masked off.
        EXPECT_EQ(event[2] & 0x0F, c.effect);
        EXPECT_EQ(event[3], c.effectParameter);
    }
}

// The demo's snare roll (R83 near the end of a pattern) once came back as a
// position jump and ended the song there.
TEST_F(ModFormat, RoundTripKeepsTheSongsFlow) {
    zktest::ModuleBuilder b(4);
    b.addPattern(64);
    b.order({0, 1, 0, 1});
    for (int p = 0; p < 2; ++p) {
        b.note(p, 0, 0, 48, 1);
        b.note(p, 60, 0, 50, 1).right(p, 60, 0, 0x1B, 0x83);
        // Cut to four bits, these commands would become 1, 9 and D. The D at row 40 is a pattern
        // break and would shorten the song.
        b.right(p, 16, 1, 0x11, 0x01).right(p, 24, 2, 0x19, 0x02).right(p, 40, 3, 0x1D, 0x12);
        b.right(p, 48, 1, 0x1E, 0x44).right(p, 52, 2, 0x21, 0x12).right(p, 56, 3, 0x1C, 0x12);
    }
    // Measured on the module before it is written, as the reference for the reloaded one.
    SongLength before = measureSongLength(b.module());
    ASSERT_EQ(writing("S.MOD", [&](pc::dos::Handle h) { return writeModModule(h, b.module()); }),
              kFileOk);
    ModulePtr r(reading("S.MOD", readModModule));
    ASSERT_TRUE(r);
    SongLength after = measureSongLength(*r);
    EXPECT_EQ(after.rows, 4u * 64);
    EXPECT_EQ(after.rows, before.rows);
    // Rows alone would not show a changed speed, since the same rows would then take another
    // number of ticks.
    EXPECT_EQ(after.ticks, before.ticks);
    // The retrigger must still be there as E9x; dropping it would also have kept the song's
    // length.
    EXPECT_EQ(eventAt(*r, r->patterns[1], 60, 0).rightCommand, 0xE);
}

} // namespace
