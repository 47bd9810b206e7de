/*
 * Lists the current directory for a file window and moves between drives and folders. listFolder
 * runs a plain search for the directories and then one titled search per mask, so the titles come
 * through the cache behind findFirstWithTitle. The path helpers turn a path into its long-name
 * form for showing or keeping, and back into a DOS path, falling back to the input when that
 * fails. SavedFolder builds on them to return to the starting place.
 */
#include "gui/FolderListing.h"

#include "gui/LongNameCache.h"

#include "pc/Dos.h"
#include "pc/DosNames.h"

#include <algorithm>
#include <cctype>
#include <set>

namespace gui {

namespace {

// "TUNE.MOD" is listed as "Tune.mod".
std::string listedName(const char* dosName) {
    // The loop starts at index 1, so the first character stays as DOS gave it.
    std::string s = dosName;
    for (std::size_t i = 1; i < s.size(); ++i)
        s[i] = char(std::tolower(static_cast<unsigned char>(s[i])));
    return s;
}

// The DOS lists the entry under an alias of its host name, and the user
// could not tell it from its neighbours: its own name is shown instead.
bool aliased(const pc::dos::FindData& f) {
    // A long name that differs only in case is no alias: "Tune.mod" in capitals equals TUNE.MOD,
    // so the DOS name is listed.
    return pc::dos::longNamesOffered() && !f.longName.empty() &&
           pc::dos::upperCase(f.longName) != f.name;
}

} // namespace

std::vector<FileEntry> listFolder(const std::string& masks, std::size_t limit) {
    std::vector<FileEntry> entries;
    pc::dos::FindData f;
    for (bool more = pc::dos::findFirst("*.*",
                                        pc::dos::kDirectory | pc::dos::kHidden | pc::dos::kSystem |
                                            pc::dos::kReadOnly | pc::dos::kArchive,
                                        f);
         more; more = pc::dos::findNext(f)) {
        // Leaving before findNext has reported the end means the search is still open, so it is
        // closed here.
        if (entries.size() >= limit) {
            pc::dos::findClose(f);
            break;
        }
        // ".." passes this test and is listed, which gives the user the way up.
        if (!(f.attributes & pc::dos::kDirectory) || std::string(f.name) == ".") continue;
        entries.push_back(FileEntry{"[" + std::string(f.name) + "]", "", -1,
                                    aliased(f) ? "[" + f.longName + "]" : std::string()});
    }
    auto byName = [](const FileEntry& a, const FileEntry& b) { return a.shown() < b.shown(); };
    std::sort(entries.begin(), entries.end(), byName);
    // Marks where the files begin, so that the second sort leaves the directories in front.
    std::size_t directories = entries.size();

    std::set<std::string> seen;
    std::size_t pos = 0;
    while (pos <= masks.size() && entries.size() < limit) {
        std::size_t cut = masks.find(' ', pos);
        std::string mask =
            masks.substr(pos, cut == std::string::npos ? std::string::npos : cut - pos);
        // A last mask moves pos past size(), which ends the loop. With "*.MOD *.XM" the cut is 5
        // and pos becomes 6, then 11 against a size of 10. Doubled blanks give empty masks,
        // skipped below.
        pos = cut == std::string::npos ? masks.size() + 1 : cut + 1;
        if (mask.empty()) continue;
        TitledEntry e;
        for (bool more = findFirstWithTitle(
                 mask, pc::dos::kReadOnly | pc::dos::kHidden | pc::dos::kSystem | pc::dos::kArchive,
                 e);
             more; more = findNextWithTitle(e)) {
            if (entries.size() >= limit) {
                endTitledSearch(e);
                break;
            }
            if (e.find.attributes & (pc::dos::kDirectory | pc::dos::kVolumeLabel)) continue;
            // The DOS name is the key, since it is unique within the folder while masks may
            // overlap.
            if (!seen.insert(e.find.name).second) continue;
            entries.push_back(FileEntry{listedName(e.find.name), e.title.substr(0, 32),
                                        i32(e.find.size),
                                        aliased(e.find) ? e.find.longName : std::string()});
        }
    }
    std::sort(entries.begin() + std::ptrdiff_t(directories), entries.end(), byName);
    return entries;
}

std::string drivePath(int drive) {
    return std::string(1, char('A' + drive)) + ":" + pc::dos::currentDirectory(drive);
}

std::string currentPath() {
    return drivePath(pc::dos::currentDrive());
}

int driveOf(const std::string& path) {
    if (path.size() >= 2 && path[1] == ':')
        return std::toupper(static_cast<unsigned char>(path[0])) - 'A';
    // A path without a drive letter belongs to the current drive; "c:\SONGS" gives 2, as A: is 0.
    return pc::dos::currentDrive();
}

bool driveReadable(int drive) {
    return pc::dos::driveExists(drive) && !pc::dos::currentDirectory(drive).empty();
}

std::vector<int> readableDrives() {
    std::vector<int> drives;
    for (int drive = 0; drive < 26; ++drive)
        if (driveReadable(drive)) drives.push_back(drive);
    return drives;
}

bool enterPath(const std::string& path) {
    int drive = driveOf(path);
    // DOS keeps a current directory for each drive, so changing directory on another drive does
    // not switch to it. The drive stays switched even when the directory then fails.
    if (driveReadable(drive)) pc::dos::setCurrentDrive(drive);
    return pc::dos::changeDirectory(path);
}

std::string shownPath(const std::string& path) {
    std::string shown = pc::dos::longNamesOffered() ? pc::dos::longPath(path) : "";
    return shown.empty() ? path : shown;
}

std::string keptFolder(const std::string& path) {
    std::string kept = path.empty() ? "" : pc::dos::longPath(path);
    return kept.empty() ? path : kept;
}

std::string dosFolder(const std::string& kept) {
    std::string path = kept.empty() ? "" : pc::dos::fullPath(kept);
    return path.empty() ? kept : path;
}

// Kept by the folders' own names, or the files written after the restore
// could land in a newcomer that took the alias over.
SavedFolder::SavedFolder()
    : drive_(pc::dos::currentDrive()), directory_(keptFolder(drivePath(drive_))) {}

void SavedFolder::restore() {
    // The destructor calls this too, so after an explicit restore() a later move by the program is
    // not undone.
    if (restored_) return;
    restored_ = true;
    pc::dos::setCurrentDrive(drive_);
    pc::dos::changeDirectory(directory_);
}

} // namespace gui
