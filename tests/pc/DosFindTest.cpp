/*
 * Covers directory searches, the 8.3 aliases of long host names, code page 437 names and changes
 * of directory. The fixture lays out a small tree, and find() runs one search to its end and
 * returns the listed names as a set, so listing order plays no part. Several tests compare aliases
 * before and after changes, since a name must keep leading to the same file however it is looked
 * up.
 */
#include "DosTestDirectory.h"

#include <algorithm>
#include <ctime>
#include <set>
#include <sys/stat.h>
#include <utime.h>

using namespace pc;

namespace {

using Names = std::set<std::string>;

struct DosFind : dostest::TempDirectory {
    void SetUp() override {
        TempDirectory::SetUp();
        file("TUNE.MOD", "0123456789");
        // The two "Dream" names below share their first six letters without the space, so they
        // need the aliases ~1 and ~2. The leading dot makes .hidden.mod a hidden file.
        file("song.xm", "xm");
        file("Dream Flight.mod");
        file("Dream Fever.mod");
        file(".hidden.mod");
        file("README");
        file("SubDir/inner.s3m");
        file("SubDir/Other.mod");
    }
    Names find(const std::string& mask, u8 attributes) {
        Names out;
        dos::FindData f;
        for (bool ok = dos::findFirst(mask, attributes, f); ok; ok = dos::findNext(f))
            out.insert(f.name);
        // Running out of entries and finding none at all end in the same error, so this holds for
        // an empty result too.
        EXPECT_EQ(dos::lastError(), dos::kNoMoreFiles);
        return out;
    }
};

TEST_F(DosFind, MasksAndAttributesSelectEntries) {
    struct Case {
        std::string mask;
        u8 attributes;
        Names names;
    } cases[] = {
        {"*.MOD", 0, {"TUNE.MOD", "DREAMF~1.MOD", "DREAMF~2.MOD"}},
        {"*.mod", dos::kHidden, {"TUNE.MOD", "DREAMF~1.MOD", "DREAMF~2.MOD", "HIDDEN~1.MOD"}},
        {"*.*", 0, {"TUNE.MOD", "SONG.XM", "DREAMF~1.MOD", "DREAMF~2.MOD", "README"}},
        {"*.*",
         dos::kDirectory,
         {".", "..", "TUNE.MOD", "SONG.XM", "DREAMF~1.MOD", "DREAMF~2.MOD", "README", "SUBDIR"}},
        {"*", dos::kDirectory, {".", "..", "README", "SUBDIR"}},
        {"????.*", 0, {"TUNE.MOD", "SONG.XM"}},
        {"DREAMF~2.MOD", 0, {"DREAMF~2.MOD"}},
        {"dream flight.mod", 0, {"DREAMF~2.MOD"}},
        {"SUBDIR\\*.*", dos::kDirectory, {".", "..", "INNER.S3M", "OTHER.MOD"}},
        {"subdir/*.MOD", 0, {"OTHER.MOD"}},
        {"SUBDIR\\", 0, {"INNER.S3M", "OTHER.MOD"}},
        {dos::fullPath(".") + "\\SUBDIR\\*.S3M", 0, {"INNER.S3M"}},
        {"*.S3M", 0, {}},
        {"*.*", dos::kVolumeLabel, {}}, // the label alone: the host has none
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mask);
        EXPECT_EQ(find(c.mask, c.attributes), c.names);
    }
    dos::FindData f;
    // A missing directory is a path error, unlike a mask that matches nothing.
    EXPECT_FALSE(dos::findFirst("NOPE\\*.*", 0, f));
    EXPECT_EQ(dos::lastError(), dos::kPathNotFound);
    // The root lists no "." or "..".
    Names root = find("C:\\*.*", dos::kDirectory);
    EXPECT_EQ(root.count("."), 0u);
    EXPECT_EQ(root.count(".."), 0u);
}

