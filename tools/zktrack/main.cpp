// zktrack: the tracker on the virtual PC. The host side sets up the machine
// (cards from ZK_CARDS, sound from ZK_AUDIO, screen from ZK_VIDEO); everything
// else is the program's own entry and start-up.
//
// Without a module on the command line the tracker starts with the demo song
// built into it. For scripted runs, ZK_SCREENSHOT=OUT.png runs the program in
// virtual time for ZK_SECONDS (default 3) seconds, saves the screen and ends.
#include "DemoSong.h"
#include "PlayerScreen.h"

#include "gfx/DrawContext.h"
#include "gfx/Mouse.h"
#include "gfx/Screen.h"
#include "gui/Input.h"
#include "gui/MessageBox.h"
#include "host/AudioOutput.h"
#include "host/Video.h"
#include "host/VideoPc.h"
#include "pc/Cards.h"
#include "pc/Machine.h"
#include "pc/Platform.h"
#include "sound/Player.h"
#include "sound/SoundLibrary.h"
#include "tracker/CommandLine.h"
#include "tracker/ProgramEntry.h"

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include <unistd.h>

namespace {

constexpr pc::u16 kSpeakerPort = 0x61;
constexpr pc::u8 kSpeakerGateAndData = 0x03;
constexpr pc::u16 kDefaultMode = 0x101; // 640x480
constexpr pc::u8 kDesktopColour = 10;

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

// The built-in demo song as a file the loader can open; removed at exit.
class DemoFile {
public:
    DemoFile() {
        if (zk::demoSongSize() == 0) return;
        std::error_code ec;
        std::filesystem::path dir = std::filesystem::temp_directory_path(ec);
        if (ec) return;
        std::filesystem::path p = dir / ("zktrack-demo-" + std::to_string(getpid()) + ".zkm");
        std::ofstream out(p, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(zk::demoSongData()), std::streamsize(zk::demoSongSize()));
        out.close();
        if (out) path_ = p.string();
    }
    ~DemoFile() {
        if (!path_.empty()) {
            std::error_code ec;
            std::filesystem::remove(path_, ec);
        }
    }
    DemoFile(const DemoFile&) = delete;
    DemoFile& operator=(const DemoFile&) = delete;
    const std::string& path() const { return path_; }

private:
    std::string path_;
};

// In scripted runs nobody answers a message box: it goes to the error output
// and takes its first button.
int answerOnConsole(const char* title, const char* text, const char*) {
    std::fprintf(stderr, "%s: %s\n", title, text);
    return 1;
}

// Ctrl-C on the host's terminal ends the program as Quit does; a second one
// (say, while a message box waits for an answer) ends the process at once.
volatile std::sig_atomic_t g_interrupted = 0;
void onInterrupt(int signal) {
    g_interrupted = 1;
    std::signal(signal, SIG_DFL);
}

void runMainLoop(gui::Desktop& desktop, zk::PlayerScreen& screen, host::Video& video, pc::Time until) {
    gfx::showCursor();
    while (!screen.quitAsked && !video.quitRequested() && !g_interrupted) {
        if (until >= 0 && pc::machineTime() >= until) break;
        gui::MouseEvent e;
        while (gui::input().takeMouseEvent(e)) desktop.mouseEvent(e);
        while (gui::input().keyAvailable()) desktop.keyEvent(gui::input().readKey());
        desktop.updatePass();
        desktop.updatePass();
        pc::idle();
    }
    gfx::hideCursor();
}

} // namespace

int main(int argc, char** argv) {
    const char* screenshot = std::getenv("ZK_SCREENSHOT");
    const bool scripted = screenshot && *screenshot;
    double seconds = 3.0;
    if (const char* s = std::getenv("ZK_SECONDS")) seconds = std::atof(s);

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

    std::string error;
    std::unique_ptr<host::AudioOutput> audio = host::openAudioFromEnvironment(&error);
    if (!audio) {
        std::fprintf(stderr, "zktrack: %s; playing without sound\n", error.c_str());
        audio = host::makeNullAudio();
    }
    machine.setAudioSink(audio.get());

    // Start-up, as far as the sound library goes.
    zk::CommandLine line(argc, arguments.data());
    zk::readDeviceOptions(line, kvb::deviceSettings);
    if (!zk::initSoundFromOptions(line)) {
        std::string text = std::string("Initialisation error :\n") + kvb::soundErrorText();
        console.print(text.c_str());
        machine.setAudioSink(nullptr);
        return 0;
    }
    if (!zk::createSong()) {
        console.print("Not enough memory");
        kvb::shutdownSound();
        return 1;
    }
    char moduleName[zk::ARGUMENT_LENGTH + 1] = {};
    line.nextArgument(moduleName);
    DemoFile demo;
    std::string module = moduleName[0] ? std::string(moduleName) : demo.path();

    host::VideoPc display(machine);
    if (!display.open("ZK Tracker", error)) {
        std::fprintf(stderr, "zktrack: %s\n", error.c_str());
        kvb::shutdownSound();
        return 1;
    }
    host::Video& video = *display.video();
    std::signal(SIGINT, onInterrupt);
    std::signal(SIGTERM, onInterrupt);
    if (scripted)
        gui::setMessageBoxAnswer(answerOnConsole);
    else
        machine.startRealTime();

    gfx::Screen::forbidLinearFrameBuffer(line.hasOption("F"));
    if (gfx::Screen::start(kDefaultMode) != 0) {
        std::fprintf(stderr, "Error : %s\n", gfx::Screen::errorText());
        machine.stopRealTime();
        kvb::shutdownSound();
        return 1;
    }
    gfx::detectMouse();
    gfx::setMouseLimits({0, 0}, {gfx::i16(gfx::Screen::maxX()), gfx::i16(gfx::Screen::maxY())});
    gfx::installMouseHandler(gfx::kAllMouseEvents);
    {
        gui::Rect area{0, 0, gui::i16(gfx::Screen::maxX()), gui::i16(gfx::Screen::maxY())};
        gui::Desktop desktop(area);
        desktop.background = kDesktopColour;
        gfx::DrawContext dc;
        dc.fill = kDesktopColour;
        gfx::fillRect(dc, gui::Point{0, 0}, gui::Point{area.x2, area.y2});
        auto* screen = new zk::PlayerScreen();
        desktop.insert(screen);
        if (!module.empty()) zk::loadSong(module);
        screen->songChanged();
        pc::Time until = scripted ? pc::machineTime() + pc::Time(seconds * double(pc::kSecond)) : -1;
        runMainLoop(desktop, *screen, video, until);
        if (scripted && !video.screenshot(screenshot))
            std::fprintf(stderr, "zktrack: cannot write %s\n", screenshot);
        if (kvb::Module* m = zk::currentSong(); m && m->isPlaying) kvb::stop(*m);
    }

    // Exit sequence.
    gfx::removeMouseHandler();
    gfx::Screen::stop();
    kvb::soundDevice.stopOutput();
    zk::destroySong();
    kvb::shutdownSound();
    pc::outp(kSpeakerPort, pc::u8(pc::inp(kSpeakerPort) & ~kSpeakerGateAndData));
    machine.stopRealTime();
    machine.setAudioSink(nullptr);
    audio->close();
    return 0;
}
