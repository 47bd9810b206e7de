/*
 * Turns a text script into timed calls on the virtual machine. loadScript reads the file within a
 * size limit and hands it to parseScript, which splits each line into words, checks the time,
 * finds the verb in a table and lets that row's reader fill a ScriptEvent. scheduleScript then
 * turns the events into callbacks on the machine's clock, one event often giving several, such as
 * a press and its release. Bad syntax is thus refused before anything is scheduled, while a
 * screenshot that fails is reported only when its time comes.
 */
#include "host/Script.h"

#include <cctype>
#include <csignal>
#include <cstring>
#include <fstream>

#include <unistd.h>

namespace host {

namespace {

constexpr pc::u8 kLeftShift = 0x2A, kCtrl = 0x1D, kAlt = 0x38;
constexpr pc::Time kKeyHold = 20 * pc::kMillisecond;   // a key press lasts this long
// Longer than kKeyHold, so a typed key and its Shift are up again before the next go down: presses
// at 0, 40 and 80 ms, releases at 20, 60 and 100 ms.
constexpr pc::Time kTypePitch = 40 * pc::kMillisecond; // between typed characters
constexpr pc::Time kClickHold = 50 * pc::kMillisecond;
// Runs from the first press to the second, and has to exceed half of kClickHold, when the first
// press ends.
constexpr pc::Time kDoubleClickGap = 80 * pc::kMillisecond;

// A key found by its name alone. scriptKey works out quoted characters and F1 to F10 before it
// searches these; F11 and F12 are listed because their codes do not follow on from F10's 0x44.
struct NamedScan {
    const char* name;
    pc::u8 scan;
    bool extended;
};
// name, set-1 scan code, 0xE0 prefix
constexpr NamedScan kNamedKeys[] = {
    {"Esc", 0x01, false},      {"Enter", 0x1C, false},  {"Backspace", 0x0E, false},
    {"Tab", 0x0F, false},      {"Space", 0x39, false},  {"Insert", 0x52, true},
    {"Delete", 0x53, true},    {"Home", 0x47, true},    {"End", 0x4F, true},
    {"PgUp", 0x49, true},      {"Page up", 0x49, true}, {"PgDn", 0x51, true},
    {"Page down", 0x51, true}, {"Up", 0x48, true},      {"Down", 0x50, true},
    {"Left", 0x4B, true},      {"Right", 0x4D, true},   {"F11", 0x57, false},
    {"F12", 0x58, false},
};

struct NamedSignal {
    const char* name;
    int signal;
};
constexpr NamedSignal kSignals[] = {
    {"HUP", SIGHUP},   {"INT", SIGINT},   {"QUIT", SIGQUIT}, {"KILL", SIGKILL},
    {"TERM", SIGTERM}, {"USR1", SIGUSR1}, {"USR2", SIGUSR2}, {"XFSZ", SIGXFSZ},
};

// The US keyboard: characters on their keys, unshifted and shifted.
constexpr const char* kRows[] = {"1234567890-=", "qwertyuiop[]", "asdfghjkl;'`", "\\zxcvbnm,./"};
// Each string must match its partner in kRows position for position, since the offset in either
// gives the same scan code.
constexpr const char* kShiftedRows[] = {"!@#$%^&*()_+", "QWERTYUIOP{}", "ASDFGHJKL:\"~",
                                        "|ZXCVBNM<>?"};
// The scan code of each row's first character; the others follow one by one, so 'e', third in the
// second row, is 0x10 + 2 = 0x12.
constexpr pc::u8 kRowStarts[] = {0x02, 0x10, 0x1E, 0x2B};

// Finds the key that types `c` and sets Shift where the character needs it. `key` is written only
// on success; a character in none of the rows, such as a tab, gives false.
bool characterKey(char c, ScriptKey& key) {
    // The keypad gives these without Shift, as the command keys expect.
    if (c == '*') return key = ScriptKey{0x37, false}, true;
    if (c == '+') return key = ScriptKey{0x4E, false}, true;
    if (c == ' ') return key = ScriptKey{0x39, false}, true;
    for (int r = 0; r < 4; ++r) {
        // strchr also finds the zero that ends the string, so a zero character has to be ruled out
        // by testing `c` itself.
        if (const char* at = std::strchr(kRows[r], c); at && c) {
            key = ScriptKey{pc::u8(kRowStarts[r] + (at - kRows[r])), false};
            return true;
        }
        if (const char* at = std::strchr(kShiftedRows[r], c); at && c) {
            key = ScriptKey{pc::u8(kRowStarts[r] + (at - kShiftedRows[r])), false};
            key.shift = true;
            return true;
        }
    }
    return false;
}

bool equalNoCase(const std::string& a, const char* b) {
    if (a.size() != std::strlen(b)) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(a[i])) !=
            std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}

// Something must follow the prefix: "Shift+" alone does not match, so stripping a prefix never
// leaves an empty name.
bool startsWithNoCase(const std::string& s, const char* prefix) {
    std::size_t n = std::strlen(prefix);
    return s.size() > n && equalNoCase(s.substr(0, n), prefix);
}

bool parseButton(const std::string& word, pc::u16& button) {
    if (word.empty() || word == "left")
        button = 1;
    else if (word == "right")
        button = 2;
    else if (word == "middle")
        button = 4;
    else
        return false;
    return true;
}

// Splits a line into words; a quoted text ("..." or '...') is one word with
// its quotes.
std::vector<std::string> words(const std::string& line) {
    std::vector<std::string> out;
    std::size_t i = 0;
    while (i < line.size()) {
        while (i < line.size() && std::isspace(static_cast<unsigned char>(line[i])))
            ++i;
        // A '#' begins a comment only where a word would begin; in the middle of a word, as in
        // a#b, it is an ordinary character.
        if (i >= line.size() || line[i] == '#') break;
        std::size_t start = i;
        // There are no escapes: the next double quote ends the text. Without one the word runs to
        // the end of the line, and readText refuses it for the missing quote.
        if (line[i] == '"') {
            ++i;
            while (i < line.size() && line[i] != '"')
                ++i;
            if (i < line.size()) ++i;
        } else {
            // A quoted character may be a blank or '#': take it whole.
            while (i < line.size() && !std::isspace(static_cast<unsigned char>(line[i]))) {
                // Steps over quote, character and quote at once, which keeps Ctrl+' ' in one word.
                // An apostrophe with no partner two places on counts as a plain character.
                if (line[i] == '\'' && i + 2 < line.size() && line[i + 2] == '\'')
                    i += 3;
                else
                    ++i;
            }
        }
        out.push_back(line.substr(start, i - start));
    }
    return out;
}

} // namespace

