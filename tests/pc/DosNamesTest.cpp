/*
 * Checks how host file names become DOS names: which names already fit the 8.3 form, which alias
 * the others get, how wildcard masks match, and how names pass between UTF-8 and code page 437.
 * Fixed tables cover the small cases. For thousands of similar names, referenceAliases computes
 * the expected result by a simple search, and dosNames has to agree with it name by name. The
 * numbered and jumbled helpers build those large lists. Aliases depend on the whole set of names
 * in a directory, so the alias tests pass complete lists and also change their order.
 */
#include "pc/DosNames.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <random>
#include <set>
#include <string>
#include <unordered_set>
#include <vector>

using namespace pc::dos;

namespace {

// Limits on both sides are covered: eight characters before the dot and three after it pass, one
// more on either side fails. A dot needs something before and after it, and only one may occur.
// Case does not matter, but a space, '+', ';', brackets or a byte above ASCII rules a name out.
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
    // Follows from bytewise sorting, where capitals come before small letters. "TUNE.MOD" fits and
    // comes first, so it keeps the name; "Tune.Mod" and "tune.mod" fit too but find it taken and
    // get ~1 and ~2 in that order. "a+b=c.tar.gz" splits at its last dot: the base becomes
    // A_B_CTAR, cut to six characters to leave room for "~1".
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
        // The rotations add up from round to round, so reversing here also gives the last round an
        // order that no rotation of the original list would produce.
        if (round == 2) std::reverse(order.begin(), order.end());
        auto named = dosNames(order);
        ASSERT_EQ(named.size(), expected.size());
        for (const NamedEntry& e : named) {
            auto it = expected.find(e.host);
            ASSERT_NE(it, expected.end()) << e.host;
            EXPECT_EQ(e.dos, it->second) << e.host;
            // Eight characters, a dot and three more make 12, the longest 8.3 name.
            EXPECT_LE(e.dos.size(), 12u);
        }
    }
    // Many long names sharing a start still get distinct aliases.
    std::vector<std::string> many;
    // The bases agree in their first six letters, so the numbers run through one, two and three
    // digits: SAMPLE~1, SAMPL~10, SAMP~100.
    for (int i = 0; i < 150; ++i)
        many.push_back("Sample number " + std::to_string(i) + ".wav");
    auto named = dosNames(many);
    std::vector<std::string> aliases;
    for (const NamedEntry& e : named) {
        EXPECT_TRUE(fits83(e.dos)) << e.dos;
        aliases.push_back(e.dos);
    }
    // Sorting puts equal aliases side by side, which is what adjacent_find needs to notice a
    // duplicate.
    std::sort(aliases.begin(), aliases.end());
    EXPECT_EQ(std::adjacent_find(aliases.begin(), aliases.end()), aliases.end());
}

// The aliases as first written: every name tries "~1", "~2", ... until one
// is free. Slow for many similar names, but plainly right; the aliases a
// program sees and keeps in stored paths must stay exactly these.
std::map<std::string, std::string> referenceAliases(std::vector<std::string> hostNames) {
    // Turns one side of the dot into DOS characters: spaces and dots vanish, other illegal bytes
    // become '_'. It works on bytes, so a two-byte UTF-8 letter gives two underscores. Nothing is
    // cut here, as the room left for the base depends on the alias number.
    auto part = [](const std::string& s) {
        static const std::string kExtra = "!#$%&'()-@^_`{}~";
        std::string out;
        for (char c : s) {
            if (c == ' ' || c == '.') continue;
            bool legal = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') ||
                         (c >= '0' && c <= '9') || kExtra.find(c) != std::string::npos;
            out += legal ? c : '_';
        }
        return upperCase(out);
    };
    // The directory entries "." and ".." get no alias and are left out of the result, so dosNames
    // has to leave them out too for the sizes to agree.
    std::erase_if(hostNames,
                  [](const std::string& n) { return n.empty() || n == "." || n == ".."; });
    // The numbers are handed out in this order, which makes the result independent of how the
    // caller listed the names. The list is a copy, so the caller's stays as it was.
    std::sort(hostNames.begin(), hostNames.end());
    std::map<std::string, std::string> out;
    std::unordered_set<std::string> taken;
    std::vector<std::string> needAlias;
    // Names that fit are settled before any alias is made, so a long name can't take the form of a
    // real 8.3 name that sorts after it. Host names must be distinct: a repeated 8.3 name would
    // find its own form taken and have its entry replaced by an alias.
    for (const std::string& n : hostNames) {
        // The form is reserved only if the name fits, as && stops before the insert otherwise. A
        // name that fits but differs from an earlier one only in case fails the insert and joins
        // the names needing an alias.
        if (fits83(n) && taken.insert(upperCase(n)).second)
            out[n] = upperCase(n);
        else
            needAlias.push_back(n);
    }
    for (const std::string& host : needAlias) {
        std::string name = host;
        // Leading dots go first, so that ".hidden" is a base without an extension rather than an
        // extension without a base. A name made only of dots leaves nothing and gets the base "_"
        // below.
        std::size_t lead = name.find_first_not_of('.');
        name = lead == std::string::npos ? std::string() : name.substr(lead);
        auto dot = name.rfind('.');
        std::string base = part(dot == std::string::npos ? name : name.substr(0, dot));
        std::string ext = dot == std::string::npos ? std::string() : part(name.substr(dot + 1));
        // Also reached when the base held only spaces or dots: " .a" becomes "_~1.A".
        if (base.empty()) base = "_";
        if (ext.size() > 3) ext.resize(3);
        for (unsigned n = 1;; ++n) {
            std::string tail = "~" + std::to_string(n);
            // The base shrinks as the number grows, keeping the two within eight characters. For
            // "kick_0009.wav" the tail "~10" leaves five, giving "KICK_~10.WAV".
            std::string alias = base.substr(0, 8 - tail.size()) + tail;
            if (!ext.empty()) alias += "." + ext;
            // The whole alias is compared, extension included, so "Dream Flight 0.mod" and "Dream
            // Flight 0" can both have ~1. A failed insert leaves the set unchanged and the next
            // number is tried.
            if (taken.insert(alias).second) {
                out[host] = alias;
                break;
            }
        }
    }
    return out;
}

