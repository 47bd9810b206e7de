// The host's side of a tracker run: the machine with the cards of ZK_CARDS,
// the script of ZK_SCRIPT, sound and screen, the window's icon, the signals
// that end the run, the built-in song as a file in memory, the MIDI input and
// the files dropped on the window or by the script. The program's entry runs
// between begin() and finish():
//
//     host::TrackerHost host;
//     if (int code = host.begin(argv); code != 0) return code;
//     ... the program's own entry (it may end here, before any window) ...
//     if (int code = host.open("ZK Tracker", icon, demo, size); code != 0) return code;
//     ... fill the program's host link from the static calls ...
//     host.start();
//     ... run ...
//     return host.finish(code);
//
// One instance a process: the static calls are plain functions for the
// program's host link.
#pragma once

#include "pc/Types.h"

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

namespace pc {
class Machine;
}

namespace host {

class TrackerHost {
  public:
    // Exit codes of a scripted run that could not do what it was given.
    static constexpr int kScriptUnreadable = 2;
    static constexpr int kScriptOverTime = 3;
    static constexpr int kScriptStepFailed = 4;

    TrackerHost();
    ~TrackerHost();
    TrackerHost(const TrackerHost&) = delete;
    TrackerHost& operator=(const TrackerHost&) = delete;

    // Reads the script (a scripted run is headless unless ZK_VIDEO is set),
    // makes the machine current and installs the cards. argv[0] becomes the
    // program's own path when the program was started through PATH. 0 to go
    // on, or the exit code.
    int begin(char** argv);
    pc::Machine& machine();
    bool scripted() const;

    // Opens sound (none when the device fails) and the screen with its
    // title and icon (RGB, size x size), catches the ending signals, writes
    // the built-in song to memory. 0 to go on, or the exit code.
    int open(const char* title, int iconSize, const std::vector<pc::u8>& icon,
             const unsigned char* demo, std::size_t demoSize);
    // Runs the script on the machine's clock, or opens the MIDI input and
    // starts the clock; after the program's host link is filled in.
    void start();
    // The built-in song's file; empty when there is none.
    const std::string& demoPath() const;

    // Stops the clock, closes MIDI and sound, tells what the script could not
    // do; the process's exit code, given the program's.
    int finish(int code);

    // The console the program writes its texts to.
    static void clearConsole();
    static void printLine(const char* text);

    // What the program asks of the host.
    static bool endRequested();
    static int takeCloseRequests();
    static void setTitle(const char* title);
    static bool terminalAvailable();
    static bool takeDroppedFile(std::string& path);
    static bool displaySize(int& width, int& height);

    // Everything above in one record, opaque to the caller.
    struct State;

  private:
    std::unique_ptr<State> s_;
};

} // namespace host
