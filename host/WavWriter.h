// A RIFF WAVE file of PCM frames (8-bit unsigned or 16-bit signed, mono or
// stereo). The file is made as a new file (NewFile) that takes its name only
// when it is closed complete, so a failed or killed write never destroys the
// file that was there before, nor leaves a partial one.
#pragma once

#include "host/NewFile.h"
#include "host/WavBlockWriter.h"
#include "pc/Types.h"

#include <cstdio>
#include <span>
#include <string>

namespace host {

struct WavFormat {
    pc::u32 rate = 44100;
    int channels = 2; // 1 or 2
    int bits = 16;    // 8 (unsigned) or 16 (signed little-endian)
    int frameBytes() const { return channels * bits / 8; }
};

class WavWriter {
public:
    WavWriter() = default;
    ~WavWriter();
    WavWriter(const WavWriter&) = delete;
    WavWriter& operator=(const WavWriter&) = delete;

    bool open(const std::string& path, const WavFormat& format);
    // Frames already in the file's layout.
    bool writeBytes(const void* data, std::size_t bytes);
    // Frames in the file's layout made in place: room for at least
    // `atLeast` bytes (empty when not open), then the bytes made there.
    std::span<pc::u8> room(std::size_t atLeast);
    bool commit(std::size_t bytes);
    // Interleaved stereo 16-bit frames, converted to the file's layout (mono:
    // the mean of both sides).
    bool writeFrames(const pc::i16* frames, std::size_t count);
    // Completes the header and gives the file its name; false if anything failed.
    bool close();
    // Drops the unfinished file; the old one stays.
    void abandon();

    bool isOpen() const { return file_ != nullptr; }
    const WavFormat& format() const { return format_; }
    pc::u64 dataBytes() const { return dataBytes_; }
    const std::string& error() const { return error_; }

private:
    void fail(const char* what, int code);

    std::FILE* file_ = nullptr;
    WavBlockWriter blocks_;
    std::string path_;
    NewFile newFile_;
    WavFormat format_;
    pc::u64 dataBytes_ = 0;
    bool failed_ = false;
    std::string error_;
};

} // namespace host
