#include "sound/MixerTables.h"

namespace kvb {

MixerScale mixerScale(int voiceCount, u16 amplification) {
    MixerScale s;
    s.factor = i32(amplification) * 1024;
    s.shift = 24;
    pc::i64 a = pc::i64(voiceCount) * amplification;
    while (a > 16) {
        a /= 2;
        s.factor /= 2;
        --s.shift;
    }
    // The silence level 128 << shift must fit the signed accumulator: at a
    // shift of 24 (a few voices at a tiny amplification) it would not.
    if (s.shift > 23) {
        s.factor /= 2;
        --s.shift;
    }
    return s;
}

void buildMixerTables(MixerTables& tables, int voiceCount, u16 amplification) {
    MixerScale s = mixerScale(voiceCount, amplification);
    tables.shift = s.shift;
    for (int v = 0; v < MIXER_VOLUMES; ++v) {
        i32* a = tables.a + v * MIXER_COLUMNS;
        i32* b = tables.b + v * MIXER_COLUMNS;
        for (int j = 0; j < MIXER_COLUMNS; ++j) {
            a[j] = v * i32(pc::i8(u8(j))) * s.factor;
            // At most 64 x 255 x 2^27: wider than 32 bits before the division.
            b[j] = i32((pc::i64(v) * j * s.factor) / 256);
        }
    }
}

} // namespace kvb
