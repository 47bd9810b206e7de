// MOD modules: 4- and multi-channel files with 31 samples, and the old
// 15-sample form (.NST). Big-endian, lengths in 16-bit words.
#pragma once

#include "pc/Dos.h"
#include "sound/FileIo.h"
#include "sound/Module.h"

namespace kvb {

// The reader's header check alone: 0 when the reader would go on.
u8 probeModModule(ByteSource& file);
Module* readModModule(ByteSource& file);
// 0, or FileError 10 ("Cannot write").
u8 writeModModule(pc::dos::Handle file, const Module& module);

// Note (0..119) for a MOD period; 0 gives NOTE_NONE.
u8 modPeriodToNote(u32 period);
// MOD period of a note; 0 for NOTE_NONE and NOTE_OFF.
u16 modNoteToPeriod(u8 note);
// The finetune (0..15) whose rate lies nearest to the sample's pitch, with
// the whole semitones still between them.
u8 modFinetune(const Sample& sample);
// Base frequency of each finetune 0..15 at note 48.
i32 modFinetuneFrequency(int finetune);

} // namespace kvb