TEST_F(DosFind, EntriesCarrySizeAttributesAndTime) {
    std::tm when{};
    when.tm_year = 2023 - 1900;
    when.tm_mon = 6; // July
    when.tm_mday = 14;
    when.tm_hour = 13;
    when.tm_min = 37;
    when.tm_sec = 42;
    // Lets mktime find out whether daylight saving applies, so that the hour stays 13 in any time
    // zone.
    when.tm_isdst = -1;
    std::time_t t = std::mktime(&when);
    utimbuf times{t, t};
    ASSERT_EQ(::utime(host("TUNE.MOD").c_str(), &times), 0);
    ::chmod(host("song.xm").c_str(), 0444);

    struct Expect {
        const char* mask;
        u8 attributes;
        u8 attributesSet;   // must be set
        u8 attributesClear; // must be clear
        i64 size;           // -1: not checked
    } cases[] = {
        {"TUNE.MOD", 0, dos::kArchive, dos::kDirectory | dos::kReadOnly | dos::kHidden, 10},
        {"SONG.XM", 0, dos::kReadOnly, dos::kDirectory, 2},
        {"SUBDIR", dos::kDirectory, dos::kDirectory, dos::kArchive, 0},
        {"HIDDEN~1.MOD", dos::kHidden, dos::kHidden, dos::kDirectory, 0},
    };
    for (const Expect& c : cases) {
        SCOPED_TRACE(c.mask);
        dos::FindData f;
        ASSERT_TRUE(dos::findFirst(c.mask, c.attributes, f));
        EXPECT_EQ(f.attributes & c.attributesSet, c.attributesSet);
        EXPECT_EQ(f.attributes & c.attributesClear, 0);
        EXPECT_EQ(i64(f.size), c.size);
        // Only the first entry is wanted, so the search is ended here before it runs out.
        dos::findClose(f);
    }
    dos::FindData f;
    ASSERT_TRUE(dos::findFirst("TUNE.MOD", 0, f));
    // DOS packs the time as hour, minute and half seconds in 5, 6 and 5 bits: 13:37:42 is 13 << 11
    // | 37 << 5 | 21. An even second is used because odd ones can't be stored. The date holds the
    // years since 1980 above month and day, here 43, 7 and 14.
    EXPECT_EQ(f.time >> 11, 13);
    EXPECT_EQ((f.time >> 5) & 63, 37);
    EXPECT_EQ((f.time & 31) * 2, 42);
    EXPECT_EQ((f.date >> 9) + 1980, 2023);
    EXPECT_EQ((f.date >> 5) & 15, 7);
    EXPECT_EQ(f.date & 31, 14);
    // Seconds since 1980 on the same wall clock.
    std::tm utc = when;
    // timegm reads the local fields as if they were UTC, which gives wall clock seconds free of
    // the time zone; 315532800 is the 3652 days from 1970 to 1980.
    EXPECT_EQ(i64(f.modified), i64(::timegm(&utc)) - 315532800);
    EXPECT_FALSE(dos::findNext(f));
    EXPECT_FALSE(dos::findNext(f)); // an ended search stays ended
}