// Strips the modifier prefixes, in whatever order they come, then tries a quoted character, F1 to
// F10 and the named keys in turn. `key` is changed only when the name is known.
bool scriptKey(const std::string& full, ScriptKey& key) {
    std::string name = full;
    bool shift = false, ctrl = false, alt = false;
    for (;;) {
        if (startsWithNoCase(name, "Shift+"))
            shift = true, name = name.substr(6);
        else if (startsWithNoCase(name, "Ctrl+"))
            ctrl = true, name = name.substr(5);
        else if (startsWithNoCase(name, "Alt+"))
            alt = true, name = name.substr(4);
        else
            break;
    }
    bool found = false;
    if (name.size() == 3 && name[0] == '\'' && name[2] == '\'') {
        found = characterKey(name[1], key);
        // With Ctrl or Alt a letter names its key, as 'Q' in Ctrl+'Q'.
        if (found && (ctrl || alt) && std::isalpha(static_cast<unsigned char>(name[1])))
            key.shift = false;
    } else if ((name[0] == 'F' || name[0] == 'f') && name.size() >= 2 && name.size() <= 3 &&
               std::isdigit(static_cast<unsigned char>(name[1]))) {
        int n = std::atoi(name.c_str() + 1);
        // F5 gives 0x3B + 4 = 0x3F.
        if (n >= 1 && n <= 10) key = ScriptKey{pc::u8(0x3B + n - 1), false}, found = true;
    }
    if (!found)
        for (const NamedScan& k : kNamedKeys)
            if (equalNoCase(name, k.name)) {
                key = ScriptKey{k.scan, k.extended};
                found = true;
                break;
            }
    if (!found) return false;
    // Joins a written Shift+ to the Shift the character itself needs, so Ctrl+'Q' goes without
    // Shift and Ctrl+Shift+'Q' with it.
    key.shift = key.shift || shift;
    key.ctrl = ctrl;
    key.alt = alt;
    return true;
}

