// Where zkplay's files go. A regular file (or what a symbolic link names) is
// made as a new file that takes its name once complete (host::NewFile), so a
// failed or killed write leaves the old file and no other; a device, a FIFO
// or "-" (standard output) is written directly and in order.
#pragma once

#include "host/NewFile.h"
#include "host/WavBlockWriter.h"
#include "pc/Types.h"
#include "sound/formats/FileError.h"

#include <cstdio>
#include <span>
#include <string>

namespace zkplay {

struct OutputTarget {
    std::string name;    // as given
    std::string path;    // the file to create or replace; the device to open
    bool stream = false; // written directly: "-", a device, a FIFO
    bool standardOutput = false;
};

// False with `error` set when the name cannot be written to, or names an
// existing file and `force` is not given.
bool resolveOutput(const std::string& name, bool force, OutputTarget& target, std::string& error);

// Keeps the program's standard output for the data when "-" is an output:
// what else writes to standard output (a driver's message) goes to stderr.
void reserveStandardOutput();

// PCM frames as a WAV file (8-bit unsigned or 16-bit signed) or raw.
struct PcmFormat {
    pc::u32 rate = 44100;
    int channels = 2;
    int bits = 16;
    int frameBytes() const { return channels * bits / 8; }
};

class PcmOutput {
  public:
    PcmOutput() = default;
    ~PcmOutput();
    PcmOutput(const PcmOutput&) = delete;
    PcmOutput& operator=(const PcmOutput&) = delete;

    bool open(const OutputTarget& target, const PcmFormat& format, bool raw);
    // Frames made in place: room for at least `atLeast` bytes, then commit.
    std::span<pc::u8> room(std::size_t atLeast);
    bool commit(std::size_t bytes);
    // Interleaved stereo 16-bit frames, converted to the format's layout.
    bool writeFrames(const pc::i16* frames, std::size_t count);
    // Completes the file (header sizes, rename); false if anything failed.
    bool close();
    // Drops an unfinished file; the old one stays.
    void abandon();

    bool isOpen() const { return file_ != nullptr; }
    // Data made elsewhere (the parts of a render), at a place of the file's
    // own, beside the blocks; close() counts it when told of it here.
    bool writeAt(pc::u64 offset, const void* data, std::size_t bytes);
    void countWrittenElsewhere(pc::u64 bytes) { dataBytes_ += bytes; }
    // Where the next frames go: `bytes` into the data.
    bool seekData(pc::u64 bytes);
    // Where the data starts in the file: after the WAV header, if any.
    pc::u64 dataOffset() const;
    const PcmFormat& format() const { return format_; }
    const std::string& error() const { return error_; }

  private:
    bool fail(const std::string& what, int code);
    bool writeBytes(const void* data, std::size_t bytes);
    bool startBlocks();

    std::FILE* file_ = nullptr;
    host::WavBlockWriter blocks_;
    OutputTarget target_;
    host::NewFile newFile_;
    PcmFormat format_;
    bool raw_ = false;
    pc::u64 dataBytes_ = 0;
    bool failed_ = false;
    std::string error_;
};

// What writeThroughDos (below) uses: a host path pc::dos may create and fill, then
// either renamed onto the target or copied into the stream.
struct DosScratch {
    std::string dosPath;
    int fd = -1;        // the in-memory file of a stream, or the new file
    host::NewFile file; // the new file of a regular target
};
bool beginScratch(const OutputTarget& target, DosScratch& scratch, std::string& error);
bool endScratch(const OutputTarget& target, DosScratch& scratch, bool ok, std::string& error);

// A file made through a pc::dos handle (the module writers' way) into the
// target: write(path) makes it at `path` and returns the library's
// FileError code.
template <typename Write>
pc::u8 writeThroughDos(const OutputTarget& target, Write write, std::string& error) {
    DosScratch scratch;
    if (!beginScratch(target, scratch, error)) return kvb::kCannotWrite;
    pc::u8 result = write(scratch.dosPath);
    if (!endScratch(target, scratch, result == kvb::kFileOk, error) && result == kvb::kFileOk)
        result = kvb::kCannotWrite;
    return result;
}

} // namespace zkplay
