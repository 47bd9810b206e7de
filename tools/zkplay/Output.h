// Where zkplay's files go. A regular file (or what a symbolic link names) is
// made as a new file that takes its name once complete (host::NewFile), so a
// failed or killed write leaves the old file and no other; a device, a FIFO
// or "-" (standard output) is written directly and in order.
#pragma once

#include "host/NewFile.h"
#include "host/WavWriter.h"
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
using PcmFormat = host::WavFormat;

// The host's WAV writer, opened on a resolved target.
class PcmOutput : public host::WavWriter {
  public:
    bool open(const OutputTarget& target, const PcmFormat& format, bool raw);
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
