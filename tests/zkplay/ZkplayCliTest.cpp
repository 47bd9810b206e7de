// zkplay as people run it: where its output goes (links, pipes, devices,
// existing files), which files it opens and how it says what went wrong,
// signals, conversion losses, sub-songs, muted tracks, several files.
#include "pc/Dos.h"
#include "player/ModuleBuilder.h"
#include "sound/Effects.h"
#include "sound/SampleStorage.h"
#include "sound/SoundLibrary.h"
#include "sound/Tempo.h"
#include "sound/ZkmFormat.h"
#include "sound/formats/FileError.h"
#include "sound/formats/FormatTables.h"
#include "sound/formats/XmFormat.h"

#include "zkplay/Unfinished.h"
#include "zkplay/ZkplayRun.h"
#include "zkplay/ZkplaySongs.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <sched.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace zkplaytest;

namespace {

class ZkplayFiles : public SongFiles {
  protected:
    std::string write(kvb::Module& m, const std::string& n, bool xm = false) {
        std::string path = name(n);
        writeSong(m, path, xm);
        return path;
    }
    std::string longSong(int positions, const std::string& n) {
        return writeLongSong(positions, name(n));
    }
};

// Seconds of `rows` rows at speed 6, tempo 125 (the builder's defaults).
double rowsSeconds(int rows) {
    return rows * 6.0 * (kvb::TICK_DURATION_SCALE / 125) / kvb::TIMER_CLOCK_HZ;
}

// Two sequences: positions 0-1 (pattern 1 jumps back to 0) and position 2
// (pattern 2 jumps to itself); 4-row patterns with a note at the start.
void buildTwoSequences(zktest::ModuleBuilder& b) {
    int ins = b.addInstrument();
    b.addPattern(4);
    b.addPattern(4);
    b.order({0, 1, 2});
    b.note(0, 0, 0, 48, ins).note(2, 0, 1, 60, ins);
    b.right(1, 3, 0, kvb::FX_POSITION_JUMP, 0);
    b.right(2, 3, 0, kvb::FX_POSITION_JUMP, 2);
}

// zkplay started with its output and error on one pipe (or, with `pty`,
// on a pseudo-terminal that is also its input).
Start started(const std::vector<std::string>& arguments, bool pty = false) {
    Start s = zkplayStart(arguments);
    s.err = Output::IntoOut;
    s.terminal = pty;
    return s;
}

// The processes whose parent is `pid`: a render's copies.
std::vector<pid_t> childrenOf(pid_t pid) {
    std::vector<pid_t> found;
    for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
        std::ifstream stat(entry.path() / "stat");
        std::string line;
        if (!std::getline(stat, line) || line.rfind(')') == std::string::npos) continue;
        std::istringstream rest(line.substr(line.rfind(')') + 2));
        char state = 0;
        pid_t parent = 0;
        rest >> state >> parent;
        if (parent == pid) found.push_back(pid_t(std::stoi(entry.path().filename())));
    }
    return found;
}

} // namespace

// Outputs that are links, pipes, devices or standard output get the data
// where they point; the link itself stays a link.
TEST_F(ZkplayFiles, OutputsGoWhereTheyPoint) {
    const std::string real = name("real.wav"), link = name("link.wav");
    spit(real, "old");
    ASSERT_EQ(::symlink(real.c_str(), link.c_str()), 0);
    Outcome r = zkplay("", "--render " + link + " --force --seconds 1 " + kDemo);
    ASSERT_EQ(r.code, 0) << r.err;
    struct stat st {};
    ASSERT_EQ(::lstat(link.c_str(), &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode));
    Wav w = readWav(real);
    EXPECT_EQ(w.rate, 44100u);
    EXPECT_EQ(w.data.size(), 44100u * 4);

    // The same through --convert: the link names the module now.
    const std::string songLink = name("song-link.zkm"), song = name("song.zkm");
    ASSERT_EQ(::symlink(song.c_str(), songLink.c_str()), 0);
    r = zkplay("", "--convert " + songLink + " " + kDemo);
    ASSERT_EQ(r.code, 0) << r.err;
    ASSERT_EQ(::lstat(songLink.c_str(), &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode));
    EXPECT_EQ(slurp(song), slurp(kDemo));

    // Standard output (a pipe) streams a WAV with the streaming sizes,
    // nothing else on it.
    r = zkplay("", "--render - --seconds 1 " + kDemo);
    ASSERT_EQ(r.code, 0) << r.err;
    std::string bytes = r.out;
    Wav s = parseWav(bytes);
    EXPECT_EQ(s.riffSize, 0xFFFFFFFFu);
    EXPECT_EQ(s.dataSize, 0xFFFFFFFFu);
    EXPECT_EQ(bytes.size(), 44u + 44100u * 4);
    EXPECT_EQ(bytes.substr(44), w.data);

    // Raw, and a FIFO written in order.
    r = zkplay("", "--render - --raw --seconds 1 " + kDemo);
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(r.out, w.data);
    const std::string fifo = name("fifo");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    std::string fromFifo;
    std::thread reader([&] { fromFifo = slurp(fifo); }); // until the writer closes it
    r = zkplay("", "--render " + fifo + " --seconds 1 " + kDemo);
    reader.join();
    EXPECT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(parseWav(fromFifo).data, w.data);
    ASSERT_EQ(::lstat(fifo.c_str(), &st), 0);
    EXPECT_TRUE(S_ISFIFO(st.st_mode));
    r = zkplay("", "--render /dev/null --seconds 1 " + kDemo);
    EXPECT_EQ(r.code, 0) << r.err;
    r = zkplay("", "--convert - " + kDemo);
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(r.out, slurp(kDemo));
}

