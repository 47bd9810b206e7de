/*
 * Takes a module from a file name to a counted, playing song, and holds the state that says when
 * playing should stop. A module is loaded and checked, chooseSong picks the start and the measured
 * length, and startSong prepares the player and installs countingTick as the mixer's tick handler.
 * From then on g_counter is the shared state: the handler moves it on, and the render loops read
 * it through atSongEnd, ticksPlayed and the other small queries. Stop signals take a separate
 * path, a flag that the loops poll. Card start-up and the search for the demo song stand apart
 * from this.
 */
#include "Session.h"
#include "host/ProgramPath.h"

#include "Messages.h"
#include "sound/Mixer.h"
#include "sound/Player.h"
#include "sound/SoundDevice.h"
#include "sound/SoundLibrary.h"
#include "sound/SubSongs.h"
#include "sound/formats/FileError.h"
#include "sound/formats/FormatTables.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <iterator>

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace zkplay {

namespace {

// Where the playing song stands against its measured length; startSong fills it afresh for each
// song.
struct Counter {
    // In ticks for one pass; 0 means the song is never ended by counting.
    kvb::u32 limit = 0;
    kvb::u32 ticks = 0;
    // Passes to play, where 0 repeats without end.
    unsigned loops = 1;
    // Passes already completed, so the first one runs with 0.
    unsigned pass = 0;
    kvb::u16 startPosition = 0;
    kvb::Module* module = nullptr;
    bool ended = false;
    pc::u64 endFrame = 0;
};
Counter g_counter;

volatile std::sig_atomic_t g_signal = 0;
// Does nothing but store the number, since little else is allowed inside a signal handler; the
// loops find it through stopSignal.
void onStopSignal(int signal) {
    g_signal = signal;
}

// An existing file without an extension, opened as it is named (the library
// would look for the name with each format's extension first): the formats'
// probes find its reader.
kvb::Module* probeModule(const std::string& file, kvb::u8* format) {
    pc::dos::Handle h = pc::dos::open(file, pc::dos::OpenMode::Read);
    if (h == pc::dos::kInvalidHandle) {
        kvb::FileError = kvb::kFileDoesNotExist;
        return nullptr;
    }
    kvb::DosFileSource source(h);
    kvb::Module* m = kvb::LoadModule(source, "", format);
    pc::dos::close(h);
    // No reader took it: it is no module of any known kind.
    if (!m) kvb::FileError = kvb::kBadFormat;
    return m;
}

// " (a WAV file)" for the kinds of file people take for modules, else "".
std::string whatItIs(const std::string& file) {
    // Twelve bytes reach just far enough for the type word of a RIFF file, at offsets 8 to 11.
    char head[12] = {};
    int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return "";
    ssize_t n = ::read(fd, head, sizeof head);
    ::close(fd);
    // A failed read gives -1, which is shown as 0 bytes.
    if (n < 4) return " (" + std::to_string(std::max<ssize_t>(n, 0)) + " bytes)";
    std::string h(head, std::size_t(n));
    if (n >= 12 && h.compare(0, 4, "RIFF") == 0 && h.compare(8, 4, "WAVE") == 0)
        return " (a WAV file)";
    if (h.compare(0, 4, "fLaC") == 0) return " (a FLAC file)";
    if (h.compare(0, 4, "OggS") == 0) return " (an Ogg file)";
    if (h.compare(0, 3, "ID3") == 0) return " (an MP3 file)";
    if (h.compare(0, 4, "FORM") == 0) return " (an IFF file)";
    return "";
}

// Puts the player back at the song's start for another pass. Speed, tempo and global volume are
// set again because the song may have changed them on its way to the end.
void restart() {
    kvb::Player& p = kvb::player();
    kvb::setPosition(g_counter.startPosition);
    if (g_counter.module) {
        p.speed = g_counter.module->initialSpeed;
        kvb::setPlayerTempo(p, g_counter.module->initialTempo);
    }
    p.globalVolume = 64;
}

} // namespace

kvb::Module* loadModule(const std::string& file, kvb::u8* format) {
    struct stat st {};
    bool exists = ::stat(file.c_str(), &st) == 0;
    const bool hasExtension = !kvb::splitPath(file).extension.empty();
    // "-" is standard output for a render; no module is read from standard input.
    if (!exists && file == "-") {
        report(file, "modules are not read from standard input; name the module's file");
        return nullptr;
    }
    // A missing name without an extension goes on to the library, which tries the formats'
    // extensions: "tune" may still find a file, while a missing "tune.xm" is reported here.
    if (!exists && (errno != ENOENT || hasExtension)) {
        report(file, errno == EACCES ? "permission denied"
                                     : reason(kvb::fileErrorMessage(kvb::kFileDoesNotExist)));
        return nullptr;
    }
    if (exists && S_ISDIR(st.st_mode)) {
        report(file, "is a folder, not a module");
        return nullptr;
    }
    if (exists && !S_ISREG(st.st_mode)) {
        report(file, "is not a regular file");
        return nullptr;
    }
    if (exists) {
        // Opened only to learn whether it can be read, so that the system's own reason is reported
        // before any reader runs.
        int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0) {
            report(file,
                   errno == EACCES ? "permission denied (cannot read it)" : std::strerror(errno));
            return nullptr;
        }
        ::close(fd);
    }
    // Cleared first, because the value is read below even when the load succeeds, to notice
    // truncated samples.
    kvb::FileError = kvb::kFileOk;
    kvb::Module* m =
        exists && !hasExtension ? probeModule(file, format) : kvb::LoadModule(file, format);
    if (!m) {
        // No reader took it: whatever its extension says, it is no module.
        if (kvb::FileError == kvb::kBadFormat)
            report(file, "not a module" + whatItIs(file));
        else
            report(file, reason(kvb::fileErrorMessage(kvb::FileError)));
        return nullptr;
    }
    // The reader kept what it could read: play it, but say so.
    if (kvb::FileError == kvb::kSamplesTruncated)
        warn(file, reason(kvb::fileErrorMessage(kvb::kSamplesTruncated)));
    if (kvb::FileWarning) warn(file, reason(kvb::FileWarning));
    return m;
}

