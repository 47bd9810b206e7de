// Where the program finds the files that come with it. In the build folder
// they lie beside the program; an installed program (PREFIX\BIN\ZKTRACK) has
// its manuals in PREFIX\SHARE\ZKTRACK\ and keeps its configuration in the
// user's configuration folder, whether or not its own folder can be written.
#pragma once

#include <string>

namespace zk {

// NAME.EXT beside the program, as the DOS program looks for it.
std::string besideProgram(const char* programPath, const char* nameAndExtension);
// NAME.EXT in the data folder of the prefix the program is installed in.
std::string installedDataFile(const char* programPath, const char* nameAndExtension);
// True when the program runs from an installed prefix: no manual lies
// beside it, and the prefix's data folder has one.
bool runsInstalled(const char* programPath);

// The argument vector, kept for the parts that look for files beside the program.
void setProgramArguments(int count, char** arguments);
int programArgumentCount();
char** programArguments();

} // namespace zk
