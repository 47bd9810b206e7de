#include "DosTestDirectory.h"

#include "pc/DosServices.h"
#include "pc/Machine.h"
#include "pc/Platform.h"

#include <string>

using namespace pc;

namespace {

struct DosTables : dostest::TempDirectory {
    Machine m;
    void SetUp() override {
        m.makeCurrent();
        TempDirectory::SetUp();
    }
    void TearDown() override {
        dos::unmountDrive(0);
        dos::unmountDrive(1);
        dos::unmountDrive(3);
        TempDirectory::TearDown();
    }

    // INT 21h through the real-mode interrupt service, as the program calls it.
    Registers dosCall(Registers in) {
        const u32 rm = 0x20000;
        for (u32 i = 0; i < 0x32; ++i) m.poke8(rm + i, 0);
        m.poke32(rm + 0x10, in.ebx);
        m.poke32(rm + 0x14, in.edx);
        m.poke32(rm + 0x1C, in.eax);
        m.poke32(rm + 0x04, in.esi);
        m.poke16(rm + 0x24, in.ds);
        Registers r;
        r.eax = 0x0300;
        r.ebx = 0x21;
        r.edi = rm;
        int86(0x31, r);
        EXPECT_FALSE(r.carry());
        Registers out;
        out.eax = m.peek32(rm + 0x1C);
        out.ebx = m.peek32(rm + 0x10);
        out.edx = m.peek32(rm + 0x14);
        out.es = m.peek16(rm + 0x22);
        out.flags = m.peek16(rm + 0x20);
        return out;
    }

    // What the drive buttons test for each drive.
    bool driveShown(int drive) {
        Registers in;
        in.eax = 0x5200;
        Registers lol = dosCall(in);
        u32 list = (u32(lol.es) << 4) + lol.bx();
        u32 cds = (u32(m.peek16(list + 0x18)) << 4) + m.peek16(list + 0x16);
        u32 e = cds + u32(drive) * 88;
        return m.peek8(e + 0x44) != 0 && m.peek8(e + 0x40) == 0 && m.peek8(e + 0x41) == 0 && m.peek8(e + 0x42) == 0;
    }
    std::string cdsPath(int drive) {
        Registers in;
        in.eax = 0x5200;
        Registers lol = dosCall(in);
        u32 list = (u32(lol.es) << 4) + lol.bx();
        u32 e = (u32(m.peek16(list + 0x18)) << 4) + m.peek16(list + 0x16) + u32(drive) * 88;
        std::string s;
        for (u32 i = 0; i < 67 && m.peek8(e + i); ++i) s += char(m.peek8(e + i));
        return s;
    }
};

TEST_F(DosTables, ListOfListsShowsTheDrivesThatExist) {
    directory("floppy");
    std::string deep; // seven 8.3 levels: a 63-character DOS directory
    for (int i = 0; i < 7; ++i) deep += "/DIRLEVEL";
    directory("deep" + deep + deep);
    EXPECT_FALSE(driveShown(0));
    EXPECT_FALSE(driveShown(1));
    EXPECT_TRUE(driveShown(2));
    EXPECT_FALSE(driveShown(3));
    EXPECT_EQ(cdsPath(2), "C:" + dos::currentDirectory(2));

    ASSERT_TRUE(dos::mountDrive(0, host("floppy")));
    ASSERT_TRUE(dos::mountDrive(3, host("floppy")));
    EXPECT_TRUE(driveShown(0));
    EXPECT_TRUE(driveShown(3));
    EXPECT_EQ(cdsPath(3), "D:\\");
    EXPECT_FALSE(dos::mountDrive(4, host("nothing-here")));
    EXPECT_FALSE(driveShown(4));

    // A current directory too deep for the structure still leaves the drive shown.
    ASSERT_TRUE(dos::changeDirectory("D:\\"));
    ASSERT_TRUE(dos::mountDrive(1, host("deep")));
    EXPECT_FALSE(dos::changeDirectory("B:" + deep + deep)); // 126 characters: beyond a path buffer
    ASSERT_TRUE(dos::changeDirectory("B:" + deep));
    EXPECT_EQ(dos::currentDirectory(1).size(), 63u);
    EXPECT_TRUE(driveShown(1));
    EXPECT_EQ(cdsPath(1), "B:\\");
    EXPECT_NE(m.peek16(0x410) & 0x01, 0);

    ASSERT_TRUE(dos::unmountDrive(0));
    EXPECT_FALSE(driveShown(0));
    EXPECT_FALSE(dos::unmountDrive(2));
}

TEST_F(DosTables, DriveAndDirectoryFunctions) {
    directory("Music/Mods");
    ASSERT_TRUE(dos::changeDirectory("MUSIC\\MODS"));
    Registers in;
    in.eax = 0x1900;
    EXPECT_EQ(dosCall(in).al(), 2);

    // AH=47h writes the directory without drive and leading backslash.
    in.eax = 0x4700;
    in.edx = 0;
    in.ds = 0x3000;
    in.esi = 0x0010;
    Registers r = dosCall(in);
    EXPECT_EQ(r.flags & 1, 0);
    std::string dir;
    for (u32 a = 0x30010; m.peek8(a); ++a) dir += char(m.peek8(a));
    EXPECT_EQ("\\" + dir, dos::currentDirectory(2));
    EXPECT_EQ(dir.substr(dir.size() - 10), "MUSIC\\MODS");

    in.edx = 1; // A: is not there
    EXPECT_EQ(dosCall(in).flags & 1, 1);

    // Ctrl-Break checking is kept as set.
    in.eax = 0x3301;
    in.edx = 1;
    dosCall(in);
    in.eax = 0x3300;
    EXPECT_EQ(dosCall(in).dl(), 1);

    // Selecting a drive that does not exist leaves the current one.
    in.eax = 0x0E00;
    in.edx = 0;
    EXPECT_EQ(dosCall(in).al(), 26);
    EXPECT_EQ(dos::currentDrive(), 2);
}

} // namespace
