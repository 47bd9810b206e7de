// A long render made by several processes at once. Copies of this process
// are made (fork) before any thread exists, one for each part of the song:
// each moves on to its part's first tick without output, exactly as
// rendering would, and renders its part into blocks of memory it shares
// with this process, which writes them into the file at their places. One
// process writes, so the parts never wait for each other on the file.
// Together the parts are byte for byte what one render gives. Where a copy
// cannot be made, or fails, this process renders the rest itself.
#pragma once

#include "Output.h"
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

class Parts {
  public:
    Parts() = default;
    ~Parts() { cancel(); }
    Parts(const Parts&) = delete;
    Parts& operator=(const Parts&) = delete;

    // Makes a copy for each part: part i starts at tick starts[i] (the first
    // at 0) and ends where the next starts (the last at the song's end). To
    // be called with the song started and before any thread exists. False,
    // with no copy left, when they could not all be made.
    bool start(const std::vector<pc::u32>& starts, pc::u32 frameBytes);
    bool running() const { return !copies_.empty(); }
    // Writes what the copies render into `out`, the first part's first
    // frame at the file's offset `at`, until all are done. True with the
    // frames of all parts when each part followed the one before and the
    // last completed the song; false when a copy failed, the file did or a
    // stop signal came.
    bool gather(PcmOutput& out, pc::u64 at, pc::u64& frames);
    // Stops the copies, if any, and waits for them.
    void cancel();

  private:
    struct Copy {
        pid_t pid = -1;
        int channel = -1;         // a socket: the copy's blocks and result, the free blocks back
        pc::u8* blocks = nullptr; // shared with the copy
        pc::u64 at = 0;           // where its next block goes, from the first part's start
        pc::u64 from = 0, frames = 0;
        bool started = false, done = false;
    };
    std::vector<Copy> copies_;
    pc::u32 frameBytes_ = 0;
};

} // namespace zkplay
