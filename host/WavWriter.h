// A RIFF WAVE file of PCM frames (8-bit unsigned or 16-bit signed, mono or
// stereo), or the frames alone. A file is made as a new file (NewFile) that
// takes its name only when it is closed complete, so a failed or killed
// write never destroys the file that was there before, nor leaves a partial
// one; a stream (a pipe, a device) is written directly and in order, its
// sizes left unknown. The data goes in large blocks, written by a thread of
// their own (WavBlockWriter) that starts with the first block.
#pragma once

#include "host/NewFile.h"
#include "host/WavBlockWriter.h"
#include "pc/Types.h"

#include <cstdio>
#include <span>
#include <string>
#include <sys/types.h>

namespace host {

struct WavFormat {
    pc::u32 rate = 44100;
    int channels = 2; // 1 or 2
    int bits = 16;    // 8 (unsigned) or 16 (signed little-endian)
    int frameBytes() const { return channels * bits / 8; }
};

// Where and how open() writes.
struct WavTarget {
    std::string path;         // the file to make, named when closed
    int stream = -1;          // else an open descriptor, written in order; the writer closes it
    mode_t mode = 0;          // of a new file; 0: 0666 less the umask
    bool raw = false;         // the frames alone, no header
    bool pathInErrors = true; // "cannot write PATH: ..." rather than "cannot write: ..."
    const char* cannotCreate = "cannot create"; // a new file that cannot be made
    const char* cannotOpen = "cannot create";   // a descriptor that cannot be taken
};

class WavWriter {
  public:
    // Failures before an open name no path.
    WavWriter() { target_.pathInErrors = false; }
    ~WavWriter();
    WavWriter(const WavWriter&) = delete;
    WavWriter& operator=(const WavWriter&) = delete;

    // A new WAV file at `path`.
    bool open(const std::string& path, const WavFormat& format);
    bool open(const WavTarget& target, const WavFormat& format);
    // Frames already in the file's layout.
    bool writeBytes(const void* data, std::size_t bytes);
    // Frames in the file's layout made in place: room for at least
    // `atLeast` bytes (empty when not open), then the bytes made there.
    std::span<pc::u8> room(std::size_t atLeast);
    bool commit(std::size_t bytes);
    // Interleaved stereo 16-bit frames, converted to the file's layout (mono:
    // the mean of both sides).
    bool writeFrames(const pc::i16* frames, std::size_t count);
    // Data made elsewhere (the parts of a render), at a place of the file's
    // own, beside the blocks; close() counts it when told of it here.
    bool writeAt(pc::u64 offset, const void* data, std::size_t bytes);
    void countWrittenElsewhere(pc::u64 bytes) { dataBytes_ += bytes; }
    // Where the next frames go: `bytes` into the data.
    bool seekData(pc::u64 bytes);
    // Where the data starts in the file: after the header, if any.
    pc::u64 dataOffset() const;
    // Completes the header and gives the file its name; false if anything failed.
    bool close();
    // Drops the unfinished file; the old one stays.
    void abandon();

    bool isOpen() const { return file_ != nullptr; }
    const WavFormat& format() const { return format_; }
    pc::u64 dataBytes() const { return dataBytes_; }
    const std::string& error() const { return error_; }

  protected:
    // Records the first failure; false.
    bool fail(const std::string& what, int code);

  private:
    void startBlocks();

    std::FILE* file_ = nullptr;
    WavBlockWriter blocks_;
    WavTarget target_;
    NewFile newFile_;
    WavFormat format_;
    pc::u64 dataBytes_ = 0;
    bool failed_ = false;
    std::string error_;
};

} // namespace host
