// Device 0: no sound. The player runs at the right speed through the PC
// timer service; the voices record what is set and answer the queries.
#pragma once

#include "sound/SoundDevice.h"

namespace kvb {

bool probeSilence(DeviceInfo& info);
u8 initSilence();
// For tests and displays: the timer client index (-1 without), the tempo
// last set.
int silenceTimerClient();
int silenceTempo();
// Timer counts per tick at a tempo.
u32 silencePeriod(int tempo);

} // namespace kvb
