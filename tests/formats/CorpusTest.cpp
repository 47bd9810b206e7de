// Every reader over a seed corpus: files made by the project's own writers
// and the hand-made damaged files under corpus/<format>/. Under the
// sanitizer build this is the fuzz targets' regression run.
#include "formats/FormatFixture.h"
#include "fuzz/FuzzReaders.h"
#include "player/ModuleBuilder.h"
#include "sound/ZkiFormat.h"
#include "sound/ZkmFormat.h"
#include "sound/ZksFormat.h"
#include "sound/formats/FormatTables.h"
#include "sound/formats/ModFormat.h"
#include "sound/formats/SmpFormat.h"
#include "sound/formats/XmFormat.h"

#include <cstdlib>
#include <map>

using namespace kvb;
using namespace fmttest;

namespace {

// `made` is empty until makeAll runs, so both tests call that first. Its keys must equal names in
// zkfuzz::kReaders: the acceptance loop passes over any other key without a failure.
struct Corpus : FormatFixture {
    // reader name -> files made by our writers
    std::map<std::string, std::vector<Bytes>> made;

    template <typename W> void make(const std::string& reader, W writer) {
        writing("SEED", writer);
        // The bytes are kept here because the next writer reuses the same file name. A second call
        // for one reader adds to its list.
        made[reader].push_back(get("SEED"));
    }

    void makeAll() {
        zktest::ModuleBuilder b(6, 20);
        Module& m = b.module();
        int a = b.addInstrument({.length = 64, .loopBegin = 8, .loopEnd = 60});
        // A sample of no length and without data, so that the empty case is written and read too;
        // it goes out in the second zki file.
        b.addInstrument({.length = 0, .withData = false});
        b.volumeEnvelope(a,
                         {{{0, 128}, {4, 32}, {9, 90}}, ENV_ON | ENV_LOOP | ENV_SUSTAIN, 1, 0, 2});
        // 70 rows are more than the 64 of a MOD pattern. The note off below sits in the last row
        // and last track, the cell that a row or track count one too small would lose.
        b.addPattern(70);
        b.order({0, 1, 0});
        b.note(0, 0, 0, 48, a).right(0, 0, 0, 0x8, 0x40).left(0, 0, 0, 0xC, 0x30);
        b.note(1, 69, 5, NOTE_OFF, 2).right(1, 69, 5, 0x28, 3).left(1, 69, 5, 0x3, 0x20);
        std::strcpy(m.trackNames[1], "track");
        make("zkm", [&](pc::dos::Handle h) { return writeZkmModule(h, m); });
        make("mod", [&](pc::dos::Handle h) { return writeModModule(h, m); });
        make("xm", [&](pc::dos::Handle h) { return writeXmModule(h, m); });
        // Builder numbers count from 1 and this array from 0, so instrument `a` is instruments[0].
        make("zki", [&](pc::dos::Handle h) { return writeZkiInstrument(h, m.instruments[0]); });
        make("zki", [&](pc::dos::Handle h) { return writeZkiInstrument(h, m.instruments[1]); });
        make("xi", [&](pc::dos::Handle h) { return u8(writeXiInstrument(h, m.instruments[0])); });
        make("zks",
             [&](pc::dos::Handle h) { return writeZksSample(h, m.instruments[0].samples[0]); });
        make("raw",
             [&](pc::dos::Handle h) { return writeSmpSample(h, m.instruments[0].samples[0]); });
    }

    // The made files and the hand-made ones.
    std::vector<Bytes> everyFile() const {
        std::vector<Bytes> files;
        for (const auto& [reader, made] : made)
            files.insert(files.end(), made.begin(), made.end());
        std::filesystem::path corpus =
            std::filesystem::path(ZK_SOURCE_DIR) / "tests/formats/corpus";
        // A directory walk has no specified order, so the file numbers in a test's trace can
        // differ between machines for these. The made files come first, in key order.
        for (const auto& entry : std::filesystem::recursive_directory_iterator(corpus)) {
            if (!entry.is_regular_file()) continue;
            std::ifstream in(entry.path(), std::ios::binary);
            std::string s((std::istreambuf_iterator<char>(in)), {});
            files.emplace_back(s.begin(), s.end());
        }
        return files;
    }

