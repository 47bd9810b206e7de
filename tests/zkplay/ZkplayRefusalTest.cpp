// What zkplay refuses to read or to write, and the shapes of what it writes
// for scripts: a render never lands on a module, a file that only carries a
// module's extension is no module, --json has one shape, outputs of inputs
// that share a name stay apart.
#include "zkplay/ZkplayRun.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

using namespace zkplaytest;

namespace {

class ZkplayRefusals : public ::testing::Test {
  protected:
    void TearDown() override {
        for (auto f = made_.rbegin(); f != made_.rend(); ++f)
            if (std::remove(f->c_str()) != 0) ::rmdir(f->c_str());
    }
    std::string name(const std::string& n) {
        made_.push_back(temp(n));
        return made_.back();
    }
    std::string copyOfDemo(const std::string& n) {
        std::string path = name(n);
        spit(path, slurp(kDemo));
        return path;
    }
    std::vector<std::string> made_;
};

bool exists(const std::string& path) {
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0;
}

std::string firstLine(const std::string& text) {
    return text.substr(0, text.find('\n'));
}

// A WAV file of a second of a tone: what people name song.mod by mistake.
std::string toneWav() {
    std::string data;
    for (int i = 0; i < 8000; ++i) {
        short v = short((i % 40 < 20) ? 8000 : -8000);
        data += char(v & 0xFF);
        data += char((v >> 8) & 0xFF);
    }
    auto u32 = [](unsigned v) {
        return std::string{char(v & 0xFF), char((v >> 8) & 0xFF), char((v >> 16) & 0xFF),
                           char((v >> 24) & 0xFF)};
    };
    std::string fmt = u32(16) + std::string("\x01\x00\x01\x00", 4) + u32(8000) + u32(16000) +
                      std::string("\x02\x00\x10\x00", 4);
    return "RIFF" + u32(unsigned(36 + data.size())) + "WAVE" + "fmt " + fmt + "data" +
           u32(unsigned(data.size())) + data;
}

} // namespace

// A render goes nowhere near a module: not over a name with a module's or an
// instrument's extension, not over one of its inputs (through a link or
// not), --force or no --force; a conversion not over its own input.
TEST_F(ZkplayRefusals, OutputsNeverReplaceModules) {
    const std::string song = copyOfDemo("song.zkm"), other = copyOfDemo("other.s3m");
    const std::string original = slurp(song);
    const std::string link = name("link.wav"), hard = name("hard.wav"), linkXm = name("link.xm");
    ASSERT_EQ(::symlink(song.c_str(), link.c_str()), 0);
    ASSERT_EQ(::link(song.c_str(), hard.c_str()), 0);
    ASSERT_EQ(::symlink(song.c_str(), linkXm.c_str()), 0);
    struct Case {
        std::string arguments;
        std::string refused; // the name the message starts with
    } cases[] = {
        // What openmpt123's users type: two modules after --render.
        {"--render " + other + " " + song, other},
        {"--render " + other + " --force " + song, other},
        {"--render " + other, other}, // no other file: still the module's name first
        {"--force --render=" + song + " " + song, song},
        {"--render " + link + " --force " + song, link},
        {"--render " + hard + " --force " + song, hard},
        {"--render " + name("%s.xm") + " " + song + " " + other, temp("%s.xm")},
        {"--convert " + song + " --force " + song, song},
        {"--convert " + linkXm + " --force " + song, linkXm},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.arguments);
        Outcome r = zkplay("", c.arguments);
        EXPECT_EQ(r.code, 2);
        EXPECT_EQ(r.err.rfind("zkplay: " + c.refused + ": ", 0), 0u) << r.err;
        EXPECT_EQ(slurp(song), original);
        EXPECT_EQ(slurp(other), original);
    }
    // No new file of any module or instrument kind is made, whatever its case.
    for (const char* ext : {".zkm", ".mod", ".nst", ".s3m", ".xm", ".zki", ".xi", ".s3i", ".XM"}) {
        const std::string out = name(std::string("new") + ext);
        Outcome r = zkplay("", "--render " + out + " --seconds 0.1 " + song);
        EXPECT_EQ(r.code, 2) << ext;
        EXPECT_EQ(firstLine(r.err).rfind("zkplay: " + out + ": has a module's extension", 0), 0u)
            << r.err;
        EXPECT_FALSE(exists(out)) << ext;
    }
}

// --render takes its name as every option takes its value; a lone - among
// the words is standard output, wherever it stands.
TEST_F(ZkplayRefusals, RenderNamesItsOutputAsEveryOption) {
    const std::string song = copyOfDemo("plain.zkm");
    const std::string reference = name("reference.raw");
    Outcome r = zkplay("", "--render=" + reference + " --raw --seconds 0.5 " + song);
    ASSERT_EQ(r.code, 0) << r.err;
    const std::string expected = slurp(reference);
    ASSERT_EQ(expected.size(), 22050u * 4);
    for (const std::string& arguments :
         {"--render --raw - --seconds 0.5 " + song, "--raw --render - --seconds 0.5 " + song,
          "--render --raw --seconds 0.5 " + song + " -"}) {
        r = zkplay("", arguments); // standard output is a pipe
        EXPECT_EQ(r.code, 0) << arguments << r.err;
        EXPECT_EQ(r.out, expected) << arguments;
    }
}

