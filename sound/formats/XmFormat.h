// XM modules and XI instruments (version 0x0104), read and written.
#pragma once

#include "pc/Dos.h"
#include "sound/Module.h"

namespace kvb {

Module* readXmModule(pc::dos::Handle file);
// 0 or the FileError code. Renumbers the S3M-only right commands of the
// module to their XM equivalents, as the file holds them.
u8 writeXmModule(pc::dos::Handle file, Module& module);

u8 readXiInstrument(pc::dos::Handle file, Instrument& instrument);
// 0, or -1 with FileError set.
int writeXiInstrument(pc::dos::Handle file, const Instrument& instrument);

// The volume column as left command and parameter, and back (0 = lost).
void xmVolumeToCommand(u8 volume, u8& command, u8& parameter);
u8 xmCommandToVolume(u8 command, u8 parameter);

} // namespace kvb
