// Shared helpers of the player tests: the harness and a module under test.
#pragma once

#include "player/ModuleBuilder.h"
#include "player/PlayerHarness.h"

#include "sound/Effects.h"

namespace zktest {

// The rate the device gets for a periodic period (the Amiga clock x 4).
inline kvb::i32 periodicHz(kvb::i32 period) {
    return 14318182 / period;
}

// The rules a song can be played by: our own, and those of the formats it
// may have been read from.
enum Format { Native, Mod, S3m, Xm };
constexpr int kFormats = 4;
inline const char* const kFormatNames[kFormats] = {"native", "MOD", "S3M", "XM"};
inline constexpr kvb::u32 kFormatFlags[kFormats] = {0,
                                                    kvb::MODULE_FORMAT_RULES | kvb::MODULE_FROM_MOD,
                                                    kvb::MODULE_FORMAT_RULES | kvb::MODULE_FROM_S3M,
                                                    kvb::MODULE_FORMAT_RULES | kvb::MODULE_FROM_XM};
inline constexpr Format kAllFormats[] = {Native, Mod, S3m, Xm};

// Gives the song built in `b` the rules of `flags` and plays its first ticks.
inline void playAs(PlayerHarness& h, ModuleBuilder& b, kvb::u32 flags, int ticks) {
    b.module().flags |= flags;
    h.start(b.module());
    h.runTicks(ticks);
}

struct PlayerFixture : ::testing::Test {
    PlayerHarness h;
    ModuleBuilder b{4, 64};
    int ins = b.addInstrument();

    kvb::Sample& sample(int instrument = 1) { return b.instrument(instrument).samples[0]; }
    kvb::i32 hzOfNote(int note, int instrument = 1) {
        return periodicHz(sample(instrument).periodTable[note]);
    }
    void run(int ticks) {
        h.start(b.module());
        h.runTicks(ticks);
    }
    // Voice volume as the device got it without envelope at full global and
    // base volume: volume x 256.
    static int deviceVolume(int volume) { return volume * 64 * 64 >> 4; }
};

} // namespace zktest
