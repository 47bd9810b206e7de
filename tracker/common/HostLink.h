// What the host tells the program and the program shows the host, beyond what
// a DOS machine has: the host asking the program to end (a signal), the host
// window's close button, and the host window's title. The host fills these in
// before start-up; left empty, the program runs as on a DOS machine. What the
// program does with them is the frame's (frame/HostLink).
#pragma once

#include <string>

namespace zk {

struct HostLink {
    bool (*endRequested)() = nullptr;     // the host asks the program to end now
    int (*takeCloseRequests)() = nullptr; // close-button clicks since the last call
    void (*setTitle)(const char* title) = nullptr;
    // The terminal the program was started from can run a shell.
    bool (*terminalAvailable)() = nullptr;
    // A file dropped on the host's window: true with its path, one a call.
    bool (*takeDroppedFile)(std::string& path) = nullptr;
    // The room for the program's window on the host's display; false (or
    // none) when it shows in no window or runs from a script.
    bool (*displaySize)(int& width, int& height) = nullptr;
};

// Removes the input installHostInput put over the system's (the system's
// input again).
void removeHostInput();

} // namespace zk
