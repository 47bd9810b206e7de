#include "host/TrackerHost.h"

#include "host/AudioOutput.h"
#include "host/MidiInput.h"
#include "host/NewFile.h"
#include "host/ProgramPath.h"
#include "host/Script.h"
#include "host/Video.h"
#include "host/VideoPc.h"
#include "pc/Cards.h"
#include "pc/Machine.h"
#include "pc/SoundBlaster.h"

#include <atomic>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>

#include <sys/mman.h>
#include <unistd.h>

namespace host {

namespace {

constexpr pc::Time kScriptGrace = 60 * pc::kSecond;

// The built-in song as a read-only file of its own that lives in memory
// only: no ending of the process leaves anything behind.
std::string memoryFile(const char* name, const unsigned char* data, std::size_t left) {
    if (left == 0) return "";
    int fd = memfd_create(name, MFD_CLOEXEC);
    if (fd < 0) return "";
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

// The MIDI port of the first Sound Blaster 16 installed, if any.
pc::Mpu401* midiPort(pc::CardSet& cards) {
    for (auto& card : cards.cards)
        if (auto* sb = dynamic_cast<pc::SoundBlaster*>(card.get()); sb && sb->mpu())
            return sb->mpu();
    return nullptr;
}

// A signal handler can only set a flag.
std::atomic<int> g_signal{0};
void onSignal(int signal) {
    g_signal.store(signal);
}

} // namespace

struct TrackerHost::State {
    const char* scriptPath = nullptr;
    std::vector<ScriptEvent> script;
    std::string self; // the program's own path, argument 0 when started through PATH
    pc::Machine machine{pc::ClockMode::Virtual};
    pc::CardSet cards;
    pc::Mpu401* mpu = nullptr;
    std::unique_ptr<AudioOutput> audio;
    pc::Time audioFrom = 0; // when the sound output was attached
    std::unique_ptr<VideoPc> display;
    Video* video = nullptr;
    std::unique_ptr<MidiInput> midi;
    std::string demo;
    std::atomic<bool> overTime{false};
    std::atomic<int> scriptQuits{0};
    // Files dropped by the script, taken before those dropped on the window.
    std::deque<std::string> scriptDrops;
    // What the script could not do, told when it is over.
    std::vector<std::string> failures;
};

namespace {
// The one instance, for the plain functions of the program's host link.
TrackerHost::State* g_host = nullptr;
} // namespace

TrackerHost::TrackerHost() : s_(std::make_unique<State>()) {
    g_host = s_.get();
}

TrackerHost::~TrackerHost() {
    if (g_host == s_.get()) g_host = nullptr;
}

pc::Machine& TrackerHost::machine() {
    return s_->machine;
}
bool TrackerHost::scripted() const {
    return s_->scriptPath != nullptr;
}
const std::string& TrackerHost::demoPath() const {
    return s_->demo;
}

int TrackerHost::begin(char** argv) {
    State& s = *s_;
    const char* scriptPath = std::getenv("ZK_SCRIPT");
    if (scriptPath && *scriptPath) {
        std::string error;
        if (!loadScript(scriptPath, s.script, error)) {
            std::fprintf(stderr, "zktrack: %s: %s\n", scriptPath, error.c_str());
            return kScriptUnreadable;
        }
        s.scriptPath = scriptPath;
        // Scripted runs are headless unless a window is asked for.
        if (!std::getenv("ZK_VIDEO")) setenv("ZK_VIDEO", "headless", 1);
    }

    // From the start, every write of the program's past the file-size limit
    // fails as on a full disk (the configuration, a save, a recording)
    // instead of ending it with the signal.
    failWritesPastSizeLimit();

    s.machine.makeCurrent();
    const char* cardsVariable = std::getenv("ZK_CARDS");
    s.cards = pc::installCards(s.machine, cardsVariable ? cardsVariable : "sb16");
    if (!s.cards.error.empty()) std::fprintf(stderr, "zktrack: %s\n", s.cards.error.c_str());
    s.mpu = midiPort(s.cards);

    // Argument 0 is the program's own path, as DOS gives it: the
    // configuration and the manuals are found from it. A program started
    // through PATH is given the file it runs from; a path as typed stays.
    s.self = programPath();
    if (argv[0] && !std::strchr(argv[0], '/') && !s.self.empty()) argv[0] = s.self.data();
    return 0;
}

int TrackerHost::open(const char* title, int iconSize, const std::vector<pc::u8>& icon,
                      const unsigned char* demo, std::size_t demoSize) {
    State& s = *s_;
    std::string error;
    s.audio = openAudioFromEnvironment(&error);
    if (!s.audio) {
        std::fprintf(stderr, "zktrack: %s; playing without sound\n", error.c_str());
        s.audio = makeNullAudio();
    }
    s.machine.setAudioSink(s.audio.get());
    s.audioFrom = s.machine.now();

    s.display = std::make_unique<VideoPc>(s.machine);
    if (!s.display->open(title, error)) {
        std::fprintf(stderr, "zktrack: %s\n", error.c_str());
        return 1;
    }
    s.video = s.display->video();
    if (s.video) s.video->setIcon(iconSize, icon);

    for (int signal : {SIGINT, SIGTERM, SIGHUP})
        std::signal(signal, onSignal);
    s.demo = memoryFile("demo.zkm", demo, demoSize);
    return 0;
}

void TrackerHost::start() {
    State& s = *s_;
    pc::Mpu401* mpu = s.mpu;
    if (scripted()) {
        ScriptTargets targets;
        targets.machine = &s.machine;
        targets.keyboard = &s.display->keyboard();
        targets.mouse = &s.display->mouse();
        Video* video = s.video;
        targets.shot = [video](const std::string& file) { return video->screenshot(file); };
        targets.failed = [&s](int line, const std::string& what) {
            s.failures.push_back("line " + std::to_string(line) + ": " + what);
        };
        targets.quit = [&s] { ++s.scriptQuits; };
        targets.drop = [&s](const std::string& file) { s.scriptDrops.push_back(file); };
        targets.midi = [mpu](const std::vector<pc::u8>& bytes) {
            if (mpu) mpu->hostMidi(bytes);
        };
        pc::Time last = scheduleScript(s.script, targets);
        s.machine.schedule(last + kScriptGrace, [&s] { s.overTime.store(true); });
        // ZK_CLOCK=real plays a script at the pace of the clock (measurements).
        if (const char* clock = std::getenv("ZK_CLOCK"); clock && std::string(clock) == "real")
            s.machine.startRealTime();
        return;
    }
    // A MIDI keyboard plays into the card's MIDI port from the sequencer's
    // thread, at the moment its notes arrive.
    if (mpu) {
        const char* setting = std::getenv("ZK_MIDI");
        std::string why;
        pc::Machine* machine = &s.machine;
        s.midi = openMidiInput(
            setting ? setting : "auto",
            [machine, mpu](const std::vector<pc::u8>& bytes) {
                machine->runFromHost([&] { mpu->hostMidi(bytes); });
            },
            &why);
        if (!why.empty()) std::fprintf(stderr, "zktrack: %s\n", why.c_str());
    }
    s.machine.startRealTime();
}

int TrackerHost::finish(int code) {
    State& s = *s_;
    s.machine.stopRealTime();
    s.midi.reset();
    s.machine.setAudioSink(nullptr);
    if (s.audio) s.audio->close(s.machine.now() - s.audioFrom);
    for (const std::string& f : s.failures)
        std::fprintf(stderr, "zktrack: %s: %s\n", s.scriptPath, f.c_str());
    if (s.overTime.load()) {
        std::fprintf(stderr, "zktrack: the script's last event was over 60 s ago; ending\n");
        return kScriptOverTime;
    }
    if (!s.failures.empty()) return kScriptStepFailed;
    if (int signal = g_signal.load()) return 128 + signal;
    return code;
}

void TrackerHost::clearConsole() {
    // Only a terminal has a screen to clear; a pipe gets the text alone.
    if (isatty(STDOUT_FILENO)) std::fputs("\x1b[H\x1b[2J", stdout);
}

void TrackerHost::printLine(const char* text) {
    std::fputs(text, stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

bool TrackerHost::endRequested() {
    return g_signal.load() != 0 || (g_host && g_host->overTime.load());
}

int TrackerHost::takeCloseRequests() {
    if (!g_host) return 0;
    int n = g_host->scriptQuits.exchange(0);
    if (g_host->video) n += g_host->video->takeCloseRequests();
    return n;
}

void TrackerHost::setTitle(const char* title) {
    if (g_host && g_host->video) g_host->video->setTitle(title);
}

bool TrackerHost::terminalAvailable() {
    return isatty(STDIN_FILENO) && isatty(STDOUT_FILENO);
}

bool TrackerHost::takeDroppedFile(std::string& path) {
    if (!g_host) return false;
    if (!g_host->scriptDrops.empty()) {
        path = std::move(g_host->scriptDrops.front());
        g_host->scriptDrops.pop_front();
        return true;
    }
    return g_host->video && g_host->video->takeDroppedFile(path);
}

bool TrackerHost::displaySize(int& width, int& height) {
    return g_host && g_host->video && g_host->video->displaySize(width, height);
}

} // namespace host
