// zkplay's messages: every line on stderr starts with "zkplay: " and names
// the file it is about.
#pragma once

#include <string>

namespace zkplay {

void report(const std::string& text);                          // zkplay: TEXT
void report(const std::string& file, const std::string& text); // zkplay: FILE: TEXT
void warn(const std::string& file, const std::string& text);   // zkplay: warning: FILE: TEXT
// A library text as a reason after "FILE: ": a small first letter, no period.
std::string reason(const std::string& text);
// A name read from a module, for the terminal: up to its end or a zero byte,
// without the blanks that pad it, each control byte shown as '?' so that no
// file can send the terminal its own commands.
std::string shownName(const char* name);

} // namespace zkplay
