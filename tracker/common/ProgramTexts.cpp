/*
 * Scrambles the texts at compile time and writes them as plain strings into the shared app state
 * at run time. One key function serves both directions, since XOR with the same value twice gives
 * the original back. The getters return pointers into those strings, so restoreTexts must run
 * before they are of use.
 */
#include "tracker/common/ProgramTexts.h"

#include "sound/SoundLibrary.h"
#include "tracker/common/AppState.h"

#include <cstddef>
#include <string>

namespace zk {

namespace {

// The texts lie in the program's data XORed with a running key, so they do
// not show as plain strings in the binary; restoreTexts undoes it.
constexpr char scrambleKey(std::size_t i) {
    // The cast keeps eight bits of a key that starts 90, 119, 148 and repeats after 256 places.
    return char(0x5A + 29 * i);
}

template <std::size_t N> struct Scrambled {
    char bytes[N] = {};
    constexpr explicit Scrambled(const char (&text)[N]) {
        for (std::size_t i = 0; i < N; ++i)
            bytes[i] = char(text[i] ^ scrambleKey(i));
    }
};

constexpr Scrambled kBanner("ZK Tracker 2.00");
constexpr Scrambled kIdentification("ZK Tracker 2.00");
constexpr Scrambled
    kSecondBanner("Music tracker for Sound Blaster, Gravis Ultrasound and AMD InterWave");

template <std::size_t N> void restore(const Scrambled<N>& from, std::string& to) {
    // N counts the terminating zero, so a text of 15 characters has N = 16 and the string gets 15.
    to.assign(N - 1, '\0');
    for (std::size_t i = 0; i + 1 < N; ++i)
        to[i] = char(from.bytes[i] ^ scrambleKey(i));
}

} // namespace

static_assert(sizeof kIdentification.bytes - 1 <= kvb::IDENTIFICATION_FIELD,
              "the identification must fit the files' tracker-name fields");

void restoreTexts() {
    ProgramTexts& t = app().texts;
    restore(kBanner, t.banner);
    restore(kIdentification, t.identification);
    restore(kSecondBanner, t.secondBanner);
}

const char* bannerLine() {
    return app().texts.banner.c_str();
}
const char* trackerIdentification() {
    return app().texts.identification.c_str();
}
const char* secondBannerLine() {
    return app().texts.secondBanner.c_str();
}

} // namespace zk
