// zkplay playing in real time, as the real binary runs for a user: on every
// card, with and without a terminal, through every audio output. What it
// recorded is measured in music time (frames at the file's rate), never
// against the wall clock.
#include "pc/Dos.h"
#include "player/ModuleBuilder.h"
#include "sound/SampleStorage.h"
#include "sound/SoundLibrary.h"
#include "sound/ZkmFormat.h"
#include "sound/formats/FileError.h"

#include "zkplay/ZkplayRun.h"
#include "zkplay/ZkplaySongs.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

using namespace zkplaytest;

namespace {

// zkplay run with its own environment, its output on a pipe or on a
// pseudo-terminal of 80 columns (also its input there).
Start player(const std::map<std::string, std::string>& environment,
             const std::vector<std::string>& arguments, bool terminal) {
    Start s = zkplayStart(arguments, {{"TERM", "xterm"}});
    s.environment.insert(s.environment.end(), environment.begin(), environment.end());
    s.err = Output::IntoOut;
    s.terminal = terminal;
    s.columns = 80;
    return s;
}

// The loudest sample of a part of 16-bit PCM.
int peak(const std::string& data, std::size_t from, std::size_t to) {
    int most = 0;
    for (std::size_t i = from & ~std::size_t(1); i + 1 < to && i + 1 < data.size(); i += 2) {
        int v = int(static_cast<short>(static_cast<unsigned char>(data[i]) |
                                       (static_cast<unsigned char>(data[i + 1]) << 8)));
        most = std::max(most, std::abs(v));
    }
    return most;
}

class ZkplayLive : public SongFiles {
  protected:
    // Eight positions of two rows (0.24 s each at speed 6, tempo 125), a
    // note on every row that the looping sample holds: sound all along,
    // and the position moves on four times a second.
    std::string shortSong(const std::string& n) {
        zktest::ModuleBuilder b(2, 2);
        int ins = b.addInstrument();
        b.addPattern(2);
        b.order({0, 1, 0, 1, 0, 1, 0, 1});
        for (int p = 0; p < 2; ++p)
            for (int row = 0; row < 2; ++row)
                b.note(p, row, 0, 48 + 5 * p + 2 * row, ins);
        std::string path = name(n);
        writeSong(b.module(), path);
        return path;
    }
};

constexpr double kPositionSeconds = 0.24;

// What one run of a table must show.
struct Expect {
    std::string label;
    double recordedSeconds = 0; // 0: nothing recorded is looked at
    bool silent = false;        // the recording is silence (no card plays)
    std::string wav;
    std::vector<std::string> files;
};

// Started all at once (real-time play takes its seconds whatever the
// machine), each checked once every one has ended.
void checkRun(const Start& s, const Outcome& r, const Expect& e) {
    SCOPED_TRACE(e.label);
    EXPECT_EQ(r.code, 0) << r.out;
    // Each file in turn, and in each the position moved on at least twice.
    std::size_t at = 0;
    for (std::size_t i = 0; i < e.files.size(); ++i) {
        std::size_t named = r.out.find(e.files[i] + ":", at);
        ASSERT_NE(named, std::string::npos) << r.out;
        std::size_t next =
            i + 1 < e.files.size() ? r.out.find(e.files[i + 1] + ":", named) : std::string::npos;
        std::string part = r.out.substr(named, next == std::string::npos ? next : next - named);
        const std::string moved = s.terminal ? "> pos 2/8 pat 0 row " : "position 2/8 pattern 0\n";
        EXPECT_NE(part.find(moved), std::string::npos) << part;
        if (s.terminal) {
            EXPECT_NE(part.find(" row 1 "), std::string::npos) << part;
        }
        at = named + 1;
    }
    if (e.recordedSeconds == 0) return;
    Wav w = readWav(e.wav);
    ASSERT_EQ(w.channels, 2u) << r.out;
    ASSERT_EQ(w.bits, 16u);
    ASSERT_GT(w.rate, 0u);
    double seconds = double(w.data.size()) / 4 / w.rate;
    // Cut where the music time ends; a card hands its output over in chunks
    // of a few milliseconds.
    EXPECT_LE(seconds, e.recordedSeconds + 2.0 / w.rate);
    EXPECT_GE(seconds, e.recordedSeconds - 0.02);
    if (e.silent) {
        EXPECT_EQ(peak(w.data, 0, w.data.size()), 0);
        return;
    }
    // Sound in both halves: it played all along, not a first burst.
    const std::size_t half = w.data.size() / 2;
    EXPECT_GT(peak(w.data, 0, half), 1000);
    EXPECT_GT(peak(w.data, half, w.data.size()), 1000);
}

} // namespace

