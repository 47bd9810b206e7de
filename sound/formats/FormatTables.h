// The tables that route a file to its reader by extension, and the three
// dispatchers that open a file, pick or probe the readers and close it.
#pragma once

#include "pc/Dos.h"
#include "sound/FileIo.h"
#include "sound/Module.h"

#include <string>

namespace kvb {

using ModuleReader = Module* (*)(ByteSource& file);
using SampleReader = u8 (*)(Sample& sample, ByteSource& file);
using InstrumentReader = u8 (*)(ByteSource& file, Instrument& instrument);
// A probe runs the reader's own header check on the bytes from the source's
// position and returns the code the reader would give for it (0 when the
// reader would go on). It leaves the position moved.
using FormatProbe = u8 (*)(ByteSource& file);
using ModuleWriter = u8 (*)(pc::dos::Handle file, const Module& module);
using SampleWriter = u8 (*)(pc::dos::Handle file, const Sample& sample);
using InstrumentWriter = u8 (*)(pc::dos::Handle file, const Instrument& instrument);

// Each table ends with an entry whose extension is empty and reader null.
// The order is the order of probing. A format that is only read has no
// writer (null).
struct ModuleFormat {
    char extension[5];
    FormatProbe probe;
    ModuleReader reader;
    ModuleWriter writer;
};
struct SampleFormat {
    char extension[5];
    FormatProbe probe;
    SampleReader reader;
    SampleWriter writer;
};
struct InstrumentFormat {
    char extension[5];
    FormatProbe probe;
    InstrumentReader reader;
    InstrumentWriter writer;
};
extern const ModuleFormat moduleFormats[];
extern const SampleFormat sampleFormats[];
extern const InstrumentFormat instrumentFormats[];

// formatIndex values: positions in moduleFormats, also the save formats.
constexpr u8 FORMAT_S3M = 1;
constexpr u8 FORMAT_XM = 2;
constexpr u8 FORMAT_ZKM = 3;
constexpr u8 FORMAT_MOD = 4;

// A new module or null; FileError set. formatIndex (may be null) receives
// the position of the table entry whose reader built the module.
Module* LoadModule(const std::string& path, u8* formatIndex = nullptr);
// Fill an existing sample / instrument; return the FileError code.
u8 LoadSampleFile(Sample& sample, const std::string& path);
u8 LoadInstrumentFile(Instrument& instrument, const std::string& path);
// The same on bytes already at hand, read from the source's start; the
// extension (with its dot, may be empty) is the one the file's name had.
Module* LoadModule(ByteSource& source, const std::string& extension, u8* formatIndex = nullptr);
u8 LoadSampleFile(Sample& sample, ByteSource& source, const std::string& extension);
u8 LoadInstrumentFile(Instrument& instrument, ByteSource& source, const std::string& extension);

// The parts of a DOS (or host) path: everything before the extension, and
// the extension with its dot ("" when there is none).
struct SplitPath {
    std::string stem;
    std::string extension;
};
SplitPath splitPath(const std::string& path);
// Compares an extension with a table field on its first four bytes, ignoring
// case (so ".XM" matches ".xm" but not ".XMZ").
bool extensionMatches(const std::string& extension, const char field[5]);

} // namespace kvb