namespace {

constexpr pc::Time kLongestScript = 24 * 3600 * pc::kSecond;

// Seconds as plain decimals ("2", "0.25", "1."); no signs, exponents or hex,
// so that a time reads as a person would read it. Null when good, else why not.
const char* parseTime(const std::string& word, pc::Time& time) {
    // `digits` counts on both sides of the point, which lets "1." and ".5" through but not "."
    // alone.
    std::size_t i = 0, n = word.size(), digits = 0;
    bool large = false;
    pc::Time whole = 0;
    for (; i < n && std::isdigit(static_cast<unsigned char>(word[i])); ++i, ++digits) {
        // Past the limit the digits are still read, so that a stray character after them is
        // reported as a bad time, but no longer added, which keeps `whole` from overflowing.
        if (!large) whole = whole * 10 + (word[i] - '0');
        large = large || whole * pc::kSecond > kLongestScript;
    }
    pc::Time fraction = 0;
    if (i < n && word[i] == '.') {
        pc::Time scale = pc::kSecond;
        // Integer steps keep the fraction free of binary rounding: ".25" adds 2 tenths and then 5
        // hundredths of kSecond.
        for (++i; i < n && std::isdigit(static_cast<unsigned char>(word[i])); ++i, ++digits) {
            scale /= 10; // digits below a nanosecond count for nothing
            fraction += (word[i] - '0') * scale;
        }
    }
    if (i != n || digits == 0) return "bad time";
    // The sum is tested as well because a fraction can go over on top of the full limit: 86400
    // passes, 86400.5 does not.
    if (large || whole * pc::kSecond + fraction > kLongestScript) return "time too large";
    time = whole * pc::kSecond + fraction;
    return nullptr;
}

// A coordinate: decimal digits, 0..4095.
bool parseCoordinate(const std::string& word, int& v) {
    // Four digits at most keep `n` within 9999; leading zeros count towards the four. `v` is set
    // only when the whole word is good.
    if (word.empty() || word.size() > 4) return false;
    int n = 0;
    for (char c : word) {
        if (!std::isdigit(static_cast<unsigned char>(c))) return false;
        n = n * 10 + (c - '0');
    }
    if (n > 4095) return false;
    v = n;
    return true;
}

using Words = std::vector<std::string>;
using Verb = ScriptEvent::Verb;

// Each reader takes the words after the verb; it returns "" when they are
// good, else why not.
std::string readKey(const std::string& verb, const Words& a, ScriptEvent& e) {
    if (a.size() != 1) return verb + " needs one key name";
    ScriptKey k;
    if (!scriptKey(a[0], k)) return "unknown key \"" + a[0] + "\"";
    // scheduleScript takes keys[0] for key, down and up without a test, so exactly one key has to
    // be stored here.
    e.keys.push_back(k);
    return "";
}

std::string readText(const std::string&, const Words& a, ScriptEvent& e) {
    if (a.size() != 1 || a[0].size() < 2 || a[0].front() != '"' || a[0].back() != '"')
        return "type needs a text in double quotes";
    // The two quotes do not count towards the limit.
    if (a[0].size() - 2 > kLongestTypedText)
        return "type takes at most " + std::to_string(kLongestTypedText) + " characters";
    // Each character is looked up now, so that one the keyboard cannot type fails with its line
    // number instead of in mid-run. An empty text is accepted and presses nothing.
    for (char c : a[0].substr(1, a[0].size() - 2)) {
        ScriptKey k;
        if (!characterKey(c, k)) return std::string("cannot type '") + c + "'";
        e.keys.push_back(k);
    }
    return "";
}

std::string readPoint(const std::string& verb, const Words& a, ScriptEvent& e) {
    if (a.size() != 2) return verb + " needs X Y";
    if (!parseCoordinate(a[0], e.x) || !parseCoordinate(a[1], e.y)) return "bad coordinates";
    return "";
}

std::string readPointAndButton(const std::string& verb, const Words& a, ScriptEvent& e) {
    if (a.size() < 2 || a.size() > 3) return verb + " needs X Y [button]";
    if (!parseCoordinate(a[0], e.x) || !parseCoordinate(a[1], e.y)) return "bad coordinates";
    // With no third word e.button keeps its initial 1, the left button.
    if (a.size() == 3 && !parseButton(a[2], e.button)) return "unknown button \"" + a[2] + "\"";
    return "";
}

std::string readFile(const std::string& verb, const Words& a, ScriptEvent& e) {
    if (a.size() != 1) return verb + " needs a file name";
    e.file = a[0];
    return "";
}

std::string readSignal(const std::string& verb, const Words& a, ScriptEvent& e) {
    if (a.size() != 1) return verb + " needs a signal name";
    // Names are compared exactly: TERM and SIGTERM are known, term is not. e.signal starts at 0,
    // which no row holds, and so shows afterwards whether a name matched.
    for (const NamedSignal& n : kSignals)
        if (a[0] == n.name || a[0] == std::string("SIG") + n.name) e.signal = n.signal;
    if (e.signal == 0) return "unknown signal \"" + a[0] + "\"";
    return "";
}

// Bytes for the MIDI input, as a keyboard sends them: "midi 90 3C 64".
std::string readMidi(const std::string& verb, const Words& a, ScriptEvent& e) {
    if (a.empty()) return verb + " needs bytes in hexadecimal";
    for (const std::string& b : a) {
        // The digits are checked first because stoul would also take a sign, and throws where it
        // finds no number. Two digits at most keep the value within a byte: "90" gives 144, "7"
        // gives 7.
        if (b.empty() || b.size() > 2 || !std::isxdigit(static_cast<unsigned char>(b[0])) ||
            (b.size() == 2 && !std::isxdigit(static_cast<unsigned char>(b[1]))))
            return "bad MIDI byte \"" + b + "\"";
        e.bytes.push_back(pc::u8(std::stoul(b, nullptr, 16)));
    }
    return "";
}

std::string readNothing(const std::string& verb, const Words& a, ScriptEvent&) {
    return a.empty() ? "" : verb + " takes nothing";
}

// One verb of the script language. The reader is handed the verb as written because several verbs
// share a reader, and its message has to name the right one.
struct VerbRule {
    const char* name;
    Verb verb;
    std::string (*read)(const std::string& verb, const Words& arguments, ScriptEvent& e);
};
// name, event, reader of its arguments
constexpr VerbRule kVerbs[] = {
    {"key", Verb::Key, readKey},
    {"down", Verb::Down, readKey},
    {"up", Verb::Up, readKey},
    {"type", Verb::Type, readText},
    {"move", Verb::Move, readPoint},
    {"press", Verb::Press, readPointAndButton},
    {"release", Verb::Release, readPointAndButton},
    {"click", Verb::Click, readPointAndButton},
    {"dclick", Verb::DoubleClick, readPoint},
    {"shot", Verb::Shot, readFile},
    {"drop", Verb::Drop, readFile},
    {"signal", Verb::Signal, readSignal},
    {"midi", Verb::Midi, readMidi},
    {"quit", Verb::Quit, readNothing},
};

} // namespace

