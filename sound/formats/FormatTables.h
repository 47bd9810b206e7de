// The tables that route a file to its reader by extension, and the three
// dispatchers that open a file, pick or probe the readers and close it.
#pragma once

#include "pc/Dos.h"
#include "sound/Module.h"

#include <string>

namespace kvb {

using ModuleReader = Module* (*)(pc::dos::Handle file);
using SampleReader = u8 (*)(Sample& sample, pc::dos::Handle file);
using InstrumentReader = u8 (*)(pc::dos::Handle file, Instrument& instrument);

// Each table ends with an entry whose extension is empty and reader null.
// The order is the order of probing.
struct ModuleFormat {
    char extension[5];
    ModuleReader reader;
};
struct SampleFormat {
    char extension[5];
    SampleReader reader;
};
struct InstrumentFormat {
    char extension[5];
    InstrumentReader reader;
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
