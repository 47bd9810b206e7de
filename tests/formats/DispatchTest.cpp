/*
 * Checks how a module, sample or instrument file finds its reader: by its extension, by probing
 * when the name has none, or by offering the file to other readers when the first choice does not
 * fit. The tests write small files through the fixture, load them with LoadModule, LoadSampleFile
 * or LoadInstrumentFile, and compare the content, the format index and the error code. LoadModule
 * reports through the global FileError, which has to be read before the next load, while the other
 * two return their code. The fixture's save helpers and oldModule supply the modules, which the
 * tests also cut short or damage.
 */
#include "formats/FormatFixture.h"
#include "player/ModuleBuilder.h"
#include "sound/ZkiFormat.h"
#include "sound/ZkmFormat.h"
#include "sound/ZksFormat.h"
#include "sound/formats/FormatTables.h"
#include "sound/formats/ModFormat.h"
#include "sound/formats/XmFormat.h"

using namespace kvb;
using namespace fmttest;

namespace {

struct Dispatch : FormatFixture {
    // Saves a small module with the given writer under `name`.
    template <typename W> void save(const std::string& name, W writer, int tracks) {
        zktest::ModuleBuilder b(tracks);
        b.addInstrument({.length = 32, .loopEnd = 32});
        b.note(0, 0, 0, 48, 1);
        ASSERT_EQ(writing(name, [&](pc::dos::Handle h) { return writer(h, b.module()); }), kFileOk);
    }
    // 4000 bytes of sample data bring the file well past 1084 bytes, the length of a tagged MOD
    // header, and so past the lengths at which the tests cut it.
    template <typename W> void saveLarge(const std::string& name, W writer) {
        zktest::ModuleBuilder b(6);
        b.addInstrument({.length = 4000, .loopEnd = 4000});
        b.note(0, 0, 0, 48, 1);
        ASSERT_EQ(writing(name, [&](pc::dos::Handle h) { return writer(h, b.module()); }), kFileOk);
    }
    // An old MOD with 15 samples and no tag: 20 bytes of title, 15 * 30 of sample headers, 2 more
    // and 128 orders make 600. One pattern of 64 * 4 * 4 = 1024 bytes and 4 bytes of sample data
    // follow.
    Bytes oldModule() {
        Bytes b(600 + 1024 + 4, 0);
        putText(b, 0, "fifteen");
        // The first sample's length in big-endian words: 2 words are the 4 data bytes at the end.
        put16be(b, 20 + 22, 2);
        // The song is one position long, and the orders stay zero, so it plays pattern 0.
        b[470] = 1;
        b[600 + 1] = 214;
        return b;
    }
};

TEST_F(Dispatch, ExtensionMatching) {
    struct Case {
        const char* extension;
        const char* field;
        bool match;
    };
    // The cases fit a comparison that ignores case and looks at four characters at most: .S3MX
    // counts as .S3M, but .XMZ has just four and differs from .XM. A shorter extension such as .MO
    // does not match by its beginning.
    const Case cases[] = {{".xm", ".XM", true},    {".XMZ", ".XM", false}, {".S3m", ".S3M", true},
                          {".S3MX", ".S3M", true}, {".MO", ".MOD", false}, {".nst", ".MOD", false}};
    for (const Case& c : cases)
        EXPECT_EQ(extensionMatches(c.extension, c.field), c.match) << c.extension;
    // A dot in a folder name starts no extension, with either kind of slash.
    EXPECT_EQ(splitPath("C:\\SONGS.D\\TUNE").extension, "");
    EXPECT_EQ(splitPath("/tmp/a.b/song.xm").extension, ".xm");
    EXPECT_EQ(splitPath("/tmp/a.b/song.xm").stem, "/tmp/a.b/song");
}

TEST_F(Dispatch, ModuleWithoutExtensionProbesInTableOrder) {
    // Both files answer to "song". Their track counts differ, so patternWidth tells which was
    // loaded: 6 for the XM, 4 for the MOD.
    save(
        "SONG.XM", [](pc::dos::Handle h, Module& m) { return writeXmModule(h, m); }, 6);
    save(
        "SONG.MOD", [](pc::dos::Handle h, Module& m) { return writeModModule(h, m); }, 4);
    u8 index = 0;
    ModulePtr m(LoadModule(host("song"), &index));
    ASSERT_TRUE(m) << fileErrorMessage(FileError);
    EXPECT_EQ(index, FORMAT_XM);
    EXPECT_EQ(m->patternWidth, 6);
    // With an extension, only that reader; no place for the index is fine.
    ModulePtr mod(LoadModule(host("SONG.mod")));
    ASSERT_TRUE(mod);
    EXPECT_EQ(mod->patternWidth, 4);
    save(
        "ONLY.ZKM", [](pc::dos::Handle h, Module& x) { return writeZkmModule(h, x); }, 3);
    ModulePtr z(LoadModule(host("only"), &index));
    ASSERT_TRUE(z);
    EXPECT_EQ(index, FORMAT_ZKM);
}

TEST_F(Dispatch, UnknownExtensionTriesEveryReader) {
    put("SONG.NST", oldModule());
    u8 index = 0;
    ModulePtr m(LoadModule(host("song.nst"), &index));
    ASSERT_TRUE(m) << fileErrorMessage(FileError);
    EXPECT_EQ(index, FORMAT_MOD);
    EXPECT_EQ(m->instrumentCount, 15);
    // Under an unknown name the ZKM reader finds a ZKM file.
    auto zkmWriter = [](pc::dos::Handle h, Module& x) { return writeZkmModule(h, x); };
    save("BAD.SNG", zkmWriter, 4);
    ModulePtr zkm(LoadModule(host("bad.sng"), &index));
    EXPECT_TRUE(zkm);
    EXPECT_EQ(index, FORMAT_ZKM);
}

TEST_F(Dispatch, WrongExtensionFallsBackOnBadFormatOnly) {
    auto xm = [](pc::dos::Handle h, Module& m) { return writeXmModule(h, m); };
    auto zkm = [](pc::dos::Handle h, Module& m) { return writeZkmModule(h, m); };
    // Larger than a MOD header, so the MOD reader sees a whole one and
    // refuses it as a bad format.
    saveLarge("XM.XM", xm);
    saveLarge("ZKM.ZKM", zkm);
    Bytes damagedMod = oldModule();
    damagedMod[20 + 25] = 65; // a sample volume above 64
    Bytes xmFile = get("XM.XM");
    struct Case {
        const char* name;
        Bytes bytes;
        bool loads;
        u8 index;
        u8 error;
    };
    // `index` is that of the reader that took the file, or of the extension's own reader when none
    // did. `error` is compared only for files that do not load.
    const Case cases[] = {
        {"AN_XM.MOD", xmFile, true, FORMAT_XM, kFileOk},
        {"A_ZKM.MOD", get("ZKM.ZKM"), true, FORMAT_ZKM, kFileOk},
        {"AN_XM.S3M", xmFile, true, FORMAT_XM, kFileOk},
        // No reader takes it: the named reader's refusal stands.
        {"BROKEN.MOD", damagedMod, false, FORMAT_MOD, kBadFormat},
        // Refused for another reason: not offered to the other readers.
        {"CUT.XM", Bytes(xmFile.begin(), xmFile.begin() + 100), false, FORMAT_XM, kHeaderTruncated},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        put(c.name, c.bytes);
        u8 index = 0;
        ModulePtr m(LoadModule(host(c.name), &index));
        EXPECT_EQ(bool(m), c.loads);
        EXPECT_EQ(index, c.index);
        if (!c.loads) {
            EXPECT_EQ(FileError, c.error);
        }
    }
}

// A file too short to hold what tells a format is not that format, under
// any extension; one that holds it and ends early is that format cut short.
TEST_F(Dispatch, ShortFilesAreNoModuleUnlessTheirFormatShowsInThem) {
    saveLarge("XM.XM", [](pc::dos::Handle h, Module& m) { return writeXmModule(h, m); });
    saveLarge("ZKM.ZKM", [](pc::dos::Handle h, Module& m) { return writeZkmModule(h, m); });
    saveLarge("MK.MOD", [](pc::dos::Handle h, Module& m) { return writeModModule(h, m); });
    auto text = [](const std::string& t) { return Bytes(t.begin(), t.end()); };
    auto first = [](const Bytes& b, std::size_t n) { return Bytes(b.begin(), b.begin() + n); };
    // 48 bytes are the least that show an S3M: type 16 at offset 29 and SCRM at 44 to 47. A cut to
    // 47 loses the last letter.
    Bytes s3m(48, 0);
    s3m[29] = 16;
    putText(s3m, 44, "SCRM");
    Bytes s3mType17 = s3m;
    s3mType17[29] = 17;
    const Bytes xm = get("XM.XM"), zkm = get("ZKM.ZKM"), mk = get("MK.MOD"), old = oldModule();
    struct Case {
        const char* what;
        Bytes bytes;
        // The format it shows, whose extension gets "Header truncated"; every
        // other extension gets "Bad format", as does every one when null.
        const char* shows;
    };
    // Several lengths lie right at a limit: an XM's text is 17 characters with its closing space,
    // a ZKM's magic is 4 bytes and an old MOD's header 600. A MOD's tag fills bytes 1080 to 1083,
    // so 1083 bytes hold three of its letters and 1079 none. The zeros show that length alone does
    // not make a MOD.
    const Case cases[] = {
        {"empty", {}, nullptr},
        {"a text of six bytes", text("hello\n"), nullptr},
        {"a text of 100 bytes", text(std::string(99, 'x') + "\n"), nullptr},
        {"an XM's text but one letter", text("Extended Module:"), nullptr},
        {"an XM's text alone", text("Extended Module: "), ".XM"},
        {"an XM cut in its header", first(xm, 100), ".XM"},
        {"an S3M cut before SCRM ends", first(s3m, 47), nullptr},
        {"an S3M header to SCRM", s3m, ".S3M"},
        {"SCRM of another type", s3mType17, nullptr},
        {"three bytes of a ZKM", first(zkm, 3), nullptr},
        {"a ZKM's magic alone", first(zkm, 4), ".ZKM"},
        {"a ZKM cut in its header", first(zkm, 30), ".ZKM"},
        {"an old MOD cut inside its header", first(old, 599), nullptr},
        {"an old MOD's header alone", first(old, 600), ".MOD"},
        {"an old MOD of 1083 bytes", first(old, 1083), ".MOD"},
        // Without its tag, a MOD shows in a whole header before it.
        {"a tagged MOD cut in its tag", first(mk, 1083), ".MOD"},
        {"a tagged MOD cut before its tag", first(mk, 1079), nullptr},
        {"1083 zeros", Bytes(1083, 0), nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        for (const char* extension : {".MOD", ".S3M", ".XM", ".ZKM"}) {
            SCOPED_TRACE(extension);
            const std::string name = std::string("SHORT") + extension;
            put(name, c.bytes);
            // The null test comes first because a std::string cannot be made from a null pointer.
            const bool shown = c.shows && std::string(c.shows) == extension;
            ModulePtr m(LoadModule(host(name)));
            EXPECT_FALSE(m);
            EXPECT_EQ(FileError, shown ? kHeaderTruncated : kBadFormat);
        }
    }
}

TEST_F(Dispatch, MissingFilesAndCutModules) {
    EXPECT_EQ(LoadModule(host("none.xm")), nullptr);
    EXPECT_EQ(FileError, kFileDoesNotExist);
    EXPECT_EQ(LoadModule(host("none")), nullptr);
    EXPECT_EQ(FileError, kFileDoesNotExist);
    SampleHolder s;
    EXPECT_EQ(LoadSampleFile(s.s, host("none.wav")), kFileDoesNotExist);
    EXPECT_EQ(LoadSampleFile(s.s, host("none")), kFileDoesNotExist);
    InstrumentHolder i;
    EXPECT_EQ(LoadInstrumentFile(i.i, host("none.xi")), kFileDoesNotExist);
    EXPECT_STREQ(fileErrorMessage(kFileDoesNotExist), "File does not exist");
    EXPECT_STREQ(fileErrorMessage(kNoConventionalMemory), "Not enough conventionnal memory");

    Bytes cut = oldModule();
    // Two of the four sample bytes are missing. The module is still returned and FileError tells
    // of the loss, so a non-null result does not imply kFileOk.
    put("CUT.MOD", Bytes(cut.begin(), cut.end() - 2));
    ModulePtr m(LoadModule(host("cut.mod")));
    ASSERT_TRUE(m);
    EXPECT_EQ(FileError, kSamplesTruncated);
}

TEST_F(Dispatch, SampleFilesByExtensionAndByProbing) {
    put("RAW.SMP", {0x80, 0x81, 0x7F});
    SampleHolder s;
    EXPECT_EQ(LoadSampleFile(s.s, host("raw.smp")), kFileOk);
    // The bytes are read as unsigned and kept as signed, which flips the top bit: 0x80 becomes 0,
    // 0x81 becomes 1 and 0x7F becomes 0xFF, or -1.
    EXPECT_EQ(sampleBytes(s.s), Bytes({0, 1, 0xFF}));

    zktest::ModuleBuilder b(4);
    b.addInstrument({.length = 8, .loopEnd = 8});
    std::strcpy(b.instrument(1).samples[0].name, "native");
    writing("NAT.ZKS",
            [&](pc::dos::Handle h) { return writeZksSample(h, b.instrument(1).samples[0]); });
    SampleHolder n;
    EXPECT_EQ(LoadSampleFile(n.s, host("nat")), kFileOk);
    EXPECT_STREQ(n.s.name, "native");
    // A ZKS under an unknown name is found by the first reader; nothing of
    // the readers that failed before is left registered.
    std::filesystem::copy_file(host("NAT.ZKS"), host("NAT.SND"));
    SampleHolder p;
    EXPECT_EQ(LoadSampleFile(p.s, host("nat.snd")), kFileOk);
    EXPECT_STREQ(p.s.name, "native");
    // Three loads have succeeded above, into s, n and p, which are all still alive. A sample left
    // behind by a reader that failed would raise the count.
    EXPECT_EQ(registeredSampleCount(), 3);
}

TEST_F(Dispatch, InstrumentFilesFallBackToOneSample) {
    Bytes wav;
    putText(wav, 0, "RIFF");
    // Offsets of the plain 44-byte WAV header: one channel at 22, the rate at 24, 8 bits at 34,
    // and a data size of 2 at 40. The two data bytes must then land at 44, so they are appended
    // last.
    put16le(wav, 22, 1);
    put32le(wav, 24, 22050);
    put16le(wav, 34, 8);
    putText(wav, 36, "data");
    put32le(wav, 40, 2);
    wav.insert(wav.end(), {0x80, 0x90});
    put("KICK.WAV", wav);
    InstrumentHolder i;
    ASSERT_EQ(LoadInstrumentFile(i.i, host("kick.wav")), kFileOk);
    ASSERT_EQ(i.i.sampleCount, 1);
    EXPECT_EQ(i.i.samples[0].baseFrequency, 22050);
    // The WAV holds no envelope, so these two points are supplied by the loader, and the
    // instrument takes its sample's name.
    EXPECT_EQ(i.i.volumeEnvelope.pointCount, 2);
    EXPECT_STREQ(i.i.name, i.i.samples[0].name);

    InstrumentHolder x;
    createSamples(x.i, 1);
    setSampleDefaults(x.i.samples[0]);
    std::strcpy(x.i.name, "from xi");
    writing("A.XI", [&](pc::dos::Handle h) { return writeXiInstrument(h, x.i); });
    InstrumentHolder back;
    // The name comes back as written, so the file was read as an instrument; the one-sample path
    // would have given the sample's name.
    ASSERT_EQ(LoadInstrumentFile(back.i, host("a.xi")), kFileOk);
    EXPECT_STREQ(back.i.name, "from xi");

    put("JUNK.ZKI", {'Z', 'K', 'I', 'N'});
    InstrumentHolder junk;
    // Neither instrument reader takes it; as a sample the RAW reader does.
    EXPECT_EQ(LoadInstrumentFile(junk.i, host("junk.zki")), kFileOk);
    EXPECT_EQ(junk.i.sampleCount, 1);
}

} // namespace