TEST_F(DosFind, AliasesAndLongNamesOpenTheSameFile) {
    file("Dream Flight.mod", "flight");
    file("Dream Fever.mod", "fever");
    Names first = find("DREAM*.MOD", 0);
    Names again = find("*.MOD", 0);
    // Aliases must not depend on the mask: a narrow search and a wide one give the same file the
    // same number.
    for (const std::string& n : first)
        EXPECT_EQ(again.count(n), 1u);
    struct Case {
        const char* path;
        const char* content;
    } cases[] = {{"DREAMF~1.MOD", "fever"},
                 {"Dream Fever.mod", "fever"},
                 {"dream fever.MOD", "fever"},
                 {"dreamf~2.mod", "flight"},
                 {"Dream Flight.mod", "flight"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        dos::Handle h = dos::open(c.path, dos::OpenMode::Read);
        ASSERT_NE(h, dos::kInvalidHandle);
        char buf[16] = {};
        i32 n = dos::read(h, buf, sizeof buf);
        // A failed read returns -1, which would become a huge length without the clamp.
        EXPECT_EQ(std::string(buf, size_t(std::max(n, 0))), c.content);
        dos::close(h);
    }
}

// Host names in UTF-8 are listed in code page 437 where it holds them; the
// name as listed, its 8.3 alias and a new name typed in code page 437 all
// reach the host's own file.
TEST_F(DosFind, UnicodeHostNamesAreListedAndOpenedInCodePage437) {
    // The accented letter is C3 A9 in UTF-8 and 82 in code page 437. The character of the second
    // name has no place in that code page, so its host bytes are listed unchanged.
    file("Caf\xC3\xA9.mod", "cafe");
    file("\xE6\x97\xA5.mod", "far east");
    std::set<std::string> longNames;
    dos::FindData f;
    for (bool ok = dos::findFirst("*.MOD", 0, f); ok; ok = dos::findNext(f))
        longNames.insert(f.longName);
    EXPECT_EQ(longNames.count("Caf\x82.mod"), 1u);
    EXPECT_EQ(longNames.count("\xE6\x97\xA5.mod"), 1u);
    for (const char* path : {"Caf\x82.mod", "caf\x82.MOD", "Caf\xC3\xA9.mod", "\xE6\x97\xA5.mod"}) {
        SCOPED_TRACE(path);
        dos::Handle h = dos::open(path, dos::OpenMode::Read);
        ASSERT_NE(h, dos::kInvalidHandle);
        dos::close(h);
    }
    // Compares only the part after the last backslash, as the directory in front differs from run
    // to run.
    EXPECT_EQ(dos::longPath("Caf\x82.mod").substr(dos::longPath("Caf\x82.mod").rfind('\\') + 1),
              "Caf\x82.mod");
    dos::Handle made = dos::open("Cr\x88pe.zkm", dos::OpenMode::Create);
    ASSERT_NE(made, dos::kInvalidHandle);
    dos::close(made);
    // The typed byte 88 must reach the host as the UTF-8 pair C3 AA, not as a raw byte; the
    // directory below checks the same for 82 and 85.
    EXPECT_TRUE(dostest::fs::exists(root / "Cr\xC3\xAApe.zkm"));
    ASSERT_TRUE(dos::makeDirectory("D\x82j\x85"));
    EXPECT_TRUE(dostest::fs::is_directory(root / "D\xC3\xA9j\xC3\xA0"));
}

TEST_F(DosFind, DirectoriesAreMadeChangedAndRemoved) {
    const std::string start = dos::currentDirectory(2);
    struct Step {
        enum { Make, Change, Remove } op;
        const char* path;
        dos::Error error; // kNoError: succeeds
    } steps[] = {
        {Step::Make, "NEWDIR", dos::kNoError},
        {Step::Make, "newdir", dos::kAccessDenied}, // exists (in any case)
        {Step::Make, "NODIR\\X", dos::kPathNotFound},
        {Step::Make, "BAD*DIR", dos::kAccessDenied},
        {Step::Change, "NEWDIR", dos::kNoError},
        {Step::Make, "..\\SUBDIR\\DEEPER", dos::kNoError},
        {Step::Change, "..\\subdir\\Deeper", dos::kNoError},
        {Step::Remove, ".", dos::kCurrentDirectory},
        {Step::Remove, "..", dos::kCurrentDirectory}, // above the current one
        {Step::Change, "..\\..", dos::kNoError},
        {Step::Change, "TUNE.MOD", dos::kPathNotFound},
        {Step::Change, "MISSING", dos::kPathNotFound},
        {Step::Remove, "SUBDIR", dos::kAccessDenied}, // not empty
        {Step::Remove, "SUBDIR\\DEEPER", dos::kNoError},
        {Step::Remove, "NEWDIR", dos::kNoError},
        {Step::Remove, "NEWDIR", dos::kPathNotFound},
        {Step::Remove, "TUNE.MOD", dos::kPathNotFound},
    };
    // Each step builds on the ones before. After the two changes the current directory is
    // SUBDIR\DEEPER, so neither it nor its parent can be removed until "..\.." leads back to the
    // start. SUBDIR is refused while DEEPER is still in it.
    for (const Step& s : steps) {
        SCOPED_TRACE(s.path);
        bool ok = s.op == Step::Make     ? dos::makeDirectory(s.path)
                  : s.op == Step::Change ? dos::changeDirectory(s.path)
                                         : dos::removeDirectory(s.path);
        EXPECT_EQ(ok, s.error == dos::kNoError);
        if (!ok) {
            EXPECT_EQ(dos::lastError(), s.error);
        }
    }
    // The refused changes must have left the current directory alone.
    EXPECT_EQ(dos::currentDirectory(2), start);
    EXPECT_FALSE(dostest::fs::exists(root / "NEWDIR"));
    EXPECT_TRUE(dostest::fs::exists(root / "SubDir"));

    // The current directory is shown in DOS names.
    ASSERT_TRUE(dos::makeDirectory("My Long Folder"));
    ASSERT_TRUE(dos::changeDirectory("my long folder"));
    // The alias drops the spaces and keeps six letters before the ~1.
    EXPECT_EQ(dos::currentDirectory(2), start + "\\MYLONG~1");
    EXPECT_EQ(dos::fullPath("x.mod"), "C:" + start + "\\MYLONG~1\\X.MOD");
    // Drives count from 0 for A, so 25 is Z and the 2 used here is C.
    EXPECT_FALSE(dos::setCurrentDrive(25));
    EXPECT_EQ(dos::lastError(), dos::kInvalidDrive);
    EXPECT_EQ(dos::currentDrive(), 2);
}

TEST_F(DosFind, NamesFollowChangesInADirectoryThatLooksUnchanged) {
    // A directory last changed long ago, whose timestamp our own changes
    // are then made to keep (as on a file system with coarse times).
    const std::string dir = host("SubDir");
    utimbuf old{1577836800, 1577836800}; // 2020
    // Puts the old time back after each change, so names remembered by directory time alone would
    // be out of date and fail the checks below. The ASSERT sits in a lambda and leaves only that,
    // not the test.
    auto settle = [&] { ASSERT_EQ(::utime(dir.c_str(), &old), 0); };
    file("SubDir/Long Name One.mod", "one");
    settle();
    const std::string here = dos::fullPath("SUBDIR");
    // These lookups come before the changes, so that any remembered names date from the old state.
    EXPECT_EQ(dos::fullPath("subdir\\long name one.mod"), here + "\\LONGNA~1.MOD");
    EXPECT_EQ(dos::fullPath("SUBDIR\\OTHER.MOD"), here + "\\OTHER.MOD");

    struct Step {
        const char* from;
        const char* to;
    } steps[] = {{"SUBDIR\\LONGNA~1.MOD", "SUBDIR\\Other Long.mod"},
                 {"SUBDIR\\INNER.S3M", "SUBDIR\\Long A.s3m"}};
    for (const Step& st : steps) {
        SCOPED_TRACE(st.to);
        ASSERT_TRUE(dos::rename(st.from, st.to));
        settle();
        // The old name must be gone at once, also where it was an alias.
        EXPECT_FALSE(dos::exists(st.from));
        EXPECT_TRUE(dos::exists(st.to));
    }
    EXPECT_EQ(dos::fullPath("subdir\\long a.s3m"), here + "\\LONGA~1.S3M");
    EXPECT_EQ(dos::fullPath("subdir\\other long.mod"), here + "\\OTHERL~1.MOD");
    ASSERT_TRUE(dos::makeDirectory("SUBDIR\\Long Folder"));
    settle();
    // The renamed file and the new directory must both show up, though the directory's time has
    // not moved.
    EXPECT_EQ(find("SUBDIR\\LONG*.*", dos::kDirectory), (Names{"LONGA~1.S3M", "LONGFO~1"}));
    ASSERT_TRUE(dos::remove("SUBDIR\\OTHERL~1.MOD"));
    settle();
    // OTHER.MOD stays and keeps its plain name after its long-named neighbour is removed by alias.
    EXPECT_EQ(find("SUBDIR\\*.MOD", 0), (Names{"OTHER.MOD"}));
}

} // namespace
