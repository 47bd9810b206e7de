/*
 * Derives file paths from the program's own path and tells the two folder layouts apart by probing
 * for the manual. The check tries the program's folder first, then the prefix's data folder, where
 * an empty path means no prefix was found. The argument vector is kept in the shared app state as
 * the caller's pointer, not a copy, so it must outlive its readers.
 */
#include "tracker/common/ProgramFiles.h"

#include "pc/Dos.h"
#include "tracker/common/AppState.h"

namespace zk {

namespace dos = pc::dos;

namespace {

constexpr const char* kManual = "ZK_ENG.TXT";

// "C:\PREFIX\BIN\ZKTRACK" gives "C:\PREFIX\" (the folder above the program's).
std::string prefixOf(const char* programPath) {
    dos::PathParts parts = dos::splitPath(dos::fullPath(programPath ? programPath : ""));
    std::string folder = parts.directory;
    // The trailing separator goes first, or the search below would stop at it: "\PREFIX\BIN\"
    // becomes "\PREFIX\BIN", which is then cut to "\PREFIX\".
    if (!folder.empty() && (folder.back() == '\\' || folder.back() == '/')) folder.pop_back();
    std::size_t up = folder.find_last_of("\\/");
    if (up == std::string::npos) return "";
    return parts.drive + folder.substr(0, up + 1);
}

} // namespace

std::string besideProgram(const char* programPath, const char* nameAndExtension) {
    dos::PathParts parts = dos::splitPath(programPath ? programPath : "");
    dos::PathParts file = dos::splitPath(nameAndExtension);
    parts.name = file.name;
    parts.extension = file.extension;
    return dos::makePath(parts);
}

std::string installedDataFile(const char* programPath, const char* nameAndExtension) {
    std::string prefix = prefixOf(programPath);
    if (prefix.empty()) return "";
    return prefix + "SHARE\\ZKTRACK\\" + nameAndExtension;
}

bool runsInstalled(const char* programPath) {
    // A manual beside the program decides at once, even if the prefix has one too.
    if (dos::exists(besideProgram(programPath, kManual))) return false;
    std::string installed = installedDataFile(programPath, kManual);
    return !installed.empty() && dos::exists(installed);
}

void setProgramArguments(int count, char** arguments) {
    app().commandLine.count = count;
    app().commandLine.arguments = arguments;
}
int programArgumentCount() {
    return app().commandLine.count;
}
char** programArguments() {
    return app().commandLine.arguments;
}

} // namespace zk
