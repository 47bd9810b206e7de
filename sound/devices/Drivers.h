// The probes of the device table's rows. A probe fills the DeviceInfo and
// reports whether its card is present.
#pragma once

#include "sound/SoundDevice.h"

namespace kvb {

bool probeSilence(DeviceInfo& info);          // row 0, always present
bool probeSoundBlaster(DeviceInfo& info);     // row 1
bool probeGravisUltrasound(DeviceInfo& info); // row 2
bool probeInterWave(DeviceInfo& info);        // row 3

// Each driver's state back to its state at program start.
void resetSilenceDevice();
void resetSoundBlaster();
void resetGusDriver();
void resetInterWave();

} // namespace kvb