// Goes through the text line by line and stops at the first bad line. `events` is emptied at the
// start and again on failure, so a false return never leaves part of a script in it.
bool parseScript(const std::string& text, std::vector<ScriptEvent>& events, std::string& error) {
    events.clear();
    std::size_t at = 0;
    int number = 0;
    pc::Time last = 0;
    std::size_t typed = 0;
    auto bad = [&](const std::string& why) {
        error = "line " + std::to_string(number) + ": " + why;
        events.clear();
        return false;
    };
    while (at < text.size()) {
        std::size_t end = text.find('\n', at);
        if (end == std::string::npos) end = text.size();
        ++number;
        // Measured before the line is copied and split, so an overlong one costs no more memory. A
        // carriage return at its end counts too.
        if (end - at > kLongestLine)
            return bad("longer than " + std::to_string(kLongestLine) + " characters");
        std::string line = text.substr(at, end - at);
        at = end + 1;
        if (!line.empty() && line.back() == '\r') line.pop_back();
        Words w = words(line);
        // Blank and comment lines have already been counted in `number`, so messages name the line
        // an editor shows.
        if (w.empty()) continue;
        ScriptEvent e;
        if (const char* why = parseTime(w[0], e.time))
            return bad(std::string(why) + " \"" + w[0] + "\" (seconds, as 2 or 0.5)");
        // Equal times are accepted, so several events may share one moment.
        if (e.time < last) return bad("time goes back");
        last = e.time;
        if (w.size() < 2) return bad("no verb");
        e.line = number;
        const VerbRule* rule = nullptr;
        for (const VerbRule& r : kVerbs)
            if (w[1] == r.name) rule = &r;
        if (!rule) return bad("unknown verb \"" + w[1] + "\"");
        e.verb = rule->verb;
        // Relies on the check for a verb above: with a single word, begin() + 2 would lie past the
        // end.
        std::string why = rule->read(w[1], Words(w.begin() + 2, w.end()), e);
        if (!why.empty()) return bad(why);
        // The total is limited as well as each text, since a typed character becomes two scheduled
        // calls, or four with Shift; 64 * 1024 characters thus make at most 262144 calls.
        typed += e.verb == Verb::Type ? e.keys.size() : 0;
        if (typed > kMostTypedInAll)
            return bad("more than " + std::to_string(kMostTypedInAll) + " characters typed in all");
        events.push_back(std::move(e));
    }
    return true;
}

