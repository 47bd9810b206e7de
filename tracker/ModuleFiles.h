// Loading and saving the song: the load and save flows with their dialogs and
// questions, the rescue copies of unsaved work, and the export as audio.
#pragma once

namespace zk {

// Loads a module file (a DOS path) as the current song; shows its own error
// message when the file does not load. True when a module was loaded.
bool loadModuleFile(const char* path);
// The Load command: the file selector, then loadModuleFile.
void openLoadDialog();
// The Save command: saves to the current file (or asks for a name). True
// only when the song was saved.
bool saveModule();
// Save as...: asks for a name and a format. True only when the song was saved.
bool openSaveDialog();
// Export WAV...
void openExportDialog();

// Rescue copies of unsaved work: called by the main loop between update
// passes, when the host asks the program to end, and once at start-up.
void autosaveIdle();
void autosaveNow();
void offerRescueCopy();

} // namespace zk
