#include "Live.h"

#include "Inspect.h"
#include "Messages.h"
#include "Terminal.h"
#include "pc/Cards.h"
#include "pc/Machine.h"
#include "pc/Platform.h"
#include "sound/Mixer.h"
#include "sound/Player.h"
#include "sound/SoundLibrary.h"
#include "sound/SubSongs.h"
#include "sound/Tempo.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

namespace zkplay {

// The cards' output while a song plays: --seconds ends the recording at its
// mark, however late the program thread looks at the clock, and a card that
// runs all the time (a GUS) adds no silence of its own between songs.
class CutSink : public pc::AudioSink {
  public:
    explicit CutSink(pc::AudioSink* out) : out_(out) {}
    pc::Time from = 0, until = 0; // until -1: no end; nothing before the first song
    pc::Time heard = 0;           // the length of the spans closed so far

    // Records from `start` until `end` (-1: until closed).
    void openSpan(pc::Time start, pc::Time end) {
        from = start;
        until = end;
        spanOpen_ = true;
    }
    // Records nothing after `now`; the span counts as heard.
    void closeSpan(pc::Time now) {
        until = until >= 0 ? std::min(until, now) : now;
        if (spanOpen_ && until > from) heard += until - from;
        spanOpen_ = false;
    }
    void write(pc::AudioSource source, const pc::i16* frames, pc::u32 count, pc::u32 rate,
               pc::Time end) override {
        if (!rate) return;
        // What a card that runs all the time (a GUS) played before the song.
        if (end < from) return;
        pc::u64 since = pc::u64((unsigned __int128)(end - from) * rate / pc::kSecond) + 1;
        if (since < count) {
            frames += 2 * (count - since);
            count = pc::u32(since);
        }
        if (until >= 0 && end > until) {
            // The last frame sounds at `end`, one frame per 1/rate before it.
            pc::u64 late = pc::u64((unsigned __int128)(end - until) * rate / pc::kSecond) + 1;
            if (late >= count) return;
            count -= pc::u32(late);
            end = until;
        }
        out_->write(source, frames, count, rate, end);
    }

  private:
    pc::AudioSink* out_;
    bool spanOpen_ = false;
};

namespace {

// How far Up and Down jump, in song time.
constexpr double kSeekSeconds = 10;
constexpr unsigned kAmplificationStep = 16;
constexpr int kMeterTracks = 32;
// At most about 20 redraws a second, though a key press redraws at once.
constexpr pc::Time kStatusInterval = 50 * pc::kMillisecond;

// The back end's own complaints (a missing ALSA card, say) stay off the terminal.
class QuietStderr {
  public:
    QuietStderr() {
        // Anything still buffered goes to the real stderr before the descriptor is swapped.
        std::fflush(stderr);
        saved_ = ::dup(STDERR_FILENO);
        int null = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
        if (null >= 0) {
            ::dup2(null, STDERR_FILENO);
            ::close(null);
        }
    }
    // Puts the real stderr back at the end of the scope, so messages reported after it are seen
    // again.
    ~QuietStderr() {
        if (saved_ < 0) return;
        ::dup2(saved_, STDERR_FILENO);
        ::close(saved_);
    }
    // A copy would restore and close the same saved descriptor a second time.
    QuietStderr(const QuietStderr&) = delete;
    QuietStderr& operator=(const QuietStderr&) = delete;

