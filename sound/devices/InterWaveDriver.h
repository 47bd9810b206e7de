// The AMD InterWave driver: a Gravis Ultrasound driver whose synthesizer
// runs in enhanced mode: 32 voices at 44100 Hz, linear addressing over up
// to 64 MB of card memory kept as a chain of blocks with 32-bit headers,
// 16-bit uploads, and separate left and right levels instead of the pan
// position.
#pragma once

#include "sound/SoundDevice.h"

namespace kvb {

u8 initInterWave();

namespace interwave {

// Attenuation for a panning -64..64 (the right level's; the left one uses
// the opposite panning).
pc::u16 panAttenuation(int panning);
pc::u16 frequencyControl(pc::i32 hz, int shift);

} // namespace interwave
} // namespace kvb
