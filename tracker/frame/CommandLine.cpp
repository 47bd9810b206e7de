/*
 * Sorts the program's arguments into option groups and file names, and turns option values into
 * sound settings. isSwitchArgument() makes the decision for both sides: find() looks only inside
 * arguments it accepts, and nextArgument() skips those same arguments. The number readers stop at
 * the first character that does not fit and saturate instead of wrapping round.
 */
#include "tracker/frame/CommandLine.h"

#include "sound/SoundLibrary.h"

#include <cctype>
#include <climits>
#include <cstring>

namespace zk {

namespace {

// Compares only as far as name reaches, so "H" is found in "/HELP" as well; a text that ends
// sooner does not match.
bool sameLetters(const char* text, const char* name) {
    for (; *name; ++name, ++text) {
        if (!*text) return false;
        if (std::tolower(static_cast<unsigned char>(*text)) !=
            std::tolower(static_cast<unsigned char>(*name)))
            return false;
    }
    return true;
}

// A value as its option takes it: hexadecimal for A, a signed decimal for
// I, D, B and S, letters for H (as in /HELP), nothing for the others.
bool optionValueFits(char letter, const char* value, std::size_t length) {
    // One ':' or '=' may stand before the value, and an empty value fits every known letter. So
    // "/S=2" and "/T" fit, while "/T3" does not.
    std::size_t i = 0;
    if (i < length && (value[i] == ':' || value[i] == '=')) ++i;
    switch (std::tolower(static_cast<unsigned char>(letter))) {
    case 'a':
        for (; i < length; ++i)
            if (!std::isxdigit(static_cast<unsigned char>(value[i]))) return false;
        return true;
    case 'i':
    case 'd':
    case 'b':
    case 's':
        if (i < length && (value[i] == '+' || value[i] == '-')) ++i;
        for (; i < length; ++i)
            if (!std::isdigit(static_cast<unsigned char>(value[i]))) return false;
        return true;
    case 'h':
        for (; i < length; ++i)
            if (!std::isalpha(static_cast<unsigned char>(value[i]))) return false;
        return true;
    case 't':
    case 'f':
    case '?':
        return i == length;
    default:
        return false;
    }
}

} // namespace

// A switch is the whole argument: one or more "/letter value" with known
// letters and values of their kind, so that host paths such as /home/x.mod
// or /i/missing.xm are never read as options.
bool isSwitchArgument(const char* arg) {
    if (!arg || arg[0] != '/') return false;
    const char* p = arg;
    while (*p) {
        // Each turn takes one option and moves to the next '/'. "/S1/A220" gives S with "1", then
        // A with "220", and is accepted. "/home/x.mod" passes its first part, as H takes letters,
        // but fails at the unknown letter x.
        if (*p != '/' || !p[1]) return false;
        const char* value = p + 2;
        const char* end = std::strchr(value, '/');
        std::size_t length = end ? std::size_t(end - value) : std::strlen(value);
        if (!optionValueFits(p[1], value, length)) return false;
        p = value + length;
    }
    return true;
}

const char* CommandLine::find(const char* name) const {
    if (!name || !*name) return nullptr;
    for (int i = 1; i < count_; ++i) {
        const char* arg = arguments_[i];
        if (!isSwitchArgument(arg)) continue;
        // Every '/' in the argument is tried, so A is found in "/S1/A220". The result points at
        // the letter after the '/', inside the argument itself, and the first match wins over
        // later ones.
        for (const char* slash = std::strchr(arg, '/'); slash; slash = std::strchr(slash + 1, '/'))
            if (sameLetters(slash + 1, name)) return slash + 1;
    }
    return nullptr;
}

bool CommandLine::hasOption(const char* name) const {
    return find(name) != nullptr;
}

bool CommandLine::getOptionValue(const char* name, char* buffer) const {
    buffer[0] = 0;
    const char* at = find(name);
    if (!at) return false;
    const char* value = at + std::strlen(name);
    if (*value == ':' || *value == '=') ++value;
    int n = 0;
    // The limit leaves the last byte of the buffer for the closing zero. From "/S=2/A240" the
    // value of S is "2".
    while (n < OPTION_VALUE_LENGTH && value[n] && value[n] != '/') {
        buffer[n] = value[n];
        ++n;
    }
    buffer[n] = 0;
    return true;
}

// position_ stays behind the argument just returned, so repeated calls walk through the file names
// in order. An empty buffer marks the end.
void CommandLine::nextArgument(char* buffer) {
    buffer[0] = 0;
    while (position_ < count_) {
        const char* arg = arguments_[position_++];
        if (!arg || isSwitchArgument(arg)) continue;
        int n = 0;
        while (n < ARGUMENT_LENGTH && arg[n]) {
            buffer[n] = arg[n];
            ++n;
        }
        buffer[n] = 0;
        return;
    }
}

int readDecimal(const char* text) {
    while (*text == ' ' || *text == '\t')
        ++text;
    bool negative = false;
    if (*text == '+' || *text == '-') negative = *text++ == '-';
    long long value = 0;
    // Digits beyond the range saturate rather than overflow.
    while (*text >= '0' && *text <= '9') {
        value = value * 10 + (*text++ - '0');
        // The value is held one above INT_MAX, not at it, so that "-2147483648" still reaches
        // INT_MIN; the positive case is cut to INT_MAX below.
        if (value > INT_MAX) value = INT_MAX + 1LL;
    }
    if (negative) value = -value;
    if (value > INT_MAX) value = INT_MAX;
    if (value < INT_MIN) value = INT_MIN;
    return int(value);
}

pc::u32 readHexadecimal(const char* text) {
    pc::u32 value = 0;
    for (; std::isxdigit(static_cast<unsigned char>(*text)); ++text) {
        int c = std::tolower(static_cast<unsigned char>(*text));
        int digit = c <= '9' ? c - '0' : c - 'a' + 10;
        // Above 0x0FFFFFFF another digit would push the top four bits out, so the value becomes
        // 0xFFFFFFFF and stays there for the remaining digits.
        value = value > 0x0FFFFFFF ? 0xFFFFFFFF : (value << 4) | pc::u32(digit);
    }
    return value;
}

void readDeviceOptions(const CommandLine& line, kvb::DeviceSettings& settings) {
    char value[OPTION_VALUE_LENGTH + 1];
    if (line.getOptionValue("A", value)) settings.port = pc::u16(readHexadecimal(value));
    if (line.getOptionValue("I", value)) settings.irq = pc::u8(readDecimal(value));
    if (line.getOptionValue("D", value)) settings.dma = pc::u8(readDecimal(value));
    if (line.getOptionValue("B", value)) {
        int size = readDecimal(value);
        // The size is checked as an int, before the cast to 16 bits could turn a value that is too
        // large into one that looks valid.
        if (size >= kvb::MIN_DMA_BUFFER_SIZE && size <= kvb::MAX_DMA_BUFFER_SIZE)
            settings.dmaBufferSize = pc::u16(size);
    }
    if (line.hasOption("T")) settings.useCardTimer = 0;
}

bool initSoundFromOptions(const CommandLine& line) {
    char value[OPTION_VALUE_LENGTH + 1];
    // A given S option is final: if that device fails to start, no detection is tried in its
    // place.
    if (line.getOptionValue("S", value))
        return kvb::initSound(readDecimal(value)) == kvb::DEVICE_OK;
    return kvb::initSoundAuto() == kvb::DEVICE_OK;
}

} // namespace zk
