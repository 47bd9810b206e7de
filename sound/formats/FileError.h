// The outcome of the last file read or write, shared by every reader and
// writer of the library, with the texts the application shows for it.
#pragma once

#include "pc/Types.h"

namespace kvb {

enum FileErrorCode : pc::u8 {
    kFileOk = 0, // success (index 0 of the table holds a device text)
    kHeaderTruncated = 1,
    kNotEnoughMemory = 2,
    kSamplesTruncated = 3, // the only code that keeps what was read
    kBadFormat = 4,
    kTypeNotSupported = 5,
    kFileDoesNotExist = 6,
    kFileCorrupted = 7,
    kNoConventionalMemory = 8,
    kNoSampleMemory = 9,
    kCannotWrite = 10,
};

constexpr int kFileErrorCount = 11;

// Code of the last load or save.
extern pc::u8& FileError;

// What a load that succeeded wants the user to know beside its code (a
// part of the song it could not bring), or null. Set by the readers, cleared
// by the module dispatcher.
extern const char*& FileWarning;
constexpr const char* kAdlibWarning = "Instruments for AdLib are silent";

// The message for a code; codes beyond the table give "".
const char* fileErrorMessage(pc::u8 code);

} // namespace kvb
