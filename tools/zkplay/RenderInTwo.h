// A long render made by two processes at once. Before the file is opened a
// copy of this process is made (fork): it moves on to the song's half way
// tick without output, exactly as rendering would, and renders the rest into
// the same file after the first half, which this process renders meanwhile.
// Together the halves are byte for byte what one render gives. Where the copy
// cannot be made, or fails, this process renders the rest itself.
#pragma once

#include "pc/Types.h"

#include <string>
#include <sys/types.h>

namespace zkplay {

// Songs shorter than this render in one go: the copy would cost more than it saves.
constexpr double kSplitSeconds = 20.0;

// Whether the machine lets this process run on more than one processor.
bool severalProcessors();

class LaterHalf {
  public:
    LaterHalf() = default;
    ~LaterHalf() { cancel(); }
    LaterHalf(const LaterHalf&) = delete;
    LaterHalf& operator=(const LaterHalf&) = delete;

    // Makes the copy, which starts moving on to the tick `halfTicks`: to be
    // called with the song started and before any thread exists. False
    // when no copy could be made.
    bool start(pc::u32 halfTicks, pc::u32 frameBytes);
    bool running() const { return pid_ > 0; }
    // The file, and where its data starts: the copy writes its part there.
    void hand(const std::string& path, pc::u64 dataOffset);
    // Waits for the copy, which began at frame `from` (where this process
    // stopped). True with the frames it added when it completed the song.
    bool finish(pc::u64 from, pc::u64& frames);
    // Stops the copy, if any, and waits for it.
    void cancel();

  private:
    pid_t pid_ = -1;
    int toCopy_ = -1, fromCopy_ = -1;
};

} // namespace zkplay
