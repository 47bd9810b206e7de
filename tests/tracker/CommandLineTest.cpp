/*
 * Checks how the program reads its slash options, from raw arguments to a started sound device. An
 * argument counts as options only if all of it can be read as such; hasOption and getOptionValue
 * search those, while nextArgument hands out the others one after another as file names. The
 * number readers turn option values into the port, interrupt and buffer size of the device
 * settings. Only the last test needs a machine and the sound library, and it resets their shared
 * state between cases and at the end.
 */
#include "tracker/frame/CommandLine.h"

#include "host/Headless.h"
#include "sound/SoundLibrary.h"
#include "sound/TimerService.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace zk;

namespace {

// Arguments as the program receives them; argument 0 is the program.
struct Args {
    std::vector<std::string> text;
    // These lead into the strings of text and hold only as long as text is neither resized nor
    // destroyed.
    std::vector<char*> pointers;
    explicit Args(std::vector<std::string> args) : text(std::move(args)) {
        // The program name goes in before any pointer is taken, because inserting moves the
        // strings.
        text.insert(text.begin(), "ZK.EXE");
        for (std::string& s : text)
            pointers.push_back(s.data());
        // The list ends with a null pointer as argv does; line() takes its count from text, so the
        // null is not counted.
        pointers.push_back(nullptr);
    }
    CommandLine line() { return CommandLine(int(text.size()), pointers.data()); }
};

// The buffer is returned even when the option is missing, so getOptionValue has to leave a
// terminated string in it in both cases.
std::string valueOf(const CommandLine& line, const char* name, bool* found = nullptr) {
    char buffer[OPTION_VALUE_LENGTH + 1];
    bool f = line.getOptionValue(name, buffer);
    if (found) *found = f;
    return buffer;
}

} // namespace