// An existing file is replaced only with --force; refused, it stays as it was.
TEST_F(ZkplayFiles, ExistingOutputsNeedForce) {
    struct Case {
        const char* mode;
        const char* name;
    } cases[] = {{"--render", "kept.wav"}, {"--convert", "kept.xm"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode);
        const std::string out = name(c.name);
        spit(out, "precious");
        Outcome r = zkplay("", std::string(c.mode) + " " + out + " --seconds 1 " + kDemo);
        EXPECT_EQ(r.code, 1);
        EXPECT_EQ(r.err, "zkplay: " + out + ": exists; --force replaces it\n");
        EXPECT_EQ(slurp(out), "precious");
        r = zkplay("", std::string(c.mode) + " " + out + " --force --seconds 1 " + kDemo);
        EXPECT_EQ(r.code, 0) << r.err;
        EXPECT_NE(slurp(out), "precious");
    }
}

// Without its extension a module is found by the formats' probes and told
// as under its own; one that its own reader refuses is then no module.
TEST_F(ZkplayFiles, CorpusModulesAreFoundWithoutTheirExtension) {
    namespace fs = std::filesystem;
    auto replaced = [](std::string text, const std::string& from, const std::string& to) {
        for (std::size_t at = text.find(from); at != std::string::npos;
             at = text.find(from, at + to.size()))
            text.replace(at, from.size(), to);
        return text;
    };
    int loaded = 0;
    for (const char* format : {"mod", "s3m", "xm", "zkm"}) {
        for (const auto& entry :
             fs::directory_iterator(fs::path(ZK_SOURCE_DIR) / "tests/formats/corpus" / format)) {
            const std::string bare =
                name(std::string("corpus_") + format + "_" + entry.path().filename().string());
            const std::string named = name(fs::path(bare).filename().string() + "." + format);
            SCOPED_TRACE(named);
            spit(bare, slurp(entry.path().string()));
            spit(named, slurp(entry.path().string()));
            Outcome byName = zkplay("", "--info " + named), byProbe = zkplay("", "--info " + bare);
            EXPECT_EQ(byProbe.code, byName.code);
            if (byName.code == 0) {
                ++loaded;
                EXPECT_EQ(byProbe.out, replaced(byName.out, named, bare));
                EXPECT_EQ(byProbe.err, replaced(byName.err, named, bare));
            } else {
                EXPECT_EQ(byProbe.err, "zkplay: " + bare + ": not a module\n");
            }
        }
    }
    EXPECT_GT(loaded, 30);
}

