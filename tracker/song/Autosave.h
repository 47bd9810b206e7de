// Rescue copies of unsaved work: while the song has unsaved changes a ZKM
// copy is written every five minutes (and when the host asks the program to
// end) into the user's data folder, never touching the song's own file or
// the current file name; the next start offers a copy newer than its file.
#pragma once

#include <string>
#include <vector>

namespace zk {

constexpr unsigned kAutosaveHundredths = 5 * 60 * 100;
constexpr int kRescueCopiesKept = 5;

// "C:\home\user\.local\share\zktrack\rescue"; "" when the user has no data folder.
std::string rescueFolder();

struct RescueCopy {
    std::string path;      // the copy (a DOS path)
    std::string owner;     // the song file it was made from; "" for an unsaved song
    std::string stamp;     // "20261222-120500", when it was made
    unsigned modified = 0; // the copy's time, seconds since 1980
};
// Every rescue copy, newest first.
std::vector<RescueCopy> rescueCopies();

// Writes a rescue copy of the current song now (whether or not it changed)
// and keeps the newest copies of that song. False when it could not be written.
bool writeRescueCopy();
// Loads a rescue copy as the current song, as the work of its own file:
// "Save" then writes that file, and the song counts as changed.
bool loadRescueCopy(const RescueCopy& copy);

} // namespace zk
