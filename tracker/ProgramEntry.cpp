/*
 * Runs the first steps of start-up and owns the current song. The texts are scrambled at compile
 * time, and their buffers hold empty strings until restoreTexts fills them, so programEntry does
 * that before it passes on or prints any of them. The song sits behind one process-wide pointer,
 * and whichever function replaces it also destroys the module that was there.
 */
#include "tracker/ProgramEntry.h"

#include "sound/SoundLibrary.h"

#include <cstddef>
#include <cstring>

namespace zk {

const char* const HELP_TEXT =
    "\nCommand line options :\n/Sx     Sound device :\n\t0 : Silence\n\t1 : Sound Blaster\n\t2 : Gravis "
    "Ultrasound\n        3 : AMD InterWave\n/Axxx   Sound device address\n/Ixx    Sound device IRQ\n/Dx     "
    "Sound device DMA\n/Bxxxxx DMA buffer size (256-32768)\n/T\tUse PC timer for playing (GUS)\n/F      Disable "
    "linear frame buffer\n\t";

namespace {

// The texts lie in the program's data XORed with a running key, so they do
// not show as plain strings in the binary; restoreTexts undoes it.
constexpr char scrambleKey(std::size_t i) { return char(0x5A + 29 * i); }

// All N characters are scrambled, the closing zero included, so a restored text comes out
// terminated. The scrambled bytes are no C string: the first key, 0x5A, is the code of 'Z', so the
// banner's first byte is already 0.
template <std::size_t N> struct Scrambled {
    char bytes[N] = {};
    constexpr explicit Scrambled(const char (&text)[N]) {
        for (std::size_t i = 0; i < N; ++i) bytes[i] = char(text[i] ^ scrambleKey(i));
    }
};

constexpr Scrambled kBanner("ZK Tracker 2.00");
constexpr Scrambled kIdentification("ZK Tracker 2.00");
constexpr Scrambled kSecondBanner("Music tracker for Sound Blaster, Gravis Ultrasound and AMD InterWave");

char g_banner[sizeof kBanner.bytes] = {};
char g_identification[sizeof kIdentification.bytes] = {};
char g_secondBanner[sizeof kSecondBanner.bytes] = {};

template <std::size_t N> void restore(const Scrambled<N>& from, char (&to)[N]) {
    for (std::size_t i = 0; i < N; ++i) to[i] = char(from.bytes[i] ^ scrambleKey(i));
}

kvb::Module* g_song = nullptr;

} // namespace

static_assert(sizeof kIdentification.bytes - 1 <= kvb::IDENTIFICATION_FIELD,
              "the identification must fit the files' tracker-name fields");

void restoreTexts() {
    restore(kBanner, g_banner);
    restore(kIdentification, g_identification);
    restore(kSecondBanner, g_secondBanner);
}

const char* bannerLine() { return g_banner; }
const char* trackerIdentification() { return g_identification; }
const char* secondBannerLine() { return g_secondBanner; }

int programEntry(int count, char** arguments, const Console& console) {
    restoreTexts();
    kvb::setIdentificationText(trackerIdentification());
    console.clear();
    console.print(bannerLine());
    console.print(secondBannerLine());
    setProgramArguments(count, arguments);
    CommandLine line(count, arguments);
    bool longHelp = false;
    // Argument 0 is the program's name, so the search starts at 1.
    for (int i = 1; i < count; ++i)
        if (arguments[i] && std::strcmp(arguments[i], "--help") == 0) longHelp = true;
    if (longHelp || line.hasOption("?") || line.hasOption("h")) {
        console.print(HELP_TEXT);
        return 0;
    }
    return -1;
}

kvb::Module* currentSong() { return g_song; }

bool createSong() {
    // The new module is made before the old one goes, so a failed creation leaves the current song
    // in place.
    kvb::Module* song = kvb::createModule();
    if (!song) return false;
    destroySong();
    g_song = song;
    return true;
}

void setCurrentSong(kvb::Module* song) {
    // Setting the current song again would otherwise destroy it and keep a pointer to the
    // destroyed module.
    if (song == g_song) return;
    destroySong();
    g_song = song;
}

void destroySong() {
    kvb::destroyModule(g_song);
    g_song = nullptr;
}

} // namespace zk
