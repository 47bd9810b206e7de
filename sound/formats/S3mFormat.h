// S3M modules and S3I sample files (read only).
#pragma once

#include "pc/Dos.h"
#include "sound/FileIo.h"
#include "sound/Module.h"

namespace kvb {

// The reader's header check alone: 0 when the reader would go on.
u8 probeS3mModule(ByteSource& file);
Module* readS3mModule(ByteSource& file);
// The reader's header check alone: 0 when the reader would go on.
u8 probeS3iSample(ByteSource& file);
u8 readS3iSample(Sample& sample, ByteSource& file);

// An S3M command (1 = A .. 26 = Z) and its info byte as the library's
// command and parameter.
void mapS3mCommand(u8 command, u8 info, u8& outCommand, u8& outParameter);

} // namespace kvb
