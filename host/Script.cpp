#include "host/Script.h"

#include <cctype>
#include <cmath>
#include <csignal>
#include <cstring>
#include <fstream>
#include <sstream>

#include <unistd.h>

namespace host {

namespace {

constexpr pc::u8 kLeftShift = 0x2A, kCtrl = 0x1D, kAlt = 0x38;
constexpr pc::Time kKeyHold = 20 * pc::kMillisecond;   // a key press lasts this long
constexpr pc::Time kTypePitch = 40 * pc::kMillisecond; // between typed characters
constexpr pc::Time kClickHold = 50 * pc::kMillisecond;
constexpr pc::Time kDoubleClickGap = 80 * pc::kMillisecond;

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
constexpr const char* kShiftedRows[] = {"!@#$%^&*()_+", "QWERTYUIOP{}", "ASDFGHJKL:\"~",
                                        "|ZXCVBNM<>?"};
constexpr pc::u8 kRowStarts[] = {0x02, 0x10, 0x1E, 0x2B};

bool characterKey(char c, ScriptKey& key) {
    // The keypad gives these without Shift, as the command keys expect.
    if (c == '*') return key = ScriptKey{0x37, false}, true;
    if (c == '+') return key = ScriptKey{0x4E, false}, true;
    if (c == ' ') return key = ScriptKey{0x39, false}, true;
    for (int r = 0; r < 4; ++r) {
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
        if (i >= line.size() || line[i] == '#') break;
        std::size_t start = i;
        if (line[i] == '"') {
            ++i;
            while (i < line.size() && line[i] != '"')
                ++i;
            if (i < line.size()) ++i;
        } else {
            // A quoted character may be a blank or '#': take it whole.
            while (i < line.size() && !std::isspace(static_cast<unsigned char>(line[i]))) {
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
    key.shift = key.shift || shift;
    key.ctrl = ctrl;
    key.alt = alt;
    return true;
}

bool parseScript(const std::string& text, std::vector<ScriptEvent>& events, std::string& error) {
    events.clear();
    std::istringstream in(text);
    std::string line;
    int number = 0;
    double last = 0;
    auto bad = [&](const std::string& why) {
        error = "line " + std::to_string(number) + ": " + why;
        return false;
    };
    while (std::getline(in, line)) {
        ++number;
        if (!line.empty() && line.back() == '\r') line.pop_back();
        std::vector<std::string> w = words(line);
        if (w.empty()) continue;
        char* end = nullptr;
        double seconds = std::strtod(w[0].c_str(), &end);
        if (end == w[0].c_str() || *end || !std::isfinite(seconds) || seconds < 0)
            return bad("bad time \"" + w[0] + "\"");
        if (seconds < last) return bad("time goes back");
        if (seconds > 24 * 3600) return bad("time too large");
        last = seconds;
        if (w.size() < 2) return bad("no verb");
        ScriptEvent e;
        e.time = pc::Time(std::llround(seconds * double(pc::kSecond)));
        e.line = number;
        const std::string& verb = w[1];
        auto number2 = [&](std::size_t i, int& v) {
            if (i >= w.size()) return false;
            char* e2 = nullptr;
            long n = std::strtol(w[i].c_str(), &e2, 10);
            if (*e2 || e2 == w[i].c_str() || n < 0 || n > 4095) return false;
            v = int(n);
            return true;
        };
        if (verb == "key" || verb == "down" || verb == "up") {
            e.verb = verb == "key"    ? ScriptEvent::Verb::Key
                     : verb == "down" ? ScriptEvent::Verb::Down
                                      : ScriptEvent::Verb::Up;
            if (w.size() != 3) return bad(verb + " needs one key name");
            ScriptKey k;
            if (!scriptKey(w[2], k)) return bad("unknown key \"" + w[2] + "\"");
            e.keys.push_back(k);
        } else if (verb == "type") {
            e.verb = ScriptEvent::Verb::Type;
            if (w.size() != 3 || w[2].size() < 2 || w[2].front() != '"' || w[2].back() != '"')
                return bad("type needs a text in double quotes");
            for (char c : w[2].substr(1, w[2].size() - 2)) {
                ScriptKey k;
                if (!characterKey(c, k)) return bad(std::string("cannot type '") + c + "'");
                e.keys.push_back(k);
            }
        } else if (verb == "move" || verb == "press" || verb == "release" || verb == "click" ||
                   verb == "dclick") {
            e.verb = verb == "move"      ? ScriptEvent::Verb::Move
                     : verb == "press"   ? ScriptEvent::Verb::Press
                     : verb == "release" ? ScriptEvent::Verb::Release
                     : verb == "click"   ? ScriptEvent::Verb::Click
                                         : ScriptEvent::Verb::DoubleClick;
            bool buttons = e.verb == ScriptEvent::Verb::Press ||
                           e.verb == ScriptEvent::Verb::Release ||
                           e.verb == ScriptEvent::Verb::Click;
            if (w.size() < 4 || w.size() > (buttons ? 5u : 4u))
                return bad(verb + " needs X Y" + (buttons ? " [button]" : ""));
            if (!number2(2, e.x) || !number2(3, e.y)) return bad("bad coordinates");
            if (w.size() == 5 && !parseButton(w[4], e.button))
                return bad("unknown button \"" + w[4] + "\"");
        } else if (verb == "shot") {
            e.verb = ScriptEvent::Verb::Shot;
            if (w.size() != 3) return bad("shot needs a file name");
            e.file = w[2];
        } else if (verb == "signal") {
            e.verb = ScriptEvent::Verb::Signal;
            if (w.size() != 3) return bad("signal needs a signal name");
            for (const NamedSignal& n : kSignals)
                if (w[2] == n.name || w[2] == std::string("SIG") + n.name) e.signal = n.signal;
            if (e.signal == 0) return bad("unknown signal \"" + w[2] + "\"");
        } else if (verb == "drop") {
            e.verb = ScriptEvent::Verb::Drop;
            if (w.size() != 3) return bad("drop needs a file name");
            e.file = w[2];
        } else if (verb == "quit") {
            e.verb = ScriptEvent::Verb::Quit;
            if (w.size() != 2) return bad("quit takes nothing");
        } else {
            return bad("unknown verb \"" + verb + "\"");
        }
        events.push_back(std::move(e));
    }
    return true;
}

bool loadScript(const std::string& path, std::vector<ScriptEvent>& events, std::string& error) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        error = "cannot read " + path;
        return false;
    }
    std::ostringstream text;
    text << in.rdbuf();
    return parseScript(text.str(), events, error);
}

pc::Time scheduleScript(const std::vector<ScriptEvent>& events, const ScriptTargets& t) {
    pc::Machine& m = *t.machine;
    pc::Time start = m.now(), last = start;
    auto at = [&](pc::Time when, std::function<void()> fn) {
        last = std::max(last, when);
        m.schedule(when, std::move(fn));
    };
    pc::KeyboardController* kb = t.keyboard;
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
            at(when, [mouse, e] { mouse->hostMove(e.x, e.y); });
            break;
        case ScriptEvent::Verb::Press:
            buttons(when, e.x, e.y, e.button);
            break;
        case ScriptEvent::Verb::Release:
            buttons(when, e.x, e.y, 0);
            break;
        case ScriptEvent::Verb::Click:
            buttons(when, e.x, e.y, e.button);
            buttons(when + kClickHold, e.x, e.y, 0);
            break;
        case ScriptEvent::Verb::DoubleClick:
            buttons(when, e.x, e.y, 1);
            buttons(when + kClickHold / 2, e.x, e.y, 0);
            buttons(when + kDoubleClickGap, e.x, e.y, 1);
            buttons(when + kDoubleClickGap + kClickHold / 2, e.x, e.y, 0);
            break;
        case ScriptEvent::Verb::Shot:
        case ScriptEvent::Verb::Drop: {
            auto take = e.verb == ScriptEvent::Verb::Shot ? t.shot : t.drop;
            std::string file = e.file;
            at(when, [take, file] {
                if (take) take(file);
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
        case ScriptEvent::Verb::Quit: {
            auto quit = t.quit;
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
