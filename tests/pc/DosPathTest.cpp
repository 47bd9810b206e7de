/*
 * Splits a table of DOS and slash-separated paths into drive, directory, name and extension, then
 * joins the parts and expects the original text.
 */
#include "pc/Dos.h"

#include <gtest/gtest.h>

using namespace pc;

namespace {

// The extension starts at the last dot of the final component, so song.tar.xm gives .xm, while
// ".." is all name.
TEST(DosPath, SplitAndMakeAreInverse) {
    struct Case {
        const char* path;
        const char* drive;
        const char* directory;
        const char* name;
        const char* extension;
    } cases[] = {
        {"C:\\SONGS\\TUNE.MOD", "C:", "\\SONGS\\", "TUNE", ".MOD"},
        {"TUNE.MOD", "", "", "TUNE", ".MOD"},
        {"d:x", "d:", "", "x", ""},
        {"C:\\", "C:", "\\", "", ""},
        {"..\\SUB\\", "", "..\\SUB\\", "", ""},
        {"..", "", "", "..", ""},
        {"A\\B.C\\README", "", "A\\B.C\\", "README", ""},
        {"/home/user/song.tar.xm", "", "/home/user/", "song.tar", ".xm"},
        {"C:*.ZKM", "C:", "", "*", ".ZKM"},
        {"", "", "", "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        dos::PathParts p = dos::splitPath(c.path);
        EXPECT_EQ(p.drive, c.drive);
        EXPECT_EQ(p.directory, c.directory);
        EXPECT_EQ(p.name, c.name);
        EXPECT_EQ(p.extension, c.extension);
        EXPECT_EQ(dos::makePath(p), c.path);
    }
    // makePath adds the colon, backslash and dot that the parts lack.
    EXPECT_EQ(dos::makePath({"C", "\\SONGS", "NEW", "ZKM"}), "C:\\SONGS\\NEW.ZKM");
}

} // namespace
