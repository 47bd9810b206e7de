// Effects on the song's flow and the timing of notes: jumps, breaks, pattern
// loops and delays, speed and tempo, sample offset, retrigger, note delay,
// key off and the envelope position.
#include "sound/EffectHandlers.h"

namespace kvb::fx {

namespace {
constexpr u8 kLargestSpeed = 32; // F above this sets the tempo
}

void rowSampleOffset(Player& p, ChannelState& c, EffectSlot& s) {
    u8 offset = s.parameter;
    if (usesFormatRules(p)) {
        // The foreign formats: 900 repeats the last offset, and an offset
        // only moves a note that this row starts.
        offset = remember(c.memorySampleOffset, s.parameter);
        if (!c.noteStarted) return;
        // A delayed note starts there when it starts.
        if (c.noteDelayed) {
            c.delayedOffset = i32(offset) * 256;
            return;
        }
    }
    sendOffset(p, c.voice, u32(offset) * 256);
    // A stopped voice has no sample any more: sounding it again would play
    // whatever its device voice last held.
    if (c.enabled && voiceOf(p, c).sample) sendActive(p, c.voice, 1);
}

void rowPositionJump(Player& p, ChannelState& c, EffectSlot& s) {
    p.fetchPosition = 1;
    p.jumpPending = 1;
    p.breakRow = 0;
    p.jumpTarget = s.parameter;
}

void rowPatternBreak(Player& p, ChannelState& c, EffectSlot& s) {
    p.fetchPosition = 1;
    p.breakRow = u16(hi(s.parameter) * 10 + lo(s.parameter)); // decimal digits
}

void rowSpeedTempo(Player& p, ChannelState& c, EffectSlot& s) {
    if (s.parameter > kLargestSpeed)
        setPlayerTempo(p, s.parameter);
    else if (s.parameter != 0) {
        p.speed = s.parameter;
        p.tickCounter = s.parameter;
    }
}

void rowKeyOff(Player& p, ChannelState& c, EffectSlot& s) { keyOffVoice(p, c.voice); }

void rowEnvelopePosition(Player& p, ChannelState& c, EffectSlot& s) {
    voiceOf(p, c).volumeEnvelope.position = s.parameter;
}

void rowS3mSpeed(Player& p, ChannelState& c, EffectSlot& s) {
    // A speed of 0 would stall the song; like F00 it is ignored.
    if (s.parameter == 0) return;
    p.speed = s.parameter;
    p.tickCounter = s.parameter;
}

void rowPatternLoop(Player& p, ChannelState& c, EffectSlot& s) {
    int y = lo(s.parameter);
    if (y == 0) {
        s.loopRow = u8(p.row);
        return;
    }
    if (s.loopCounter == 0) s.loopCounter = u8(y + 1);
    --s.loopCounter;
    if (s.loopCounter != 0) {
        p.fetchPosition = 1;
        p.breakRow = s.loopRow;
        p.jumpPending = 1;
        p.jumpTarget = p.position;
        p.loopJumped = 1;
    }
}

void rowRetrig(Player& p, ChannelState& c, EffectSlot& s) {
    s.counter = lo(s.parameter);
    s.amount = lo(s.parameter);
    s.tickHandler = tickRetrig;
}

void rowNoteDelay(Player& p, ChannelState& c, EffectSlot& s) {
    s.counter = lo(s.parameter);
    s.tickHandler = tickNoteDelay;
}

void rowPatternDelay(Player& p, ChannelState& c, EffectSlot& s) {
    // The row lasts y x (speed + 1) ticks; a delay of 0 leaves it as it is.
    int y = lo(s.parameter);
    if (y != 0) p.tickCounter = y * (p.speed + 1);
}

void tickRetrig(Player& p, ChannelState& c, EffectSlot& s) {
    if (s.counter == 0) {
        sendOffset(p, c.voice, 0);
        if (c.enabled) triggerNote(p, indexOf(p, c));
        s.counter = s.amount;
    }
    --s.counter;
}

void tickNoteDelay(Player& p, ChannelState& c, EffectSlot& s) {
    if (s.counter == 0) {
        if (c.enabled) triggerNote(p, indexOf(p, c));
        if (c.delayedOffset >= 0) {
            sendOffset(p, c.voice, u32(c.delayedOffset));
            if (c.enabled && voiceOf(p, c).sample) sendActive(p, c.voice, 1);
            c.delayedOffset = -1;
        }
        s.tickHandler = nullptr;
    } else
        --s.counter;
}

} // namespace kvb::fx