  private:
    int saved_ = -1;
};

// Maps 0-64 onto eight characters: 32 * 7 / 64 = 3 gives '-', 64 gives '#'. Volumes 1 to 9 round
// down to level 0 and show '.' instead, so that a faint voice differs from a silent one.
char meter(int volume) {
    static const char levels[] = " .:-=+*#";
    int i = std::clamp(volume, 0, 64) * 7 / 64;
    return volume > 0 && i == 0 ? '.' : levels[i];
}

// Where play is in song time, with pauses and jumps.
struct SongClock {
    double base = 0; // song seconds at `since`
    pc::Time since = 0;
    bool running = true;
    // While running, the time since `since` is added: base 12 set at 3 s reads 14 at 5 s. While
    // paused only base counts.
    double at(pc::Time now) const {
        return base + (running ? double(now - since) / double(pc::kSecond) : 0);
    }
    // Leaves running alone, so a jump during a pause moves the time without starting the clock.
    void set(double seconds, pc::Time now) {
        base = seconds;
        since = now;
    }
};

// Turns a row's time from timer counts into the seconds that SongClock uses.
double rowSeconds(const kvb::RowTime& r) {
    return double(r.counts) / kvb::TIMER_CLOCK_HZ;
}

} // namespace

LivePlayer::LivePlayer(const Options& options) : o_(options) {}

// close() returns at once if the player is not open, so an earlier close() does no harm.
LivePlayer::~LivePlayer() {
    close();
}

bool LivePlayer::open() {
    pc::Machine& machine = *pc::Machine::current();
    const char* cardsVariable = std::getenv("ZK_CARDS");
    // Without ZK_CARDS the machine has the card the device asks for.
    const char* defaultCards = o_.device == Device::Gus         ? "gus"
                               : o_.device == Device::InterWave ? "interwave"
                                                                : "sb16";
    std::string cards = cardsVariable ? cardsVariable : defaultCards;
    // The cards stay on the bus until close(): a card destroyed here would
    // leave the driver writing to ports nobody answers.
    cards_ = pc::installCards(machine, cards);
    if (!cards_.error.empty()) report("ZK_CARDS=" + cards + ": " + cards_.error);

    std::string error;
    {
        QuietStderr quiet;
        audio_ = host::openAudioFromEnvironment(&error);
    }
    const char* setting = std::getenv("ZK_AUDIO");
    const std::string recording =
        setting && std::strncmp(setting, "wav:", 4) == 0 ? std::string(setting + 4) : "";
    if (!audio_ && !recording.empty()) {
        // A recording that cannot be made: nothing would be recorded, so no
        // play either. The file's name leads the message, as every file's does.
        const std::size_t at = error.find(" " + recording + ": ");
        if (at != std::string::npos) error.erase(at, recording.size() + 1);
        report(recording, error);
        cards_ = pc::CardSet{};
        return false;
    }
    if (!audio_) {
        report(error + "; playing without sound (ZK_AUDIO=wav:FILE records it instead)");
        audio_ = host::makeNullAudio();
    }
    cut_ = std::make_unique<CutSink>(audio_.get());
    machine.setAudioSink(cut_.get());
    applySettings(o_);
    int number = o_.device == Device::None           ? 0
                 : o_.device == Device::SoundBlaster ? 1
                 : o_.device == Device::Gus          ? 2
                 : o_.device == Device::InterWave    ? 3
                                                     : -1;
    if (!initCard(number, o_.device)) {
        machine.setAudioSink(nullptr);
        cards_ = pc::CardSet{};
        return false;
    }
    kvb::setOutputMode(wantedOutputMode(o_));
    kvb::mixerSetInterpolation(o_.interpolation); // the Sound Blaster plays the mixer's output
    kvb::mixerSetRamping(o_.ramp);
    machine.startRealTime();
    open_ = true;
    return true;
}

bool LivePlayer::close() {
    if (!open_) return true;
    pc::Machine& machine = *pc::Machine::current();
    kvb::shutdownSound();
    machine.stopRealTime();
    machine.setAudioSink(nullptr);
    cards_ = pc::CardSet{};
    const bool ok = audio_->close(cut_->heard);
    open_ = false;
    return ok;
}

LiveResult LivePlayer::play(const Options& o, const std::string& file, kvb::Module& m,
                            const Song& song) {
    pc::Machine& machine = *pc::Machine::current();
    Terminal terminal;
    // A dumb terminal gets plain lines, as a pipe does.
    const bool status = statusTerminal() && !o.quiet;
    if (!o.quiet) {
        const std::string songName = shownName(m.songName);
        std::printf("%s: %s, %s\n", file.c_str(), songName.empty() ? "(no name)" : songName.c_str(),
                    kvb::deviceName());
        std::fflush(stdout);
    }
    // Rows with their times, for the jumps by time.
    std::vector<kvb::RowTime> rows;
    if (terminal.interactive())
        kvb::measureSongFrom(m, song.startPosition, song.length.ticks + 1, nullptr, &rows);

    // The main thread holds the virtual CPU except while it idles, so the
    // player is changed here between interrupts.
    startSong(o_, m, song);
    kvb::play(m);
    SongClock clock;
    clock.since = machine.now();
    // Paused time does not count.
    pc::Time stopAt = o.seconds > 0 ? clock.since + pc::Time(o.seconds * double(pc::kSecond)) : -1;
    pc::Time pausedAt = -1;
    cut_->openSpan(clock.since, stopAt);
    const double total = song.length.seconds;
    unsigned amplification = o.amplification;
    pc::Time endedAt = -1, shownAt = 0;
    int shownPosition = -1;
    LiveResult result = LiveResult::Done;

    // A pause records nothing: not even the silence of a card that runs on.
    auto pause = [&](pc::Time now) {
        clock.set(clock.at(now), now);
        clock.running = false;
        pausedAt = now;
        cut_->closeSpan(now);
        kvb::stop(m);
    };
    auto resume = [&](pc::Time now) {
        clock.running = true;
        clock.since = now;
        if (stopAt >= 0) stopAt += now - pausedAt;
        cut_->openSpan(now, stopAt);
        kvb::play(m);
    };
    auto jumpToRow = [&](const kvb::RowTime& r, pc::Time now) {
        kvb::setPosition(r.position);
        if (r.row) kvb::setRow(r.row);
        setTicksPlayed(r.tick);
        clock.set(rowSeconds(r), now);
    };
    while (!stopSignal()) {
        pc::idle(); // sleeps on the host while the interrupts play
        pc::Time now = machine.now();
        if (stopAt >= 0 && clock.running && now >= stopAt) break;
        if (songEnded()) {
            // Let the last notes out of the card's buffer.
            if (endedAt < 0) endedAt = now;
            if (now - endedAt > 300 * pc::kMillisecond) break;
        }
        bool changed = false;
        if (terminal.suspendAsked()) {
            // Ctrl-Z: paused while stopped, the terminal as the shell left it.
            const bool wasRunning = clock.running;
            if (wasRunning) pause(now);
            if (status) std::printf("\n");
            std::fflush(stdout);
            terminal.suspendNow();
            now = machine.now();
            if (wasRunning) resume(machine.now());
            changed = true;
        }
        for (KeyPress k = terminal.poll(); k.key != Key::None; k = terminal.poll()) {
            changed = true;
            switch (k.key) {
            case Key::Quit:
            case Key::Next:
            case Key::Previous:
                result = k.key == Key::Quit   ? LiveResult::Quit
                         : k.key == Key::Next ? LiveResult::Next
                                              : LiveResult::Previous;
                break;
            case Key::Help:
                std::printf("%s%s", status ? "\n" : "", keysText());
                std::fflush(stdout);
                break;
            case Key::Space:
                if (clock.running)
                    pause(now);
                else
                    resume(now);
                break;
            case Key::Left:
            case Key::Right: {
                int step = k.key == Key::Left ? -1 : 1;
                int target = std::clamp(int(kvb::currentPosition()) + step, 0,
                                        std::max(0, int(m.positionCount) - 1));
                auto r = std::find_if(rows.begin(), rows.end(),
                                      [&](const kvb::RowTime& t) { return t.position == target; });
                if (r != rows.end())
                    jumpToRow(*r, now);
                else
                    kvb::setPosition(kvb::u16(target));
                break;
            }
            case Key::Up:
            case Key::Down: {
                if (rows.empty()) break;
                double target = std::max(
                    0.0, clock.at(now) + (k.key == Key::Up ? kSeekSeconds : -kSeekSeconds));
                auto r = std::upper_bound(
                    rows.begin(), rows.end(), target,
                    [](double t, const kvb::RowTime& row) { return t < rowSeconds(row); });
                if (r == rows.end() && k.key == Key::Up && song.loops == 1) {
                    result = LiveResult::Done; // beyond the end: the next file
                    endedAt = now - 300 * pc::kMillisecond - 1;
                    break;
                }
                jumpToRow(r == rows.begin() ? rows.front() : *(r - 1), now);
                break;
            }
            case Key::Plus:
            case Key::Minus:
                amplification =
                    k.key == Key::Plus
                        ? std::min(1024u, amplification + kAmplificationStep)
                        : std::max(kAmplificationStep, amplification - kAmplificationStep);
                if (amplification > 1024) amplification = 1024;
                kvb::deviceSettings.amplification = kvb::u16(amplification);
                if (kvb::soundDevice.setAmplification)
                    kvb::soundDevice.setAmplification(kvb::u16(amplification));
                break;
            case Key::Digit: {
                int track = k.digit == 0 ? 9 : k.digit - 1;
                bool on = !kvb::isChannelEnabled(track);
                kvb::setChannelEnabled(track, on);
                if (!on) kvb::stopVoice(track);
                break;
            }
            case Key::None:
                break;
            }
            if (result != LiveResult::Done) break;
        }
        if (result != LiveResult::Done) break;
        if (endedAt >= 0 && now - endedAt > 300 * pc::kMillisecond) break;
        int position = kvb::currentPosition();
        if (!status) {
            if (position != shownPosition && !o.quiet) {
                std::printf("position %d/%d pattern %d\n", position, int(m.positionCount),
                            int(kvb::currentPattern()));
                std::fflush(stdout);
            }
            shownPosition = position;
            continue;
        }
        if (!changed && now - shownAt < kStatusInterval) continue;
        shownAt = now;
        std::string meters;
        int tracks = std::min(m.trackCount, kMeterTracks);
        for (int t = 0; t < tracks; ++t)
            meters += kvb::isChannelEnabled(t) ? meter(kvb::voiceVolume(t)) : 'm';
        const kvb::Player& p = kvb::player();
        // Whole seconds: m:ss of the song time and of its length.
        std::string elapsed = clockText(clock.at(now)), length = clockText(total);
        char line[256];
        std::snprintf(line, sizeof line, "%s pos %d/%d pat %d row %d speed %d/%d %s/%s amp %u [%s]",
                      clock.running ? ">" : "||", position, int(m.positionCount),
                      int(kvb::currentPattern()), int(kvb::currentRow()), int(p.speed),
                      int(p.tempo), elapsed.substr(0, elapsed.size() - 4).c_str(),
                      length.substr(0, length.size() - 4).c_str(), amplification, meters.c_str());
        // Short of the last column: a line that fills it would wrap at once.
        std::string shown = line;
        shown.resize(
            std::min<std::size_t>(shown.size(), std::size_t(std::max(1, terminalColumns() - 1))));
        std::printf("\r%s\x1b[K", shown.c_str());
        std::fflush(stdout);
    }
    if (status) std::printf("\n");
    std::fflush(stdout);
    kvb::stop(m);
    // Nothing more of this song; with --seconds nothing after its mark.
    cut_->closeSpan(machine.now());
    terminal.restore();
    return stopSignal() ? LiveResult::Quit : result;
}

} // namespace zkplay
