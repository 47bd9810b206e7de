/*
 * Calls DOS functions the way a real-mode program does and compares the answers with the dos::
 * layer below. Registers go into a memory image, interrupt 31h passes them to INT 21h, and the
 * results are read back from the same image. One fixture covers the drive tables, current
 * directories and drive selection. A second builds on it for the AX=71xxh long-name functions,
 * with strings and search records kept in one shared segment.
 */
#include "DosTestDirectory.h"

#include "pc/DosServices.h"
#include "pc/Machine.h"
#include "pc/Platform.h"

#include <algorithm>
#include <string>
#include <vector>

using namespace pc;

namespace {

// The machine is made current before anything else, because int86 is not told which machine to use
// while dosCall writes its image into m.
struct DosTables : dostest::TempDirectory {
    Machine m;
    void SetUp() override {
        m.makeCurrent();
        TempDirectory::SetUp();
    }
    void TearDown() override {
        // Mounted drives are released before the base deletes the tree they point into. Results
        // are ignored, since a test need not have mounted any.
        dos::unmountDrive(0);
        dos::unmountDrive(1);
        dos::unmountDrive(3);
        TempDirectory::TearDown();
    }

    // INT 21h through the real-mode interrupt service, as the program calls it.
    Registers dosCall(Registers in) {
        // The image is the 32h-byte DPMI real-mode call structure. It is cleared first so that
        // fields not set below, such as flags and stack, are zero and nothing remains from an
        // earlier call.
        const u32 rm = 0x20000;
        for (u32 i = 0; i < 0x32; ++i)
            m.poke8(rm + i, 0);
        m.poke32(rm + 0x10, in.ebx);
        m.poke32(rm + 0x14, in.edx);
        m.poke32(rm + 0x1C, in.eax);
        m.poke32(rm + 0x04, in.esi);
        m.poke32(rm + 0x00, in.edi);
        m.poke32(rm + 0x18, in.ecx);
        m.poke16(rm + 0x24, in.ds);
        m.poke16(rm + 0x22, in.es);
        Registers r;
        // DPMI function 0300h simulates a real-mode interrupt: BL holds its number and EDI points
        // to the image.
        r.eax = 0x0300;
        r.ebx = 0x21;
        r.edi = rm;
        int86(0x31, r);
        // This carry only tells whether the simulation itself worked. The DOS function reports its
        // own failure in the image's flags, which callers test as bit 0 of out.flags.
        EXPECT_FALSE(r.carry());
        Registers out;
        out.eax = m.peek32(rm + 0x1C);
        out.ebx = m.peek32(rm + 0x10);
        out.edx = m.peek32(rm + 0x14);
        out.ecx = m.peek32(rm + 0x18);
        out.es = m.peek16(rm + 0x22);
        out.flags = m.peek16(rm + 0x20);
        return out;
    }

