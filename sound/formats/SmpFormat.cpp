/*
 * Writes a sample's bytes without header or conversion; a null data pointer counts as length 0.
 */
#include "sound/formats/SmpFormat.h"

#include "sound/FileIo.h"
#include "sound/formats/FileError.h"

namespace kvb {

u8 writeSmpSample(pc::dos::Handle file, const Sample& sample) {
    FileWriter out(file);
    u32 length = sample.data ? sample.length : 0;
    FileError = out.write(sample.data, length) ? kFileOk : kCannotWrite;
    return FileError;
}

} // namespace kvb