// Every card plays at the pace of the clock, on a pipe and on a terminal,
// and ZK_AUDIO=wav:FILE records as much music as --seconds asks.
TEST_F(ZkplayLive, EveryCardPlaysAndRecordsItsSeconds) {
    const std::string song = shortSong("live.zkm");
    const double seconds = 5 * kPositionSeconds;
    std::vector<Start> runs;
    std::vector<Expect> expects;
    for (const char* card : {"sb16", "sbpro", "sb201", "sb2", "sb1", "gus", "interwave"}) {
        for (bool terminal : {false, true}) {
            Expect e;
            e.label = std::string(card) + (terminal ? " on a terminal" : " on a pipe");
            e.wav = name(std::string(card) + (terminal ? "_tty" : "_pipe") + ".wav");
            e.recordedSeconds = seconds;
            e.files = {song};
            runs.push_back(player({{"ZK_CARDS", card}, {"ZK_AUDIO", "wav:" + e.wav}},
                                  {"--seconds", std::to_string(seconds), song}, terminal));
            expects.push_back(e);
        }
    }
    std::vector<Outcome> outcomes = runTogether(runs);
    for (std::size_t i = 0; i < runs.size(); ++i)
        checkRun(runs[i], outcomes[i], expects[i]);
}

// The silent device, SDL's output (its dummy driver) and no output at all
// play at the clock's pace too, and several files play one after the other,
// each for its --seconds.
TEST_F(ZkplayLive, EveryOutputPlaysAndFilesFollowEachOther) {
    const std::string first = shortSong("first.zkm"), second = shortSong("second.zkm");
    const double seconds = 4 * kPositionSeconds;
    struct Case {
        std::string label;
        std::map<std::string, std::string> environment;
        std::vector<std::string> arguments;
        bool terminal;
        bool recorded;
        bool silent = false;
    } cases[] = {
        {"none on a pipe", {}, {"--device", "none"}, false, false},
        {"none on a terminal", {}, {"--device", "none"}, true, false},
        {"sdl sb16", {{"ZK_AUDIO", "sdl"}, {"SDL_AUDIODRIVER", "dummy"}}, {}, false, false},
        {"sdl gus",
         {{"ZK_AUDIO", "sdl"}, {"SDL_AUDIODRIVER", "dummy"}, {"ZK_CARDS", "gus"}},
         {},
         true,
         false},
        {"null interwave", {{"ZK_AUDIO", "null"}, {"ZK_CARDS", "interwave"}}, {}, true, false},
        {"two files on sb16", {}, {}, false, true},
        {"two files on gus", {{"ZK_CARDS", "gus"}}, {}, true, true},
        {"two files on sb1", {{"ZK_CARDS", "sb1"}}, {}, false, true},
        {"two files on none", {}, {"--device", "none"}, false, true, true},
        {"two files without a card", {{"ZK_CARDS", ""}}, {}, true, true, true},
    };
    std::vector<Start> runs;
    std::vector<Expect> expects;
    for (const Case& c : cases) {
        Expect e;
        e.label = c.label;
        std::map<std::string, std::string> environment = c.environment;
        std::vector<std::string> arguments = c.arguments;
        arguments.insert(arguments.end(), {"--seconds", std::to_string(seconds), first});
        e.files = {first};
        if (c.recorded) {
            e.wav = name(c.label + ".wav");
            environment["ZK_AUDIO"] = "wav:" + e.wav;
            arguments.push_back(second);
            e.files.push_back(second);
            e.recordedSeconds = 2 * seconds;
            e.silent = c.silent;
        }
        runs.push_back(player(environment, arguments, c.terminal));
        expects.push_back(e);
    }
    std::vector<Outcome> outcomes = runTogether(runs);
    for (std::size_t i = 0; i < runs.size(); ++i)
        checkRun(runs[i], outcomes[i], expects[i]);
}
