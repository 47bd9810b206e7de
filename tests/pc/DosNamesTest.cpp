#include "pc/DosNames.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

using namespace pc::dos;

namespace {

TEST(DosNames, FitsEightThree) {
    struct Case {
        const char* name;
        bool fits;
    } cases[] = {
        {"TUNE.MOD", true},
        {"tune.mod", true},
        {"ABCDEFGH.XYZ", true},
        {"README", true},
        {"A", true},
        {"$X_(1)~.{}", true},
        {"$X_(1)~.{}!!", false},
        {"ABCDEFGHI.MOD", false},
        {"TUNE.MODS", false},
        {"TUNE.", false},
        {".MOD", false},
        {"A.B.C", false},
        {"MY SONG.MOD", false},
        {"A+B.MOD", false},
        {"caf\xc3\xa9.mod", false},
        {"", false},
        {"#1-@^.`~'", true},
        {"A[1].MOD", false},
        {"A;1", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(fits83(c.name), c.fits) << c.name;
}

TEST(DosNames, AliasesAreStableAndUnique) {
    const std::vector<std::string> names = {
        "Dream Flight.mod", "Dream Fever.mod", "dreamfxx.mod", "TUNE.MOD",
        "tune.mod",         "Tune.Mod",        ".hidden",      "a+b=c.tar.gz",
        "very long name",   "DREAMF~1.MOD",    "x.yyyy",
    };
    const std::map<std::string, std::string> expected = {
        {"DREAMF~1.MOD", "DREAMF~1.MOD"},    // a real 8.3 name keeps its form...
        {"Dream Fever.mod", "DREAMF~2.MOD"}, // ...so the aliases step past it
        {"Dream Flight.mod", "DREAMF~3.MOD"},
        {"dreamfxx.mod", "DREAMFXX.MOD"},
        {"TUNE.MOD", "TUNE.MOD"},
        {"Tune.Mod", "TUNE~1.MOD"},
        {"tune.mod", "TUNE~2.MOD"},
        {".hidden", "HIDDEN~1"},
        {"a+b=c.tar.gz", "A_B_CT~1.GZ"},
        {"very long name", "VERYLO~1"},
        {"x.yyyy", "X~1.YYY"},
    };
    std::vector<std::string> order = names;
    for (int round = 0; round < 4; ++round) {
        // Whatever order the host lists them in, the names come out the same.
        std::rotate(order.begin(), order.begin() + 3, order.end());
        if (round == 2) std::reverse(order.begin(), order.end());
        auto named = dosNames(order);
        ASSERT_EQ(named.size(), expected.size());
        for (const NamedEntry& e : named) {
            auto it = expected.find(e.host);
            ASSERT_NE(it, expected.end()) << e.host;
            EXPECT_EQ(e.dos, it->second) << e.host;
            EXPECT_LE(e.dos.size(), 12u);
        }
    }
    // Many long names sharing a start still get distinct aliases.
    std::vector<std::string> many;
    for (int i = 0; i < 150; ++i)
        many.push_back("Sample number " + std::to_string(i) + ".wav");
    auto named = dosNames(many);
    std::vector<std::string> aliases;
    for (const NamedEntry& e : named) {
        EXPECT_TRUE(fits83(e.dos)) << e.dos;
        aliases.push_back(e.dos);
    }
    std::sort(aliases.begin(), aliases.end());
    EXPECT_EQ(std::adjacent_find(aliases.begin(), aliases.end()), aliases.end());
}

TEST(DosNames, WildcardsFollowDosRules) {
    struct Case {
        const char* mask;
        const char* name;
        bool match;
    } cases[] = {
        {"*.*", "TUNE.MOD", true},      {"*.*", "README", true},       {"*.*", "..", true},
        {"*.MOD", "TUNE.MOD", true},    {"*.mod", "TUNE.MOD", true},   {"*.MOD", "TUNE.XM", false},
        {"*", "README", true},          {"*", "TUNE.MOD", false},      {"T*.MOD", "TUNE.MOD", true},
        {"T*E.MOD", "TABLE.MOD", true}, // everything after '*' in a field is ignored
        {"?UNE.MOD", "TUNE.MOD", true}, {"?.MOD", "AB.MOD", false},    {"??.MOD", "A.MOD", true},
        {"TUNE.M?", "TUNE.MOD", false}, {"TUNE.M??", "TUNE.MO", true}, {"*.MOD", "..", false},
        {"TUNE.MOD", "TUNE.MOD", true}, {"TUNE", "TUNE.MOD", false},   {"*.", "README", true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(wildcardMatch(c.mask, c.name), c.match) << c.mask << " " << c.name;
}

} // namespace

TEST(DosNames, HostNamesAreShownInCodePage437WhereItHoldsThem) {
    struct Case {
        const char* host;
        const char* shown;
    } cases[] = {
        {"song.xm", "song.xm"},
        {"Caf\xC3\xA9 cr\xC3\xA8me.xm", "Caf\x82 cr\x8A"
                                        "me.xm"}, // é è
        {"\xC3\x9C"
         "ber \xC3\x9F"
         "and.mod",
         "\x9A"
         "ber \xE1"
         "and.mod"},                                                    // Ü ß
        {"\xE2\x96\x91\xCE\xA9.s3m", "\xB0\xEA.s3m"},                   // ░ Ω
        {"\xE6\x97\xA5\xE6\x9C\xAC.xm", "\xE6\x97\xA5\xE6\x9C\xAC.xm"}, // 日本: no place in it
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.shown);
        EXPECT_EQ(oemFromHost(c.host), c.shown);
        // What is shown stands for the host's name again.
        EXPECT_EQ(hostFromOem(oemFromHost(c.host)), c.host);
    }
    // A host name that is not UTF-8 is shown as its bytes are (it is then
    // found by those bytes).
    EXPECT_EQ(oemFromHost("caf\xE9.xm"), "caf\xE9.xm");
    // Typed in code page 437, a new name is made in UTF-8.
    EXPECT_EQ(hostFromOem("\x84\x94\x81.zkm"), "\xC3\xA4\xC3\xB6\xC3\xBC.zkm");
    EXPECT_EQ(hostFromOem("plain.zkm"), "plain.zkm");
}