// What is opened and what each refusal says.
TEST_F(ZkplayFiles, FilesAreOpenedAsNamedAndRefusalsSayWhy) {
    // A module without an extension is found by probing.
    const std::string bare = name("song_without_extension");
    spit(bare, slurp(kDemo));
    Outcome r = zkplay("", "--info " + bare);
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(keyValues(r.out)["format"], "ZKM");
    EXPECT_EQ(keyValues(r.out)["name"], keyValues(zkplay("", "--info " + kDemo).out)["name"]);

    const std::string folder = std::string(::testing::TempDir());
    const std::string dashed = "-dashed_" + std::to_string(::getpid()) + ".zkm";
    spit(dashed, slurp(kDemo));
    struct Case {
        std::string arguments;
        int code;
        std::string firstLine;
    } cases[] = {
        {"--info " + folder, 1, "zkplay: " + folder + ": is a folder, not a module"},
        {"--info -", 1,
         "zkplay: -: modules are not read from standard input; name the module's file"},
        {"-v " + kDemo, 2, "zkplay: unknown option: -v"},
        {dashed, 2,
         "zkplay: unknown option: " + dashed + " (the file of that name: -- " + dashed + ", or ./" +
             dashed + ")"},
        {"/? " + kDemo, 2, "zkplay: unknown option: /?"},
        {"--info --frobnicate " + kDemo, 2, "zkplay: unknown option: --frobnicate"},
        {"--device speaker " + kDemo, 2,
         "zkplay: unknown device: speaker (auto, mixer, none, sb, gus, interwave)"},
        {"--seconds 86401 " + kDemo, 2,
         "zkplay: bad number of seconds: 86401 (more than 0, at most 86400)"},
        {"--render a.wav --loop " + kDemo, 2,
         "zkplay: --render needs a count with --loop (--loop N)"},
        {"--render a.wav " + kDemo + " " + kDemo, 2,
         "zkplay: --render with several files needs -o DIR or a name with %s or %n"},
        {"--render a.wav --jobs 17 " + kDemo, 2, "zkplay: bad number of processes: 17 (1-16)"},
        {"--info -j 2 " + kDemo, 2, "zkplay: --jobs goes with --render"},
        // A format that --convert does not write is a wrong command line.
        {"--convert out.s3m " + kDemo, 2,
         "zkplay: out.s3m: the extension must be .zkm, .mod or .xm"},
        {"--convert out " + kDemo, 2, "zkplay: out: the extension must be .zkm, .mod or .xm"},
    };
    for (const Case& c : cases) {
        r = zkplay("", c.arguments);
        EXPECT_EQ(r.code, c.code) << c.arguments;
        EXPECT_EQ(r.err.substr(0, r.err.find('\n')), c.firstLine) << c.arguments;
        if (c.code == 2) {
            EXPECT_EQ(r.err.substr(r.err.find('\n') + 1),
                      "zkplay: zkplay --help lists the options\n")
                << c.arguments;
        }
    }
    // A folder for the renders that is not one: told once, before any render.
    const std::string missingFolder = name("no_such_folder"), plainFile = name("plain_file");
    spit(plainFile, "x");
    for (const auto& [folderName, why] :
         {std::pair{missingFolder, "no such folder"}, std::pair{plainFile, "is not a folder"}}) {
        r = zkplay("", "--render -o " + folderName + " " + kDemo + " " + kDemo);
        EXPECT_EQ(r.code, 1) << folderName;
        EXPECT_EQ(r.err, "zkplay: " + folderName + ": " + why + "\n");
    }
    std::remove(dashed.c_str());
    // The device list of --help is the one the errors give.
    EXPECT_NE(
        zkplay("", "--help").out.find("--device D        auto, mixer, none, sb, gus, interwave"),
        std::string::npos);

    if (::geteuid() != 0) {
        const std::string locked = name("locked.zkm");
        spit(locked, slurp(kDemo));
        ::chmod(locked.c_str(), 0);
        r = zkplay("", "--info " + locked);
        EXPECT_EQ(r.code, 1);
        EXPECT_EQ(r.err, "zkplay: " + locked + ": permission denied (cannot read it)\n");
    }
}

// Names come from the file: control bytes in them never reach the terminal
// (a name could clear the screen or retitle the window), and the padding of
// a name is no part of it.
TEST_F(ZkplayFiles, NamesAreShownWithoutTheirControlBytes) {
    zktest::ModuleBuilder b(4, 4);
    const int ins = b.addInstrument();
    b.note(0, 0, 0, 48, ins);
    kvb::Module& m = b.module();
    std::snprintf(m.songName, sizeof m.songName, "%s", "ab\x1b]0;x\x07\x1b[2Jcd   ");
    std::snprintf(m.instruments[0].name, sizeof m.instruments[0].name, "%s", "in\x1b[1mst\x9b");
    const std::string song = write(m, "named.zkm");

    Outcome info = zkplay("", "--info " + song);
    ASSERT_EQ(info.code, 0) << info.err;
    EXPECT_EQ(keyValues(info.out)["name"], "ab?]0;x??[2Jcd");
    EXPECT_EQ(keyValues(info.out)["instrument 1"], "in?[1mst?");
    Outcome played = zkplay("", "--seconds 0.1 " + song);
    ASSERT_EQ(played.code, 0) << played.err;
    EXPECT_EQ(played.out.substr(0, played.out.find('\n')),
              song + ": ab?]0;x??[2Jcd, Sound Blaster 16");

    // A name of blanks is no name.
    std::snprintf(m.songName, sizeof m.songName, "%s", "      ");
    const std::string blank = write(m, "blank.zkm");
    played = zkplay("", "--seconds 0.1 " + blank);
    ASSERT_EQ(played.code, 0) << played.err;
    EXPECT_EQ(played.out.substr(0, played.out.find('\n')), blank + ": (no name), Sound Blaster 16");
}

