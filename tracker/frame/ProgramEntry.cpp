#include "tracker/frame/ProgramEntry.h"

#include "sound/SoundLibrary.h"
#include "tracker/common/AppState.h"

#include <cstddef>
#include <cstring>
#include <string>

namespace zk {

const char* const HELP_TEXT = "\nCommand line options :\n/Sx     Sound device :\n\t0 : "
                              "Silence\n\t1 : Sound Blaster\n\t2 : Gravis "
                              "Ultrasound\n        3 : AMD InterWave\n/Axxx   Sound device "
                              "address\n/Ixx    Sound device IRQ\n/Dx     "
                              "Sound device DMA\n/Bxxxxx DMA buffer size (256-32768)\n/T\tUse PC "
                              "timer for playing (GUS)\n/F      Disable "
                              "linear frame buffer\n\t";

namespace {

// The texts lie in the program's data XORed with a running key, so they do
// not show as plain strings in the binary; restoreTexts undoes it.
constexpr char scrambleKey(std::size_t i) {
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

int programEntry(int count, char** arguments, const Console& console) {
    restoreTexts();
    kvb::setIdentificationText(trackerIdentification());
    console.clear();
    console.print(bannerLine());
    console.print(secondBannerLine());
    setProgramArguments(count, arguments);
    CommandLine line(count, arguments);
    bool longHelp = false;
    for (int i = 1; i < count; ++i)
        if (arguments[i] && std::strcmp(arguments[i], "--help") == 0) longHelp = true;
    if (longHelp || line.hasOption("?") || line.hasOption("h")) {
        console.print(HELP_TEXT);
        return 0;
    }
    return -1;
}

kvb::Module* currentSong() {
    return app().song;
}

bool createSong() {
    kvb::Module* song = kvb::createModule();
    if (!song) return false;
    destroySong();
    app().song = song;
    return true;
}

void setCurrentSong(kvb::Module* song) {
    if (song == app().song) return;
    destroySong();
    app().song = song;
}

void destroySong() {
    kvb::destroyModule(app().song);
    app().song = nullptr;
}

} // namespace zk