    // What a loaded module holds, to compare two loads of the same bytes.
    static std::string summary(const Module& m) {
        // Only what is appended here is compared: loops and envelopes, for example, are not part
        // of it.
        std::string out = std::to_string(m.patternWidth) + "/" + std::to_string(m.patternCount) +
                          "/" + std::to_string(m.positionCount) + "/" + m.songName;
        for (int i = 0; i < m.instrumentCount; ++i) {
            const Instrument& ins = m.instruments[i];
            out += std::string("|") + ins.name;
            for (int k = 0; k < ins.sampleCount; ++k) {
                Bytes data = sampleBytes(ins.samples[k]);
                // The length goes before the bytes because sample data may itself hold the
                // characters used as separators.
                out +=
                    ":" + std::to_string(data.size()) + "=" + std::string(data.begin(), data.end());
            }
        }
        for (int p = 0; p < m.patternCount; ++p) {
            const Pattern& pat = m.patterns[p];
            if (!pat.events) continue;
            const auto* e = reinterpret_cast<const char*>(pat.events);
            // lastRow is an index, so the row count is one more: 70 rows of 6 tracks give (69 + 1)
            // * 6 = 420 events, compared as raw bytes.
            out.append(e, std::size_t(pat.lastRow + 1) * m.patternWidth * sizeof(PatternEvent));
        }
        return out;
    }

