#include "pc/DosNames.h"

#include <algorithm>
#include <set>

namespace pc::dos {

namespace {

constexpr std::size_t kBaseLength = 8;
constexpr std::size_t kExtensionLength = 3;

// Characters a DOS name may hold besides letters and digits.
bool legalCharacter(unsigned char c) {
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
    if (s == "." || s == "..") return field(s, kBaseLength) + field("", kExtensionLength);
    auto dot = s.find('.');
    std::string base = dot == std::string::npos ? s : s.substr(0, dot);
    std::string ext = dot == std::string::npos ? std::string() : s.substr(dot + 1);
    return field(upperCase(base), kBaseLength) + field(upperCase(ext), kExtensionLength);
}

} // namespace

std::string upperCase(const std::string& s) {
    std::string out = s;
    for (char& c : out)
        if (c >= 'a' && c <= 'z') c = char(c - 'a' + 'A');
    return out;
}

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
    std::erase_if(hostNames, [](const std::string& n) { return n.empty() || n == "." || n == ".."; });
    std::sort(hostNames.begin(), hostNames.end());
    std::vector<NamedEntry> out(hostNames.size());
    std::set<std::string> taken;
    std::vector<std::size_t> needAlias;
    for (std::size_t i = 0; i < hostNames.size(); ++i) {
        out[i].host = hostNames[i];
        std::string upper = upperCase(hostNames[i]);
        if (fits83(hostNames[i]) && taken.insert(upper).second)
            out[i].dos = upper;
        else
            needAlias.push_back(i);
    }
    for (std::size_t i : needAlias) {
        std::string name = hostNames[i];
        std::size_t lead = name.find_first_not_of('.');
        name = lead == std::string::npos ? std::string() : name.substr(lead);
        auto dot = name.rfind('.');
        std::string base = aliasPart(dot == std::string::npos ? name : name.substr(0, dot));
        std::string ext = dot == std::string::npos ? std::string() : aliasPart(name.substr(dot + 1));
        if (base.empty()) base = "_";
        if (ext.size() > kExtensionLength) ext.resize(kExtensionLength);
        for (unsigned n = 1;; ++n) {
            std::string tail = "~" + std::to_string(n);
            std::string alias = base.substr(0, kBaseLength - tail.size()) + tail;
            if (!ext.empty()) alias += "." + ext;
            if (taken.insert(alias).second) {
                out[i].dos = alias;
                break;
            }
        }
    }
    return out;
}

bool wildcardMatch(const std::string& mask, const std::string& name) {
    std::string m = pattern(mask);
    std::string n = pattern(name);
    for (std::size_t i = 0; i < m.size(); ++i)
        if (m[i] != '?' && m[i] != n[i]) return false;
    return true;
}

bool hasWildcards(const std::string& s) { return s.find_first_of("*?") != std::string::npos; }

} // namespace pc::dos
