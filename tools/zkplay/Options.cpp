/*
 * Turns the command line into an Options value and works out where each output goes. parseOptions
 * reads the words once from left to right, then checks the combinations that depend on the whole
 * line, such as the mode against the device. renderName derives an output name from the finished
 * options, and checkOutputs runs it over the inputs to refuse an output that would land on a
 * module. Failures come back as false with a text in `error`; nothing is printed here. One device
 * table serves the parser, the usage text and the error messages.
 */
#include "Options.h"

#include "sound/MixerInterpolation.h"
#include "sound/formats/FormatTables.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <set>
#include <string_view>

#include <sys/stat.h>
#include <unistd.h>

namespace zkplay {

namespace {

// One row per device, read in both directions: name or number to Device when parsing, Device to
// name when showing. A null number means the device is known by its name alone.
struct DeviceRow {
    const char* name;
    const char* number; // as the tracker's /S option numbers it
    Device device;
};
// name    number  device
constexpr DeviceRow kDevices[] = {
    {"auto", nullptr, Device::Auto}, {"mixer", nullptr, Device::Mixer},
    {"none", "0", Device::None},     {"sb", "1", Device::SoundBlaster},
    {"gus", "2", Device::Gus},       {"interwave", "3", Device::InterWave},
};

// The whole text must be a decimal number from `low` to `high`; otherwise `out` keeps its old
// value. The minus test is needed because strtoul accepts a sign and wraps the result around. A
// number too large for strtoul comes back as its maximum, which the range test refuses.
bool parseUnsigned(const std::string& text, unsigned low, unsigned high, unsigned& out) {
    char* end = nullptr;
    unsigned long v = std::strtoul(text.c_str(), &end, 10);
    if (text.empty() || !end || *end || text[0] == '-' || v < low || v > high) return false;
    out = unsigned(v);
    return true;
}

bool parseDevice(const std::string& name, Device& out) {
    for (const DeviceRow& r : kDevices) {
        // The null test must come first: comparing a std::string with a null pointer is undefined.
        if (name == r.name || (r.number && name == r.number)) {
            out = r.device;
            return true;
        }
    }
    return false;
}

// "1,3,5-7" into track bits.
bool parseTracks(const std::string& text, pc::u32& bits) {
    // Starts from nothing, so a second --mute replaces the first list and does not add to it.
    // After a failure the bits may hold part of the list.
    bits = 0;
    std::size_t at = 0;
    // `<=` and not `<`: after the comma of "1," `at` equals the size, and the empty item found
    // there is refused by parseUnsigned. An empty text fails the same way.
    while (at <= text.size()) {
        std::size_t comma = text.find(',', at);
        std::string item =
            text.substr(at, comma == std::string::npos ? std::string::npos : comma - at);
        // The end of a range is parsed with its start as the lower limit, so "5-7" passes and
        // "7-5" fails.
        std::size_t dash = item.find('-');
        unsigned first = 0, last = 0;
        if (dash == std::string::npos) {
            if (!parseUnsigned(item, 1, 32, first)) return false;
            last = first;
        } else if (!parseUnsigned(item.substr(0, dash), 1, 32, first) ||
                   !parseUnsigned(item.substr(dash + 1), first, 32, last)) {
            return false;
        }
        // Track 1 is bit 0: "1,3,5-7" sets bits 0, 2, 4, 5 and 6, which is 0x75.
        for (unsigned t = first; t <= last; ++t)
            bits |= 1u << (t - 1);
        if (comma == std::string::npos) break;
        at = comma + 1;
    }
    return bits != 0;
}

} // namespace

std::string deviceNames() {
    std::string names;
    for (const DeviceRow& r : kDevices)
        names += std::string(names.empty() ? "" : ", ") + r.name;
    return names;
}

const char* usageText() {
    // Static, because the caller gets a pointer into this string; it is put together once, on the
    // first call, since the device names come from the table.
    static const std::string text =
        "usage: zkplay [options] FILE...\n"
        "  plays modules (ZKM, MOD, S3M, XM) in real time, one after the other\n"
        "  keys while playing: Space pause, Left/Right position, Up/Down 10 s,\n"
        "  +/- amplification, 1-9 and 0 mute tracks 1-10, n/p next/previous file,\n"
        "  h the keys, q or Esc quit\n"
        "  --render OUT.wav  render to a WAV file instead, in virtual time; - is\n"
        "                    standard output; with several files a name with %s\n"
        "                    (the file's name less its extension) or %n (its\n"
        "                    number), or -o DIR\n"
        "  -o, --output-dir DIR  render each file into DIR\n"
        "  -j, --jobs N      render a long song in up to N parts at once (default: as\n"
        "                    many as pay, one a processor, at most 4; 1: in one go)\n"
        "  --raw             headerless samples (s16le stereo unless asked otherwise)\n"
        "  -f, --force       replace an existing output file\n"
        "  --seconds S       stop after S seconds, at most 86400 (default: the end)\n"
        "  --loop[=N]        play the song N times (without N: for ever; --render\n"
        "                    needs N)\n"
        "  --subsong N       play the Nth sequence of the order list (--info lists them)\n"
        "  --start POSITION  start at this order position\n"
        "  --mute LIST       silence tracks, as 1,3 or 2-4\n"
        "  --solo LIST       silence all other tracks\n"
        "  --shuffle         play the files in random order\n"
        "  --device D        " +
        deviceNames() +
        " (or 0-3, as /S);\n"
        "                    mixer renders without a card (the default of --render)\n"
        "  --rate HZ         mixing rate, 4000-65535 (default 44100)\n"
        "  --mono            mono output\n"
        "  --8bit            8-bit output\n"
        "  --amp N           amplification, 1-1024, 128 = unity (default 128)\n"
        "  --interp MODE     how the mixer reads between sample values: nearest,\n"
        "                    linear, cubic or sinc (default nearest; cards keep their\n"
        "                    own)\n"
        "  --ramp            the mixer ramps volumes over 2 ms against clicks\n"
        "  --info            print what the module holds and how long it plays\n"
        "  --json            with --info: the same as JSON\n"
        "  --convert OUT     save the module as OUT (.zkm, .mod or .xm; - is standard\n"
        "                    output, as ZKM)\n"
        "  -q, --quiet       no progress lines\n"
        "  -V, --version     print the version\n"
        "  -h, --help        print the options\n"
        "Options take their value as --option VALUE or --option=VALUE; -- ends them.\n"
        "Environment: ZK_CARDS (cards installed: sb16, sbpro, sb201, sb2, sb1, gus,\n"
        "interwave, combined as sb16,gus), ZK_AUDIO (sdl, wav:FILE, null).\n";
    return text.c_str();
}

const char* keysText() {
    return "keys: Space pause, Left/Right position, Up/Down 10 s, +/- amplification,\n"
           "      1-9 and 0 mute tracks 1-10, n/p next/previous file, h keys, q or Esc quit\n";
}

const char* versionText() {
    return "zkplay 2.0 (sound library KVB 2.00)\n";
}

const char* deviceName(Device device) {
    for (const DeviceRow& r : kDevices)
        if (r.device == device) return r.name;
    // Reached only by a value that has no row in the table.
    return "?";
}

namespace {

// The name of files[index]'s output from the pattern or the folder alone.
std::string patternName(const Options& o, std::size_t index) {
    std::string stem = kvb::splitPath(o.files[index]).stem;
    std::size_t slash = stem.find_last_of('/');
    // Drops a folder left in the stem, so that the output does not follow the input's folder: with
    // -o out, a/song.xm gives out/song.wav.
    if (slash != std::string::npos) stem = stem.substr(slash + 1);
    if (!o.outputDir.empty())
        return o.outputDir + (o.outputDir.back() == '/' ? "" : "/") + stem +
               (o.raw ? ".raw" : ".wav");
    std::string name;
    for (std::size_t i = 0; i < o.output.size(); ++i) {
        // %s, %n and %% each use up two characters, hence the extra ++i in their branches. For
        // "%n-%s.wav" the second file, song.xm, gives "2-song.wav". Before another letter the %
        // stays and the next round copies the letter; a % at the very end is copied as it is.
        if (o.output[i] == '%' && i + 1 < o.output.size()) {
            char c = o.output[i + 1];
            if (c == 's')
                name += stem, ++i;
            else if (c == 'n')
                name += std::to_string(index + 1), ++i;
            else if (c == '%')
                name += '%', ++i;
            else
                name += '%';
        } else {
            name += o.output[i];
        }
    }
    return name;
}

std::string lowerCase(std::string text) {
    for (char& c : text)
        c = char(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

// Device and inode decide, so links and different spellings of one path count as the same file.
// When either path cannot be examined, as with an output that does not exist yet, only the texts
// are compared.
bool sameFile(const std::string& a, const std::string& b) {
    struct stat sa {
    }, sb{};
    if (::stat(a.c_str(), &sa) != 0 || ::stat(b.c_str(), &sb) != 0) return a == b;
    return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

} // namespace

// Works from `o` and `index` alone, naming the earlier files again on each call, so repeated calls
// agree. The result depends on the order of o.files: reordering them between two calls shifts both
// %n and the "-2" endings.
std::string renderName(const Options& o, std::size_t index) {
    // One file without a folder: the name as given.
    if (o.outputDir.empty() && (o.output == "-" || o.files.size() == 1)) return o.output;
    // Two inputs of one name (a/song.xm, b/song.xm) get outputs of their own:
    // a later one takes the first free "-2", "-3"... before the extension.
    std::set<std::string> taken;
    std::string name;
    for (std::size_t i = 0; i <= index && i < o.files.size(); ++i) {
        name = patternName(o, i);
        // With -o out, the files a/song.xm, b/song.xm and c/song.xm become out/song.wav,
        // out/song-2.wav and out/song-3.wav.
        if (taken.count(name)) {
            kvb::SplitPath parts = kvb::splitPath(name);
            std::string base = name.substr(0, name.size() - parts.extension.size());
            for (int n = 2; taken.count(name); ++n)
                name = base + "-" + std::to_string(n) + parts.extension;
        }
        // The changed name is entered as well, so a later input really called song-2.xm cannot
        // collide with it and becomes song-2-2.wav.
        taken.insert(name);
    }
    return name;
}

// Goes by the extension alone, in either case, and does not open the file: SONG.XM counts even if
// nothing of that name exists.
bool isModuleName(const std::string& name) {
    static const char* const kModuleExtensions[] = {".zkm", ".mod", ".nst", ".s3m",
                                                    ".xm",  ".zki", ".xi",  ".s3i"};
    std::string ext = lowerCase(kvb::splitPath(name).extension);
    return std::any_of(std::begin(kModuleExtensions), std::end(kModuleExtensions),
                       [&](const char* e) { return ext == e; });
}

// Needs options that parseOptions has finished with. Modes other than Render and Convert pass at
// once. An output that merely exists is no error here; only a wrong extension or a clash with an
// input is.
bool checkOutputs(const Options& o, std::string& error) {
    if (o.mode != Mode::Render && o.mode != Mode::Convert) return true;
    // The name as typed, before any file is there to fill in its pattern
    // (zkplay --render song.xm, as another player takes it).
    if (o.mode == Mode::Render && o.outputDir.empty() && isModuleName(o.output)) {
        // For `--render song.xm` the module's name was taken as the output and the file list is
        // empty, so the loop below would not run and could not catch this.
        error = o.output + ": has a module's extension; --render writes WAV data (--render "
                           "OUT.wav, or -o DIR)";
        return false;
    }
    // Told before the module is read: the name alone is wrong.
    if (o.mode == Mode::Convert && o.output != "-") {
        const std::string ext = lowerCase(kvb::splitPath(o.output).extension);
        if (ext != ".zkm" && ext != ".mod" && ext != ".xm") {
            error = o.output + ": the extension must be .zkm, .mod or .xm";
            return false;
        }
    }
    // --convert has a single output, --render one for each input. The second bound in the loop
    // covers an empty file list.
    const std::size_t count = o.mode == Mode::Render ? o.files.size() : 1;
    for (std::size_t i = 0; i < count && i < o.files.size(); ++i) {
        std::string out = o.mode == Mode::Render ? renderName(o, i) : o.output;
        // Standard output has no name that could clash with an input.
        if (out == "-") continue;
        // A render writes WAV data: never over a module, whatever --force says.
        if (o.mode == Mode::Render && isModuleName(out)) {
            error = out + ": has a module's extension; --render writes WAV data (--render OUT.wav, "
                          "or -o DIR)";
            return false;
        }
        // Compared with all inputs and not just the one being rendered: an output could otherwise
        // replace a module that is still waiting for its turn.
        for (const std::string& in : o.files) {
            if (sameFile(out, in)) {
                error = out + ": is " +
                        (o.mode == Mode::Render ? "one of the modules to render"
                                                : "the module to convert") +
                        "; the output needs a name of its own";
                return false;
            }
        }
    }
    return true;
}

// On failure `o` is left partly filled and should not be used. Options not on the command line
// keep the values `o` came with, except the device, which --render may still choose after the
// loop.
bool parseOptions(int argc, char** argv, Options& o, std::string& error) {
    bool modeGiven = false, soloGiven = false, muteGiven = false, renderNamed = false;
    pc::u32 solo = 0, mute = 0;
    // Repeating the same mode is allowed; a different one is refused. modeGiven is needed because
    // o.mode already holds a value before any option is read.
    auto setMode = [&](Mode m) {
        if (modeGiven && o.mode != m) {
            error = "--render, --info and --convert exclude each other";
            return false;
        }
        o.mode = m;
        modeGiven = true;
        return true;
    };
    bool optionsEnded = false;
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        if (optionsEnded || a == "-" || a.empty() || (a[0] != '-')) {
            // A DOS-style switch (/?, /S1) is no file name here.
            if (!optionsEnded && a.size() >= 2 && a.size() <= 4 && a[0] == '/' &&
                a.find('/', 1) == std::string::npos && a.find('.') == std::string::npos &&
                ::access(a.c_str(), F_OK) != 0) {
                // Only a word of two to four characters, with no second slash, no dot and no file
                // of that name, counts as a switch: /S1 is refused, but an existing /tmp goes into
                // the file list. After -- the test is skipped.
                error = "unknown option: " + a;
                return false;
            }
            o.files.push_back(a);
            continue;
        }
        if (a == "--") {
            optionsEnded = true;
            continue;
        }
        // --option=value
        std::string inlineValue;
        bool hasInline = false;
        // Only words with two dashes are split, so "-o=DIR" stays whole and ends up as an unknown
        // option. The first = divides: "--render=a=b.wav" has the value "a=b.wav".
        if (a.rfind("--", 0) == 0) {
            std::size_t eq = a.find('=');
            if (eq != std::string::npos) {
                inlineValue = a.substr(eq + 1);
                a = a.substr(0, eq);
                hasInline = true;
            }
        }
        // Moves `i` past the word it takes, so the main loop does not see that word again. The
        // next word is taken even if it starts with a dash: `--seconds --info` fails as a bad
        // number. An empty inline value passes here and is left to the option's own check.
        auto value = [&](const char* what, std::string& out) {
            if (hasInline) {
                out = inlineValue;
                return true;
            }
            if (i + 1 >= argc) {
                error = a + " needs " + what;
                return false;
            }
            out = argv[++i];
            return true;
        };
        // Without this, the value in "--info=x" would be dropped silently.
        auto noValue = [&] {
            if (hasInline) error = a + " takes no value";
            return !hasInline;
        };
        std::string v;
        if (a == "--help" || a == "-h") {
            // Returns at once, so later words are not read and the checks after the loop do not
            // apply; an error in an earlier word still comes first.
            o.mode = Mode::Help;
            return true;
        } else if (a == "--version" || a == "-V") {
            o.mode = Mode::Version;
            return true;
        } else if (a == "--render") {
            if (!setMode(Mode::Render)) return false;
            // The name is the next word, as for every option; none when an
            // option follows (-o DIR names a folder, a lone - standard output).
            bool named =
                hasInline ||
                (i + 1 < argc && (argv[i + 1][0] != '-' || std::strcmp(argv[i + 1], "-") == 0));
            if (named) {
                if (!value("a file name", o.output)) return false;
                renderNamed = true;
            }
        } else if (a == "-o" || a == "--output-dir") {
            if (!value("a folder", o.outputDir)) return false;
        } else if (a == "--convert") {
            if (!value("a file name", v) || !setMode(Mode::Convert)) return false;
            // Stored only after setMode has agreed, because --render keeps its name in the same
            // field.
            o.output = v;
        } else if (a == "--info") {
            if (!noValue() || !setMode(Mode::Info)) return false;
        } else if (a == "--seconds") {
            if (!value("a number of seconds", v)) return false;
            char* end = nullptr;
            o.seconds = std::strtod(v.c_str(), &end);
            // Written as !(x > 0) so that "nan", which strtod accepts, is refused too; "inf" fails
            // the upper limit.
            if (v.empty() || !end || *end || !(o.seconds > 0) || o.seconds > kMaxSeconds) {
                error = "bad number of seconds: " + v + " (more than 0, at most 86400)";
                return false;
            }
        } else if (a == "--device") {
            if (!value("a device", v)) return false;
            if (!parseDevice(v, o.device)) {
                error = "unknown device: " + v + " (" + deviceNames() + ")";
                return false;
            }
            // Remembered apart from the device itself, so that a device named by the user is not
            // replaced by the mixer when rendering.
            o.deviceGiven = true;
        } else if (a == "--rate") {
            if (!value("a rate", v)) return false;
            if (!parseUnsigned(v, 4000, 65535, o.rate)) {
                error = "bad rate: " + v + " (4000-65535)";
                return false;
            }
        } else if (a == "--jobs" || a == "-j") {
            if (!value("a number of processes", v)) return false;
            // The least count is 1, so a nonzero o.jobs tells the checks after the loop that the
            // option was given.
            if (!parseUnsigned(v, 1, kMostJobs, o.jobs)) {
                error = "bad number of processes: " + v + " (1-" + std::to_string(kMostJobs) + ")";
                return false;
            }
        } else if (a == "--interp") {
            if (!value("an interpolation", v)) return false;
            o.interpolation = kvb::interpolationByName(v.c_str());
            if (o.interpolation < 0) {
                error = "unknown interpolation: " + v + " (nearest, linear, cubic, sinc)";
                return false;
            }
        } else if (a == "--amp") {
            if (!value("an amplification", v)) return false;
            if (!parseUnsigned(v, 1, 1024, o.amplification)) {
                error = "bad amplification: " + v + " (1-1024)";
                return false;
            }
        } else if (a == "--loop") {
            // 0 means for ever and stands unless a count follows.
            o.loops = 0;
            // The next word is taken only if it is all digits: `--loop 3 song.xm` plays three
            // times, `--loop song.xm` for ever. The last test is for an empty word, for which both
            // lengths are 0 and would match.
            if (hasInline || (i + 1 < argc &&
                              std::strspn(argv[i + 1], "0123456789") == std::strlen(argv[i + 1]) &&
                              argv[i + 1][0])) {
                // A bare number after --loop is its count, not a file.
                std::string count = hasInline ? inlineValue : argv[++i];
                if (!parseUnsigned(count, 1, 100000, o.loops)) {
                    error = "bad loop count: " + count + " (1-100000)";
                    return false;
                }
            }
        } else if (a == "--subsong") {
            if (!value("a number", v)) return false;
            // Counts from 1, which leaves 0 to mean that no sub-song was asked for.
            if (!parseUnsigned(v, 1, 65535, o.subSong)) {
                error = "bad sub-song: " + v;
                return false;
            }
        } else if (a == "--start") {
            unsigned p = 0;
            if (!value("a position", v)) return false;
            if (!parseUnsigned(v, 0, 65535, p)) {
                error = "bad position: " + v;
                return false;
            }
            // Position 0 is a valid start, so "not given" is a negative number here, and the value
            // is parsed as unsigned first.
            o.startPosition = int(p);
        } else if (a == "--mute" || a == "--solo") {
            if (!value("a list of tracks", v)) return false;
            pc::u32& bits = a == "--mute" ? mute : solo;
            if (!parseTracks(v, bits)) {
                error = "bad list of tracks: " + v + " (as 1,3 or 2-4, tracks 1-32)";
                return false;
            }
            (a == "--mute" ? muteGiven : soloGiven) = true;
        } else if (a == "--ramp") {
            if (!noValue()) return false;
            o.ramp = true;
        } else if (a == "--mono" || a == "--8bit" || a == "--raw" || a == "--force" ||
                   a == "--quiet" || a == "-q" || a == "--json" || a == "--shuffle" || a == "-f") {
            if (!noValue()) return false;
            if (a == "--mono")
                o.mono = true;
            else if (a == "--8bit")
                o.eightBit = true;
            else if (a == "--raw")
                o.raw = true;
            else if (a == "--force" || a == "-f")
                o.force = true;
            else if (a == "--quiet" || a == "-q")
                o.quiet = true;
            else if (a == "--json")
                o.json = true;
            else
                o.shuffle = true;
        } else {
            error = "unknown option: " + a;
            // A file whose name starts with '-' (a shell's *.xm can give one).
            if (::access(a.c_str(), F_OK) == 0)
                error += " (the file of that name: -- " + a + ", or ./" + a + ")";
            return false;
        }
    }
    // Done after the loop so that the order of --mute and --solo does not matter. `--solo 1,3
    // --mute 3` gives 0xFFFFFFFA | 0x4 = 0xFFFFFFFE: only track 1 sounds. Without soloGiven, an
    // absent --solo would invert 0 and mute every track.
    o.mutedTracks = (soloGiven ? ~solo : 0) | (muteGiven ? mute : 0);
    // Has to wait until all words are read, since --render may come after other options, and has
    // to precede the mixer check below.
    if (!o.deviceGiven && o.mode == Mode::Render) o.device = Device::Mixer;
    if (o.device == Device::Mixer && o.mode == Mode::Play) {
        error = "--device mixer only renders (use --render)";
        return false;
    }
    if (o.mode == Mode::Render && !renderNamed) {
        // No module is read from standard input: a lone - is where the
        // render goes (--render --raw - song.xm).
        auto dash = std::find(o.files.begin(), o.files.end(), "-");
        if (dash != o.files.end()) {
            // Taken out of the list, or the dash would be treated as a module to render. Only the
            // first one goes.
            o.files.erase(dash);
            o.output = "-";
            // Counts as a name from here on, so a lone - together with -o DIR is refused below
            // like any other name.
            renderNamed = true;
        }
    }
    if (o.mode == Mode::Render) {
        if (!renderNamed && o.outputDir.empty()) {
            error = "--render needs a file name, - or -o DIR";
            return false;
        }
        if (renderNamed && !o.outputDir.empty()) {
            error = "--render takes a name or -o DIR, not both";
            return false;
        }
        // One fixed name would make each render write over the one before. %s or %n makes the
        // names differ, and renderName settles what still coincides; standard output is exempt.
        if (o.files.size() > 1 && o.outputDir.empty() && o.output != "-" &&
            o.output.find("%s") == std::string::npos && o.output.find("%n") == std::string::npos) {
            error = "--render with several files needs -o DIR or a name with %s or %n";
            return false;
        }
        // Refused even when --seconds would have ended the endless loop.
        if (o.loops == 0) {
            error = "--render needs a count with --loop (--loop N)";
            return false;
        }
    } else if (!o.outputDir.empty()) {
        // From here on, options that have no effect in the chosen mode are errors and are not
        // ignored.
        error = "-o DIR goes with --render";
        return false;
    } else if (o.jobs) {
        error = "--jobs goes with --render";
        return false;
    }
    if (o.mode == Mode::Convert && o.files.size() > 1) {
        error = "--convert takes one module";
        return false;
    }
    if (o.json && o.mode != Mode::Info) {
        error = "--json goes with --info";
        return false;
    }
    // Both choose where play begins. The tests rely on the "not given" values: 0 for the sub-song,
    // below 0 for the position.
    if (o.subSong && o.startPosition >= 0) {
        error = "--subsong and --start exclude each other";
        return false;
    }
    // An empty file list passes; the caller has to check for it.
    return true;
}

} // namespace zkplay
