// Instrument modulation of a voice: volume and panning envelopes, fadeout
// after key off and auto-vibrato, and the final volume and panning that go to
// the device every tick.
#pragma once

#include "sound/Player.h"

namespace kvb {

// A note starts on the voice: copy the instrument's envelopes and
// auto-vibrato settings and start them from the beginning.
void startModulation(Voice& voice, const Instrument& instrument);

// One tick of modulation of voice v (after the effects): auto-vibrato, final
// volume, envelope steps, fadeout. May stop the voice when the fade ends.
void modulateVoice(Player& player, int v);

// The value of an envelope's table at a position; positions past the end
// read the last entry. False when the envelope has no table.
bool envelopeValue(const Envelope& envelope, i32 position, i32& value);

} // namespace kvb
