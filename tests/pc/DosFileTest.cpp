/*
 * Exercises the DOS file calls on a temporary host directory: path lookup, handles, error codes,
 * renaming and removal, and large transfers while a machine runs in real time. The tests pass
 * names in DOS spelling and compare the outcome with the host's own files through host() and
 * content(). A failed call leaves its reason in lastError(), which is read before the next call
 * can change it.
 */
#include "DosTestDirectory.h"

#include "pc/Machine.h"

#include <string>
#include <vector>

using namespace pc;
using namespace pc::dos;
namespace dos = pc::dos;

namespace {

struct DosFiles : dostest::TempDirectory {
    void SetUp() override {
        TempDirectory::SetUp();
        // Has a space and more than eight letters, so DOS names reach it through the alias
        // DREAMF~1.MOD.
        file("Songs/Dream Flight.mod", "dream");
        file("Songs/tune.mod", "tune");
        file("Songs/Sub/x.xm", "x");
        file("readme.TXT", "readme");
    }
};

TEST_F(DosFiles, PathsResolveCaseInsensitivelyWithAliasesAndHostForms) {
    std::string here = dos::fullPath(".");
    ASSERT_FALSE(here.empty());
    struct Case {
        std::string path;
        std::string host; // relative to the test directory; "" = unresolvable
    } cases[] = {
        {"SONGS\\TUNE.MOD", "Songs/tune.mod"},
        {"songs/Tune.Mod", "Songs/tune.mod"},
        {"Songs\\Sub\\..\\tune.mod", "Songs/tune.mod"},
        {"SONGS\\\\.\\TUNE.MOD", "Songs/tune.mod"},
        {".\\README.TXT", "readme.TXT"},
        {"Songs\\Sub\\..\\..\\readme.txt", "readme.TXT"},
        {"SONGS\\DREAMF~1.MOD", "Songs/Dream Flight.mod"},
        {"songs\\dream flight.MOD", "Songs/Dream Flight.mod"},
        {here + "\\SONGS\\SUB\\X.XM", "Songs/Sub/x.xm"},
        {root.string() + "/Songs/tune.mod", "Songs/tune.mod"},
        {"SONGS\\NEW.MOD", "Songs/NEW.MOD"}, // a name still to be created
        {"NOPE\\TUNE.MOD", ""},
        {"README.TXT\\X", ""},
        {"Q:\\TUNE.MOD", ""},
        {std::string("README.TXT\0\\..\\SONGS", 20), "readme.TXT"}, // ends at the NUL
    };
    // A missing last name still resolves if its directory exists, but a missing directory, a file
    // used as a directory or an unknown drive gives an empty path. The explicit length of 20 keeps
    // the text behind the NUL in the string, so the lookup itself has to stop there.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(dos::hostPath(c.path), c.host.empty() ? "" : host(c.host));
    }
    // The full path is absolute and in upper case, with long names replaced by their aliases and
    // ".." steps folded away.
    EXPECT_EQ(dos::fullPath("songs\\dream flight.mod"), here + "\\SONGS\\DREAMF~1.MOD");
    EXPECT_EQ(dos::fullPath("songs/sub/../TUNE.mod"), here + "\\SONGS\\TUNE.MOD");
    EXPECT_EQ(dos::fullPath("C:\\"), "C:\\");
}

TEST_F(DosFiles, ReadWriteSeekAndLength) {
    Handle h = dos::open("NEW.BIN", OpenMode::Create);
    ASSERT_NE(h, kInvalidHandle);
    const std::string data = "0123456789";
    EXPECT_EQ(dos::write(h, data.data(), u32(data.size())), i32(data.size()));
    EXPECT_EQ(dos::fileLength(h), 10);
    EXPECT_EQ(dos::tell(h), 10);
    struct Seek {
        i32 offset;
        int whence;
        i32 position; // -1: refused, the position stays
    } seeks[] = {{3, 0, 3}, {2, 1, 5}, {-4, 2, 6}, {-7, 1, -1}, {0, 3, -1}, {12, 0, 12}};
    // Starts at 10, where the write ended. The seeks lead to 3, then 3 + 2 = 5, then 10 - 4 = 6;
    // going back 7 from there would be negative and is refused, as is the unknown whence 3.
    // Position 12, past the end, is allowed.
    i32 expected = 10;
    for (const Seek& s : seeks) {
        SCOPED_TRACE(s.offset);
        EXPECT_EQ(dos::seek(h, s.offset, s.whence), s.position);
        if (s.position >= 0) expected = s.position;
        EXPECT_EQ(dos::tell(h), expected);
    }
    // A write past the end fills the gap with zeros.
    EXPECT_EQ(dos::write(h, "Z", 1), 1);
    // One byte written at position 12 makes 13, with zeros at 10 and 11.
    EXPECT_EQ(dos::fileLength(h), 13);
    EXPECT_EQ(dos::seek(h, 8, 0), 8);
    char back[8] = {};
    EXPECT_EQ(dos::read(h, back, sizeof back), 5); // short read at the end
    // From position 8 come two digits, two zeros and the Z. The length is given because a plain
    // literal would end at the first zero.
    EXPECT_EQ(std::string(back, 5), std::string("89\0\0Z", 5));
    // The end of the file is a count of 0, not an error.
    EXPECT_EQ(dos::read(h, back, sizeof back), 0);
    EXPECT_TRUE(dos::close(h));
    EXPECT_EQ(content("NEW.BIN"), std::string("0123456789\0\0Z", 13));

    // Handles are gone after close.
    EXPECT_EQ(dos::read(h, back, 1), -1);
    EXPECT_EQ(dos::lastError(), kBadHandle);
    EXPECT_FALSE(dos::close(h));
    EXPECT_EQ(dos::seek(h, 0, 0), -1);

    // A read-only handle refuses writes; create truncates.
    h = dos::open("songs\\tune.mod", OpenMode::Read);
    ASSERT_NE(h, kInvalidHandle);
    EXPECT_EQ(dos::write(h, "x", 1), -1);
    EXPECT_EQ(dos::lastError(), kAccessDenied);
    dos::close(h);
    EXPECT_EQ(content("Songs/tune.mod"), "tune");
    h = dos::open("SONGS\\TUNE.MOD", OpenMode::Create);
    ASSERT_NE(h, kInvalidHandle);
    dos::close(h);
    EXPECT_EQ(content("Songs/tune.mod"), "");
}

