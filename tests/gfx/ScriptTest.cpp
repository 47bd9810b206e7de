// Scripted input as the host reads it: what each line becomes, what a bad
// line is told, and when the steps happen on the machine.
#include "host/Script.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <unistd.h>

namespace {

using host::ScriptEvent;
using Verb = ScriptEvent::Verb;

// Each case is parsed as a small script of its own. The event is compared field by field, so a
// verb that fills in something it has no use for is caught as well.
TEST(Script, LinesBecomeTimedEvents) {
    const struct {
        const char* line;
        // The parser works to the nanosecond: 0.123456789 seconds must come out as exactly
        // 123456789. The cases ".5" and "1." show that either side of the point may be left out,
        // and "007" that leading zeros do not change the base.
        pc::Time time;
        Verb verb;
        // A typed text gives one key for each character, blanks included, so "Hi there" makes 8.
        // Mouse, signal, drop and quit lines leave the list empty.
        std::size_t keys; // keys of the event
        int x, y;
        // The button is 1 unless the line names another one: right gives 2 and middle gives 4.
        // Lines that have nothing to do with the mouse carry the 1 too.
        pc::u16 button;
        int signal;
    } cases[] = {
        {"0 key Esc", 0, Verb::Key, 1, 0, 0, 1, 0},
        {"2 down Shift+F3", 2 * pc::kSecond, Verb::Down, 1, 0, 0, 1, 0},
        {"0.25 up 'q'", 250 * pc::kMillisecond, Verb::Up, 1, 0, 0, 1, 0},
        {".5 type \"Hi there\"", 500 * pc::kMillisecond, Verb::Type, 8, 0, 0, 1, 0},
        {"1. move 639 479", pc::kSecond, Verb::Move, 0, 639, 479, 1, 0},
        {"0.123456789 press 4095 0 right", 123456789, Verb::Press, 0, 4095, 0, 2, 0},
        {"3 release 1 2 middle", 3 * pc::kSecond, Verb::Release, 0, 1, 2, 4, 0},
        {"3 click 10 20   # a comment", 3 * pc::kSecond, Verb::Click, 0, 10, 20, 1, 0},
        {"4 dclick 7 8", 4 * pc::kSecond, Verb::DoubleClick, 0, 7, 8, 1, 0},
        {"86400 signal TERM", 86400 * pc::kSecond, Verb::Signal, 0, 0, 0, 1, SIGTERM},
        {"1 signal SIGINT", pc::kSecond, Verb::Signal, 0, 0, 0, 1, SIGINT},
        {"1 signal HUP", pc::kSecond, Verb::Signal, 0, 0, 0, 1, SIGHUP},
        {"5 drop song.xm", 5 * pc::kSecond, Verb::Drop, 0, 0, 0, 1, 0},
        {"007 quit", 7 * pc::kSecond, Verb::Quit, 0, 0, 0, 1, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        std::vector<ScriptEvent> events;
        std::string error;
        ASSERT_TRUE(
            host::parseScript(std::string("# first line\n\n") + c.line + "\r\n", events, error))
            << error;
        // This stops the test at once on a wrong count, because events[0] is read next.
        ASSERT_EQ(events.size(), 1u);
        const ScriptEvent& e = events[0];
        EXPECT_EQ(e.time, c.time);
        EXPECT_EQ(e.verb, c.verb);
        EXPECT_EQ(e.line, 3);
        EXPECT_EQ(e.keys.size(), c.keys);
        EXPECT_EQ(e.x, c.x);
        EXPECT_EQ(e.y, c.y);
        EXPECT_EQ(e.button, c.button);
        EXPECT_EQ(e.signal, c.signal);
    }
}

TEST(Script, ABadLineIsRefusedNamingItsLine) {
    // One character over the limit here and exactly at the limit below, so that the two together
    // pin down where the refusal starts.
    const std::string longText(host::kLongestTypedText + 1, 'a');
    const std::string longestText(host::kLongestTypedText, 'a');
    // The fixed parts add 11 characters to a name that already fills the limit, so the line as a
    // whole is too long.
    const std::string longLine = "1 shot " + std::string(host::kLongestLine, 'x') + ".png";
    std::string manyTexts; // each text within the limit, too many of them together
    for (std::size_t n = 0; n <= host::kMostTypedInAll / host::kLongestTypedText; ++n)
        manyTexts += "1 type \"" + longestText + "\"\n";
    const struct {
        std::string script;
        const char* error; // the start of the message
    } cases[] = {
        // Times are plain decimal seconds.
        {"0x10 key Esc\n", "line 1: bad time \"0x10\""},
        {"1e3 key Esc\n", "line 1: bad time"},
        {"-1 key Esc\n", "line 1: bad time"},
        {"+1 key Esc\n", "line 1: bad time"},
        {"inf key Esc\n", "line 1: bad time"},
        {"nan key Esc\n", "line 1: bad time"},
        {". key Esc\n", "line 1: bad time"},
        {"1.2.3 key Esc\n", "line 1: bad time"},
        {"1,5 key Esc\n", "line 1: bad time"},
        {"86400.000000001 key Esc\n", "line 1: time too large"},
        {"99999999999999999999999 key Esc\n", "line 1: time too large"},
        {"2 key Esc\n1 key Esc\n", "line 2: time goes back"},
        {"1\n", "line 1: no verb"},
        {"1 jump 3 4\n", "line 1: unknown verb \"jump\""},
        {"1 key\n", "line 1: key needs one key name"},
        {"1 key Escape\n", "line 1: unknown key \"Escape\""},
        {"1 type hello\n", "line 1: type needs a text in double quotes"},
        {"1 type \"caf\xe9\"\n", "line 1: cannot type"},
        {"1 type \"" + longText + "\"\n", "line 1: type takes at most 1024 characters"},
        {manyTexts, "line 65: more than 65536 characters typed in all"},
        {longLine + "\n", "line 1: longer than 4096 characters"},
        {"1 move 3\n", "line 1: move needs X Y"},
        {"1 move 4096 0\n", "line 1: bad coordinates"},
        {"1 move +3 4\n", "line 1: bad coordinates"},
        {"1 click 3 4 left right\n", "line 1: click needs X Y [button]"},
        {"1 click 3 4 side\n", "line 1: unknown button \"side\""},
        {"1 shot\n", "line 1: shot needs a file name"},
        {"1 drop a.xm b.xm\n", "line 1: drop needs a file name"},
        {"1 signal\n", "line 1: signal needs a signal name"},
        {"1 signal NOPE\n", "line 1: unknown signal \"NOPE\""},
        {"1 signal 15\n", "line 1: unknown signal \"15\""},
        {"1 quit now\n", "line 1: quit takes nothing"},
    };
    for (const auto& c : cases) {
        // Some scripts here are thousands of characters long, so only their beginning goes into
        // the trace.
        SCOPED_TRACE(c.script.substr(0, 60));
        std::vector<ScriptEvent> events;
        std::string error;
        EXPECT_FALSE(host::parseScript(c.script, events, error));
        // Searching backwards from position 0 can match only at the very start, so this asks
        // whether the message begins with the expected text.
        EXPECT_EQ(error.rfind(c.error, 0), 0u) << error;
        EXPECT_TRUE(events.empty());
    }
    // At the limits themselves the lines are good.
    std::vector<ScriptEvent> events;
    std::string error;
    EXPECT_TRUE(host::parseScript("86400 type \"" + longestText + "\"\n", events, error)) << error;
}

TEST(Script, AFileLargerThanTheLimitIsRefused) {
    // The process id keeps test runs going on side by side from writing the same file.
    const std::string path =
        ::testing::TempDir() + "zkscript_" + std::to_string(::getpid()) + ".txt";
    const std::string line = "1 key Esc\n";
    for (std::size_t size : {host::kLargestScriptFile, host::kLargestScriptFile + 1}) {
        SCOPED_TRACE(size);
        {
            // The stream lives in a block of its own so that it is closed, and its data written
            // out, before the size is checked and the script loaded. Binary mode keeps each
            // newline a single byte.
            std::ofstream out(path, std::ios::binary);
            // A few events, then lines of blanks up to the size.
            std::string text = line + line + line;
            // With the newline this is 4001 bytes, below the 4096 a line may have, so a refusal
            // can only come from the size of the file.
            const std::string blanks = std::string(4000, ' ') + "\n";
            while (text.size() + blanks.size() <= size)
                text += blanks;
            // At most 4000 bytes are left to fill here, and single newlines bring the file to the
            // exact size.
            text += std::string(size - text.size(), '\n');
            out << text;
        }
        ASSERT_EQ(std::filesystem::file_size(path), size);
        std::vector<ScriptEvent> events;
        std::string error;
        bool read = host::loadScript(path, events, error);
        if (size <= host::kLargestScriptFile) {
            EXPECT_TRUE(read) << error;
            EXPECT_EQ(events.size(), 3u);
        } else {
            EXPECT_FALSE(read);
            EXPECT_EQ(error, "larger than 4 MB");
        }
    }
    // With the file gone, the same path now serves for the case of a file that cannot be opened.
    std::remove(path.c_str());
    std::vector<ScriptEvent> events;
    std::string error;
    EXPECT_FALSE(host::loadScript(path, events, error));
    EXPECT_EQ(error, "cannot read " + path);
}

// Shots, signals and quits happen at their moment of machine time; a shot
// that cannot be written is told with its line.
TEST(Script, StepsHappenAtTheirTimeAndFailuresNameTheirLine) {
    pc::Machine machine;
    machine.makeCurrent();
    std::vector<ScriptEvent> events;
    std::string error;
    ASSERT_TRUE(host::parseScript("1 shot good.png\n2 shot bad.png\n2.5 signal TERM\n3 quit\n",
                                  events, error))
        << error;
    // Times are kept as absolute machine time and made relative to the start only when they are
    // compared.
    struct Seen {
        std::string what;
        pc::Time at;
    };
    std::vector<Seen> seen;
    host::ScriptTargets t;
    t.machine = &machine;
    // Returning false for bad.png is what makes the script call failed with the line of that step.
    t.shot = [&](const std::string& file) {
        seen.push_back({"shot " + file, machine.now()});
        return file == "good.png";
    };
    t.failed = [&](int line, const std::string& what) {
        seen.push_back({"failed " + std::to_string(line) + " " + what, machine.now()});
    };
    t.signal = [&](int s) { seen.push_back({"signal " + std::to_string(s), machine.now()}); };
    t.quit = [&] { seen.push_back({"quit", machine.now()}); };
    const pc::Time start = machine.now();
    // The return value is the moment of the last step: the quit at 3 seconds, counted from the
    // machine time at scheduling.
    EXPECT_EQ(host::scheduleScript(events, t), start + 3 * pc::kSecond);
    // Running well past the last step would also bring out one that happens twice or too late.
    machine.advance(start + 10 * pc::kSecond);
    const std::vector<std::pair<std::string, pc::Time>> expected = {
        {"shot good.png", pc::kSecond},
        {"shot bad.png", 2 * pc::kSecond},
        {"failed 2 cannot write bad.png", 2 * pc::kSecond},
        {"signal " + std::to_string(SIGTERM), 2500 * pc::kMillisecond},
        {"quit", 3 * pc::kSecond},
    };
    // The loop below indexes the expected list by the number of steps seen, so the two lengths
    // must agree first.
    ASSERT_EQ(seen.size(), expected.size());
    for (std::size_t i = 0; i < seen.size(); ++i) {
        EXPECT_EQ(seen[i].what, expected[i].first);
        EXPECT_EQ(seen[i].at - start, expected[i].second) << seen[i].what;
    }
}

} // namespace