// A signal ignored where zkplay starts (nohup, a script's background job)
// stays ignored: only SIGTERM ends this play.
TEST_F(ZkplayFiles, SignalsIgnoredByTheCallerStayIgnored) {
    Start s = zkplayStart({});
    s.err = Output::IntoOut;
    s.arguments = {"-c", "trap '' HUP INT; exec \"$0\" \"$@\"", binary(), "--device", "none",
                   kDemo};
    s.program = "/bin/sh";
    Process child(s);
    ASSERT_GT(child.pid(), 0);
    ASSERT_TRUE(child.readUntil("position 0/")) << child.out();
    ASSERT_TRUE(child.kill(SIGHUP));
    ASSERT_TRUE(child.kill(SIGINT));
    const std::size_t mark = child.out().size();
    ASSERT_TRUE(child.readUntil("position 1/", mark)) << child.out();
    ASSERT_TRUE(child.kill(SIGTERM));
    EXPECT_EQ(child.finish().code, 143);
}

// Options in all their forms.
TEST_F(ZkplayFiles, OptionFormsAreAccepted) {
    const std::string out = name("forms.wav"), dashed = name("-dashed.zkm");
    spit(dashed, slurp(kDemo));
    Outcome r = zkplay("", "--render=" + out + " --seconds=0.5 --rate=22050 --quiet -- " + dashed);
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(readWav(out).rate, 22050u);
    EXPECT_EQ(readWav(out).data.size(), 11025u * 4);
    r = zkplay("", "--version");
    EXPECT_EQ(r.code, 0);
    EXPECT_EQ(r.out.rfind("zkplay ", 0), 0u);
    // The short forms are the long ones, and the help names them.
    const std::string help = zkplay("", "--help").out;
    for (const auto& [shortForm, longForm] :
         {std::pair{"-h", "--help"}, std::pair{"-V", "--version"}, std::pair{"-q", "--quiet"},
          std::pair{"-f", "--force"}}) {
        EXPECT_NE(help.find(std::string("  ") + shortForm + ", " + longForm + " "),
                  std::string::npos)
            << shortForm;
    }
    EXPECT_EQ(zkplay("", "-h").out, help);
    EXPECT_EQ(zkplay("", "-V").out, r.out);
    r = zkplay("", "--render " + out + " -f -q --seconds 0.25 " + kDemo);
    EXPECT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(readWav(out).data.size(), 11025u * 4);
    // The longest --seconds is a whole day.
    r = zkplay("", "--seconds 86400 --info " + kDemo);
    EXPECT_EQ(r.code, 0) << r.err;
}

// Ctrl-C and SIGTERM end play with the codes shells expect; a render cut
// short leaves the old file as it was and nothing beside it.
TEST_F(ZkplayFiles, SignalsEndWithTheirExitCodes) {
    struct Case {
        int signal;
        int code;
    } cases[] = {{SIGINT, 130}, {SIGTERM, 143}, {SIGHUP, 129}}; // SIGHUP: the terminal closed
    for (const Case& c : cases) {
        Process child(started({"--device", "none", kDemo}));
        ASSERT_GT(child.pid(), 0);
        ASSERT_TRUE(child.readUntil("position 0/")) << child.out();
        ASSERT_TRUE(child.kill(c.signal));
        EXPECT_EQ(child.finish().code, c.code) << c.signal;
    }
    const std::string out = name("interrupted.wav");
    spit(out, "old");
    {
        Process child(started({"--render", out, "--force", "--seconds", "86400", kDemo}));
        ASSERT_GT(child.pid(), 0);
        // Until the render has begun to write its file.
        ASSERT_TRUE(waitUntilWriting(child.pid(), out));
        ASSERT_TRUE(child.kill(SIGINT));
        EXPECT_EQ(child.finish().code, 130);
        EXPECT_EQ(slurp(out), "old");
        EXPECT_EQ(namedTemporariesOf(out).files, 0);
    }

    // A whole song of hours, made in three parts at once: the signal to the
    // program alone ends them all.
    const std::string hours = longSong(200, "hours.zkm");
    Process child(started({"--render", out, "--force", "--jobs", "3", hours}));
    ASSERT_GT(child.pid(), 0);
    ASSERT_TRUE(waitUntilWriting(child.pid(), out));
    // The copies, processes whose parent is the program: one for each part.
    const std::size_t expected = 3;
    std::vector<pid_t> made;
    // However slowly a loaded machine starts them.
    for (int i = 0; i < 4000 && made.size() < expected; ++i) {
        ::usleep(5000);
        made = childrenOf(child.pid());
    }
    EXPECT_EQ(made.size(), expected);
    ASSERT_TRUE(child.kill(SIGINT));
    EXPECT_EQ(child.finish().code, 130);
    EXPECT_EQ(slurp(out), "old");
    EXPECT_EQ(namedTemporariesOf(out).files, 0);
    for (pid_t copy : made)
        EXPECT_TRUE(::kill(copy, 0) != 0 && errno == ESRCH)
            << "the copy " << copy << " is still there";
}

