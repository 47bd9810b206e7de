// zktrack: the tracker on the virtual PC. The host side sets up the machine
// (cards from ZK_CARDS, sound from ZK_AUDIO, screen from ZK_VIDEO) and the
// host's links (signals, the window's close button and title, scripted
// input); everything else is the program's own entry and start-up.
//
// Without a module on the command line the tracker starts with the demo song
// built into it. ZK_SCRIPT=FILE runs the tracker in virtual time (in real time
// with ZK_CLOCK=real), fed by the script's input events (see host/Script.h).
#include "DemoSong.h"

#include "host/AudioOutput.h"
#include "host/MidiInput.h"
#include "host/ProgramPath.h"
#include "host/Script.h"
#include "host/Video.h"
#include "host/VideoPc.h"
#include "pc/Cards.h"
#include "pc/Machine.h"
#include "pc/SoundBlaster.h"
#include "tracker/AppIcon.h"
#include "tracker/HostLink.h"
#include "tracker/ProgramEntry.h"
#include "tracker/Startup.h"

#include <atomic>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <memory>
#include <string>
#include <vector>

#include <sys/mman.h>
#include <unistd.h>

namespace {

constexpr pc::Time kScriptGrace = 60 * pc::kSecond;
constexpr int kScriptUnreadable = 2;
constexpr int kScriptOverTime = 3;
constexpr int kScriptStepFailed = 4;

void clearConsole() {
    // Only a terminal has a screen to clear; a pipe gets the text alone.
    if (isatty(STDOUT_FILENO)) std::fputs("\x1b[H\x1b[2J", stdout);
}

void printLine(const char* text) {
    std::fputs(text, stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

// The built-in demo song as a read-only file of its own that lives in memory
// only: no ending of the process leaves anything behind.
std::string demoFile() {
    if (zk::demoSongSize() == 0) return "";
    int fd = memfd_create("demo.zkm", MFD_CLOEXEC);
    if (fd < 0) return "";
    const unsigned char* data = zk::demoSongData();
    std::size_t left = zk::demoSongSize();
    while (left > 0) {
        ssize_t n = ::write(fd, data, left);
        if (n <= 0) {
            ::close(fd);
            return "";
        }
        data += n;
        left -= std::size_t(n);
    }
    return "/proc/self/fd/" + std::to_string(fd);
}

std::atomic<int> g_signal{0};
void onSignal(int signal) {
    g_signal.store(signal);
}

host::Video* g_video = nullptr;
std::atomic<bool> g_overTime{false};
std::atomic<int> g_scriptQuits{0};

bool endRequested() {
    return g_signal.load() != 0 || g_overTime.load();
}
int takeCloseRequests() {
    int n = g_scriptQuits.exchange(0);
    if (g_video) n += g_video->takeCloseRequests();
    return n;
}
void setTitle(const char* title) {
    if (g_video) g_video->setTitle(title);
}
bool terminalAvailable() { return isatty(STDIN_FILENO) && isatty(STDOUT_FILENO); }

// The MIDI port of the first Sound Blaster 16 installed, if any.
pc::Mpu401* midiPort(pc::CardSet& cards) {
    for (auto& card : cards.cards)
        if (auto* sb = dynamic_cast<pc::SoundBlaster*>(card.get()); sb && sb->mpu()) return sb->mpu();
    return nullptr;
}

// Files dropped by the script, taken before those dropped on the window.
std::deque<std::string> g_scriptDrops;
bool takeDroppedFile(std::string& path) {
    if (!g_scriptDrops.empty()) {
        path = std::move(g_scriptDrops.front());
        g_scriptDrops.pop_front();
        return true;
    }
    return g_video && g_video->takeDroppedFile(path);
}

bool displaySize(int& width, int& height) {
    return g_video && g_video->displaySize(width, height);
}

} // namespace

int main(int argc, char** argv) {
    const char* scriptPath = std::getenv("ZK_SCRIPT");
    const bool scripted = scriptPath && *scriptPath;
    std::vector<host::ScriptEvent> script;
    if (scripted) {
        std::string error;
        if (!host::loadScript(scriptPath, script, error)) {
            std::fprintf(stderr, "zktrack: %s: %s\n", scriptPath, error.c_str());
            return kScriptUnreadable;
        }
        // Scripted runs are headless unless a window is asked for.
        if (!std::getenv("ZK_VIDEO")) setenv("ZK_VIDEO", "headless", 1);
    }

    pc::Machine machine(pc::ClockMode::Virtual);
    machine.makeCurrent();
    const char* cardsVariable = std::getenv("ZK_CARDS");
    pc::CardSet cards = pc::installCards(machine, cardsVariable ? cardsVariable : "sb16");
    if (!cards.error.empty()) std::fprintf(stderr, "zktrack: %s\n", cards.error.c_str());
    pc::Mpu401* mpu = midiPort(cards);

    // Argument 0 is the program's own path, as DOS gives it: the
    // configuration and the manuals are found from it. A program started
    // through PATH is given the file it runs from; a path as typed stays.
    std::string self = host::programPath();
    if (argv[0] && !std::strchr(argv[0], '/') && !self.empty()) argv[0] = self.data();

    const zk::Console console{clearConsole, printLine};
    int code = zk::programEntry(argc, argv, console);
    if (code >= 0) return code;

    std::string error;
    std::unique_ptr<host::AudioOutput> audio = host::openAudioFromEnvironment(&error);
    if (!audio) {
        std::fprintf(stderr, "zktrack: %s; playing without sound\n", error.c_str());
        audio = host::makeNullAudio();
    }
    machine.setAudioSink(audio.get());

    host::VideoPc display(machine);
    if (!display.open("ZK Tracker", error)) {
        std::fprintf(stderr, "zktrack: %s\n", error.c_str());
        return 1;
    }
    g_video = display.video();
    if (g_video) g_video->setIcon(64, zk::drawAppIcon(64));

    for (int s : {SIGINT, SIGTERM, SIGHUP})
        std::signal(s, onSignal);
    zk::HostLink link;
    link.endRequested = endRequested;
    link.takeCloseRequests = takeCloseRequests;
    link.setTitle = setTitle;
    link.terminalAvailable = terminalAvailable;
    link.takeDroppedFile = takeDroppedFile;
    // A scripted run starts as on any machine, whatever display it has.
    if (!scripted) link.displaySize = displaySize;
    zk::setHostLink(link);

    std::unique_ptr<host::MidiInput> midi;
    std::string demo = demoFile();
    zk::setDefaultModule(demo.c_str());

    // What the script could not do, told when it is over.
    std::vector<std::string> failures;
    if (scripted) {
        host::ScriptTargets targets;
        targets.machine = &machine;
        targets.keyboard = &display.keyboard();
        targets.mouse = &display.mouse();
        host::Video* video = g_video;
        targets.shot = [video](const std::string& file) { return video->screenshot(file); };
        targets.failed = [&failures](int line, const std::string& what) {
            failures.push_back("line " + std::to_string(line) + ": " + what);
        };
        targets.quit = [] { ++g_scriptQuits; };
        targets.drop = [](const std::string& file) { g_scriptDrops.push_back(file); };
        targets.midi = [mpu](const std::vector<pc::u8>& bytes) {
            if (mpu) mpu->hostMidi(bytes);
        };
        pc::Time last = host::scheduleScript(script, targets);
        machine.schedule(last + kScriptGrace, [] { g_overTime.store(true); });
        // ZK_CLOCK=real plays a script at the pace of the clock (measurements).
        if (const char* clock = std::getenv("ZK_CLOCK"); clock && std::string(clock) == "real") machine.startRealTime();
    } else {
        // A MIDI keyboard plays into the card's MIDI port from the
        // sequencer's thread, at the moment its notes arrive.
        if (mpu) {
            const char* setting = std::getenv("ZK_MIDI");
            std::string why;
            midi = host::openMidiInput(setting ? setting : "auto",
                                       [&machine, mpu](const std::vector<pc::u8>& bytes) {
                                           machine.runFromHost([&] { mpu->hostMidi(bytes); });
                                       },
                                       &why);
            if (!why.empty()) std::fprintf(stderr, "zktrack: %s\n", why.c_str());
        }
        machine.startRealTime();
    }

    code = zk::runTracker(console);

    machine.stopRealTime();
    midi.reset();
    machine.setAudioSink(nullptr);
    audio->close();
    for (const std::string& f : failures)
        std::fprintf(stderr, "zktrack: %s: %s\n", scriptPath, f.c_str());
    if (g_overTime.load()) {
        std::fprintf(stderr, "zktrack: the script's last event was over 60 s ago; ending\n");
        return kScriptOverTime;
    }
    if (!failures.empty()) return kScriptStepFailed;
    if (int s = g_signal.load()) return 128 + s;
    return code;
}