// The format must take exactly one int. Numbers run from `from` to from + count - 1, and a name is
// cut at 63 characters by the buffer.
std::vector<std::string> numbered(const char* format, int count, int from = 0) {
    std::vector<std::string> names;
    char buffer[64];
    for (int i = from; i < from + count; ++i) {
        std::snprintf(buffer, sizeof buffer, format, i);
        names.emplace_back(buffer);
    }
    return names;
}

// Names from a small alphabet that collide often: shared starts, dots,
// tildes and digits that look like aliases, both cases, 8.3 and not.
std::vector<std::string> jumbled(unsigned seed, int count) {
    // A fixed seed repeats the same names on every run. The distributions may draw differently in
    // another standard library, so the tables give no known aliases for these lists.
    std::mt19937 random(seed);
    const std::string alphabet = "aAbB~1. _+";
    std::set<std::string> names; // a directory holds each name once
    // Counts distinct names, not draws: a repeated name leaves the set as it was and another is
    // drawn.
    while (names.size() < std::size_t(count)) {
        // About one name in four starts with "ab", which makes shared starts more frequent.
        std::string n = std::uniform_int_distribution<int>(0, 3)(random) == 0 ? "ab" : "";
        int length = std::uniform_int_distribution<int>(1, 13)(random);
        for (int k = 0; k < length; ++k)
            n += alphabet[std::size_t(
                std::uniform_int_distribution<int>(0, int(alphabet.size()) - 1)(random))];
        names.insert(n);
    }
    return {names.begin(), names.end()};
}