// A copy that is gone before its part is done leaves the rest to the
// program, which renders it alone: the file is what one render gives.
TEST_F(ZkplayFiles, ARenderWhoseCopyDiesIsCompletedAlone) {
    const std::string song = longSong(60, "long.zkm"), out = name("long.wav"),
                      alone = name("alone.wav");
    const std::vector<std::string> options = {"--rate",  "8000",   "--mono", "--8bit",
                                              "--force", "--jobs", "2"};
    std::vector<std::string> arguments = {"--render", out};
    arguments.insert(arguments.end(), options.begin(), options.end());
    arguments.push_back(song);
    Process child(started(arguments));
    ASSERT_GT(child.pid(), 0);
    std::vector<pid_t> made;
    for (int i = 0; i < 20000 && made.empty(); ++i) {
        ::usleep(1000);
        made = childrenOf(child.pid());
    }
    ASSERT_FALSE(made.empty());
    ::kill(made.back(), SIGKILL);
    EXPECT_EQ(child.finish().code, 0);
    Outcome r = zkplay("", "--render " + alone + " --rate 8000 --mono --8bit --force -j 1 " + song);
    ASSERT_EQ(r.code, 0) << r.err;
    const std::string a = slurp(out), b = slurp(alone);
    EXPECT_GT(a.size(), 10000000u);
    EXPECT_TRUE(a == b) << a.size() << " bytes against " << b.size();
}

// A known song converted to MOD and XM: one warning per kind of loss, with
// its count, and the lengths when the copy plays for another time.
TEST_F(ZkplayFiles, ConversionTellsWhatIsLost) {
    zktest::ModuleBuilder b(4, 80);
    int ins = b.addInstrument();
    b.instrument(ins).samples[0].flags |= kvb::SAMPLE_16BIT;
    for (int i = 0; i < 32; ++i)
        b.addInstrument();
    b.note(0, 0, 0, 48, ins).note(0, 1, 1, 0, ins); // note 0 is below MOD's periods
    b.note(0, 8, 0, kvb::NOTE_OFF, 0).note(0, 9, 1, kvb::NOTE_OFF, 0);
    for (int row = 0; row < 3; ++row)
        b.left(0, row, 2, kvb::FX_TREMOR, 0x11); // no MOD form, nor XM volume column
    for (int row = 0; row < 4; ++row)
        b.right(0, row, 3, kvb::FX_S3M_VOLUME_SLIDE, 0x01);
    const std::string song = write(b.module(), "lossy.zkm");

    const std::string mod = name("lossy.mod");
    Outcome r = zkplay("", "--convert " + mod + " " + song);
    ASSERT_EQ(r.code, 0) << r.err;
    const std::string w = "zkplay: warning: " + mod + ": ";
    char lengths[128];
    std::snprintf(lengths, sizeof lengths, "plays 0:%06.3f, the original %s 0:%06.3f",
                  rowsSeconds(64), song.c_str(), rowsSeconds(80));
    EXPECT_EQ(r.err, w + "MOD holds one effect column: 3 commands of the left column dropped\n" +
                         w + "MOD holds 31 samples: 2 instruments beyond them dropped\n" + w +
                         "MOD holds 8-bit sample data: 1 16-bit sample written as bytes\n" + w +
                         "MOD periods hold no lower notes: 1 note out of range raised\n" + w +
                         "MOD has no key off: 2 key offs dropped\n" + w +
                         "MOD has no S3M-only commands: 4 turned into the nearest MOD command\n" +
                         w + "MOD patterns hold 64 rows: 1 pattern cut\n" + w + lengths + "\n");

    const std::string xm = name("lossy.xm");
    r = zkplay("", "--convert " + xm + " " + song);
    ASSERT_EQ(r.code, 0) << r.err;
    const std::string x = "zkplay: warning: " + xm + ": ";
    EXPECT_EQ(r.err, x + "XM's volume column cannot hold 3 left-column commands: dropped\n" + x +
                         "XM has no track panning: 1 instrument takes its tracks' mean panning\n" +
                         x + "XM has no S3M-only commands: 4 turned into the nearest XM command\n");
    // What ZKM holds, it holds whole.
    r = zkplay("", "--convert " + name("lossless.zkm") + " " + song);
    EXPECT_EQ(r.code, 0);
    EXPECT_EQ(r.err, "");
}