// A file that is no module is refused as such, whatever its extension, in
// every mode, and a render of it leaves nothing behind.
TEST_F(ZkplayRefusals, NonModulesAreNoModules) {
    const std::string wav = toneWav();
    for (const char* n : {"tone.mod", "tone.xm", "tone.s3m", "tone.zkm", "tone_bare"}) {
        const std::string file = name(n);
        spit(file, wav);
        const std::string out = name(std::string(n) + ".wav");
        for (const std::string& arguments :
             {"--info " + file, "--device none --seconds 0.1 " + file,
              "--render " + out + " " + file}) {
            SCOPED_TRACE(arguments);
            Outcome r = zkplay("", arguments);
            EXPECT_EQ(r.code, 1);
            EXPECT_EQ(r.err, "zkplay: " + file + ": not a module (a WAV file)\n");
            EXPECT_FALSE(exists(out));
        }
    }
    const std::string text = name("notes.xm");
    spit(text, std::string(4000, 'x'));
    Outcome r = zkplay("", "--info " + text);
    EXPECT_EQ(r.code, 1);
    EXPECT_EQ(r.err, "zkplay: " + text + ": not a module\n");
}

// A file too short to show a format is no module under any extension; one
// that shows its format and ends early is that format, cut.
TEST_F(ZkplayRefusals, ShortFilesAreNoModules) {
    struct Case {
        const char* name;
        std::string bytes;
        const char* reason;
    };
    const Case cases[] = {
        {"short.mod", "hello\n", "not a module"},
        {"short.s3m", "hello\n", "not a module"},
        {"short.xm", "hello\n", "not a module"},
        {"short.zkm", "hello\n", "not a module"},
        {"short_bare", "hello\n", "not a module"},
        {"tiny.xm", "hi\n", "not a module (3 bytes)"},
        {"cut.xm", "Extended Module: cut", "header truncated"},
        {"cut.zkm", "ZKMM cut", "header truncated"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string file = name(c.name);
        spit(file, c.bytes);
        Outcome r = zkplay("", "--info " + file);
        EXPECT_EQ(r.code, 1);
        EXPECT_EQ(r.err, "zkplay: " + file + ": " + c.reason + "\n");
    }
}

// --info --json gives an array for one file as for several, each file an
// object in the order given; a file that fails leaves the array whole.
TEST_F(ZkplayRefusals, JsonHasOneShape) {
    const std::string a = copyOfDemo("a.zkm"), b = copyOfDemo("b.zkm");
    const std::string missing = temp("missing.zkm");
    struct Case {
        std::vector<std::string> files;
        std::vector<std::string> listed;
    } cases[] = {
        {{a}, {a}},
        {{a, b}, {a, b}},
        {{b, missing, a}, {b, a}},
        {{missing}, {}},
    };
    for (const Case& c : cases) {
        std::string arguments = "--info --json";
        for (const std::string& f : c.files)
            arguments += " " + f;
        SCOPED_TRACE(arguments);
        Outcome r = zkplay("", arguments);
        EXPECT_EQ(r.code, c.listed.size() == c.files.size() ? 0 : 1);
        ASSERT_GE(r.out.size(), 3u);
        EXPECT_EQ(r.out.front(), '[');
        EXPECT_EQ(r.out.substr(r.out.size() - 2), "]\n");
        std::size_t at = 0, objects = 0;
        for (const std::string& f : c.listed) {
            std::size_t found = r.out.find("{\"file\": \"" + f + "\"", at);
            ASSERT_NE(found, std::string::npos) << r.out;
            // Objects are separated by commas, and only they.
            if (objects++) {
                EXPECT_EQ(r.out.substr(found - 2, 2), ",\n");
            }
            at = found + 1;
        }
        EXPECT_EQ(r.out.find("{\"file\": ", at), std::string::npos) << r.out;
    }
}

// Two inputs of one name rendered into one folder, or through %s, get an
// output each; nothing is written over the other.
TEST_F(ZkplayRefusals, SameNamesGetOutputsOfTheirOwn) {
    const std::string one = name("one"), two = name("two"), folder = name("out");
    for (const std::string& d : {one, two, folder})
        ASSERT_EQ(::mkdir(d.c_str(), 0700), 0);
    const std::string first = one + "/song.zkm", second = two + "/song.zkm";
    spit(first, slurp(kDemo));
    spit(second, slurp(kDemo));
    made_.push_back(first);
    made_.push_back(second);
    struct Case {
        std::string render;
        std::vector<std::string> expected;
    } cases[] = {
        {"--render -o " + folder, {folder + "/song.wav", folder + "/song-2.wav"}},
        {"--render " + folder + "/%s.wav", {folder + "/song.wav", folder + "/song-2.wav"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.render);
        // Without --force: an output met twice would be refused the second time.
        Outcome r = zkplay("", c.render + " --quiet --seconds 0.25 " + first + " " + second);
        EXPECT_EQ(r.code, 0) << r.err;
        for (const std::string& f : c.expected) {
            EXPECT_EQ(readWav(f).data.size(), 11025u * 4) << f;
            std::remove(f.c_str());
        }
    }
    // A folder typed with its slash names the outputs as one without it.
    Outcome r = zkplay("", "--render -o " + folder + "/ --seconds 0.25 " + first + " " + second);
    EXPECT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(r.err, "zkplay: " + first + " -> " + folder + "/song.wav\nzkplay: " + second +
                         " -> " + folder + "/song-2.wav\n");
    for (const std::string& f : {folder + "/song.wav", folder + "/song-2.wav"})
        std::remove(f.c_str());
}