// When the file cannot be read or is too large, `events` stays as it was passed in; otherwise
// parseScript empties it first.
bool loadScript(const std::string& path, std::vector<ScriptEvent>& events, std::string& error) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        error = "cannot read " + path;
        return false;
    }
    // One byte more than is allowed, so a file over the limit shows by filling the buffer, and its
    // size need not be known beforehand.
    std::string text(kLargestScriptFile + 1, '\0');
    in.read(text.data(), std::streamsize(text.size()));
    // A file shorter than the buffer, the usual case, sets the stream's eof and fail bits; only
    // the bad bit means a read error.
    if (in.bad()) {
        error = "cannot read " + path;
        return false;
    }
    text.resize(std::size_t(in.gcount()));
    if (text.size() > kLargestScriptFile) {
        error = "larger than " + std::to_string(kLargestScriptFile / (1024 * 1024)) + " MB";
        return false;
    }
    return parseScript(text, events, error);
}

// Event times count from the machine's time at this call. The callbacks run later, so they hold
// copies of what they need from `events` and `t`; the keyboard and mouse are held by pointer and
// must still exist then. t.machine must be set.
pc::Time scheduleScript(const std::vector<ScriptEvent>& events, const ScriptTargets& t) {
    pc::Machine& m = *t.machine;
    pc::Time start = m.now(), last = start;
    auto at = [&](pc::Time when, std::function<void()> fn) {
        // The last line need not end last: 100 characters typed from 1 s finish at 1 + 99 * 0.04 +
        // 0.02 = 4.98 s, after an event at 2 s. An empty script returns the current time.
        last = std::max(last, when);
        m.schedule(when, std::move(fn));
    };
    pc::KeyboardController* kb = t.keyboard;
    // The calls of one edge share one time, so their order rests on the machine running equal
    // times in the order they were scheduled. Modifiers go with each key: typing "AB" releases
    // Shift between the two letters.
    auto keyEdge = [&](pc::Time when, const ScriptKey& k, bool down) {
        // Modifiers go down before the key and up after it.
        if (down) {
            if (k.shift) at(when, [kb] { kb->hostKey(kLeftShift, false, true); });
            if (k.ctrl) at(when, [kb] { kb->hostKey(kCtrl, false, true); });
            if (k.alt) at(when, [kb] { kb->hostKey(kAlt, false, true); });
            at(when, [kb, k] { kb->hostKey(k.scan, k.extended, true); });
        } else {
            at(when, [kb, k] { kb->hostKey(k.scan, k.extended, false); });
            if (k.alt) at(when, [kb] { kb->hostKey(kAlt, false, false); });
            if (k.ctrl) at(when, [kb] { kb->hostKey(kCtrl, false, false); });
            if (k.shift) at(when, [kb] { kb->hostKey(kLeftShift, false, false); });
        }
    };
    pc::MouseDriver* mouse = t.mouse;
    // The move comes first, so that the buttons change at the new position, and one callback does
    // both, so no other scheduled event falls between them.
    auto buttons = [&](pc::Time when, int x, int y, pc::u16 b) {
        at(when, [mouse, x, y, b] {
            mouse->hostMove(x, y);
            mouse->hostButtons(b);
        });
    };
    for (const ScriptEvent& e : events) {
        pc::Time when = start + e.time;
        switch (e.verb) {
        case ScriptEvent::Verb::Key:
            keyEdge(when, e.keys[0], true);
            keyEdge(when + kKeyHold, e.keys[0], false);
            break;
        case ScriptEvent::Verb::Down:
            // The modifiers stay down with the key until a later event releases them, as an up
            // line with the same name does.
            keyEdge(when, e.keys[0], true);
            break;
        case ScriptEvent::Verb::Up:
            keyEdge(when, e.keys[0], false);
            break;
        case ScriptEvent::Verb::Type:
            for (std::size_t i = 0; i < e.keys.size(); ++i) {
                keyEdge(when + pc::Time(i) * kTypePitch, e.keys[i], true);
                keyEdge(when + pc::Time(i) * kTypePitch + kKeyHold, e.keys[i], false);
            }
            break;
        case ScriptEvent::Verb::Move:
            // Copies the whole event, since the caller's vector may be gone when this runs.
            at(when, [mouse, e] { mouse->hostMove(e.x, e.y); });
            break;
        case ScriptEvent::Verb::Press:
            buttons(when, e.x, e.y, e.button);
            break;
        case ScriptEvent::Verb::Release:
            // Hands over 0 as the button state, whichever button the line names.
            buttons(when, e.x, e.y, 0);
            break;
        case ScriptEvent::Verb::Click:
            buttons(when, e.x, e.y, e.button);
            buttons(when + kClickHold, e.x, e.y, 0);
            break;
        case ScriptEvent::Verb::DoubleClick:
            // Left button only: pressed at 0 ms, released at 25, pressed at 80 and released at
            // 105.
            buttons(when, e.x, e.y, 1);
            buttons(when + kClickHold / 2, e.x, e.y, 0);
            buttons(when + kDoubleClickGap, e.x, e.y, 1);
            buttons(when + kDoubleClickGap + kClickHold / 2, e.x, e.y, 0);
            break;
        case ScriptEvent::Verb::Shot: {
            auto shot = t.shot;
            auto failed = t.failed;
            std::string file = e.file;
            int line = e.line;
            // A failed shot does not stop the script; the line number is carried along so that the
            // message can name its step.
            at(when, [shot, failed, file, line] {
                if (shot && !shot(file) && failed) failed(line, "cannot write " + file);
            });
            break;
        }
        case ScriptEvent::Verb::Drop: {
            auto drop = t.drop;
            std::string file = e.file;
            // Calling an empty std::function throws, so an optional target is tested first and its
            // event does nothing when it is unset.
            at(when, [drop, file] {
                if (drop) drop(file);
            });
            break;
        }
        case ScriptEvent::Verb::Signal: {
            auto send = t.signal;
            int signal = e.signal;
            at(when, [send, signal] {
                if (send)
                    send(signal);
                else
                    ::kill(::getpid(), signal);
            });
            break;
        }
        case ScriptEvent::Verb::Midi: {
            auto midi = t.midi;
            std::vector<pc::u8> bytes = e.bytes;
            at(when, [midi, bytes] {
                if (midi) midi(bytes);
            });
            break;
        }
        case ScriptEvent::Verb::Quit: {
            auto quit = t.quit;
            // Lines after a quit are scheduled all the same; this only calls the target.
            at(when, [quit] {
                if (quit) quit();
            });
            break;
        }
        }
    }
    return last;
}

} // namespace host
