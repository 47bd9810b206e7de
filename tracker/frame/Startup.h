// Start-up, the main loop and the exit sequence of the tracker.
#pragma once

#include "tracker/frame/ProgramEntry.h"

#include <string>

namespace zk {

// Runs the program after its entry: brings up the mouse, the sound library,
// the screen, the desktop and the windows, runs the main loop and takes
// everything down again. Returns the exit code.
int runTracker(const Console& console);

// The configuration as start-up reads it (noting a first start and putting
// back to their defaults the settings this machine cannot use) and exit
// writes it back.
void readConfig(const char* programPath);
void applySoundConfig();
void reopenWindows();
void writeConfig();
// The largest video mode (a stored mode value) whose screen fits in
// width x height pixels; the default mode when none does.
int largestModeFitting(int width, int height);

// Where the configuration is kept (beside the program, or in the user's
// configuration folder when that one cannot be written).
const std::string& configPath();

// The main loop: input, two update passes, until a quit is confirmed.
void runMainLoop();

// The module started with when none is named: a file the loader can open.
void setDefaultModule(const char* dosPath);

} // namespace zk
