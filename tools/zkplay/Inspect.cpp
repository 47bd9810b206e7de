/*
 * Describes a loaded module as text or JSON, and converts it to another format. For a description,
 * printInfo collects the facts once and hands them to one of two printers; a JSON run is wrapped
 * in beginJsonList and endJsonList, with printInfo called for each file in between. convertModule
 * picks the format from the output's extension, writes the file, reads it back and warns about
 * what was lost or now plays for a different time. Parts of the tracker's name come from the raw
 * file header, so printInfo needs the file as well as the module.
 */
#include "Inspect.h"

#include "ConversionLoss.h"
#include "Messages.h"
#include "Output.h"
#include "Session.h"
#include "host/NewFile.h"
#include "pc/Dos.h"
#include "sound/MixerInterpolation.h"
#include "sound/SongLength.h"
#include "sound/SubSongs.h"
#include "sound/ZkmFormat.h"
#include "sound/formats/FileError.h"
#include "sound/formats/FormatTables.h"
#include "sound/formats/ModFormat.h"
#include "sound/formats/XmFormat.h"

#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <vector>

namespace zkplay {

namespace {

// Sub-song lengths closer than this are the same length.
constexpr double kSameLength = 0.0005;

// Reads a fixed-width field, which need not be terminated: the text ends at the first NUL or,
// without one, at the full size. Trailing blanks then go, so "Song  " followed by NULs becomes
// "Song".
std::string trimmed(const char* text, std::size_t size) {
    std::string s(text, size);
    s = s.substr(0, s.find('\0'));
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t'))
        s.pop_back();
    return s;
}

std::string trimmed(const char* text) {
    return trimmed(text, std::char_traits<char>::length(text));
}

// Returns what could be read, which is shorter than asked for a small file and empty for one that
// does not open. Callers must check the size before they index.
std::string readHeader(const std::string& file, std::size_t bytes) {
    std::ifstream in(file, std::ios::binary);
    std::string h(bytes, '\0');
    in.read(h.data(), std::streamsize(bytes));
    h.resize(std::size_t(in.gcount()));
    return h;
}

// The program that made the file, where the format records it.
std::string trackerName(const std::string& file, kvb::u8 format) {
    if (format == kvb::FORMAT_ZKM) return "ZK Tracker";
    if (format == kvb::FORMAT_XM) {
        // The name is a 20-byte field at offset 38, so 58 bytes must be there.
        std::string h = readHeader(file, 58);
        return h.size() >= 58 ? trimmed(h.data() + 38, 20) : "";
    }
    if (format == kvb::FORMAT_S3M) {
        std::string h = readHeader(file, 0x2A);
        if (h.size() < 0x2A) return "";
        // A little-endian word. The casts to unsigned char keep a byte of 0x80 or more from being
        // sign-extended over the other one.
        unsigned cwt = unsigned(static_cast<unsigned char>(h[0x28])) |
                       unsigned(static_cast<unsigned char>(h[0x29])) << 8;
        static const char* const makers[] = {
            "", "Scream Tracker", "Imago Orpheus", "Impulse Tracker", "Schism Tracker", "OpenMPT"};
        // The top four bits choose the maker and the rest is the version in hex digits: 0x1320
        // gives maker 1 and "Scream Tracker 3.20". Zero and numbers past the table give no name.
        unsigned maker = cwt >> 12;
        if (maker == 0 || maker >= std::size(makers)) return "";
        char text[64];
        std::snprintf(text, sizeof text, "%s %X.%02X", makers[maker], (cwt >> 8) & 0xF, cwt & 0xFF);
        return text;
    }
    if (format == kvb::FORMAT_MOD) {
        std::string h = readHeader(file, 1084);
        // The tag fills bytes 1080 to 1083. A file too short to hold it is taken for the old kind
        // with 15 samples, as is one with an unknown tag.
        if (h.size() < 1084) return "Ultimate Soundtracker (15 samples)";
        std::string tag = h.substr(1080, 4);
        if (tag == "M.K." || tag == "M!K!") return "ProTracker";
        if (tag == "FLT4" || tag == "FLT8") return "StarTrekker";
        if (tag == "CD81" || tag == "OKTA") return "Oktalyzer";
        // Matches one digit before "CHN", as in "6CHN", or two before "CH", as in "12CH". The
        // digits themselves are not checked.
        if (tag.substr(1) == "CHN" || tag.substr(2) == "CH") return "FastTracker";
        return "Ultimate Soundtracker (15 samples)";
    }
    return "";
}

std::string json(const std::string& s) {
    std::string out = "\"";
    for (char ch : s) {
        unsigned char c = static_cast<unsigned char>(ch);
        if (c == '"' || c == '\\') {
            out += '\\';
            out += ch;
        } else if (c < 0x20 || c >= 0x7F) {
            // Names are single bytes: each stands for its Latin-1 character.
            char esc[8];
            std::snprintf(esc, sizeof esc, "\\u%04x", c);
            out += esc;
        } else {
            out += ch;
        }
    }
    return out + "\"";
}

// What both printers need beyond the module itself. They take songs.front() as the length of the
// song, so the list must not be empty.
struct Facts {
    std::string tracker;
    unsigned samples = 0;
    // Sums the lengths of all samples, so it is wider than a single length.
    kvb::u64 sampleBytes = 0;
    std::vector<kvb::SubSong> songs;
};

Facts gather(const std::string& file, const kvb::Module& m, kvb::u8 format) {
    Facts f;
    f.tracker = trackerName(file, format);
    for (unsigned i = 0; i < m.instrumentCount; ++i) {
        f.samples += m.instruments[i].sampleCount;
        for (unsigned s = 0; s < m.instruments[i].sampleCount; ++s)
            f.sampleBytes += m.instruments[i].samples[s].length;
    }
    f.songs = kvb::findSubSongs(m);
    return f;
}

// Any mode other than the two named counts as no loop.
const char* loopName(kvb::i32 mode) {
    return mode == kvb::LOOP_FORWARD    ? "forward"
           : mode == kvb::LOOP_PINGPONG ? "ping-pong"
                                        : "none";
}

// Prints one "key: value" line per fact. An unknown tracker leaves its line out, where the JSON
// has an empty string. Instruments, samples and sub-songs are numbered from 1, but a start
// position is printed as stored.
void printText(const std::string& file, const kvb::Module& m, kvb::u8 format, const Facts& f) {
    const kvb::SongLength& length = f.songs.front().length;
    std::printf("file: %s\n", file.c_str());
    std::printf("format: %s\n", formatName(format));
    if (!f.tracker.empty()) std::printf("tracker: %s\n", shownName(f.tracker.c_str()).c_str());
    std::printf("name: %s\n", shownName(m.songName).c_str());
    std::printf("tracks: %d\n", int(m.trackCount));
    std::printf("positions: %u\n", unsigned(m.positionCount));
    std::printf("patterns: %u\n", unsigned(m.patternCount));
    std::printf("instruments: %u\n", unsigned(m.instrumentCount));
    std::printf("samples: %u\n", f.samples);
    std::printf("sample bytes: %llu\n", static_cast<unsigned long long>(f.sampleBytes));
    std::printf("duration: %.3f\n", length.seconds);
    if (length.beyondTimeLimit)
        std::printf("playing time: more than 24 h\n");
    else
        std::printf("playing time: %s%s\n", clockText(length.seconds).c_str(),
                    length.complete ? "" : " (no end)");
    std::printf("sub-songs: %zu\n", f.songs.size());
    for (std::size_t i = 0; i < f.songs.size(); ++i)
        std::printf(
            "sub-song %zu: position %u, %s (%.3f s)\n", i + 1, unsigned(f.songs[i].startPosition),
            f.songs[i].length.beyondTimeLimit ? "more than 24 h"
                                              : clockText(f.songs[i].length.seconds).c_str(),
            f.songs[i].length.seconds);
    for (unsigned i = 0; i < m.instrumentCount; ++i) {
        const kvb::Instrument& ins = m.instruments[i];
        std::printf("instrument %u: %s\n", i + 1, shownName(ins.name).c_str());
        for (unsigned s = 0; s < ins.sampleCount; ++s) {
            const kvb::Sample& smp = ins.samples[s];
            std::printf("  sample %u.%u: %s, %u bytes, %d-bit, loop %s\n", i + 1, s + 1,
                        shownName(smp.name).c_str(), unsigned(smp.length),
                        (smp.flags & kvb::SAMPLE_16BIT) ? 16 : 8, loopName(smp.loopMode));
        }
    }
}

// Prints one object without a newline after it, so that printInfo can put a comma behind it. Names
// go through trimmed and json here, not through shownName as in the text form.
void printJson(const std::string& file, const kvb::Module& m, kvb::u8 format, const Facts& f,
               const Options& o) {
    const kvb::SongLength& length = f.songs.front().length;
    std::printf("{\"file\": %s, \"format\": %s, \"tracker\": %s, \"name\": %s,\n",
                json(file).c_str(), json(formatName(format)).c_str(), json(f.tracker).c_str(),
                json(trimmed(m.songName)).c_str());
    std::printf(" \"tracks\": %d, \"positions\": %u, \"patterns\": %u, \"instrumentCount\": %u, "
                "\"samples\": %u, "
                "\"sampleBytes\": %llu,\n",
                int(m.trackCount), unsigned(m.positionCount), unsigned(m.patternCount),
                unsigned(m.instrumentCount), f.samples,
                static_cast<unsigned long long>(f.sampleBytes));
    std::printf(" \"duration\": %.3f, \"playingTime\": %s, \"ends\": %s,\n", length.seconds,
                json(clockText(length.seconds)).c_str(), length.complete ? "true" : "false");
    std::printf(" \"subSongs\": [");
    // The separator comes before each entry except the first, which leaves no trailing comma; the
    // loops over instruments and samples do the same.
    for (std::size_t i = 0; i < f.songs.size(); ++i)
        std::printf("%s{\"start\": %u, \"duration\": %.3f, \"playingTime\": %s}", i ? ", " : "",
                    unsigned(f.songs[i].startPosition), f.songs[i].length.seconds,
                    json(clockText(f.songs[i].length.seconds)).c_str());
    std::printf("],\n \"instruments\": [");
    for (unsigned i = 0; i < m.instrumentCount; ++i) {
        const kvb::Instrument& ins = m.instruments[i];
        std::printf("%s\n  {\"name\": %s, \"samples\": [", i ? "," : "",
                    json(trimmed(ins.name)).c_str());
        for (unsigned s = 0; s < ins.sampleCount; ++s) {
            const kvb::Sample& smp = ins.samples[s];
            std::printf("%s{\"name\": %s, \"bytes\": %u, \"bits\": %d, \"loop\": %s}",
                        s ? ", " : "", json(trimmed(smp.name)).c_str(), unsigned(smp.length),
                        (smp.flags & kvb::SAMPLE_16BIT) ? 16 : 8,
                        json(loopName(smp.loopMode)).c_str());
        }
        std::printf("]}");
    }
    std::printf("],\n \"settings\": {\"rate\": %u, \"amplification\": %u, \"interpolation\": %s, "
                "\"ramp\": %s}}",
                o.rate, o.amplification, json(kvb::interpolationName(o.interpolation)).c_str(),
                o.ramp ? "true" : "false");
}

} // namespace

// Rounds to whole milliseconds before splitting, so that a carry reaches the minutes: 59.9996 s
// becomes 60000 ms and "1:00.000", not "0:60.000". Hours appear only from one hour up: 3725.5 s
// gives "1:02:05.500".
std::string clockText(double seconds) {
    long long ms = std::llround(seconds * 1000);
    char text[48];
    if (ms >= 3600 * 1000LL)
        std::snprintf(text, sizeof text, "%lld:%02lld:%02lld.%03lld", ms / 3600000, ms / 60000 % 60,
                      ms / 1000 % 60, ms % 1000);
    else
        std::snprintf(text, sizeof text, "%lld:%02lld.%03lld", ms / 60000, ms / 1000 % 60,
                      ms % 1000);
    return text;
}

// An array whatever the number of files, so that a script reads one shape.
void beginJsonList(std::size_t) {
    std::printf("[");
}

void endJsonList(std::size_t) {
    std::printf("]\n");
}

// The separator goes before the item, as this function does not know whether another file follows.
// The caller must pass first as true for exactly the first file printed, or the JSON list breaks.
void printInfo(const std::string& file, const kvb::Module& m, kvb::u8 format, bool asJson,
               bool first, const Options& o) {
    Facts f = gather(file, m, format);
    if (asJson) {
        if (!first) std::printf(",\n");
        printJson(file, m, format, f, o);
    } else {
        if (!first) std::printf("\n");
        printText(file, m, format, f);
    }
}

// Returns 0 when the file was written, even with warnings, and 1 after reporting an error.
int convertModule(const Options& o, const std::string& file, kvb::Module& m) {
    const std::string& out = o.output;
    std::string ext = kvb::splitPath(out).extension;
    // Lower case lets "SONG.MOD" match. The cast matters because tolower is undefined for negative
    // values other than EOF.
    for (char& c : ext)
        c = char(std::tolower(static_cast<unsigned char>(c)));
    kvb::u8 format = ext == ".zkm"   ? kvb::FORMAT_ZKM
                     : ext == ".mod" ? kvb::FORMAT_MOD
                     : ext == ".xm"  ? kvb::FORMAT_XM
                                     : 0;
    // A lone "-" has no extension to choose by, so it gets the ZKM format.
    if (out == "-" && format == 0) format = kvb::FORMAT_ZKM;
    // Zero means no known format. It must not get past here, since the table of formats is indexed
    // with format - 1 below.
    if (format == 0) {
        report(out, "the extension must be .zkm, .mod or .xm");
        return 1;
    }
    OutputTarget target;
    std::string error;
    if (!resolveOutput(out, o.force, target, error)) {
        report(out, error);
        return 1;
    }
    // Measured before the writer is given the module, so the comparison at the end is with the
    // song as it was loaded.
    const kvb::SongLength before = kvb::measureSongLength(m);
    // Stays negative when the copy cannot be read back; the comparison of lengths is then skipped.
    double after = -1;
    kvb::u8 result = writeThroughDos(
        target,
        [&](const std::string& path) {
            // FileError is shared by all file operations, so a value left by an earlier one is
            // cleared first.
            kvb::FileError = kvb::kFileOk;
            pc::dos::Handle h = pc::dos::open(path, pc::dos::OpenMode::Create);
            if (h == pc::dos::kInvalidHandle) return kvb::u8(kvb::kCannotWrite);
            kvb::u8 r = kvb::moduleFormats[format - 1].writer(h, m);
            // close stands first in the condition so that it runs even after a failed write. Its
            // own failure counts only if the writer reported none, which keeps the more exact
            // error.
            if (!pc::dos::close(h) && r == kvb::kFileOk) r = kvb::kCannotWrite;
            if (r != kvb::kFileOk) return r;
            // Read back as the written format: how long does the copy play?
            h = pc::dos::open(path, pc::dos::OpenMode::Read);
            if (h != pc::dos::kInvalidHandle) {
                kvb::DosFileSource source(h);
                kvb::Module* copy = kvb::moduleFormats[format - 1].reader(source);
                // Closed before the copy is tested, so the handle is released whether or not the
                // reader succeeded.
                pc::dos::close(h);
                if (copy) {
                    after = kvb::measureSongLength(*copy).seconds;
                    kvb::destroyModule(copy);
                }
            }
            // The read-back only measures. If it fails, the file still counts as written.
            return kvb::u8(kvb::kFileOk);
        },
        error);
    if (result != kvb::kFileOk) {
        // A message already set by writeThroughDos is kept; the general text for the result code
        // is only a fallback.
        if (error.empty()) error = reason(kvb::fileErrorMessage(result));
        // The writers say only that a write failed; the file layer knows why.
        if (result == kvb::kCannotWrite && error == "cannot write") {
            const pc::dos::Failure why = pc::dos::lastFailure();
            if (why == pc::dos::Failure::DiskFull) error += ": " + host::writeErrorText(ENOSPC);
            if (why == pc::dos::Failure::TooLarge) error += ": " + host::writeErrorText(EFBIG);
        }
        report(out, error);
        return 1;
    }
    // Reached only after a successful write, so a failed conversion prints its error without a
    // list of losses.
    for (const Loss& loss : conversionLosses(m, format))
        warn(out, lossText(loss));
    // Both lengths must be known and differ by more than half a millisecond, the finest step that
    // clockText rounds to. A copy of 180.0003 s against 180 s passes silently; one of 180.02 s is
    // reported as 3:00.020 against 3:00.000.
    if (after >= 0 && std::fabs(after - before.seconds) > kSameLength)
        warn(out, "plays " + clockText(after) + ", the original " + file + " " +
                      clockText(before.seconds));
    return 0;
}

} // namespace zkplay
