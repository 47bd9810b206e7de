// The instrument chunk and the ZKI instrument file: a chunk header, the
// 333-byte instrument header (absent when the instrument has no samples) and
// one sample chunk per sample.
#pragma once

#include "pc/Dos.h"
#include "sound/FileIo.h"
#include "sound/Module.h"

namespace kvb {

constexpr unsigned INSTRUMENT_HEADER_SIZE = 333;

// Into an existing instrument whose contents are free; sets FileError.
// After a failure the instrument holds what was read so far.
// The reader's header check alone: 0 when the reader would go on.
u8 probeZkiInstrument(ByteSource& file);
u8 readInstrumentChunk(ByteSource& file, Instrument& instrument);
u8 writeInstrumentChunk(pc::dos::Handle file, const Instrument& instrument);

// The instrument-format table's reader (file first, as the table holds it).
inline u8 readZkiInstrument(ByteSource& file, Instrument& instrument) {
    return readInstrumentChunk(file, instrument);
}
inline u8 writeZkiInstrument(pc::dos::Handle file, const Instrument& instrument) {
    return writeInstrumentChunk(file, instrument);
}

// Keeps an envelope read from a file inside the model: at most 12 points,
// values inside low..high, sustain and loop indices on existing points
// (else their flag is dropped), then builds its table. false when the table
// cannot be allocated.
bool settleEnvelope(Envelope& envelope, i32 low, i32 high);
constexpr i32 VOLUME_ENVELOPE_LOW = 0, VOLUME_ENVELOPE_HIGH = 128;
constexpr i32 PANNING_ENVELOPE_LOW = -64, PANNING_ENVELOPE_HIGH = 64;

} // namespace kvb
