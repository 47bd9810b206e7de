// A long render made by several processes at once. Before the file is
// opened, copies of this process are made (fork), one for each later part of
// the song: each moves on to its part's first tick without output, exactly as
// rendering would, and renders its part into the same file at its place,
// while this process renders the first part. Together the parts are byte for
// byte what one render gives. Where a copy cannot be made, or fails, this
// process renders the rest itself.
#pragma once

#include "pc/Types.h"

#include <string>
#include <sys/types.h>
#include <vector>

namespace zkplay {

// A part is at least this long: a copy costs more than a shorter part saves.
constexpr double kPartSeconds = 10.0;
constexpr int kMostParts = 4;

// Parts to render at once unless asked otherwise: one for each processor
// this process may use, at most kMostParts.
int partsAtOnce();

class LaterParts {
  public:
    LaterParts() = default;
    ~LaterParts() { cancel(); }
    LaterParts(const LaterParts&) = delete;
    LaterParts& operator=(const LaterParts&) = delete;

    // Makes a copy for each later part: part i + 1 starts at tick starts[i]
    // and ends where the next starts (the last at the song's end). To be
    // called with the song started and before any thread exists. False,
    // with no copy left, when they could not all be made.
    bool start(const std::vector<pc::u32>& starts, pc::u32 frameBytes);
    bool running() const { return !copies_.empty(); }
    // The file, and where its data starts: each copy writes its part there.
    void hand(const std::string& path, pc::u64 dataOffset);
    // Waits for the copies; the first began at frame `from` (where this
    // process stopped). True with the frames they added when each part
    // followed the one before and the last completed the song.
    bool finish(pc::u64 from, pc::u64& frames);
    // Stops the copies, if any, and waits for them.
    void cancel();

  private:
    struct Copy {
        pid_t pid = -1;
        int channel = -1; // a socket: the file's name there, the copy's result back
    };
    std::vector<Copy> copies_;
};

} // namespace zkplay
