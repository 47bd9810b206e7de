/*
 * Turns a colon-separated card description such as "gus:port=260:512k" into a GusConfig. The name
 * picks the defaults and the memory limit, then options are applied from left to right, a later
 * one overriding an earlier. The first bad part ends the parse with a message.
 */
#include "pc/GusConfig.h"

#include <cstdlib>
#include <sstream>

namespace pc {

namespace {

constexpr u32 kKilobyte = 1024;
constexpr u32 kMegabyte = 1024 * 1024;
constexpr u32 kGusMaxMemory = 1 * kMegabyte;
constexpr u32 kInterWaveMaxMemory = 64 * kMegabyte;
constexpr u32 kInterWaveDefaultMemory = 16 * kMegabyte;

// "512k" or "4m": bytes, or 0 when the text is not a size.
u32 parseSize(const std::string& text) {
    if (text.size() < 2) return 0;
    char unit = text.back();
    u32 scale = (unit == 'k' || unit == 'K')   ? kKilobyte
                : (unit == 'm' || unit == 'M') ? kMegabyte
                                               : 0;
    if (!scale) return 0;
    std::string digits = text.substr(0, text.size() - 1);
    // strtoul would accept a leading sign, so anything but digits is rejected first. "4m" gives
    // 4194304; "0k" gives 0 and so counts as no size.
    if (digits.find_first_not_of("0123456789") != std::string::npos || digits.size() > 5) return 0;
    return u32(std::strtoul(digits.c_str(), nullptr, 10)) * scale;
}

} // namespace

// After a failed option, config already holds the defaults and the options before it, while an
// unknown name leaves it untouched.
bool parseGusConfig(const std::string& text, GusConfig& config, std::string& error) {
    std::stringstream in(text);
    std::string name;
    std::getline(in, name, ':');
    if (name == "gus") {
        config = GusConfig{};
    } else if (name == "interwave") {
        config = GusConfig{};
        config.interWave = true;
        config.memoryBytes = kInterWaveDefaultMemory;
    } else {
        error = "unknown card \"" + name + "\"";
        return false;
    }
    const u32 maxMemory = config.interWave ? kInterWaveMaxMemory : kGusMaxMemory;
    std::string option;
    // An empty option between two colons is an error, but a single trailing colon is accepted.
    while (std::getline(in, option, ':')) {
        if (option == "noirq") {
            config.silentIrq = true;
        } else if (option.rfind("port=", 0) == 0) {
            char* end = nullptr;
            // Read as hexadecimal. An empty value parses as 0 and fails the range check.
            unsigned long port = std::strtoul(option.c_str() + 5, &end, 16);
            // The card decodes 0x2X0-0x2XF and 0x3X0-0x3X7.
            if (*end || (port & 0xF) || port < 0x200 || port > 0x2F0) {
                error = "bad port in \"" + text + "\"";
                return false;
            }
            config.port = u16(port);
        } else if (u32 size = parseSize(option); size) {
            // "300k" fails as no multiple of 256 KB, and "2m" is too large for a gus.
            if (size > maxMemory || size % (256 * kKilobyte)) {
                error = "bad memory size in \"" + text + "\"";
                return false;
            }
            config.memoryBytes = size;
        } else {
            error = "unknown option \"" + option + "\" in \"" + text + "\"";
            return false;
        }
    }
    return true;
}

} // namespace pc