const char* formatName(kvb::u8 format) {
    switch (format) {
    case kvb::FORMAT_S3M:
        return "S3M";
    case kvb::FORMAT_XM:
        return "XM";
    case kvb::FORMAT_ZKM:
        return "ZKM";
    case kvb::FORMAT_MOD:
        return "MOD";
    default:
        return "?";
    }
}

void applySettings(const Options& o) {
    // Both values are cut to 16 bits, so they have to be at most 65535 by now: 70000 would arrive
    // as 4464.
    kvb::deviceSettings.mixFrequency = kvb::u16(o.rate);
    kvb::deviceSettings.amplification = kvb::u16(o.amplification);
}

kvb::u16 wantedOutputMode(const Options& o) {
    kvb::u16 mode = kvb::CAP_SOFTWARE_MIXING | kvb::CAP_DEVICE_MEMORY;
    if (!o.mono) mode |= kvb::CAP_STEREO;
    if (!o.eightBit) mode |= kvb::CAP_16BIT;
    return mode;
}

namespace {

// What a driver prints while it starts (a card whose interrupt does not
// answer, say) is told as zkplay's own message, not left on standard output.
class DriverLines {
  public:
    DriverLines() {
        // Flushed before the switch, or text already buffered would end up in the capture as if
        // the driver had printed it.
        std::fflush(stdout);
        capture_ = ::memfd_create("driver", MFD_CLOEXEC);
        // Without a capture file or a saved descriptor, standard output stays as it is and the
        // destructor does nothing.
        saved_ = capture_ < 0 ? -1 : ::dup(STDOUT_FILENO);
        if (saved_ >= 0) ::dup2(capture_, STDOUT_FILENO);
    }
    ~DriverLines() {
        if (saved_ < 0) return;
        // The driver's text may still sit in the stdio buffer; it has to go out while descriptor 1
        // is still the capture file.
        std::fflush(stdout);
        ::dup2(saved_, STDOUT_FILENO);
        ::close(saved_);
        std::string text;
        char buffer[512];
        ssize_t n = 0;
        ::lseek(capture_, 0, SEEK_SET);
        while ((n = ::read(capture_, buffer, sizeof buffer)) > 0)
            text.append(buffer, std::size_t(n));
        ::close(capture_);
        // One message for each line; empty lines are dropped, and a last line without a newline
        // still counts.
        for (std::size_t at = 0; at < text.size();) {
            std::size_t end = text.find('\n', at);
            if (end == std::string::npos) end = text.size();
            if (end > at) report(text.substr(at, end - at));
            at = end + 1;
        }
    }
    DriverLines(const DriverLines&) = delete;
    DriverLines& operator=(const DriverLines&) = delete;

