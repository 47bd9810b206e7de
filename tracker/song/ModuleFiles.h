// Loading and saving the song: the load and save flows with their dialogs and
// questions, the rescue copies of unsaved work, and the export as audio.
#pragma once

#include "gui/FileSelector.h"
#include "sound/Module.h"

#include <string>

namespace zk {

// Loads a module file (a DOS path) as the current song; shows its own error
// message when the file does not load, and leaves an empty song then. True
// when a module was loaded. A song that played before plays the new one.
bool loadModuleFile(const char* path);
// Before the song in memory is replaced or the program ends: asks whether
// to save unsaved changes. True when the caller must give up (the user
// cancels, or the save failed).
bool confirmLoseSong();
// The Load command: the file selector, then loadModuleFile.
void openLoadDialog();
// A file dropped on the window: loaded as the Load command loads it, after
// the same question about an unsaved song.
void openDroppedFile(const char* path);
// The Save command: saves to the current file (or asks for a name). True
// only when the song was saved.
bool saveModule();
// Save as...: asks for a name and a format. True only when the song was saved.
bool openSaveDialog();
// What the save dialog does with a name typed or picked in it, for `format`
// (2 XM, 3 ZKM, 4 MOD): the extension and overwrite questions, then the save.
// True when the song was saved (the dialog closes).
bool acceptSaveName(const std::string& typed, kvb::u8 format);
// Where the Load Module and Save Module dialogs open (the last directory
// and mask used in either).
gui::FileSelectorState& moduleDialogState();
// Export WAV...
void openExportDialog();

// The name a save or export dialog proposes: the current file's name without
// its folder and extension, else one made of the song's name, else "untitled".
std::string proposedFileName();
// The messages for a file that could not be created, and for a load or save
// that failed ("Error while saving"): the file's name, what went wrong and,
// where the DOS tells it, why (no such folder, read-only folder, disk full,
// not allowed).
std::string cannotCreateText(const std::string& path);
std::string fileErrorText(const char* what, const std::string& path);

// Rescue copies of unsaved work: called by the main loop between update
// passes, when the host asks the program to end, and once at start-up.
void autosaveIdle();
void autosaveNow();
void offerRescueCopy();

} // namespace zk
