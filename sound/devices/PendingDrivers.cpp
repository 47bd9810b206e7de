// Probes of the card drivers that are not built yet: they find no card. Each
// driver removes its own probe from here when it lands.
#include "sound/devices/Drivers.h"

namespace kvb {

bool probeSoundBlaster(DeviceInfo&) { return false; }
bool probeGravisUltrasound(DeviceInfo&) { return false; }
bool probeInterWave(DeviceInfo&) { return false; }

} // namespace kvb