  private:
    int capture_ = -1;
    int saved_ = -1;
};

} // namespace

bool initCard(int number, Device device) {
    kvb::u8 code = kvb::DEVICE_OK;
    {
        // The inner scope ends the capture before the result is looked at, so the driver's lines
        // are reported ahead of the error below.
        DriverLines lines;
        // A negative number asks for detection instead of a given card.
        code = number < 0 ? kvb::initSoundAuto() : kvb::initSound(number);
    }
    if (code == kvb::DEVICE_OK) return true;
    const char* cards = std::getenv("ZK_CARDS");
    std::string hint;
    if (device == Device::Gus || device == Device::InterWave || device == Device::SoundBlaster) {
        const char* wanted = device == Device::Gus         ? "gus"
                             : device == Device::InterWave ? "interwave"
                                                           : "sb16";
        hint = std::string("; the machine has ZK_CARDS=") + (cards ? cards : "sb16") +
               ", try ZK_CARDS=" + wanted;
    }
    report(std::string("--device ") + deviceName(device) + ": " + kvb::soundErrorText() + hint);
    return false;
}

// A sub-song takes precedence over a start position, and without either the whole song is
// measured. On failure the reason has been reported and `song` holds only defaults and the loop
// count.
bool chooseSong(const Options& o, const std::string& file, const kvb::Module& m, Song& song) {
    song = Song{};
    song.loops = o.loops;
    if (o.subSong) {
        std::vector<kvb::SubSong> songs = kvb::findSubSongs(m);
        // Sub-songs are numbered from 1, with 0 for none chosen. An empty list fails here too, so
        // the index below stays in range.
        if (o.subSong > songs.size()) {
            report(file, "has " + std::to_string(songs.size()) + " sub-song" +
                             (songs.size() == 1 ? "" : "s") + ", not " + std::to_string(o.subSong) +
                             " (--info lists them)");
            return false;
        }
        song.startPosition = songs[o.subSong - 1].startPosition;
        song.length = songs[o.subSong - 1].length;
        return true;
    }
    if (o.startPosition >= 0) {
        // With 24 positions, 0 to 23 pass. A module that has none still accepts 0.
        if (o.startPosition >= std::max<int>(1, m.positionCount)) {
            report(file, "has " + std::to_string(m.positionCount) + " positions; --start takes 0-" +
                             std::to_string(std::max<int>(0, m.positionCount - 1)));
            return false;
        }
        song.startPosition = kvb::u16(o.startPosition);
        song.length = kvb::measureSongFrom(m, song.startPosition, kvb::SONG_LENGTH_TICK_LIMIT);
        return true;
    }
    song.length = kvb::measureSongLength(m);
    return true;
}

// Keeps a pointer to `m` for later passes, so the module must outlive the playing. The handler
// goes in last, once the counter it reads is filled.
void startSong(const Options& o, kvb::Module& m, const Song& song) {
    kvb::preparePlay(m);
    if (song.startPosition) kvb::setPosition(song.startPosition);
    for (int ch = 0; ch < kvb::MAX_TRACKS; ++ch)
        kvb::setChannelEnabled(ch, !(o.mutedTracks & (1u << ch)));
    g_counter = Counter{};
    // A song cut by --seconds or without an end is not counted to its end.
    g_counter.limit = o.seconds > 0 || !song.length.complete ? 0 : song.length.ticks;
    g_counter.loops = song.loops;
    g_counter.startPosition = song.startPosition;
    g_counter.module = &m;
    kvb::voiceOps.setTickHandler(countingTick);
}

