/*
 * Checks the titles that the titled file search finds in music files and the cache file that saves
 * reading them again. LongNames gives each test a temporary folder as the DOS current directory
 * and points XDG_CACHE_HOME inside it, so the cache path must be asked for after SetUp. Listing a
 * folder fills or updates its cache; tests then list again, read the file's bytes or load them
 * through LongNameCache. Others write a cache by hand first, whole or damaged, to see what loading
 * accepts.
 */
#include "GuiTestDirectory.h"

#include "gui/LongNameCache.h"
#include "gui/LongNameFormat.h"

#include "host/Headless.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <map>

using guitest::bytesWith;

namespace {

// The machine is declared before dir, so it is built first and destroyed last: dir changes the DOS
// current directory in both its constructor and its destructor.
struct LongNames : ::testing::Test {
    host::PlainPc machine;
    guitest::TempDirectory dir;
    // Stays empty when the variable was not set, which TearDown takes as the sign to unset it
    // again.
    std::string savedCacheHome;
    void SetUp() override {
        machine.makeCurrent();
        ASSERT_TRUE(dir.ok);
        if (const char* v = std::getenv("XDG_CACHE_HOME")) savedCacheHome = v;
        ::setenv("XDG_CACHE_HOME", dir.path("cache").c_str(), 1);
    }
    void TearDown() override {
        if (savedCacheHome.empty())
            ::unsetenv("XDG_CACHE_HOME");
        else
            ::setenv("XDG_CACHE_HOME", savedCacheHome.c_str(), 1);
    }

