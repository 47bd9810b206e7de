/*
 * Finds the reader for a file by its extension or by probing, and runs it. Three tables pair an
 * extension with a probe, a reader and a writer; the helpers rewind the source, ask the probe and
 * only then call the reader. The overloads taking a path open the file, hand it on as a ByteSource
 * and close it again. Results reach the caller through the return value and the shared FileError
 * and FileWarning, which are reset between tries so that a refused format leaves no trace on the
 * next.
 */
#include "sound/formats/FormatTables.h"

#include "sound/ZkiFormat.h"
#include "sound/ZkmFormat.h"
#include "sound/ZksFormat.h"
#include "sound/formats/FileError.h"
#include "sound/formats/IffFormat.h"
#include "sound/formats/ModFormat.h"
#include "sound/formats/RawFormat.h"
#include "sound/formats/S3mFormat.h"
#include "sound/formats/WavFormat.h"
#include "sound/formats/XmFormat.h"

#include <cstring>

namespace kvb {

namespace {
// A writer whose own result differs from the table's.
u8 writeXiEntry(pc::dos::Handle file, const Instrument& instrument) {
    // The writer column expects an error code, while writeXiInstrument only tells success by 0;
    // the reason for a failure is taken from FileError.
    return writeXiInstrument(file, instrument) == 0 ? u8(kFileOk) : FileError;
}
} // namespace

// The order matters twice: it is the order of probing, and the position plus one is the number
// LoadModule reports, so .S3M is 1 and .MOD is 4. A null reader ends each of these tables, and a
// null writer marks a format that can only be read.
const ModuleFormat moduleFormats[] = {
    {".S3M", probeS3mModule, readS3mModule, nullptr},
    {".XM", probeXmModule, readXmModule, writeXmModule},
    {".ZKM", probeZkmModule, readZkmModule, writeZkmModule},
    {".MOD", probeModModule, readModModule, writeModModule},
    {"", nullptr, nullptr, nullptr},
};

const SampleFormat sampleFormats[] = {
    {".ZKS", probeZksSample, readZksSample, writeZksSample},
    {".S3I", probeS3iSample, readS3iSample, nullptr},
    {".WAV", probeWavSample, readWavSample, nullptr},
    {".IFF", probeIffSample, readIffSample, nullptr},
    {".RAW", probeRawSample, readRawSample, nullptr},
    {"", nullptr, nullptr, nullptr},
};

const InstrumentFormat instrumentFormats[] = {
    {".ZKI", probeZkiInstrument, readZkiInstrument, writeZkiInstrument},
    {".XI", probeXiInstrument, readXiInstrument, writeXiEntry},
    {"", nullptr, nullptr, nullptr},
};

namespace {

char upper(char c) {
    return (c >= 'a' && c <= 'z') ? char(c - 'a' + 'A') : c;
}

// The entry whose extension matches, or -1.
template <typename Entry> int findEntry(const Entry* table, const std::string& extension) {
    // No extension gives no entry, which sends the caller to probing.
    if (extension.empty()) return -1;
    for (int i = 0; table[i].reader; ++i)
        if (extensionMatches(extension, table[i].extension)) return i;
    return -1;
}

pc::dos::Handle openForReading(const std::string& path) {
    return pc::dos::open(path, pc::dos::OpenMode::Read);
}

// Each reads from the start after the entry's probe; a file the probe
// refuses gets the code the reader itself would have given.
Module* readModule(int entry, ByteSource& source) {
    const ModuleFormat& format = moduleFormats[entry];
    source.seek(0);
    if (u8 code = format.probe(source)) {
        FileError = code;
        return nullptr;
    }
    // The probe has moved the read position, so the reader needs the source rewound again.
    source.seek(0);
    return format.reader(source);
}

u8 readSample(int entry, ByteSource& source, Sample& sample) {
    const SampleFormat& format = sampleFormats[entry];
    source.seek(0);
    // The code is only returned here; setting FileError is left to the callers.
    if (u8 code = format.probe(source)) return code;
    source.seek(0);
    return format.reader(sample, source);
}

u8 readInstrument(int entry, ByteSource& source, Instrument& instrument) {
    const InstrumentFormat& format = instrumentFormats[entry];
    source.seek(0);
    if (u8 code = format.probe(source)) return code;
    source.seek(0);
    return format.reader(source, instrument);
}

} // namespace

SplitPath splitPath(const std::string& path) {
    // The extension is the part after the last dot of the last element.
    std::size_t slash = path.find_last_of("\\/:");
    std::size_t start = slash == std::string::npos ? 0 : slash + 1;
    std::size_t dot = path.find_last_of('.');
    // A dot in a directory name is not an extension: "C:\OLD.ONE\TUNE" has its last dot before the
    // last element and comes back whole with an empty extension, while "TUNE.XM" splits into
    // "TUNE" and ".XM".
    if (dot == std::string::npos || dot < start) return {path, ""};
    return {path.substr(0, dot), path.substr(dot)};
}

bool extensionMatches(const std::string& extension, const char field[5]) {
    // Only four characters count, the dot included, so ".module" matches ".MOD". A shorter field
    // must end where the extension ends: ".XMS" does not match ".XM".
    for (std::size_t i = 0; i < 4; ++i) {
        char a = i < extension.size() ? extension[i] : '\0';
        if (upper(a) != upper(field[i])) return false;
        if (a == '\0') return true;
    }
    return true;
}

Module* LoadModule(const std::string& path, u8* formatIndex) {
    u8 scratch = 0;
    u8& index = formatIndex ? *formatIndex : scratch;
    index = 1;
    FileWarning = nullptr;
    SplitPath parts = splitPath(path);
    Module* module = nullptr;
    // A name without an extension that names a file as it stands is that
    // file, its format found by probing; otherwise the extensions are tried.
    if (parts.extension.empty() && !pc::dos::exists(path)) {
        for (int i = 0; moduleFormats[i].reader; ++i) {
            index = u8(i + 1);
            pc::dos::Handle file = openForReading(parts.stem + moduleFormats[i].extension);
            // The first file that exists decides. With both TUNE.XM and TUNE.MOD present, "TUNE"
            // loads the .XM, and a failure there is returned without trying the .MOD or another
            // reader.
            if (file == pc::dos::kInvalidHandle) continue;
            DosFileSource source(file);
            module = readModule(i, source);
            pc::dos::close(file);
            return module;
        }
        FileError = kFileDoesNotExist;
        return nullptr;
    }
    pc::dos::Handle file = openForReading(path);
    if (file == pc::dos::kInvalidHandle) {
        FileError = kFileDoesNotExist;
        return nullptr;
    }
    DosFileSource source(file);
    module = LoadModule(source, parts.extension, &index);
    pc::dos::close(file);
    return module;
}

Module* LoadModule(ByteSource& source, const std::string& extension, u8* formatIndex) {
    u8 scratch = 0;
    u8& index = formatIndex ? *formatIndex : scratch;
    index = 1;
    FileWarning = nullptr;
    Module* module = nullptr;
    int entry = findEntry(moduleFormats, extension);
    if (entry >= 0) {
        index = u8(entry + 1);
        module = readModule(entry, source);
        // A file named for the wrong format: the other readers may know it.
        // Only when none does is the first reader's refusal reported.
        if (!module && FileError == kBadFormat) {
            // Only a kBadFormat refusal leads here. Any other code, such as a truncated header,
            // means the format was recognised, and it is returned as it is.
            for (int i = 0; moduleFormats[i].reader && !module; ++i) {
                if (i == entry) continue;
                FileError = kFileOk;
                FileWarning = nullptr;
                module = readModule(i, source);
                if (module) index = u8(i + 1);
            }
            if (!module) {
                // The tries have overwritten FileError, so the number and the code of the first
                // reader are put back.
                index = u8(entry + 1);
                FileError = kBadFormat;
            }
        }
    } else {
        // A reader that refused the file leaves no warning for the next.
        for (int i = 0; moduleFormats[i].reader && !module; ++i) {
            FileError = kFileOk;
            FileWarning = nullptr;
            // Set before the try, so that the number belongs to the reader that ends the loop.
            index = u8(i + 1);
            module = readModule(i, source);
        }
    }
    return module;
}

u8 LoadSampleFile(Sample& sample, const std::string& path) {
    SplitPath parts = splitPath(path);
    // Unlike in LoadModule, a name without an extension is not looked up as it stands; one of the
    // table's extensions is always added.
    if (parts.extension.empty()) {
        for (int i = 0; sampleFormats[i].reader; ++i) {
            pc::dos::Handle file = openForReading(parts.stem + sampleFormats[i].extension);
            if (file == pc::dos::kInvalidHandle) continue;
            DosFileSource source(file);
            u8 code = readSample(i, source, sample);
            pc::dos::close(file);
            FileError = code;
            return code;
        }
        FileError = kFileDoesNotExist;
        return FileError;
    }
    pc::dos::Handle file = openForReading(path);
    if (file == pc::dos::kInvalidHandle) {
        FileError = kFileDoesNotExist;
        return FileError;
    }
    DosFileSource source(file);
    u8 code = LoadSampleFile(sample, source, parts.extension);
    pc::dos::close(file);
    return code;
}

u8 LoadSampleFile(Sample& sample, ByteSource& source, const std::string& extension) {
    int entry = findEntry(sampleFormats, extension);
    u8 code = kBadFormat;
    // A known extension binds the sample to its one reader, and a failure there is final. What
    // that reader left in the sample is not cleared here.
    if (entry >= 0) {
        code = readSample(entry, source, sample);
    } else {
        for (int i = 0; sampleFormats[i].reader; ++i) {
            code = readSample(i, source, sample);
            if (code == kFileOk) break;
            // A reader that failed may have reserved storage: the next one
            // starts from a clean record.
            freeSampleData(sample);
            setSampleDefaults(sample);
            // However the single readers failed, a file that none of them takes is reported as a
            // bad format.
            code = kBadFormat;
        }
    }
    FileError = code;
    return code;
}

u8 LoadInstrumentFile(Instrument& instrument, const std::string& path) {
    pc::dos::Handle file = openForReading(path);
    if (file == pc::dos::kInvalidHandle) {
        FileError = kFileDoesNotExist;
        return FileError;
    }
    DosFileSource source(file);
    u8 code = LoadInstrumentFile(instrument, source, splitPath(path).extension);
    pc::dos::close(file);
    return code;
}

u8 LoadInstrumentFile(Instrument& instrument, ByteSource& source, const std::string& extension) {
    u8 code = kBadFormat;
    // Every instrument reader is tried whatever the extension says; the extension only matters for
    // the sample fallback below. Contents left by a failed reader are freed before the next one
    // starts.
    for (int i = 0; instrumentFormats[i].reader && code != kFileOk; ++i) {
        code = readInstrument(i, source, instrument);
        if (code != kFileOk) freeInstrumentContents(instrument);
    }
    if (code == kFileOk) {
        FileError = kFileOk;
        return kFileOk;
    }
    // Not an instrument file: a sample file makes a one-sample instrument.
    freeInstrumentContents(instrument);
    setInstrumentDefaults(instrument);
    // The sample record has to exist before a sample reader can fill it, and it gets its defaults
    // first.
    if (!createSamples(instrument, 1)) {
        FileError = kNotEnoughMemory;
        return FileError;
    }
    setSampleDefaults(instrument.samples[0]);
    code = LoadSampleFile(instrument.samples[0], source, extension);
    if (code != kFileOk) {
        freeInstrumentContents(instrument);
        FileError = code;
        return code;
    }
    // The copy takes the size of the instrument's name, so a sample's name field must be at least
    // as long.
    std::memcpy(instrument.name, instrument.samples[0].name, sizeof instrument.name);
    FileError = kFileOk;
    return kFileOk;
}

} // namespace kvb
