/*
 * Writes each message as one line to stderr, which leaves stdout free for audio, converted modules
 * and the output of --info.
 */
#include "Messages.h"

#include <cstdio>

namespace zkplay {

void report(const std::string& text) {
    std::fprintf(stderr, "zkplay: %s\n", text.c_str());
}

void report(const std::string& file, const std::string& text) {
    std::fprintf(stderr, "zkplay: %s: %s\n", file.c_str(), text.c_str());
}

void warn(const std::string& file, const std::string& text) {
    std::fprintf(stderr, "zkplay: warning: %s: %s\n", file.c_str(), text.c_str());
}

} // namespace zkplay
