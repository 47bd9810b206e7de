// The row actions and tick handlers of the effect commands, by concern:
// pitch (EffectsPitch.cpp), volume and panning (EffectsVolume.cpp), song flow
// and note timing (EffectsFlow.cpp). Effects.cpp dispatches to them.
#pragma once

#include "sound/Player.h"

namespace kvb::fx {

inline int hi(u8 parameter) {
    return parameter >> 4;
}
inline int lo(u8 parameter) {
    return parameter & 15;
}
inline i32 clampVolume(i32 v) {
    return v < 0 ? 0 : (v > 64 ? 64 : v);
}
// A non-zero parameter is remembered; zero takes the remembered value.
inline u8 remember(u8& memory, u8 parameter) {
    if (parameter != 0) memory = parameter;
    return memory;
}
inline Voice& voiceOf(Player& p, ChannelState& c) {
    return p.voices[c.voice];
}
inline int indexOf(const Player& p, const ChannelState& c) {
    return int(&c - p.channels);
}
// Sends the voice's period to the device.
void setFrequency(Player& p, ChannelState& c);

// ---- pitch -------------------------------------------------------------------------
void rowArpeggio(Player& p, ChannelState& c, EffectSlot& s);
void rowPortaUp(Player& p, ChannelState& c, EffectSlot& s);
void rowPortaDown(Player& p, ChannelState& c, EffectSlot& s);
void rowTonePorta(Player& p, ChannelState& c, EffectSlot& s);
void rowVibrato(Player& p, ChannelState& c, EffectSlot& s);
void rowFineVibrato(Player& p, ChannelState& c, EffectSlot& s);
void rowExtraFinePorta(Player& p, ChannelState& c, EffectSlot& s);
void rowS3mPortaUp(Player& p, ChannelState& c, EffectSlot& s);
void rowS3mPortaDown(Player& p, ChannelState& c, EffectSlot& s);
void rowFinePortaUp(Player& p, ChannelState& c, EffectSlot& s);     // E1x
void rowFinePortaDown(Player& p, ChannelState& c, EffectSlot& s);   // E2x
void rowGlissando(Player& p, ChannelState& c, EffectSlot& s);       // E3x
void rowVibratoWaveform(Player& p, ChannelState& c, EffectSlot& s); // E4x
void rowFinetune(Player& p, ChannelState& c, EffectSlot& s);        // E5x
void rowTremoloWaveform(Player& p, ChannelState& c, EffectSlot& s); // E7x
// The target of a tone portamento: the channel note's period.
void setPortamentoTarget(Player& p, ChannelState& c, EffectSlot& s);

void tickArpeggio(Player& p, ChannelState& c, EffectSlot& s);
void tickPortamento(Player& p, ChannelState& c, EffectSlot& s);
void tickTonePorta(Player& p, ChannelState& c, EffectSlot& s);
void tickVibrato(Player& p, ChannelState& c, EffectSlot& s);
void tickFineVibrato(Player& p, ChannelState& c, EffectSlot& s);
// One step of a tone portamento, whatever the tick.
void tonePortaStep(Player& p, ChannelState& c, EffectSlot& s);

// ---- volume and panning --------------------------------------------------------------
void rowTonePortaVolume(Player& p, ChannelState& c, EffectSlot& s);
void rowVibratoVolume(Player& p, ChannelState& c, EffectSlot& s);
void rowTremolo(Player& p, ChannelState& c, EffectSlot& s);
void rowFinePan(Player& p, ChannelState& c, EffectSlot& s);
void rowVolumeSlide(Player& p, ChannelState& c, EffectSlot& s);
void rowSetVolume(Player& p, ChannelState& c, EffectSlot& s);
void rowGlobalVolume(Player& p, ChannelState& c, EffectSlot& s);
void rowGlobalSlide(Player& p, ChannelState& c, EffectSlot& s);
void rowPanSlide(Player& p, ChannelState& c, EffectSlot& s);
void rowRetrigVolume(Player& p, ChannelState& c, EffectSlot& s);
void rowTremor(Player& p, ChannelState& c, EffectSlot& s);
void rowS3mVolumeSlide(Player& p, ChannelState& c, EffectSlot& s);
void rowS3mVibratoVolume(Player& p, ChannelState& c, EffectSlot& s);
void rowPanning(Player& p, ChannelState& c, EffectSlot& s);        // E8x
void rowFineVolumeUp(Player& p, ChannelState& c, EffectSlot& s);   // EAx
void rowFineVolumeDown(Player& p, ChannelState& c, EffectSlot& s); // EBx
void rowNoteCut(Player& p, ChannelState& c, EffectSlot& s);        // ECx

void tickVolumeSlide(Player& p, ChannelState& c, EffectSlot& s);
void tickTonePortaVolume(Player& p, ChannelState& c, EffectSlot& s);
// The tick a pitch slide leaves out: the row tick of an ordinary row; in a
// row lengthened by a pattern delay the row tick acts and a later tick is
// skipped instead.
bool isSkippedTick(const Player& p);
void tickVibratoVolume(Player& p, ChannelState& c, EffectSlot& s);
void tickTremolo(Player& p, ChannelState& c, EffectSlot& s);
void tickGlobalSlide(Player& p, ChannelState& c, EffectSlot& s);
void tickPanSlide(Player& p, ChannelState& c, EffectSlot& s);
void tickRetrigVolume(Player& p, ChannelState& c, EffectSlot& s);
void tickTremor(Player& p, ChannelState& c, EffectSlot& s);
void tickNoteCut(Player& p, ChannelState& c, EffectSlot& s);

// ---- flow and note timing ----------------------------------------------------------------
void rowSampleOffset(Player& p, ChannelState& c, EffectSlot& s);
// Format rules: the channel's note goes on from a byte offset of its sample.
void startAtOffset(Player& p, ChannelState& c, u32 bytes);
void rowPositionJump(Player& p, ChannelState& c, EffectSlot& s);
void rowPatternBreak(Player& p, ChannelState& c, EffectSlot& s);
void rowSpeedTempo(Player& p, ChannelState& c, EffectSlot& s);
void rowKeyOff(Player& p, ChannelState& c, EffectSlot& s);
void rowEnvelopePosition(Player& p, ChannelState& c, EffectSlot& s);
void rowS3mSpeed(Player& p, ChannelState& c, EffectSlot& s);
void rowPatternLoop(Player& p, ChannelState& c, EffectSlot& s);      // E6x
void rowRetrig(Player& p, ChannelState& c, EffectSlot& s);           // E9x
void rowNoteDelay(Player& p, ChannelState& c, EffectSlot& s);        // EDx
void rowPatternDelay(Player& p, ChannelState& c, EffectSlot& s);     // EEx
void rowFinePatternDelay(Player& p, ChannelState& c, EffectSlot& s); // EFx

void tickRetrig(Player& p, ChannelState& c, EffectSlot& s);
void tickNoteDelay(Player& p, ChannelState& c, EffectSlot& s);
void tickKeyOff(Player& p, ChannelState& c, EffectSlot& s);

} // namespace kvb::fx
