// The data of a long WAV file, stored in large blocks by a thread of its own:
// the render goes on while the system copies the previous block into the
// file, and each block is one write. A failure is seen by the next call after
// it and, at the latest, by finish().
#pragma once

#include "pc/Types.h"

#include <condition_variable>
#include <cstdio>
#include <deque>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <thread>
#include <vector>

namespace host {

class WavBlockWriter {
  public:
    WavBlockWriter() = default;
    ~WavBlockWriter();
    WavBlockWriter(const WavBlockWriter&) = delete;
    WavBlockWriter& operator=(const WavBlockWriter&) = delete;

    // Writes at the file's current position from now on. The file stays the
    // caller's, but is not to be touched until finish() or cancel(); unbuffered
    // (setvbuf _IONBF) it takes each block in one write. `replaced`, when
    // given, names the file that this one is to replace once complete: the
    // thread first drops its pages from the system's cache (the file itself
    // stays as it is), so that freeing it at the end costs less.
    void start(std::FILE* file, const std::string& replaced = {});
    // False once a write has failed.
    bool write(const void* data, std::size_t bytes);
    // The free end of the block being filled, at least `atLeast` bytes (up
    // to a block) while running: data made there in place is counted by
    // commit(), which saves the copy write() makes.
    std::span<pc::u8> room(std::size_t atLeast);
    bool commit(std::size_t bytes);
    // Writes what is left and waits for it; false if any write failed.
    bool finish();
    // Stops at once; what was not written yet is dropped.
    void cancel();

    bool running() const { return thread_.joinable(); }
    // The errno of the failed write.
    int error() const;

  private:
    void run();
    void handOver();
    void stop(bool drop);

    // Left uninitialised: only what was filled in is ever written, and a
    // zero fill would cost the render a pass over each new block.
    struct Block {
        std::unique_ptr<pc::u8[]> bytes; // a whole block, or none
        std::size_t used = 0;
        std::size_t free() const;
    };
    std::FILE* file_ = nullptr;
    std::string replaced_;
    Block filling_;
    std::thread thread_;
    mutable std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<Block> queue_;  // full blocks, oldest first
    std::vector<Block> spare_; // written blocks, for reuse
    bool stopping_ = false;
    bool failed_ = false;
    int errno_ = 0;
};

} // namespace host