// Paths begin with a slash here too, so one part that does not fit makes the whole argument a file
// name: "/Tx" fails because T takes no value, "/A2g0" because g is no hexadecimal digit, and
// "/S1/" because nothing follows its last slash. An option without its value, such as "/I", still
// counts.
TEST(CommandLine, OnlyArgumentsWhollyMadeOfOptionsAreOptions) {
    struct Case {
        const char* argument;
        bool isSwitch;
    } cases[] = {
        {"/S1", true},
        {"/S2/A240", true},
        {"/HELP", true},
        {"/?", true},
        {"/T", true},
        {"/A=220/I:5/D1/T", true},
        {"/B-3", true},
        {"/I", true},
        {"/home/user/song.xm", false},
        {"/i/missing.xm", false},
        {"/music/missing.xm", false},
        {"/data/song", false},
        {"/Tx", false},
        {"/A2g0", false},
        {"song.zkm/s1", false},
        {"/", false},
        {"/S1/", false},
        {"", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(isSwitchArgument(c.argument), c.isSwitch) << c.argument;
}

TEST(CommandLine, OptionsAreFoundInAnyArgumentMadeOfOptions) {
    struct Case {
        std::vector<std::string> args;
        const char* option;
        bool present;
    } cases[] = {
        {{"/h"}, "h", true},
        {{"/H"}, "h", true},
        {{"/HELP"}, "h", true},   // compared over the option's length only
        {{"song/h"}, "h", false}, // a path, not options
        {{"x", "/S1/A220"}, "A", true},
        {{"/?"}, "?", true},
        {{"h"}, "h", false}, // no slash, no option
        {{"/S1"}, "h", false},
        {{"/"}, "h", false}, // a slash at the very end
        {{}, "h", false},
    };
    for (const Case& c : cases) {
        Args a(c.args);
        EXPECT_EQ(a.line().hasOption(c.option), c.present)
            << c.option << " in " << (c.args.empty() ? "" : c.args[0]);
    }
    // Argument 0 is the program's own path, never options.
    std::vector<char*> only = {const_cast<char*>("/h/S1"), nullptr};
    // The count of 1 leaves only argument 0, which would hold the option if it were searched.
    EXPECT_FALSE(CommandLine(1, only.data()).hasOption("h"));
}

TEST(CommandLine, ValuesSkipOneSeparatorAndEndAtSlashOrAfterElevenCharacters) {
    struct Case {
        std::vector<std::string> args;
        const char* option;
        bool found;
        std::string value;
    } cases[] = {
        {{"/A220"}, "A", true, "220"},
        {{"/A=220"}, "A", true, "220"},
        {{"/A:220"}, "A", true, "220"},
        {{"/A::220"}, "A", false, ""}, // only one separator is skipped: not a value of A
        {{"/S2/A240"}, "S", true, "2"},
        {{"/S2/A240"}, "A", true, "240"},
        {{"/a240"}, "A", true, "240"},
        {{"/B123456789012345"}, "B", true, "12345678901"},
        {{"/T"}, "T", true, ""},
        {{"/I"}, "I", true, ""},
        {{"/I5"}, "D", false, ""},
    };
    for (const Case& c : cases) {
        Args a(c.args);
        // An option can be present with an empty value, as in "/T", so being found is checked
        // apart from the text.
        bool found = false;
        EXPECT_EQ(valueOf(a.line(), c.option, &found), c.value) << c.args[0] << " " << c.option;
        EXPECT_EQ(found, c.found) << c.args[0] << " " << c.option;
    }
}

TEST(CommandLine, NextArgumentSkipsOptionsAndKeepsPathsWhole) {
    Args a({"/S1", "song.zkm/s1", "/F", "other.mod", std::string(ARGUMENT_LENGTH + 100, 'x')});
    // One object is kept for the whole test because it remembers how far nextArgument has come;
    // asking for an option in between must not move that place.
    CommandLine line = a.line();
    char buffer[ARGUMENT_LENGTH + 1];
    line.nextArgument(buffer);
    EXPECT_STREQ(buffer, "song.zkm/s1");
    EXPECT_TRUE(line.hasOption("s"));
    line.nextArgument(buffer);
    EXPECT_STREQ(buffer, "other.mod");
    line.nextArgument(buffer);
    // The last argument is 100 characters too long and is cut to what the buffer holds. After it,
    // an empty string marks the end.
    EXPECT_EQ(std::string(buffer), std::string(ARGUMENT_LENGTH, 'x'));
    line.nextArgument(buffer);
    EXPECT_STREQ(buffer, "");
}

// Reading stops at the first character that is no digit, so "24g0" gives 24h and "0x220" gives 0.
// Numbers too large stay at the limit of their type instead of wrapping round.
TEST(CommandLine, NumbersReadAsFarAsTheirDigitsGo) {
    struct Dec {
        const char* text;
        int value;
    } decimals[] = {{"5", 5},
                    {"  12x", 12},
                    {"-1", -1},
                    {"+7", 7},
                    {"", 0},
                    {"abc", 0},
                    {"99999999999999", 2147483647},
                    {"-99999999999999", -2147483647 - 1}};
    // The smallest value is written as a subtraction because 2147483648 does not fit an int.
    for (const Dec& d : decimals)
        EXPECT_EQ(readDecimal(d.text), d.value) << d.text;
    struct Hex {
        const char* text;
        pc::u32 value;
    } hexes[] = {{"220", 0x220}, {"2a0", 0x2A0}, {"2A0", 0x2A0}, {"24g0", 0x24},
                 {"", 0},        {"x220", 0},    {"0x220", 0},   {"FFFFFFFFFFFF", 0xFFFFFFFF}};
    for (const Hex& h : hexes)
        EXPECT_EQ(readHexadecimal(h.text), h.value) << h.text;
}

TEST(CommandLine, DeviceOptionsFillTheSettings) {
    // Without an option a field keeps all bits set, or 2048 for the buffer. Sizes of 256 and 32768
    // are taken, while 100 and 40000 leave the 2048; /T turns the card timer off.
    struct Case {
        std::vector<std::string> args;
        pc::u16 port;
        pc::u8 irq;
        pc::u8 dma;
        pc::u16 buffer;
        pc::u8 cardTimer;
    } cases[] = {
        {{}, 0xFFFF, 0xFF, 0xFF, 2048, 1},
        {{"/A220", "/I7", "/D3"}, 0x220, 7, 3, 2048, 1},
        {{"/A=220/I:5/D1/T"}, 0x220, 5, 1, 2048, 0},
        {{"/S2/A240"}, 0x240, 0xFF, 0xFF, 2048, 1},
        {{"/b100"}, 0xFFFF, 0xFF, 0xFF, 2048, 1},
        {{"/B40000"}, 0xFFFF, 0xFF, 0xFF, 2048, 1},
        {{"/B256"}, 0xFFFF, 0xFF, 0xFF, 256, 1},
        {{"/B32768"}, 0xFFFF, 0xFF, 0xFF, 32768, 1},
        {{"/Bxyz"}, 0xFFFF, 0xFF, 0xFF, 2048, 1},
        {{"/Axyz", "/I"}, 0xFFFF, 0, 0xFF, 2048, 1}, // /Axyz is a path; an empty value reads 0
    };
    for (const Case& c : cases) {
        Args a(c.args);
        kvb::DeviceSettings s;
        readDeviceOptions(a.line(), s);
        std::string name = c.args.empty() ? "(none)" : c.args[0];
        EXPECT_EQ(s.port, c.port) << name;
        EXPECT_EQ(s.irq, c.irq) << name;
        EXPECT_EQ(s.dma, c.dma) << name;
        EXPECT_EQ(s.dmaBufferSize, c.buffer) << name;
        EXPECT_EQ(s.useCardTimer, c.cardTimer) << name;
    }
}

TEST(CommandLine, SoundDeviceChoice) {
    host::PlainPc machine;
    machine.makeCurrent();
    struct Case {
        std::vector<std::string> args;
        bool ok;
        const char* text;
    } cases[] = {
        {{"/S0"}, true, ""},
        {{"/S0/F"}, true, ""},
        {{"/S7"}, false, "Bad sound device number"},
        {{"/S-1"}, false, "Bad sound device number"},
        {{}, true, ""}, // detection ends on the silent device at the latest
    };
    for (const Case& c : cases) {
        // Each case starts from fresh tables, so the device chosen by the one before has no
        // influence.
        kvb::resetDeviceTables();
        Args a(c.args);
        EXPECT_EQ(initSoundFromOptions(a.line()), c.ok) << (c.args.empty() ? "" : c.args[0]);
        if (!c.ok) {
            EXPECT_STREQ(kvb::soundErrorText(), c.text);
        }
        // Called after a failed start as well, so that the next case begins from a closed library.
        kvb::shutdownSound();
    }
    kvb::resetTimerService();
    kvb::resetDeviceTables();
}
