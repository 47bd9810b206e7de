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

} // namespace zkplay
