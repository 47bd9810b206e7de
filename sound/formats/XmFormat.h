// XM modules and XI instruments (version 0x0104), read and written.
#pragma once

#include "pc/Dos.h"
#include "sound/FileIo.h"
#include "sound/Module.h"

namespace kvb {

// The reader's header check alone: 0 when the reader would go on.
u8 probeXmModule(ByteSource& file);
Module* readXmModule(ByteSource& file);
// 0 or the FileError code. Renumbers the S3M-only right commands of the
// module to their XM equivalents, as the file holds them.
u8 writeXmModule(pc::dos::Handle file, const Module& module);

// The reader's header check alone: 0 when the reader would go on.
u8 probeXiInstrument(ByteSource& file);
u8 readXiInstrument(ByteSource& file, Instrument& instrument);
// 0, or -1 with FileError set.
int writeXiInstrument(pc::dos::Handle file, const Instrument& instrument);

// The volume column as left command and parameter, and back (0 = lost).
void xmVolumeToCommand(u8 volume, u8& command, u8& parameter);
u8 xmCommandToVolume(u8 command, u8 parameter);

} // namespace kvb