    // Runs a reader on a file and on every prefix of it cut at a few places.
    static void runAll(zkfuzz::Reader reader, const Bytes& file) {
        zkfuzz::runReader(reader, file.data(), file.size());
        // For a file of 64 bytes the cuts are 1, 17, 32 and 63. For an empty file size() - 1 wraps
        // to the largest size_t, and the comparison below drops it. Results are ignored, as the
        // reader only has to return.
        for (std::size_t cut : {std::size_t(1), std::size_t(17), file.size() / 2, file.size() - 1})
            if (cut < file.size()) zkfuzz::runReader(reader, file.data(), cut);
    }
};

TEST_F(Corpus, EveryReaderSurvivesTheSeedCorpus) {
    makeAll();
    // Our own files are accepted by their readers.
    for (const auto& [reader, files] : made) {
        for (const zkfuzz::ReaderName& r : zkfuzz::kReaders) {
            if (reader != r.name) continue;
            for (const Bytes& f : files)
                EXPECT_TRUE(zkfuzz::runReader(r.reader, f.data(), f.size())) << reader;
        }
    }
    // Counts a file once for every reader that meets it, so it tells only that the corpus folder
    // was not empty.
    std::size_t handMade = 0;
    for (const zkfuzz::ReaderName& r : zkfuzz::kReaders) {
        SCOPED_TRACE(r.name);
        // Every reader meets every file: foreign data must be refused cleanly.
        for (const auto& [reader, files] : made)
            for (const Bytes& f : files)
                runAll(r.reader, f);
        // The hand-made files of every format, so each reader also meets
        // damaged files of the others.
        std::filesystem::path corpus =
            std::filesystem::path(ZK_SOURCE_DIR) / "tests/formats/corpus";
        for (const auto& entry : std::filesystem::recursive_directory_iterator(corpus)) {
            if (!entry.is_regular_file()) continue;
            std::ifstream in(entry.path(), std::ios::binary);
            std::string s((std::istreambuf_iterator<char>(in)), {});
            Bytes f(s.begin(), s.end());
            zkfuzz::runReader(r.reader, f.data(), f.size());
            ++handMade;
        }
    }
    EXPECT_GT(handMade, 0u);
    // The builder of makeAll is gone by now and `made` holds only bytes, so a sample still
    // registered here would be one that a load did not release.
    EXPECT_EQ(registeredSampleCount(), 0);
    // Seeds for the fuzz targets, on request.
    if (const char* out = std::getenv("ZK_CORPUS_OUT")) {
        // One folder per reader, with files numbered from 0: the two zki seeds become zki/made0
        // and zki/made1. The hand-made files are not copied.
        for (const auto& [reader, files] : made) {
            std::filesystem::create_directories(std::filesystem::path(out) / reader);
            for (std::size_t i = 0; i < files.size(); ++i)
                std::ofstream(std::filesystem::path(out) / reader / ("made" + std::to_string(i)),
                              std::ios::binary)
                    .write(reinterpret_cast<const char*>(files[i].data()),
                           std::streamsize(files[i].size()));
        }
    }
}

// A probe runs its reader's own header check: where it refuses, the reader
// refuses with the same code, and a file a reader takes passes its probe.
// Bytes read from memory load as the same file read through DOS.
TEST_F(Corpus, ProbesAnswerAsTheirReadersAndMemoryLoadsAsAFile) {
    makeAll();
    const std::vector<Bytes> files = everyFile();
    ASSERT_GT(files.size(), made.size());
    int accepted = 0, refusedByProbe = 0;
    for (std::size_t n = 0; n < files.size(); ++n) {
        const Bytes& f = files[n];
        SCOPED_TRACE("file " + std::to_string(n) + " of " + std::to_string(f.size()) + " bytes");
        // An entry without a reader ends each of the format tables.
        for (int i = 0; moduleFormats[i].reader; ++i) {
            MemorySource probing(f.data(), f.size());
            u8 probed = moduleFormats[i].probe(probing);
            // A second source over the same bytes, so that the reader starts at the beginning
            // however far the probe has read.
            MemorySource source(f.data(), f.size());
            // A module reader returns just a pointer and tells its reason in this global. A code
            // left over from the reader before could otherwise match the probe's by chance.
            FileError = kFileOk;
            ModulePtr m(moduleFormats[i].reader(source));
            SCOPED_TRACE(moduleFormats[i].extension);
            // This holds one way only: a probe may pass a file whose later part the reader
            // refuses, so a passed probe without a module is no failure.
            if (m) {
                EXPECT_EQ(probed, kFileOk);
            }
            if (probed != kFileOk) {
                EXPECT_EQ(FileError, probed);
            }
            accepted += m ? 1 : 0;
            refusedByProbe += probed != kFileOk ? 1 : 0;
        }
        for (int i = 0; sampleFormats[i].reader; ++i) {
            MemorySource probing(f.data(), f.size());
            u8 probed = sampleFormats[i].probe(probing);
            MemorySource source(f.data(), f.size());
            SampleHolder s;
            u8 code = sampleFormats[i].reader(s.s, source);
            SCOPED_TRACE(sampleFormats[i].extension);
            // A truncated sample counts as taken, so its probe must have passed as well.
            if (code == kFileOk || code == kSamplesTruncated) {
                EXPECT_EQ(probed, kFileOk);
            }
            if (probed != kFileOk) {
                EXPECT_EQ(code, probed);
            }
        }
        for (int i = 0; instrumentFormats[i].reader; ++i) {
            MemorySource probing(f.data(), f.size());
            u8 probed = instrumentFormats[i].probe(probing);
            MemorySource source(f.data(), f.size());
            InstrumentHolder ins;
            u8 code = instrumentFormats[i].reader(source, ins.i);
            SCOPED_TRACE(instrumentFormats[i].extension);
            if (code == kFileOk) {
                EXPECT_EQ(probed, kFileOk);
            }
            if (probed != kFileOk) {
                EXPECT_EQ(code, probed);
            }
        }
        // F.DAT names no known format, while F.MOD and F.XM name a reader that often does not suit
        // the bytes, so both ways of choosing a reader are compared.
        for (const char* name : {"F.DAT", "F.MOD", "F.XM"}) {
            SCOPED_TRACE(name);
            put(name, f);
            u8 fileIndex = 0, memoryIndex = 0;
            ModulePtr fromFile(LoadModule(host(name), &fileIndex));
            // Kept now because the load from memory sets the same global again.
            u8 fileError = FileError;
            MemorySource source(f.data(), f.size());
            ModulePtr fromMemory(LoadModule(source, splitPath(name).extension, &memoryIndex));
            EXPECT_EQ(FileError, fileError);
            EXPECT_EQ(memoryIndex, fileIndex);
            // ASSERT, because the summaries below dereference both pointers after testing only
            // one.
            ASSERT_EQ(bool(fromMemory), bool(fromFile));
            if (fromFile) {
                EXPECT_EQ(summary(*fromMemory), summary(*fromFile));
            }
        }
        InstrumentHolder fromFile, fromMemory;
        // Reads the F.DAT that the loop above has just written, so it must stay after that loop.
        u8 fileCode = LoadInstrumentFile(fromFile.i, host("F.DAT"));
        MemorySource source(f.data(), f.size());
        EXPECT_EQ(LoadInstrumentFile(fromMemory.i, source, ".DAT"), fileCode);
        // The counts must agree before samples are compared by index, or the loop could read past
        // the end of the shorter list.
        ASSERT_EQ(fromMemory.i.sampleCount, fromFile.i.sampleCount);
        for (int k = 0; k < fromFile.i.sampleCount; ++k)
            EXPECT_EQ(sampleBytes(fromMemory.i.samples[k]), sampleBytes(fromFile.i.samples[k]));
    }
    // The corpus holds modules the readers take and files the probes refuse.
    EXPECT_GT(accepted, 0);
    EXPECT_GT(refusedByProbe, 0);
    EXPECT_EQ(registeredSampleCount(), 0);
}

} // namespace
