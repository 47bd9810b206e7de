// zktrack: the tracker on the virtual PC. The host side sets up the machine
// (cards from ZK_CARDS) and the console; everything else is the program's own
// entry and start-up.
#include "pc/Cards.h"
#include "pc/Machine.h"
#include "pc/Platform.h"
#include "sound/Player.h"
#include "sound/SoundLibrary.h"
#include "tracker/CommandLine.h"
#include "tracker/ProgramEntry.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include <unistd.h>

namespace {

constexpr pc::u16 kSpeakerPort = 0x61;
constexpr pc::u8 kSpeakerGateAndData = 0x03;

void clearConsole() {
    // Only a terminal has a screen to clear; a pipe gets the text alone.
    if (isatty(STDOUT_FILENO)) std::fputs("\x1b[H\x1b[2J", stdout);
}

void printLine(const char* text) {
    std::fputs(text, stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

// A host path such as /home/user/song.mod would read as options on a DOS
// command line ("/h" is the help). An argument naming an existing host file
// or directory by an absolute path goes to the program as its DOS form
// (C:\home\user\song.mod), which the DOS layer resolves the same way.
std::string dosFormOfHostPath(const std::string& arg) {
    if (arg.size() < 2 || arg[0] != '/') return arg;
    std::error_code ec;
    if (!std::filesystem::exists(arg, ec)) return arg;
    std::string dos = "C:";
    for (char c : arg) dos += c == '/' ? '\\' : c;
    return dos;
}

} // namespace

int main(int argc, char** argv) {
    pc::Machine machine(pc::ClockMode::Virtual);
    machine.makeCurrent();
    const char* cardsVariable = std::getenv("ZK_CARDS");
    pc::CardSet cards = pc::installCards(machine, cardsVariable ? cardsVariable : "sb16");
    if (!cards.error.empty()) std::fprintf(stderr, "zktrack: %s\n", cards.error.c_str());

    std::vector<std::string> storage(argv, argv + argc);
    for (int i = 1; i < argc; ++i) storage[i] = dosFormOfHostPath(storage[i]);
    std::vector<char*> arguments;
    for (std::string& s : storage) arguments.push_back(s.data());
    arguments.push_back(nullptr);

    const zk::Console console{clearConsole, printLine};
    int code = zk::programEntry(argc, arguments.data(), console);
    if (code >= 0) return code;

    // Start-up, as far as the sound library goes.
    zk::CommandLine line(argc, arguments.data());
    zk::readDeviceOptions(line, kvb::deviceSettings);
    if (!zk::initSoundFromOptions(line)) {
        std::string text = std::string("Initialisation error :\n") + kvb::soundErrorText();
        console.print(text.c_str());
        return 0;
    }
    if (!zk::createSong()) {
        console.print("Not enough memory");
        kvb::shutdownSound();
        return 1;
    }
    kvb::preparePlay(*zk::currentSong());
    kvb::soundDevice.startOutput();

    // Exit sequence.
    kvb::soundDevice.stopOutput();
    zk::destroySong();
    kvb::shutdownSound();
    pc::outp(kSpeakerPort, pc::u8(pc::inp(kSpeakerPort) & ~kSpeakerGateAndData));
    return 0;
}