// The sequences the main song never reaches: listed with their lengths,
// played on their own.
TEST_F(ZkplayFiles, SubSongsAreListedAndPlayed) {
    zktest::ModuleBuilder b(2, 4);
    buildTwoSequences(b);
    const std::string song = write(b.module(), "two.zkm");
    Outcome r = zkplay("", "--info " + song);
    ASSERT_EQ(r.code, 0) << r.err;
    auto info = keyValues(r.out);
    char first[64], second[64];
    std::snprintf(first, sizeof first, "position 0, 0:%06.3f (%.3f s)", rowsSeconds(8),
                  rowsSeconds(8));
    std::snprintf(second, sizeof second, "position 2, 0:%06.3f (%.3f s)", rowsSeconds(4),
                  rowsSeconds(4));
    EXPECT_EQ(info["sub-songs"], "2");
    EXPECT_EQ(info["sub-song 1"], first);
    EXPECT_EQ(info["sub-song 2"], second);
    r = zkplay("", "--info --json " + song);
    char json[160];
    std::snprintf(json, sizeof json, "\"subSongs\": [{\"start\": 0, \"duration\": %.3f, ",
                  rowsSeconds(8));
    EXPECT_NE(r.out.find(json), std::string::npos) << r.out;

    const std::string sub = name("sub.wav"), start = name("start.wav"), main = name("main.wav");
    ASSERT_EQ(zkplay("", "--render " + sub + " --subsong 2 " + song).code, 0);
    ASSERT_EQ(zkplay("", "--render " + start + " --start 2 " + song).code, 0);
    ASSERT_EQ(zkplay("", "--render " + main + " " + song).code, 0);
    Wav s = readWav(sub), m = readWav(main);
    const double tick = rowsSeconds(1) / 6;
    EXPECT_NEAR(double(s.data.size()) / 4 / 44100, rowsSeconds(4), tick);
    EXPECT_NEAR(double(m.data.size()) / 4 / 44100, rowsSeconds(8), tick);
    EXPECT_EQ(s.data, readWav(start).data);
    EXPECT_NE(s.data, std::string(s.data.size(), '\0'));
    EXPECT_NE(s.data, m.data.substr(0, s.data.size()));
    r = zkplay("", "--render " + name("none.wav") + " --subsong 3 " + song);
    EXPECT_EQ(r.code, 1);
    EXPECT_EQ(r.err, "zkplay: " + song + ": has 2 sub-songs, not 3 (--info lists them)\n");
}

// A load that keeps a module with cut sample data says so and goes on.
TEST_F(ZkplayFiles, TruncatedSamplesAreToldAndPlayed) {
    zktest::ModuleBuilder b(2, 4);
    b.addInstrument();
    b.note(0, 0, 0, 48, 1);
    const std::string xm = write(b.module(), "cut.xm", true);
    std::string bytes = slurp(xm);
    spit(xm, bytes.substr(0, bytes.size() - 100));
    kvb::Module* m = kvb::LoadModule(xm);
    ASSERT_NE(m, nullptr);
    ASSERT_EQ(kvb::FileError, kvb::kSamplesTruncated); // the case this test is about
    kvb::destroyModule(m);
    Outcome r = zkplay("", "--info " + xm);
    EXPECT_EQ(r.code, 0);
    EXPECT_EQ(r.err, "zkplay: warning: " + xm + ": samples data truncated\n");
    EXPECT_EQ(keyValues(r.out)["format"], "XM");
}

// An S3M whose instrument is for AdLib loads without it, and says so.
TEST_F(ZkplayFiles, AdlibInstrumentsAreToldAndSilent) {
    std::string f(96, '\0');
    f.replace(0, 5, "adlib");
    f[28] = 0x1A;
    f[29] = 16;
    f[32] = 1; // one order
    f[34] = 1; // one instrument
    f[36] = 1; // one pattern
    f[42] = 2;
    f.replace(44, 4, "SCRM");
    f[49] = 6;
    f[50] = 125;
    for (int c = 0; c < 32; ++c)
        f[std::size_t(64 + c)] = char(c < 4 ? c : 255);
    f += '\0';                           // order: pattern 0
    f += std::string("\x07\0\x0C\0", 4); // parapointers: instrument at 0x70, pattern at 0xC0
    f.resize(0x70, '\0');
    std::string instrument(80, '\0');
    instrument[0] = 2; // AdLib melody
    instrument.replace(48, 5, "organ");
    instrument.replace(76, 4, "SCRI");
    f += instrument;
    f.resize(0xC0, '\0');
    f += std::string("\x42\0", 2) + std::string(64, '\0');
    const std::string s3m = name("adlib.s3m");
    spit(s3m, f);
    Outcome r = zkplay("", "--info " + s3m);
    EXPECT_EQ(r.code, 0);
    EXPECT_EQ(r.err, "zkplay: warning: " + s3m + ": instruments for AdLib are silent\n");
    EXPECT_EQ(keyValues(r.out)["format"], "S3M");
}

