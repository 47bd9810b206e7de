// The waveform and finetune tables against their definitions, entry by entry:
// the library's own floating-point rounding must not move a single value.
#include "sound/PitchTables.h"

#include <gtest/gtest.h>

using namespace kvb;

TEST(PitchTables, WaveformsHoldTheirDefinedEntries) {
    // trunc(128 x sin(2 pi i / 64)) for the first quarter; the rest mirrors it.
    const int quarter[17] = {0,  12,  24,  37,  48,  60,  71,  81, 90,
                             98, 106, 112, 118, 122, 125, 127, 128};
    const std::int32_t* sine = sineWave();
    for (int i = 0; i <= 16; ++i) {
        EXPECT_EQ(sine[i], quarter[i]) << i;
        EXPECT_EQ(sine[32 - i], quarter[i]) << i;
        EXPECT_EQ(sine[(32 + i) & 63], -quarter[i]) << i;
        EXPECT_EQ(sine[(64 - i) & 63], -quarter[i]) << i;
    }
    EXPECT_EQ(rampDownWave()[0], 128);
    EXPECT_EQ(rampDownWave()[63], -124);
    EXPECT_EQ(rampUpWave()[0], -124);
    EXPECT_EQ(rampUpWave()[63], 128);
    EXPECT_EQ(squareWave()[31], 128);
    EXPECT_EQ(squareWave()[32], -128);
}

TEST(PitchTables, FinetuneFactorsAreTheFloorOf16384TimesTheirRatio) {
    const int expect[16] = {17358, 17233, 17109, 16986, 16864, 16742, 16622, 16502,
                            16384, 16266, 16149, 16032, 15917, 15803, 15689, 15576};
    for (int x = 0; x < 16; ++x)
        EXPECT_EQ(finetuneFactors()[x], expect[x]) << x;
}
