// Fuzz target: the scripted-input parser, and what it schedules played on a
// headless machine.
#include "host/Script.h"
#include "host/Headless.h"

#include "fuzz/FuzzFiles.h"

#include <string>
#include <vector>

// The bytes go through the parser, its promises are checked with require, and a script whose last
// event comes within 30 seconds is then scheduled on a HeadlessPc.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    std::vector<host::ScriptEvent> events;
    std::string error;
    if (!host::parseScript(text, events, error)) {
        zkfuzz::require(error.rfind("line ", 0) == 0, "an error names its line");
        zkfuzz::require(events.empty(), "a refused script leaves no events");
        return 0;
    }
    pc::Time last = 0;
    int line = 0;
    std::size_t typed = 0;
    for (const host::ScriptEvent& e : events) {
        zkfuzz::require(e.time >= last, "times never go back");
        zkfuzz::require(e.line > line, "one event a line");
        if (e.verb == host::ScriptEvent::Verb::Type) {
            zkfuzz::require(e.keys.size() <= host::kLongestTypedText, "a typed text is short");
            typed += e.keys.size();
        }
        last = e.time;
        line = e.line;
    }
    zkfuzz::require(typed <= host::kMostTypedInAll, "a script types little in all");
    // Short scripts are played, their shots and signals kept from the host.
    if (last > 30 * pc::kSecond) return 0;
    // Declared before t, which keeps plain pointers to its machine, keyboard and mouse.
    host::HeadlessPc pc;
    host::ScriptTargets t;
    t.machine = &pc.machine();
    t.keyboard = &pc.keyboard();
    t.mouse = &pc.mouse();
    t.shot = [](const std::string&) { return true; };
    t.drop = [](const std::string&) {};
    t.signal = [](int) {};
    t.quit = [] {};
    const pc::Time end = host::scheduleScript(events, t);
    // Runs one second past the end that scheduleScript returns, so what the last event sets off is
    // played too.
    pc.machine().advance(end + pc::kSecond);
    return 0;
}