// --solo 1 is --mute on every other track; either differs from the whole song.
TEST_F(ZkplayFiles, MutedAndSoloTracks) {
    const std::string all = name("all.wav"), solo = name("solo.wav"), muted = name("muted.wav");
    ASSERT_EQ(zkplay("", "--render " + all + " --seconds 4 " + kDemo).code, 0);
    ASSERT_EQ(zkplay("", "--render " + solo + " --seconds 4 --solo 1 " + kDemo).code, 0);
    ASSERT_EQ(zkplay("", "--render " + muted + " --seconds 4 --mute 2-32 " + kDemo).code, 0);
    std::string a = readWav(all).data, s = readWav(solo).data;
    EXPECT_EQ(s, readWav(muted).data);
    EXPECT_NE(s, a);
    EXPECT_NE(s, std::string(s.size(), '\0'));
    Outcome r = zkplay("", "--render " + name("x.wav") + " --mute 0 " + kDemo);
    EXPECT_EQ(r.code, 2);
    // A solo track the song does not have leaves it silent: said, as the
    // render goes on. The demo has six tracks.
    const std::string silent = name("silent.wav");
    r = zkplay("", "--render " + silent + " --seconds 1 --solo 9 " + kDemo);
    EXPECT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(r.err, "zkplay: warning: " + kDemo +
                         ": every one of its 6 tracks is silenced (--mute, --solo)\n");
    s = readWav(silent).data;
    EXPECT_EQ(s, std::string(s.size(), '\0'));
    r = zkplay("", "--render " + silent + " --force --seconds 1 --mute 1-5 " + kDemo);
    EXPECT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(r.err, "");
}

// Several files in one call, each into its own output; --loop N plays a song N times.
TEST_F(ZkplayFiles, SeveralFilesAndLoops) {
    zktest::ModuleBuilder b(2, 4);
    buildTwoSequences(b);
    const std::string two = write(b.module(), "two.zkm");
    const std::string folder = name("renders");
    ASSERT_EQ(::mkdir(folder.c_str(), 0700), 0);
    Outcome r = zkplay("", "--render -o " + folder + " --quiet " + kDemo + " " + two);
    ASSERT_EQ(r.code, 0) << r.err;
    const std::string demoOut = folder + "/demo.wav";
    const std::string twoOut =
        folder + "/" + two.substr(two.rfind('/') + 1, two.size() - two.rfind('/') - 5) + ".wav";
    EXPECT_GT(readWav(demoOut).data.size(), 0u);
    Wav once = readWav(twoOut);
    EXPECT_NEAR(double(once.data.size()) / 4 / 44100, rowsSeconds(8), rowsSeconds(1) / 6);
    const std::string numbered = name("n%n.wav");
    r = zkplay("", "--render " + numbered + " --loop 3 --quiet " + two + " " + two);
    ASSERT_EQ(r.code, 0) << r.err;
    std::string third = numbered;
    third.replace(third.find("%n"), 2, "2");
    Wav thrice = readWav(third);
    EXPECT_EQ(thrice.data.size(), 3 * once.data.size());
    EXPECT_EQ(thrice.data.substr(0, once.data.size()), once.data);
    for (const std::string& f :
         {demoOut, twoOut, third, std::string(third).replace(third.size() - 5, 1, "1")})
        std::remove(f.c_str());
    ::rmdir(folder.c_str());
}

// On a terminal the keys steer play and the status line follows.
TEST_F(ZkplayFiles, KeysSteerPlayOnATerminal) {
    Process c(started({"--device", "none", kDemo}, true));
    ASSERT_GT(c.pid(), 0);
    const std::string& seen = c.out();
    ASSERT_TRUE(c.readUntil("> pos 0/5 ")) << seen;
    // Track 1 muted: its meter shows m.
    std::size_t mark = seen.size();
    ASSERT_TRUE(c.type("1"));
    ASSERT_TRUE(c.readUntil("[m", mark)) << seen.substr(mark);
    mark = seen.size();
    ASSERT_TRUE(c.type("\x1b[C"));
    ASSERT_TRUE(c.readUntil("> pos 1/5 ", mark)) << seen.substr(mark);
    // Ten seconds on from position 1 is position 2, and back again.
    mark = seen.size();
    ASSERT_TRUE(c.type("\x1b[A"));
    ASSERT_TRUE(c.readUntil("> pos 2/5 ", mark)) << seen.substr(mark);
    mark = seen.size();
    ASSERT_TRUE(c.type("\x1b[B"));
    ASSERT_TRUE(c.readUntil("> pos 1/5 ", mark)) << seen.substr(mark);
    mark = seen.size();
    ASSERT_TRUE(c.type(" "));
    ASSERT_TRUE(c.readUntil("|| pos 1/5 ", mark)) << seen.substr(mark);
    ASSERT_TRUE(c.type("q"));
    EXPECT_EQ(c.finish().code, 0);
    // The status line carries speed/tempo and the song's total time.
    EXPECT_NE(seen.find("speed 6/"), std::string::npos);
    EXPECT_NE(seen.find("/0:38 "), std::string::npos);
}

