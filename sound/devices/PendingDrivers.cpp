// Probes of the card drivers that are not built yet: they find no card. Each
// driver removes its own probe from here when it lands.
#include "sound/devices/Drivers.h"

namespace kvb {


} // namespace kvb
