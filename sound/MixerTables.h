// The software mixer's volume tables: one look-up replaces the multiplication
// of every sample value by its volume.
//
// Table A[v][j] = v x (signed byte j) x c and table B[v][j] = v x j x c / 256
// (j unsigned). An 8-bit value contributes A[vol][s]; a 16-bit value
// A[vol][high byte] + B[vol][low byte]. c starts at amplification x 1024 and
// is halved, together with the output shift, until voices x amplification
// is at most 16 (and the shift at most 23, so that the silence level fits),
// so the 32-bit accumulator never overflows while the output level stays
// amplification x vol x value / 2^14 for any voice count.
#pragma once

#include "pc/Types.h"

namespace kvb {

using pc::i32;
using pc::u16;
using pc::u8;

constexpr int MIXER_VOLUMES = 65;  // rows 0..64
constexpr int MIXER_COLUMNS = 256; // one per byte value

struct MixerTables {
    i32 a[MIXER_VOLUMES * MIXER_COLUMNS] = {};
    i32 b[MIXER_VOLUMES * MIXER_COLUMNS] = {};
    // Right shift from the accumulator to 8-bit output.
    int shift = 24;

    const i32* rowA(int volume) const { return a + volume * MIXER_COLUMNS; }
    const i32* rowB(int volume) const { return b + volume * MIXER_COLUMNS; }
};

// The scale factor c and the shift for a voice count and amplification.
struct MixerScale {
    i32 factor = 0;
    int shift = 24;
};
MixerScale mixerScale(int voiceCount, u16 amplification);

void buildMixerTables(MixerTables& tables, int voiceCount, u16 amplification);

} // namespace kvb