// Reading, rendering, converting and silent play never load SDL; the SDL
// audio device loads it when it opens.
TEST_F(ZkplayFiles, SdlIsLoadedOnlyForTheAudioDevice) {
    struct Case {
        std::string environment, arguments;
        bool loadsSdl;
    } cases[] = {
        {"", "--info " + kDemo, false},
        {"", "--render /dev/null --seconds 1 " + kDemo, false},
        {"", "--convert " + name("copy.xm") + " " + kDemo, false},
        {"", "--device none --seconds 0.2 " + kDemo, false},
        {"ZK_AUDIO=sdl SDL_AUDIODRIVER=dummy", "--device none --seconds 0.2 " + kDemo, true},
    };
    for (const Case& c : cases) {
        Outcome r = zkplay("LD_DEBUG=files " + c.environment, c.arguments);
        EXPECT_EQ(r.code, 0) << c.arguments;
        EXPECT_EQ(r.err.find("libSDL2") != std::string::npos, c.loadsSdl)
            << c.environment << " " << c.arguments;
    }
}

// The shell's completion: after an option that takes a value it offers that
// value's words or nothing; after --loop, whose count is optional, the files
// (zkplay --loop song.xm is the usual form).
TEST_F(ZkplayFiles, CompletionOffersWhatEachPlaceTakes) {
    const std::string library = "/usr/share/bash-completion/bash_completion";
    if (!std::filesystem::exists(library)) GTEST_SKIP() << "no bash-completion here";
    const std::string folder = name("completion");
    ASSERT_TRUE(std::filesystem::create_directory(folder));
    spit(folder + "/song.xm", slurp(kDemo));
    struct Case {
        std::string line; // the words before the one being completed, which is empty
        std::string offered;
    } cases[] = {
        {"zkplay", "song.xm"},
        {"zkplay --loop", "song.xm"},
        {"zkplay --loop=2", "song.xm"},
        {"zkplay --seconds", ""},
        {"zkplay --interp", "nearest linear cubic sinc"},
    };
    for (const Case& c : cases) {
        Start s;
        s.program = "/bin/bash";
        s.folder = folder;
        s.arguments = {"-c", "source " + library + "; source " + ZK_SOURCE_DIR +
                                 "/data/completion/zkplay; COMP_WORDS=(" + c.line +
                                 " ''); COMP_CWORD=$((${#COMP_WORDS[@]} - 1)); COMP_LINE='" +
                                 c.line + " '; COMP_POINT=${#COMP_LINE}; _zkplay zkplay '' " +
                                 "\"${COMP_WORDS[COMP_CWORD-1]}\"; echo ${COMPREPLY[*]}"};
        s.environment = {
            {"PATH", std::filesystem::path(binary()).parent_path().string() + ":/usr/bin:/bin"}};
        Outcome r = run(s);
        EXPECT_EQ(r.code, 0) << c.line << ": " << r.err;
        EXPECT_EQ(r.out, c.offered + "\n") << c.line;
    }
    std::filesystem::remove_all(folder);
}

// What goes to standard output is the product of --info, --help and
// --version: a full disk under it is a failure, not a success.
TEST_F(ZkplayFiles, AFullStandardOutputFails) {
    if (!std::filesystem::exists("/dev/full")) GTEST_SKIP() << "no /dev/full here";
    for (const std::vector<std::string>& arguments : {std::vector<std::string>{"--info", kDemo},
                                                      {"--info", "--json", kDemo},
                                                      {"--help"},
                                                      {"--version"}}) {
        Start s = zkplayStart(arguments);
        s.out = Output::File;
        s.outFile = "/dev/full";
        Outcome r = run(s);
        EXPECT_EQ(r.code, 1) << arguments[0];
        EXPECT_EQ(r.err, "zkplay: -: cannot write: No space left on device\n") << arguments[0];
    }
}

// A wavetable card mixes at its own rate: a render through it asked for
// another says so, and the file holds the card's rate.
TEST_F(ZkplayFiles, ACardsOwnRateIsTold) {
    const std::string out = name("card.wav");
    Outcome r = zkplay("", "--render " + out + " --device gus --rate 22050 --seconds 0.5 " + kDemo);
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(r.err, "zkplay: the Gravis Ultrasound plays at 44100 Hz\n");
    EXPECT_EQ(readWav(out).rate, 44100u);
    r = zkplay("", "--render " + out + " --force --quiet --device gus --rate 22050 --seconds 0.5 " +
                       kDemo);
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(r.err, "");
    // At the rate asked for: nothing to tell.
    r = zkplay("", "--render " + out + " --force --device gus --seconds 0.5 " + kDemo);
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(r.err, "");
}
