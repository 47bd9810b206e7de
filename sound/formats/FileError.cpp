#include "sound/formats/FileError.h"

namespace kvb {

namespace {
struct FileErrorState {
    pc::u8 error = kFileOk;
    const char* warning = nullptr;
};

constinit FileErrorState g;
} // namespace

pc::u8& FileError = g.error;
const char*& FileWarning = g.warning;

namespace {
// Shown as they stand, spelling included: users and documents know them so.
const char* const kMessages[kFileErrorCount] = {
    "Not enough sound device memory",
    "Header truncated",
    "Not enough memory",
    "Samples data truncated",
    "Bad format",
    "Type of file not supported",
    "File does not exist",
    "File corrupted",
    "Not enough conventionnal memory",
    "Not enough memory for sample data",
    "Cannot write",
};
} // namespace

const char* fileErrorMessage(pc::u8 code) {
    return code < kFileErrorCount ? kMessages[code] : "";
}

} // namespace kvb
