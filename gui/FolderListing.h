// The current directory as the file windows list it (its directories, then
// the files that match the masks, with their titles and sizes), and the
// drive and directory moves they make, with the drive and directory found
// put back afterwards.
#pragma once

#include "gui/Types.h"

#include <cstddef>
#include <limits>
#include <string>
#include <vector>

namespace gui {

struct FileEntry {
    std::string name;  // "[DIR]" for a directory, else "Name.ext"
    std::string title; // empty for directories
    i32 size = 0;      // -1 for a directory
    // The entry's own host name ("[Sub folder]" for a directory) when the DOS
    // offers long names and the DOS name is only an alias of it; else empty.
    std::string longName;
    bool directory() const { return size < 0; }
    const std::string& shown() const { return longName.empty() ? name : longName; }
};

// The directories of the current directory but ".", then the files that
// match any of `masks` (separated by blanks; a file matched twice is listed
// once), each part sorted by its shown name; at most `limit` entries.
std::vector<FileEntry> listFolder(const std::string& masks,
                                  std::size_t limit = std::numeric_limits<std::size_t>::max());

// "C:\SONGS": the drive's letter and current directory.
std::string drivePath(int drive);
// drivePath() of the current drive.
std::string currentPath();
// The drive a path names, else the current one.
int driveOf(const std::string& path);
// A drive there is, whose current directory can be read.
bool driveReadable(int drive);
// The readable drives, A: first.
std::vector<int> readableDrives();
// Makes the path's drive (when readable) and then the path current; false
// when the directory could not be entered.
bool enterPath(const std::string& path);
// The path under the folders' own names where the DOS offers long names.
std::string shownPath(const std::string& path);

// A folder kept for later by the folders' own long names: its DOS name may
// be an alias (ZKTRAC~3), which names another folder once a name that sorts
// before it arrives beside it or goes. The path as given when it does not
// resolve.
std::string keptFolder(const std::string& path);
// The DOS path a kept folder has now (as kept when it has gone).
std::string dosFolder(const std::string& kept);

// Keeps the current drive and its directory, and makes them current again
// on restore() or at the end of its scope.
class SavedFolder {
  public:
    SavedFolder();
    ~SavedFolder() { restore(); }
    SavedFolder(const SavedFolder&) = delete;
    SavedFolder& operator=(const SavedFolder&) = delete;

    void restore();
    int drive() const { return drive_; }

  private:
    int drive_;
    std::string directory_; // with the drive's letter, by the folders' long names
    bool restored_ = false;
};

} // namespace gui
