// The running program's own file, as the kernel knows it.
#pragma once

#include <string>

namespace host {

// "/usr/bin/zktrack" whatever the program was started as ("zktrack" through
// PATH, a relative path, a symbolic link); "" if it cannot be read.
std::string programPath();
// The folder that holds it, without the last slash.
std::string programDirectory();

} // namespace host
