/*
 * Gives host file names a DOS 8.3 form, matches such names against masks, and converts names
 * between UTF-8 and code page 437. dosNames works on a whole list at once, because the alias of
 * one name depends on which others are taken: names that already fit are settled first, the rest
 * get numbered aliases. wildcardMatch turns mask and name into fixed-width patterns and compares
 * them position by position. The code page functions convert a whole name or return it unchanged.
 * No results are kept between calls, so the same list gives the same aliases again.
 */
#include "pc/DosNames.h"

#include <algorithm>
#include <iterator>
#include <limits>
#include <unordered_map>
#include <unordered_set>

namespace pc::dos {

namespace {

constexpr std::size_t kBaseLength = 8;
constexpr std::size_t kExtensionLength = 3;

// Characters a DOS name may hold besides letters and digits.
bool legalCharacter(unsigned char c) {
    // Spelled-out ranges keep the test independent of the locale; bytes from 0x80 up are not legal
    // here, so names holding them need an alias.
    if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')) return true;
    static const std::string kExtra = "!#$%&'()-@^_`{}~";
    return kExtra.find(char(c)) != std::string::npos;
}

// The characters of one part of an alias: spaces and dots dropped, illegal
// characters replaced, upper-cased.
std::string aliasPart(const std::string& s) {
    std::string out;
    for (char ch : s) {
        auto c = static_cast<unsigned char>(ch);
        if (c == ' ' || c == '.') continue;
        // Replacement goes byte by byte, so a character of two UTF-8 bytes becomes two
        // underscores.
        out += legalCharacter(c) ? char(c) : '_';
    }
    return upperCase(out);
}

// Pads one field of a name or mask, expanding '*'.
std::string field(const std::string& s, std::size_t width) {
    std::string out;
    for (char c : s) {
        if (out.size() == width) break;
        if (c == '*') {
            out.append(width - out.size(), '?');
            break;
        }
        out += c;
    }
    out.append(width - out.size(), ' ');
    return out;
}

std::string pattern(const std::string& s) {
    // Split at their first dot, both would have an empty base, so they are kept whole in the base
    // field.
    if (s == "." || s == "..") return field(s, kBaseLength) + field("", kExtensionLength);
    auto dot = s.find('.');
    std::string base = dot == std::string::npos ? s : s.substr(0, dot);
    std::string ext = dot == std::string::npos ? std::string() : s.substr(dot + 1);
    return field(upperCase(base), kBaseLength) + field(upperCase(ext), kExtensionLength);
}

} // namespace

// Changes ASCII letters only; UTF-8 and code page bytes pass through untouched.
std::string upperCase(const std::string& s) {
    std::string out = s;
    for (char& c : out)
        if (c >= 'a' && c <= 'z') c = char(c - 'a' + 'A');
    return out;
}

// Lower case counts as fitting, since the caller upper-cases the name. A leading dot (empty base)
// or a trailing dot (empty extension) does not fit.
bool fits83(const std::string& name) {
    auto dot = name.find('.');
    std::string base = dot == std::string::npos ? name : name.substr(0, dot);
    if (base.empty() || base.size() > kBaseLength) return false;
    if (dot != std::string::npos) {
        std::string ext = name.substr(dot + 1);
        if (ext.empty() || ext.size() > kExtensionLength) return false;
        if (ext.find('.') != std::string::npos) return false;
    }
    for (char c : name)
        if (c != '.' && !legalCharacter(static_cast<unsigned char>(c))) return false;
    return true;
}

std::vector<NamedEntry> dosNames(std::vector<std::string> hostNames) {
    std::erase_if(hostNames,
                  [](const std::string& n) { return n.empty() || n == "." || n == ".."; });
    // Sorting makes the aliases independent of the order in which the host lists its names; the
    // result comes back in this order too.
    std::sort(hostNames.begin(), hostNames.end());
    std::vector<NamedEntry> out(hostNames.size());
    std::unordered_set<std::string> taken;
    std::vector<std::size_t> needAlias;
    for (std::size_t i = 0; i < hostNames.size(); ++i) {
        out[i].host = hostNames[i];
        std::string upper = upperCase(hostNames[i]);
        // The test comes before the insert, so only fitting names are reserved. Of "TUNE.MOD" and
        // "tune.mod" the first in sort order keeps the name and the other becomes "TUNE~1.MOD".
        // Aliases wait until this loop ends, so none can take a name that a later host file really
        // has.
        if (fits83(hostNames[i]) && taken.insert(upper).second)
            out[i].dos = upper;
        else
            needAlias.push_back(i);
    }
    // An alias is the first free "~N" of its base and extension. The names
    // that share a base's first characters try the same candidates, so each
    // such group keeps, per width of N, the number below which every
    // candidate is known to be taken (taken names stay taken). A listing of
    // thousands of similar names thus never tries the same candidate twice.
    std::unordered_map<std::string, unsigned> firstUntried;
    for (std::size_t i : needAlias) {
        std::string name = hostNames[i];
        // Without its leading dots ".profile" yields the base "PROFILE" instead of an empty base
        // and a long extension. A name of dots alone ends up with the base "_".
        std::size_t lead = name.find_first_not_of('.');
        name = lead == std::string::npos ? std::string() : name.substr(lead);
        // The last dot starts the extension here, and aliasPart drops the earlier ones: "a.b.mod"
        // becomes "AB~1.MOD".
        auto dot = name.rfind('.');
        std::string base = aliasPart(dot == std::string::npos ? name : name.substr(0, dot));
        std::string ext =
            dot == std::string::npos ? std::string() : aliasPart(name.substr(dot + 1));
        if (base.empty()) base = "_";
        if (ext.size() > kExtensionLength) ext.resize(kExtensionLength);
        if (!ext.empty()) ext = "." + ext;
        bool named = false;
        for (unsigned low = 1; !named; low *= 10) {
            // The candidates "~low" to "~(10 * low - 1)" share one tail width.
            const std::string width = std::to_string(low);
            // Base, tilde and number share eight characters, so a longer number shortens the
            // prefix: "DREAMF~9" is followed by "DREAM~10".
            const std::string prefix = base.substr(0, kBaseLength - width.size() - 1);
            // The '/' cannot occur in prefix or extension, as aliasPart replaces it, so different
            // groups never share a key. The reference lets the loop below advance the stored
            // number itself, past the alias it hands out.
            unsigned& n =
                firstUntried.try_emplace(width + '/' + prefix + '/' + ext, low).first->second;
            const unsigned high = low > std::numeric_limits<unsigned>::max() / 10
                                      ? std::numeric_limits<unsigned>::max()
                                      : low * 10;
            for (; n < high && !named; ++n) {
                std::string alias = prefix + "~" + std::to_string(n) + ext;
                // The insert both tests and claims the alias; the set holds its own copy, so the
                // string can be moved afterwards.
                if (taken.insert(alias).second) {
                    out[i].dos = std::move(alias);
                    named = true;
                }
            }
        }
    }
    return out;
}

bool wildcardMatch(const std::string& mask, const std::string& name) {
    std::string m = pattern(mask);
    std::string n = pattern(name);
    // A '?' also matches the padding blanks, so "TUNE?.MOD" finds "TUNE.MOD", and "*.*" finds
    // names without an extension.
    for (std::size_t i = 0; i < m.size(); ++i)
        if (m[i] != '?' && m[i] != n[i]) return false;
    return true;
}

bool hasWildcards(const std::string& s) {
    return s.find_first_of("*?") != std::string::npos;
}

namespace {

// The characters of code page 437's upper half, 0x80 to 0xFF.
constexpr char32_t kUpperHalf[128] = {
    0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7, 0x00EA, 0x00EB, 0x00E8, 0x00EF,
    0x00EE, 0x00EC, 0x00C4, 0x00C5, 0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9,
    0x00FF, 0x00D6, 0x00DC, 0x00A2, 0x00A3, 0x00A5, 0x20A7, 0x0192, 0x00E1, 0x00ED, 0x00F3, 0x00FA,
    0x00F1, 0x00D1, 0x00AA, 0x00BA, 0x00BF, 0x2310, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB,
    0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x2561, 0x2562, 0x2556, 0x2555, 0x2563, 0x2551, 0x2557,
    0x255D, 0x255C, 0x255B, 0x2510, 0x2514, 0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F,
    0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550, 0x256C, 0x2567, 0x2568, 0x2564, 0x2565, 0x2559,
    0x2558, 0x2552, 0x2553, 0x256B, 0x256A, 0x2518, 0x250C, 0x2588, 0x2584, 0x258C, 0x2590, 0x2580,
    0x03B1, 0x00DF, 0x0393, 0x03C0, 0x03A3, 0x03C3, 0x00B5, 0x03C4, 0x03A6, 0x0398, 0x03A9, 0x03B4,
    0x221E, 0x03C6, 0x03B5, 0x2229, 0x2261, 0x00B1, 0x2265, 0x2264, 0x2320, 0x2321, 0x00F7, 0x2248,
    0x00B0, 0x2219, 0x00B7, 0x221A, 0x207F, 0x00B2, 0x25A0, 0x00A0};

// The characters of a UTF-8 string; false when it is not UTF-8 (shortest
// forms only, no surrogates).
bool decodeUtf8(const std::string& s, std::u32string& out) {
    // The smallest value each length may encode, indexed by the number of continuation bytes; a
    // smaller one is an overlong form, such as C0 80 for 0.
    static constexpr char32_t kSmallest[4] = {0, 0x80, 0x800, 0x10000};
    out.clear();
    for (std::size_t i = 0; i < s.size();) {
        const auto b = static_cast<unsigned char>(s[i]);
        const int extra = b < 0x80             ? 0
                          : (b & 0xE0) == 0xC0 ? 1
                          : (b & 0xF0) == 0xE0 ? 2
                          : (b & 0xF8) == 0xF0 ? 3
                                               : -1;
        // Checked before the continuation bytes are read, so a sequence cut off at the end of the
        // string is refused.
        if (extra < 0 || s.size() - i <= std::size_t(extra)) return false;
        char32_t c = extra == 0   ? b
                     : extra == 1 ? (b & 0x1F)
                     : extra == 2 ? (b & 0x0F)
                                  : (b & 0x07);
        for (int k = 1; k <= extra; ++k) {
            const auto n = static_cast<unsigned char>(s[i + std::size_t(k)]);
            if ((n & 0xC0) != 0x80) return false;
            c = (c << 6) | (n & 0x3F);
        }
        if (c < kSmallest[extra] || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) return false;
        out.push_back(c);
        i += std::size_t(extra) + 1;
    }
    return true;
}

// Three bytes are enough, because each character passed in comes from kUpperHalf, whose entries
// all lie below 0x10000.
void appendUtf8(std::string& out, char32_t c) {
    if (c < 0x80) {
        out += char(c);
    } else if (c < 0x800) {
        out += char(0xC0 | (c >> 6));
        out += char(0x80 | (c & 0x3F));
    } else {
        out += char(0xE0 | (c >> 12));
        out += char(0x80 | ((c >> 6) & 0x3F));
        out += char(0x80 | (c & 0x3F));
    }
}

bool hasUpperHalf(const std::string& s) {
    for (char c : s)
        if (static_cast<unsigned char>(c) >= 0x80) return true;
    return false;
}

} // namespace

// "é" is C3 A9 in UTF-8, decodes to U+00E9, stands at index 2 of the table and so becomes byte
// 0x82.
std::string oemFromHost(const std::string& hostName) {
    std::u32string chars;
    if (!hasUpperHalf(hostName) || !decodeUtf8(hostName, chars)) return hostName;
    std::string out;
    for (char32_t c : chars) {
        if (c < 0x80) {
            out += char(c);
            continue;
        }
        const char32_t* at = std::find(std::begin(kUpperHalf), std::end(kUpperHalf), c);
        // One character outside the code page leaves the whole name in its host form, so a result
        // never mixes the two encodings.
        if (at == std::end(kUpperHalf)) return hostName;
        out += char(0x80 + (at - kUpperHalf));
    }
    return out;
}

// Text that is valid UTF-8 counts as a host name already and is returned as it is. A lone 0x82 is
// not valid UTF-8, so it is looked up and becomes C3 A9.
std::string hostFromOem(const std::string& shown) {
    std::u32string chars;
    if (!hasUpperHalf(shown) || decodeUtf8(shown, chars)) return shown;
    std::string out;
    for (char c : shown) {
        const auto b = static_cast<unsigned char>(c);
        if (b < 0x80)
            out += c;
        else
            appendUtf8(out, kUpperHalf[b - 0x80]);
    }
    return out;
}

} // namespace pc::dos
