// Runs one file reader on a block of bytes, as the fuzz targets and the
// corpus regression test do: the reader reads the bytes from memory (no
// machine needed), and whatever it built is released again.
#pragma once

#include "host/Headless.h"
#include "pc/Dos.h"
#include "pc/Platform.h"
#include "sound/Module.h"
#include "sound/ZkiFormat.h"
#include "sound/ZkmFormat.h"
#include "sound/ZksFormat.h"
#include "sound/formats/IffFormat.h"
#include "sound/formats/ModFormat.h"
#include "sound/formats/RawFormat.h"
#include "sound/formats/S3mFormat.h"
#include "sound/formats/WavFormat.h"
#include "sound/formats/XmFormat.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>

#include <unistd.h>

namespace zkfuzz {

enum class Reader { Zkm, Zki, Zks, Mod, S3m, S3i, Xm, Xi, Wav, Iff, Raw };

struct ReaderName {
    Reader reader;
    const char* name; // also the corpus folder
};
inline constexpr ReaderName kReaders[] = {
    {Reader::Zkm, "zkm"}, {Reader::Zki, "zki"}, {Reader::Zks, "zks"}, {Reader::Mod, "mod"},
    {Reader::S3m, "s3m"}, {Reader::S3i, "s3i"}, {Reader::Xm, "xm"},   {Reader::Xi, "xi"},
    {Reader::Wav, "wav"}, {Reader::Iff, "iff"}, {Reader::Raw, "raw"},
};

// The scratch file lies in a folder of the process's own: a file among the
// many of a shared temporary folder costs a listing of them all at each open.
inline const std::string& scratchPath() {
    static const std::string path = [] {
        std::random_device rd;
        auto dir = std::filesystem::temp_directory_path() /
                   ("zkfuzz" + std::to_string(rd() % 1000000) + "-" + std::to_string(::getpid()));
        std::filesystem::create_directories(dir);
        static const std::filesystem::path made = dir;
        std::atexit([] {
            std::error_code ec;
            std::filesystem::remove_all(made, ec);
        });
        return (dir / "scratch").string();
    }();
    return path;
}

// The machine the readers run on: the caller's, or one of our own.
inline void ensureMachine() {
    if (pc::machinePresent()) return;
    static host::PlainPc machine;
    machine.makeCurrent();
}

// Runs the reader on the bytes, straight from memory; true when it
// accepted them.
inline bool runReader(Reader reader, const std::uint8_t* data, std::size_t size) {
    kvb::MemorySource source(data, size);
    bool accepted = false;
    switch (reader) {
    case Reader::Zkm:
    case Reader::Mod:
    case Reader::S3m:
    case Reader::Xm: {
        kvb::Module* m = reader == Reader::Zkm   ? kvb::readZkmModule(source)
                         : reader == Reader::Mod ? kvb::readModModule(source)
                         : reader == Reader::S3m ? kvb::readS3mModule(source)
                                                 : kvb::readXmModule(source);
        accepted = m != nullptr;
        kvb::destroyModule(m);
        break;
    }
    case Reader::Zki:
    case Reader::Xi: {
        kvb::Instrument ins;
        kvb::setInstrumentDefaults(ins);
        accepted = (reader == Reader::Zki ? kvb::readZkiInstrument(source, ins)
                                          : kvb::readXiInstrument(source, ins)) == 0;
        kvb::freeInstrumentContents(ins);
        break;
    }
    default: {
        kvb::Sample s;
        kvb::setSampleDefaults(s);
        std::uint8_t code = reader == Reader::Zks   ? kvb::readZksSample(s, source)
                            : reader == Reader::S3i ? kvb::readS3iSample(s, source)
                            : reader == Reader::Wav ? kvb::readWavSample(s, source)
                            : reader == Reader::Iff ? kvb::readIffSample(s, source)
                                                    : kvb::readRawSample(s, source);
        accepted = code == 0;
        kvb::freeSampleData(s);
        break;
    }
    }
    return accepted;
}

} // namespace zkfuzz