TEST(DosNames, ManySimilarNamesGetTheAliasesTheyAlwaysHad) {
    auto join = [](std::vector<std::vector<std::string>> parts) {
        std::vector<std::string> all;
        for (auto& p : parts)
            all.insert(all.end(), p.begin(), p.end());
        return all;
    };
    struct Case {
        const char* what;
        std::vector<std::string> names;
        // These pin the reference itself. For example, kick_1000 to kick_1008 use KICK_1~1 to ~9;
        // for kick_1009 the forms from ~10 to ~1000 are already held by the kick_0 names, so it
        // gets KIC~1001.
        std::map<std::string, std::string> known; // a few aliases as they must read
    } cases[] = {
        {"a sample pack of 3000 names: runs of one start past ~9, ~99 and ~999, and 8.3 "
         "names among them",
         join({numbered("kick_%04d.wav", 1200), numbered("snare_%04d.wav", 900),
               numbered("open_hat_%04d.wav", 800), numbered("hat_%04d.wav", 100)}),
         {{"kick_0000.wav", "KICK_0~1.WAV"},
          {"kick_0009.wav", "KICK_~10.WAV"},
          {"kick_0099.wav", "KICK~100.WAV"},
          {"kick_0999.wav", "KIC~1000.WAV"},
          // kick_1000 to _1008 start a group of their own ("KICK_1~1.WAV").
          {"kick_1000.wav", "KICK_1~1.WAV"},
          {"kick_1009.wav", "KIC~1001.WAV"},
          {"kick_1199.wav", "KIC~1191.WAV"},
          {"snare_0008.wav", "SNARE_~9.WAV"},
          {"snare_0009.wav", "SNARE~10.WAV"},
          {"snare_0099.wav", "SNAR~100.WAV"},
          {"hat_0042.wav", "HAT_0042.WAV"},
          {"open_hat_0799.wav", "OPEN~800.WAV"}}},
        {"names that differ only past the sixth character, with and without extension",
         join({numbered("Dream Flight %d.mod", 150), numbered("Dream Flight %d", 150),
               numbered("dreamflight-%03d.MOD", 150)}),
         {{"Dream Flight 0.mod", "DREAMF~1.MOD"}, {"Dream Flight 0", "DREAMF~1"}}},
        {"extensions: long, short, odd and several dots",
         join({numbered("snare%03d.wave", 120), numbered("snare%03d.wav", 120),
               numbered("snare%03d.w a v", 30), numbered("snare%03d.tar.gz", 30),
               numbered(".snare%03d", 30), numbered("snare%03d.", 30),
               numbered("..snare%03d..x", 30)}),
         {}},
        {"one name in every case, where the 8.3 forms keep the first",
         join({numbered("TUNE%d.MOD", 40), numbered("tune%d.mod", 40), numbered("Tune%d.Mod", 40),
               numbered("tUnE%d.mOd", 40)}),
         {{"TUNE0.MOD", "TUNE0.MOD"},
          {"Tune0.Mod", "TUNE0~1.MOD"},
          {"tUnE0.mOd", "TUNE0~2.MOD"},
          {"tune0.mod", "TUNE0~3.MOD"}}},
        {"8.3 names that look like aliases, between the long ones",
         join({numbered("hat_long_name_%d.wav", 300),
               numbered("HAT_LO~%d.WAV", 9, 1),
               numbered("HAT_L~%d.WAV", 40, 10),
               numbered("hat_~%d.wav", 20, 110),
               {"HAT_LO~5.WAVE", "HAT_L~99.WAV"}}),
         // "HAT_LO~5.WAVE" does not fit 8.3: it sorts first and takes the
         // first free alias.
         {{"HAT_LO~5.WAVE", "HAT_L~50.WAV"}, {"hat_long_name_0.wav", "HAT_L~51.WAV"}}},
        {"short bases beside long ones of the same start",
         join({numbered("PQRSZA_%d.MOD", 130),
               numbered("pqrsz.mod%d", 12),
               numbered("pq%d.mode", 30),
               {"pqrsz.mode", "PQRSZ", "pqrsz", "p.mode"}}),
         {}},
        {"jumbled short names", jumbled(7, 3000), {}},
        {"jumbled names, another draw", jumbled(1234, 3000), {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const auto expected = referenceAliases(c.names);
        std::vector<std::string> shuffled = c.names;
        // The reference sees the list in its written order and dosNames in a shuffled one, so
        // agreement also shows that the order does not matter.
        std::shuffle(shuffled.begin(), shuffled.end(), std::mt19937(99));
        const auto named = dosNames(shuffled);
        ASSERT_EQ(named.size(), expected.size());
        std::set<std::string> seen;
        std::size_t differing = 0;
        for (const NamedEntry& e : named) {
            auto it = expected.find(e.host);
            ASSERT_NE(it, expected.end()) << e.host;
            // The count rises only on a mismatch, and only the first five are printed; otherwise
            // one early slip could shift thousands of aliases and flood the output. The total is
            // still checked after the loop.
            if (e.dos != it->second && ++differing <= 5)
                ADD_FAILURE() << e.host << ": " << e.dos << ", was " << it->second;
            EXPECT_TRUE(seen.insert(e.dos).second) << e.dos;
        }
        EXPECT_EQ(differing, 0u);
        // Looked up in the reference's result, not in dosNames: if both changed in the same way,
        // the comparison above would pass but these would fail.
        for (const auto& [host, alias] : c.known)
            EXPECT_EQ(expected.at(host), alias) << host;
    }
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
    // Some literals are split because a \x escape takes in all hex digits that follow: in "\x9C"
    // "ber" the letters b and e would otherwise become part of the number.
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
        // A name is converted as a whole or not at all: the last case has no characters in code
        // page 437 and keeps its UTF-8 bytes, which the way back must then leave alone.
        EXPECT_EQ(oemFromHost(c.host), c.shown);
        // What is shown stands for the host's name again.
        EXPECT_EQ(hostFromOem(oemFromHost(c.host)), c.host);
    }
    // A host name that is not UTF-8 is shown as its bytes are (it is then
    // found by those bytes).
    EXPECT_EQ(oemFromHost("caf\xE9.xm"), "caf\xE9.xm");
    // Typed in code page 437, a new name is made in UTF-8.
    EXPECT_EQ(hostFromOem("\x84\x94\x81.zkm"), "\xC3\xA4\xC3\xB6\xC3\xBC.zkm");
    // ASCII is the same in both encodings, so such a name passes through unchanged.
    EXPECT_EQ(hostFromOem("plain.zkm"), "plain.zkm");
}