    // The cache of the test's folder, in the user's cache folder.
    guitest::fs::path cachePath() const {
        // Turns the DOS path into a host path: C:\tmp\X loses its first two characters and becomes
        // /tmp/X once the backslashes are replaced.
        std::string path =
            gui::LongNameCache::cacheFileFor("").substr(2); // drive C: is the host's root
        std::replace(path.begin(), path.end(), '\\', '/');
        return path;
    }
    std::string cacheFileBytes() const {
        std::ifstream in(cachePath(), std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
    void writeCacheFile(const std::string& bytes) const {
        // The cache's folders do not exist until a listing has made them, and opening the stream
        // would not create them.
        guitest::fs::create_directories(cachePath().parent_path());
        std::ofstream(cachePath(), std::ios::binary) << bytes;
    }

    // Name -> title of every file the titled search lists with `mask`.
    std::map<std::string, std::string> list(const std::string& mask = "*.*") {
        std::map<std::string, std::string> titles;
        gui::TitledEntry e;
        for (bool more = gui::findFirstWithTitle(mask, 0x27, e); more;
             more = gui::findNextWithTitle(e))
            titles[e.find.name] = e.title;
        return titles;
    }

    // A cache file holding `records` (name, title, time) but claiming `count`.
    std::string cacheBytes(std::vector<std::tuple<std::string, std::string, pc::u16>> records,
                           pc::u32 count, pc::u16 version = 256) {
        // The header is 41 bytes: 35 of signature with its closing 0x1A, two of version and four
        // of count, both low byte first. The count is written as given, so it can disagree with
        // the records that follow.
        std::string s = "Korvantrisel Longs Names Directory\x1A";
        s += char(version & 0xFF);
        s += char(version >> 8);
        for (int i = 0; i < 4; ++i)
            s += char(count >> (8 * i));
        for (auto& [name, title, time] : records) {
            // A record is 47 bytes: the name from 0, the title from 12 and the time at 44, low
            // byte first. Names must fit in 12 bytes and titles in 32, or they run into the next
            // field.
            std::string r(47, '\0');
            r.replace(0, name.size(), name);
            r.replace(12, title.size(), title);
            r[44] = char(time & 0xFF);
            r[45] = char(time >> 8);
            s += r;
        }
        return s;
    }

    // Shifts the file's present modification time, so repeated calls add up.
    void setTime(const std::string& name, std::chrono::seconds shift) {
        auto t = guitest::fs::last_write_time(dir.path(name));
        guitest::fs::last_write_time(dir.path(name), t + shift);
    }
};

TEST_F(LongNames, TitlesComeFromTheExtensionOrTheMagicText) {
    struct Case {
        const char* name;
        // The sizes reach just far enough for what is looked up: M.K. at 1080 ends at 1084.
        // SHORT.XI has only three bytes, too few for a title, and must come out empty.
        std::string bytes;
        const char* title;
    } cases[] = {
        {"SONG.ZKM", bytesWith(64, {{0, "ZKMM"}, {5, "Native song"}}), "Native song"},
        {"OLD.MOD", bytesWith(1084, {{0, "Amiga tune"}}), "Amiga tune"},
        // The magic row catches a MOD file under another name, only with M.K.
        {"TUNE.DAT", bytesWith(1084, {{0, "Renamed mod"}, {1080, "M.K."}}), "Renamed mod"},
        {"PLAIN.DAT", bytesWith(1084, {{0, "Not a mod"}}), ""},
        // The XM row's extension never matches: its magic finds it.
        {"X.XM", bytesWith(80, {{0, "Extended Module: "}, {17, "Fast tracker song"}}),
         "Fast tracker song"},
        {"S.S3M", bytesWith(64, {{0, "Scream song"}, {44, "SCRM"}}), "Scream song"},
        {"I.S3I", bytesWith(80, {{48, "Scream instrument"}, {76, "SCRS"}}), "Scream instrument"},
        {"NOEXT", bytesWith(1084, {{0, "Headerless"}}), ""},
        {"SHORT.XI", "Ext", ""},
    };
    for (const Case& c : cases)
        dir.file(c.name, c.bytes);
    // One listing covers all the files, so the rows of the title table are tried against each
    // other's files too.
    auto titles = list();
    for (const Case& c : cases)
        EXPECT_EQ(titles[c.name], c.title) << c.name;
    EXPECT_EQ(titles["LONGNAME.ZK"], "") << "the cache file itself gets no title";
}

TEST_F(LongNames, TheCacheIsUsedWhileTheTimeFieldMatches) {
    dir.file("A.ZKM", bytesWith(40, {{0, "ZKMM"}, {5, "First"}}));
    ASSERT_EQ(list()["A.ZKM"], "First");
    ASSERT_TRUE(guitest::fs::exists(cachePath()));

    // New contents, same time: the cached title stands.
    auto stamp = guitest::fs::last_write_time(dir.path("A.ZKM"));
    dir.file("A.ZKM", bytesWith(40, {{0, "ZKMM"}, {5, "Second"}}));
    // Writing the file gave it a new time, which would make the search read it again, so the old
    // time is put back.
    guitest::fs::last_write_time(dir.path("A.ZKM"), stamp);
    EXPECT_EQ(list()["A.ZKM"], "First");

    // A change of the date alone keeps the time field: still cached.
    setTime("A.ZKM", std::chrono::hours(24));
    EXPECT_EQ(list()["A.ZKM"], "First");

    // Another time of day: read again.
    setTime("A.ZKM", std::chrono::minutes(7));
    // The text written further up shows only now: seven minutes change the time field, whose steps
    // are two seconds, while a shift of 24 hours changed only the date.
    EXPECT_EQ(list()["A.ZKM"], "Second");
}

TEST_F(LongNames, AnUnchangedListingLeavesTheCacheFileAlone) {
    dir.file("A.ZKM", bytesWith(40, {{0, "ZKMM"}, {5, "Kept"}}));
    // The first listing writes the cache; the second should find the title there and have no
    // reason to write.
    list();
    // A trailing byte would vanish if the cache were written again.
    std::string cache = cacheFileBytes() + "#";
    writeCacheFile(cache);
    list();
    EXPECT_EQ(cacheFileBytes(), cache);
}

TEST_F(LongNames, RecordsOfVanishedFilesArePrunedOthersKept) {
    dir.file("A.ZKM", bytesWith(40, {{0, "ZKMM"}, {5, "Song"}}));
    dir.file("B.XM", bytesWith(40, {{0, "Extended Module: "}, {17, "Other"}}));
    dir.file("C.ZKM", bytesWith(40, {{0, "ZKMM"}, {5, "Gone soon"}}));
    list();
    guitest::fs::remove(dir.path("C.ZKM"));
    // Listing only *.ZKM does not see B.XM, which still exists.
    list("*.ZKM");
    // Loads the cache of the current folder straight from disk, to see what the listing left
    // there.
    gui::LongNameCache cache("");
    cache.load();
    std::vector<std::string> names;
    // A name of 12 characters fills its field and leaves no room for a closing zero, so the length
    // is bounded by the field.
    for (const auto& r : cache.records())
        names.emplace_back(r.name, gui::fieldLength(r.name, 12));
    // The order of the records is not part of what is checked.
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"A.ZKM", "B.XM"}));
}

TEST_F(LongNames, DamagedCacheFilesAreNotTrustedBeyondTheirBytes) {
    struct Case {
        const char* what;
        std::string bytes;
        // How many records survive loading. The smaller of the count and the whole records present
        // decides: a claim of 0xFFFFFFFF over two records gives 2, and 20 bytes of a 47-byte
        // record give 0. Version 511 still loads and 512 does not. Names that differ only in case
        // are one name.
        std::size_t records;
    } cases[] = {
        {"count far beyond the file",
         cacheBytes({{"A.ZKM", "One", 1}, {"B.ZKM", "Two", 2}}, 0xFFFFFFFF), 2},
        {"count one too many", cacheBytes({{"A.ZKM", "One", 1}}, 2), 1},
        {"half a record", cacheBytes({{"A.ZKM", "One", 1}}, 1).substr(0, 41 + 20), 0},
        {"short header", std::string("Korvantrisel"), 0},
        {"foreign signature", "X" + cacheBytes({{"A.ZKM", "One", 1}}, 1).substr(1), 0},
        {"newer version", cacheBytes({{"A.ZKM", "One", 1}}, 1, 512), 0},
        {"older version", cacheBytes({{"A.ZKM", "One", 1}}, 1, 511), 1},
        // Names that are no file of the folder: the folder itself, its
        // parent, a path elsewhere.
        {"names of no file here",
         cacheBytes({{".", "Dot", 1},
                     {"..", "Up", 1},
                     {"..\\A.ZKM", "Out", 1},
                     {"C:A.ZKM", "Drive", 1},
                     {"SUB/A.ZKM", "Path", 1},
                     {"A.ZKM", "One", 1}},
                    6),
         1},
        {"a name twice",
         cacheBytes({{"A.ZKM", "One", 1}, {"B.ZKM", "Two", 2}, {"a.zkm", "Again", 3}}, 3), 2},
    };
    // None of the named files is created here, so loading does not ask whether a file exists;
    // names such as .. or C:A.ZKM are dropped for their form alone.
    for (const Case& c : cases) {
        writeCacheFile(c.bytes);
        gui::LongNameCache cache("");
        cache.load();
        EXPECT_EQ(cache.records().size(), c.records) << c.what;
    }
}

