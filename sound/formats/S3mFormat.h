// S3M modules and S3I sample files (read only).
#pragma once

#include "pc/Dos.h"
#include "sound/Module.h"

namespace kvb {

Module* readS3mModule(pc::dos::Handle file);
u8 readS3iSample(Sample& sample, pc::dos::Handle file);

// An S3M command (1 = A .. 26 = Z) and its info byte as the library's
// command and parameter.
void mapS3mCommand(u8 command, u8 info, u8& outCommand, u8& outParameter);

} // namespace kvb