// Runs at each tick and checks for the end before counting. With a limit of 100 and two loops,
// call 101 finds 100 ticks, starts pass 1 and plays its first tick at once; call 201 ends the
// song. After that the player is no longer moved on.
void countingTick() {
    Counter& c = g_counter;
    if (c.limit && c.ticks >= c.limit) {
        if (c.loops == 0 || c.pass + 1 < c.loops) {
            ++c.pass;
            c.ticks = 0;
            restart();
        } else {
            // Later calls come through here as well, so only the first one may set the frame.
            if (!c.ended) c.endFrame = kvb::mixerFramesRendered();
            c.ended = true;
            return;
        }
    }
    // A paused song does not move on.
    if (kvb::player().playing) ++c.ticks;
    kvb::playerTick();
}

bool songEnded() {
    return g_counter.ended;
}
// True as soon as the last tick has been counted, while songEnded waits for the handler's next
// call. This lets renderLoop stop at the tick boundary, before a frame beyond the song is
// rendered.
bool atSongEnd() {
    const Counter& c = g_counter;
    return c.ended || (c.limit && c.ticks >= c.limit && c.loops != 0 && c.pass + 1 >= c.loops);
}
// Counts within the current pass and starts again from 0 when the song repeats.
kvb::u32 ticksPlayed() {
    return g_counter.ticks;
}
// Changes only the count; the player's position, the pass and the ended flag stay as they are.
void setTicksPlayed(kvb::u32 ticks) {
    g_counter.ticks = ticks;
}
pc::u64 endFrame() {
    return g_counter.endFrame;
}

// SIGHUP is the terminal closing under a play: it ends the run as SIGTERM
// does, with the recording kept. A signal the caller ignores (nohup, a
// script's background job) stays ignored.
namespace {
constexpr int kStopSignals[] = {SIGINT, SIGTERM, SIGHUP};
bool g_caught[std::size(kStopSignals)] = {};
} // namespace

void catchStopSignals() {
    struct sigaction sa {};
    // The flags stay zero, without SA_RESTART, so a blocking read or wait comes back with EINTR
    // instead of resuming unseen.
    sa.sa_handler = onStopSignal;
    sigemptyset(&sa.sa_mask);
    for (std::size_t i = 0; i < std::size(kStopSignals); ++i) {
        struct sigaction before {};
        sigaction(kStopSignals[i], nullptr, &before);
        g_caught[i] = before.sa_handler != SIG_IGN;
        if (g_caught[i]) sigaction(kStopSignals[i], &sa, nullptr);
    }
}

// From here a further signal ends the process at once by its default action; those found ignored
// are left ignored.
void releaseStopSignals() {
    for (std::size_t i = 0; i < std::size(kStopSignals); ++i)
        if (g_caught[i]) std::signal(kStopSignals[i], SIG_DFL);
}

int stopSignal() {
    return g_signal;
}
int exitCodeAfterSignal(int code) {
    // The shell's convention, which replaces the given code: SIGINT (2) gives 130, SIGTERM (15)
    // gives 143.
    return g_signal ? 128 + g_signal : code;
}

std::string findDemo(const char* argv0) {
    namespace fs = std::filesystem;
    std::error_code ec;
    // The program's own file, however it was started (through PATH too).
    std::string self = host::programPath();
    // Resolves symbolic links, so the folders below are taken from the real file and not from a
    // link to it.
    fs::path exe = fs::canonical(self.empty() ? fs::path(argv0) : fs::path(self), ec);
    if (ec) return "";
    fs::path bin = exe.parent_path();
    // The build's data folder, or the installed prefix's.
    for (const fs::path& p : {bin.parent_path() / "data" / "demo.zkm",
                              bin.parent_path().parent_path().parent_path() / "data" / "demo.zkm",
                              bin.parent_path() / "share" / "zktrack" / "demo.zkm"}) {
        // For /a/b/c/bin/zkplay this tries /a/b/c/data, /a/data and /a/b/c/share/zktrack in that
        // order. With `ec` given, a folder that cannot be examined counts as a miss and throws
        // nothing.
        if (fs::exists(p, ec)) return p.string();
    }
    return "";
}

} // namespace zkplay