TEST_F(DosFiles, OpenErrors) {
    struct Case {
        std::string path;
        OpenMode mode;
        Error error;
    } cases[] = {
        {"MISSING.MOD", OpenMode::Read, kFileNotFound},
        {"MISSING.MOD", OpenMode::ReadWrite, kFileNotFound},
        {"NODIR\\X.MOD", OpenMode::Read, kPathNotFound},
        {"NODIR\\X.MOD", OpenMode::Create, kPathNotFound},
        {"SONGS", OpenMode::Read, kAccessDenied},
        {"SONGS", OpenMode::Create, kAccessDenied},
        {"A*B.MOD", OpenMode::Create, kAccessDenied},
        {"", OpenMode::Read, kFileNotFound},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(dos::open(c.path, c.mode), kInvalidHandle);
        EXPECT_EQ(dos::lastError(), c.error);
    }
    // The host would accept a star in a name, so the refusal has to come before the file is
    // created.
    EXPECT_FALSE(dostest::fs::exists(root / "A*B.MOD"));
}

TEST_F(DosFiles, RenameAndRemove) {
    file("other.mod", "other");
    struct Case {
        std::string from, to;
        Error error; // kNoError: succeeds
    } cases[] = {
        {"MISSING.MOD", "X.MOD", kFileNotFound},
        {"OTHER.MOD", "SONGS\\TUNE.MOD", kAccessDenied}, // never replaces
        {"OTHER.MOD", "NODIR\\X.MOD", kPathNotFound},
        {"OTHER.MOD", "SONGS\\SUB\\MOVED.MOD", kNoError},
        {"SONGS\\TUNE.MOD", "SONGS\\Tune.Mod", kNoError}, // case only
    };
    // The cases run in order on the same files: OTHER.MOD must survive the refused renames so that
    // the fourth one can move it.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.from + " -> " + c.to);
        EXPECT_EQ(dos::rename(c.from, c.to), c.error == kNoError);
        if (c.error != kNoError) {
            EXPECT_EQ(dos::lastError(), c.error);
        }
    }
    EXPECT_EQ(content("Songs/Sub/MOVED.MOD"), "other");
    // In a change of case only, the target already exists as the source itself and must not count
    // as a file to be replaced.
    EXPECT_EQ(content("Songs/Tune.Mod"), "tune");
    EXPECT_FALSE(dos::exists("OTHER.MOD"));

    // A directory is refused by the file call, with a different error from that for a missing
    // name.
    EXPECT_FALSE(dos::remove("SONGS"));
    EXPECT_EQ(dos::lastError(), kAccessDenied);
    EXPECT_FALSE(dos::remove("NOTHERE.MOD"));
    EXPECT_EQ(dos::lastError(), kFileNotFound);
    EXPECT_TRUE(dos::exists("SONGS\\DREAMF~1.MOD"));
    EXPECT_TRUE(dos::remove("SONGS\\DREAMF~1.MOD"));
    // Removing by alias deletes the long-named file itself.
    EXPECT_FALSE(dos::exists("songs\\dream flight.mod"));
}

TEST_F(DosFiles, TransfersInRealTimeKeepTheMachineRunning) {
    Machine m(ClockMode::Real);
    m.makeCurrent();
    // One megabyte goes through a single write and a single read, and each must report the full
    // count while the machine runs.
    std::string big(1 << 20, '\0');
    for (std::size_t i = 0; i < big.size(); ++i)
        big[i] = char(i * 13);
    m.startRealTime();
    Handle h = dos::open("BIG.BIN", OpenMode::Create);
    ASSERT_NE(h, kInvalidHandle);
    EXPECT_EQ(dos::write(h, big.data(), u32(big.size())), i32(big.size()));
    EXPECT_EQ(dos::seek(h, 0, 0), 0);
    std::string back(big.size(), '\0');
    EXPECT_EQ(dos::read(h, back.data(), u32(back.size())), i32(back.size()));
    EXPECT_TRUE(dos::close(h));
    // The machine is stopped before the comparison; both file calls and the close have finished by
    // then.
    m.stopRealTime();
    EXPECT_EQ(back, big);
}

} // namespace