TEST_F(LongNames, AForeignCacheIsReplacedByAValidOne) {
    // At 57 bytes this is longer than the 41-byte header, so its length alone does not rule it
    // out.
    writeCacheFile("garbage that is not a cache at all, not even close to one");
    dir.file("A.ZKM", bytesWith(40, {{0, "ZKMM"}, {5, "Song"}}));
    EXPECT_EQ(list()["A.ZKM"], "Song");
    gui::LongNameCache cache("");
    cache.load();
    ASSERT_EQ(cache.records().size(), 1u);
    EXPECT_STREQ(cache.records()[0].title, "Song");
    std::string bytes = cacheFileBytes();
    // One header and one record, with nothing left over from the garbage.
    ASSERT_EQ(bytes.size(), 41u + 47u);
    EXPECT_EQ(bytes.substr(0, 35), std::string("Korvantrisel Longs Names Directory\x1A"));
    EXPECT_EQ(bytes[35], 0);
    EXPECT_EQ(bytes[36], 1) << "version 256";
}

TEST_F(LongNames, CachesLiveInTheUsersCacheFolderNeverInTheListedOne) {
    dir.file("Music/A.ZKM", bytesWith(40, {{0, "ZKMM"}, {5, "Song"}}));
    // The folder's full path is repeated below titles, after a C for the drive, so folders of the
    // same name elsewhere get caches of their own.
    std::string hostRoot = dir.root.string();
    struct Case {
        const char* what;
        const char* cacheHome; // XDG_CACHE_HOME, relative to the test folder; null: unset
        const char* home;      // HOME, the same
        std::string cacheFile; // expected host path, relative; "" for none
    } cases[] = {
        {"XDG_CACHE_HOME", "cache", "home",
         "cache/zktrack/titles/C" + hostRoot + "/Music/LONGNAME.ZK"},
        {"HOME alone", nullptr, "home",
         "home/.cache/zktrack/titles/C" + hostRoot + "/Music/LONGNAME.ZK"},
        {"a relative XDG_CACHE_HOME is ignored", "", "home",
         "home/.cache/zktrack/titles/C" + hostRoot + "/Music/LONGNAME.ZK"},
    };
    // TearDown restores only XDG_CACHE_HOME, so HOME is saved here and put back at the end. The
    // checks in between are EXPECTs, which go on after a failure, so that last step is reached.
    std::string savedHome = std::getenv("HOME") ? std::getenv("HOME") : "";
    for (const Case& c : cases) {
        // Both places are emptied for each case, so a cache left by the case before can neither
        // supply the title nor pass for the expected file.
        guitest::fs::remove_all(dir.path("cache"));
        guitest::fs::remove_all(dir.path("home"));
        dir.directory("home");
        if (c.cacheHome)
            ::setenv("XDG_CACHE_HOME", c.cacheHome[0] ? dir.path(c.cacheHome).c_str() : "rel", 1);
        else
            ::unsetenv("XDG_CACHE_HOME");
        ::setenv("HOME", dir.path(c.home).c_str(), 1);
        EXPECT_EQ(list("Music\\*.*")["A.ZKM"], "Song") << c.what;
        EXPECT_FALSE(guitest::fs::exists(dir.path("Music/LONGNAME.ZK"))) << c.what;
        EXPECT_TRUE(guitest::fs::exists(dir.path(c.cacheFile))) << c.what;
    }
    // No folder of the user at all: titles still come, nothing is written.
    ::unsetenv("XDG_CACHE_HOME");
    ::unsetenv("HOME");
    guitest::fs::remove_all(dir.path("home"));
    EXPECT_EQ(list("Music\\*.*")["A.ZKM"], "Song");
    // An empty path is the answer when neither variable gives a folder; the listing then works
    // without a cache.
    EXPECT_EQ(gui::LongNameCache::cacheFileFor("Music\\"), "");
    EXPECT_FALSE(guitest::fs::exists(dir.path("Music/LONGNAME.ZK")));
    ::setenv("HOME", savedHome.c_str(), 1);
}

} // namespace
