#include "Live.h"

#include "Session.h"
#include "host/AudioOutput.h"
#include "pc/Cards.h"
#include "pc/Machine.h"
#include "pc/Platform.h"
#include "sound/Player.h"
#include "sound/SoundLibrary.h"

#include <csignal>
#include <cstdio>
#include <cstdlib>

#include <unistd.h>

namespace zkplay {

namespace {

volatile std::sig_atomic_t g_interrupted = 0;
void onInterrupt(int) { g_interrupted = 1; }

kvb::u8 initDevice(Device d) {
    switch (d) {
    case Device::None: return kvb::initSound(0);
    case Device::SoundBlaster: return kvb::initSound(1);
    case Device::Gus: return kvb::initSound(2);
    case Device::InterWave: return kvb::initSound(3);
    default: return kvb::initSoundAuto();
    }
}

} // namespace

int playLive(const Options& o, kvb::Module& m, const kvb::SongLength& length) {
    pc::Machine& machine = *pc::Machine::current();
    const char* cardsVariable = std::getenv("ZK_CARDS");
    // Without ZK_CARDS the machine has the card the device asks for.
    const char* defaultCards = o.device == Device::Gus         ? "gus"
                               : o.device == Device::InterWave ? "interwave"
                                                               : "sb16";
    pc::CardSet cards = pc::installCards(machine, cardsVariable ? cardsVariable : defaultCards);
    if (!cards.error.empty()) std::fprintf(stderr, "zkplay: %s\n", cards.error.c_str());

    std::string error;
    std::unique_ptr<host::AudioOutput> audio = host::openAudioFromEnvironment(&error);
    if (!audio) {
        std::fprintf(stderr, "zkplay: %s; playing without sound\n", error.c_str());
        audio = host::makeNullAudio();
    }
    machine.setAudioSink(audio.get());

    applySettings(o);
    if (initDevice(o.device) != kvb::DEVICE_OK) {
        std::fprintf(stderr, "Initialisation error :\n%s\n", kvb::soundErrorText());
        machine.setAudioSink(nullptr);
        return 1;
    }
    kvb::setOutputMode(wantedOutputMode(o));
    std::printf("%s: %s, %s\n", o.file.c_str(), m.songName[0] ? m.songName : "(no name)", kvb::deviceName());
    std::fflush(stdout);

    kvb::preparePlay(m);
    countTicks(o.seconds > 0 ? 0 : length.ticks);
    kvb::voiceOps.setTickHandler(countingTick);
    kvb::play(m);

    std::signal(SIGINT, onInterrupt);
    std::signal(SIGTERM, onInterrupt);
    const bool terminal = isatty(STDOUT_FILENO);
    machine.startRealTime();
    const pc::Time start = machine.now();
    const pc::Time stopAt = o.seconds > 0 ? start + pc::Time(o.seconds * double(pc::kSecond)) : -1;
    pc::Time endedAt = -1;
    int shownPosition = -1, shownRow = -1;
    pc::Time shownAt = 0;
    while (!g_interrupted) {
        pc::idle(); // sleeps on the host while the interrupts play
        pc::Time now = machine.now();
        if (stopAt >= 0 && now >= stopAt) break;
        if (songEnded()) {
            // Let the last notes out of the card's buffer.
            if (endedAt < 0) endedAt = now;
            if (now - endedAt > 300 * pc::kMillisecond) break;
        }
        int position = kvb::currentPosition(), row = kvb::currentRow();
        bool changed = position != shownPosition || (terminal && row != shownRow);
        if (changed && now - shownAt >= 50 * pc::kMillisecond) {
            pc::Time t = (now - start) / pc::kSecond;
            if (terminal)
                std::printf("\r position %3d/%-3d  pattern %3d  row %3d  %d:%02d ", position, int(m.positionCount),
                            int(kvb::currentPattern()), row, int(t / 60), int(t % 60));
            else
                std::printf("position %d/%d pattern %d\n", position, int(m.positionCount), int(kvb::currentPattern()));
            std::fflush(stdout);
            shownPosition = position;
            shownRow = row;
            shownAt = now;
        }
    }
    if (terminal) std::printf("\n");
    kvb::stop(m);
    kvb::shutdownSound();
    machine.stopRealTime();
    machine.setAudioSink(nullptr);
    audio->close();
    std::signal(SIGINT, SIG_DFL);
    std::signal(SIGTERM, SIG_DFL);
    return 0;
}

} // namespace zkplay
