// The program's entry: its three texts (common/ProgramTexts), the banner,
// the help option.
#pragma once

#include "tracker/frame/CommandLine.h"

namespace zk {

// The console the entry writes to before the graphics screen exists.
struct Console {
    void (*clear)();                 // clear the text screen
    void (*print)(const char* text); // a message, followed by a newline
};

// The help text, exactly as printed (print adds the trailing newline).
extern const char* const HELP_TEXT;

// Steps of the entry in their order: texts (the identification becomes the
// sound library's), banner, arguments kept, help. Returns the exit code when
// the program ends here (the help option), -1 to go on with start-up.
int programEntry(int count, char** arguments, const Console& console);

} // namespace zk