    // What the drive buttons test for each drive.
    bool driveShown(int drive) {
        Registers in;
        in.eax = 0x5200;
        Registers lol = dosCall(in);
        // AH=52h returns the list of lists in ES:BX. A real-mode address is segment * 16 + offset.
        u32 list = (u32(lol.es) << 4) + lol.bx();
        // The far pointer to the current directory structures is at 16h, offset word first and
        // segment word after it.
        u32 cds = (u32(m.peek16(list + 0x18)) << 4) + m.peek16(list + 0x16);
        // Each drive has an 88-byte entry, so drive 3 begins 264 bytes in.
        u32 e = cds + u32(drive) * 88;
        // Byte 44h is the high half of the drive flags, and 40h to 42h are the last three bytes of
        // the 67-byte path field. A path long enough to reach them would make the drive look
        // absent.
        return m.peek8(e + 0x44) != 0 && m.peek8(e + 0x40) == 0 && m.peek8(e + 0x41) == 0 &&
               m.peek8(e + 0x42) == 0;
    }
    std::string cdsPath(int drive) {
        Registers in;
        in.eax = 0x5200;
        Registers lol = dosCall(in);
        u32 list = (u32(lol.es) << 4) + lol.bx();
        u32 e = (u32(m.peek16(list + 0x18)) << 4) + m.peek16(list + 0x16) + u32(drive) * 88;
        std::string s;
        // The path ends at a zero byte or at the end of its 67-byte field.
        for (u32 i = 0; i < 67 && m.peek8(e + i); ++i)
            s += char(m.peek8(e + i));
        return s;
    }
};

TEST_F(DosTables, ListOfListsShowsTheDrivesThatExist) {
    directory("floppy");
    std::string deep; // seven 8.3 levels: a 63-character DOS directory
    for (int i = 0; i < 7; ++i)
        deep += "/DIRLEVEL";
    // Two runs of seven levels are made: the first is used as a reachable directory, both together
    // as one that is too long.
    directory("deep" + deep + deep);
    EXPECT_FALSE(driveShown(0));
    EXPECT_FALSE(driveShown(1));
    EXPECT_TRUE(driveShown(2));
    EXPECT_FALSE(driveShown(3));
    // The temporary directory's path is short enough for the structure to show it whole.
    EXPECT_EQ(cdsPath(2), "C:" + dos::currentDirectory(2));

    ASSERT_TRUE(dos::mountDrive(0, host("floppy")));
    ASSERT_TRUE(dos::mountDrive(3, host("floppy")));
    EXPECT_TRUE(driveShown(0));
    EXPECT_TRUE(driveShown(3));
    EXPECT_EQ(cdsPath(3), "D:\\");
    // A host directory that does not exist cannot be mounted, and the attempt must not leave a
    // drive behind.
    EXPECT_FALSE(dos::mountDrive(4, host("nothing-here")));
    EXPECT_FALSE(driveShown(4));

    // A current directory too deep for the structure still leaves the drive shown.
    ASSERT_TRUE(dos::changeDirectory("D:\\"));
    ASSERT_TRUE(dos::mountDrive(1, host("deep")));
    EXPECT_FALSE(dos::changeDirectory("B:" + deep + deep)); // 126 characters: beyond a path buffer
    ASSERT_TRUE(dos::changeDirectory("B:" + deep));
    // Seven times the nine characters of "\DIRLEVEL" is 63.
    EXPECT_EQ(dos::currentDirectory(1).size(), 63u);
    EXPECT_TRUE(driveShown(1));
    // "B:" and 63 characters make 65, which would put the last one in byte 40h. The entry shows
    // the root instead, while currentDirectory still gives the real place.
    EXPECT_EQ(cdsPath(1), "B:\\");
    // Bit 0 of the BIOS equipment word at 0x410 says that a floppy drive is present.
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
    // AH=47h counts drives from 0 for the current one and 1 for A:, unlike AH=19h and AH=0Eh,
    // where 0 is A:.
    in.edx = 0;
    in.ds = 0x3000;
    in.esi = 0x0010;
    Registers r = dosCall(in);
    EXPECT_EQ(r.flags & 1, 0);
    std::string dir;
    // 3000h:0010h is linear address 0x30010.
    for (u32 a = 0x30010; m.peek8(a); ++a)
        dir += char(m.peek8(a));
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
    // AL returns a drive count and not success or failure, so the current drive has to be checked
    // separately.
    EXPECT_EQ(dosCall(in).al(), 26);
    EXPECT_EQ(dos::currentDrive(), 2);
}

// Long names through AX=71xxh, as a late DOS program calls them.
struct DosLongNames : DosTables {
    static constexpr u16 kData = 0x3000; // segment of names and records
    // The loop runs one step past the text to write the closing zero.
    void putString(u32 offset, const std::string& text) {
        for (std::size_t i = 0; i <= text.size(); ++i)
            m.poke8((u32(kData) << 4) + offset + u32(i), i < text.size() ? u8(text[i]) : 0);
    }
    std::string getString(u32 offset) {
        std::string s;
        for (u32 a = (u32(kData) << 4) + offset; m.peek8(a); ++a)
            s += char(m.peek8(a));
        return s;
    }
    // Letters pick the registers: b, c and d for EBX, ECX and EDX, capital S and D for ESI and
    // EDI. DS and ES both point at kData, so every offset refers to the same segment.
    Registers call(u16 ax, std::initializer_list<std::pair<char, u32>> regs = {}) {
        Registers in;
        in.eax = ax;
        in.ds = in.es = kData;
        for (auto [name, value] : regs) {
            if (name == 'b') in.ebx = value;
            if (name == 'c') in.ecx = value;
            if (name == 'd') in.edx = value;
            if (name == 'S') in.esi = value;
            if (name == 'D') in.edi = value;
        }
        return dosCall(in);
    }
    // Long and short names of every entry a search lists.
    std::vector<std::pair<std::string, std::string>> listLong(const std::string& mask, u8 allowed) {
        putString(0x0000, mask);
        std::vector<std::pair<std::string, std::string>> found;
        // CL gives the allowed attributes, DI the record and SI=1 asks for DOS date format. The
        // record is kept at 1000h, clear of the mask at 0.
        Registers r = call(0x714E, {{'c', allowed}, {'d', 0}, {'D', 0x1000}, {'S', 1}});
        if (r.flags & 1) return found;
        // The handle is saved because r is overwritten by each following call.
        u16 handle = r.ax();
        do {
            // The record holds the long name at 2Ch and the short name at 130h. The first search
            // has already filled it, hence the test at the end of the loop.
            found.emplace_back(getString(0x1000 + 0x2C), getString(0x1000 + 0x130));
            r = call(0x714F, {{'b', handle}, {'D', 0x1000}, {'S', 1}});
        } while (!(r.flags & 1));
        EXPECT_EQ(r.ax(), 18) << "a search ends with no more files";
        EXPECT_EQ(call(0x71A1, {{'b', handle}}).flags & 1, 1)
            << "an ended search has no handle left";
        return found;
    }
};

TEST_F(DosLongNames, SearchesOpensAndPathsUseTheHostNames) {
    file("Area1-Intro long.mod", "intro");
    file("Area1-Outro long.mod", "outro");
    file("SHORT.XM", "x");
    directory("Sub folder");

    // 27h allows read-only, hidden, system and archive entries; 37h further down adds directories.
    auto found = listLong("*.MOD", 0x27);
    std::vector<std::pair<std::string, std::string>> expected = {
        {"Area1-Intro long.mod", "AREA1-~1.MOD"}, {"Area1-Outro long.mod", "AREA1-~2.MOD"}};
    EXPECT_EQ(found, expected);
    // Directories only when allowed; the short name stays empty when the long one is 8.3.
    auto all = listLong("*.*", 0x37);
    EXPECT_NE(std::find(all.begin(), all.end(),
                        std::pair<std::string, std::string>{"Sub folder", "SUBFOL~1"}),
              all.end());
    EXPECT_NE(
        std::find(all.begin(), all.end(), std::pair<std::string, std::string>{"SHORT.XM", ""}),
        all.end());

    // Open by long name; create, then refuse to create over it.
    putString(0, "Area1-Outro long.mod");
    // BX=0 asks for read access and DX=1 for opening an existing file only. CX then reports what
    // was done: 1 for opened, 2 for created.
    Registers r = call(0x716C, {{'b', 0}, {'d', 0x01}, {'S', 0}});
    ASSERT_EQ(r.flags & 1, 0);
    EXPECT_EQ(r.cx(), 1);
    char buffer[8] = {};
    // Five of eight bytes are filled, so the zeros left in the buffer end the string for the next
    // check.
    EXPECT_EQ(dos::read(dos::Handle(r.ax()), buffer, 8), 5);
    EXPECT_STREQ(buffer, "outro");
    dos::close(dos::Handle(r.ax()));
    putString(0, "New song with a long name.zkm");
    // DX=10h creates a file only if none exists. The identical call below therefore fails with
    // error 80, file exists.
    r = call(0x716C, {{'b', 2}, {'d', 0x10}, {'S', 0}});
    ASSERT_EQ(r.flags & 1, 0);
    EXPECT_EQ(r.cx(), 2);
    dos::close(dos::Handle(r.ax()));
    EXPECT_TRUE(dostest::fs::exists(root / "New song with a long name.zkm"));
    r = call(0x716C, {{'b', 2}, {'d', 0x10}, {'S', 0}});
    EXPECT_EQ(r.flags & 1, 1);
    EXPECT_EQ(r.ax(), 80);

    // The long form of a path given by its aliases.
    putString(0, "SUBFOL~1\\..\\AREA1-~1.MOD");
    // CL=2 asks for the long form. "SUBFOL~1\.." cancels out before the last alias is expanded.
    r = call(0x7160, {{'c', 2}, {'S', 0}, {'D', 0x200}});
    ASSERT_EQ(r.flags & 1, 0);
    std::string hostDir = root.string();
    std::replace(hostDir.begin(), hostDir.end(), '/', '\\');
    EXPECT_EQ(getString(0x200), "C:" + hostDir + "\\Area1-Intro long.mod");
    // NEW.ZKM does not exist, so it stays as typed while the folder before it is expanded.
    EXPECT_EQ(dos::longPath("SUBFOL~1\\NEW.ZKM"), "C:" + hostDir + "\\Sub folder\\NEW.ZKM");

    // The volume says it keeps long names.
    putString(0, "C:\\");
    r = call(0x71A0, {{'c', 32}, {'d', 0}, {'D', 0x300}});
    // Bit 4000h reports support for the long-name functions, and CX the longest name allowed.
    EXPECT_EQ(r.bx() & 0x4000, 0x4000);
    EXPECT_EQ(r.cx(), 255);
}

TEST_F(DosLongNames, WithoutLongNamesEveryCallIsRefused) {
    file("Area1-Intro long.mod", "intro");
    // The switch is not part of the fixture's machine and TearDown does not restore it, so the
    // test must turn it on again at its end. The checks between are EXPECTs, which let it get
    // there.
    dos::setLongNamesOffered(false);
    for (u16 ax : {0x714E, 0x716C, 0x7160, 0x71A0}) {
        putString(0, "*.MOD");
        Registers r = call(ax, {{'c', 0x27}, {'D', 0x1000}});
        EXPECT_EQ(r.flags & 1, 1) << std::hex << ax;
        // AX=7100h with carry set is the usual answer for an unsupported long-name function,
        // telling a program to use the 8.3 calls.
        EXPECT_EQ(r.ax(), 0x7100) << std::hex << ax;
    }
    dos::setLongNamesOffered(true);
}

} // namespace
