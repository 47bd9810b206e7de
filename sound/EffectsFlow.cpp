// Effects on the song's flow and the timing of notes: jumps, breaks, pattern
// loops and delays, speed and tempo, sample offset, retrigger, note delay,
// key off and the envelope position.
#include "sound/EffectHandlers.h"

#include "sound/Effects.h"

namespace kvb::fx {

namespace {
constexpr u8 kLargestSpeed = 32;  // F above this sets the tempo
constexpr u8 kLowestTempo = 0x20; // MOD, XM, S3M: F from 20h on sets the tempo

void jumpToLoopRow(Player& p, u8 row) {
    p.fetchPosition = 1;
    p.breakRow = row;
    p.jumpPending = 1;
    p.jumpTarget = p.position;
    p.loopJumped = 1;
}
} // namespace

void rowSampleOffset(Player& p, ChannelState& c, EffectSlot& s) {
    u8 offset = s.parameter;
    if (usesFormatRules(p)) {
        // The foreign formats: 900 repeats the last offset, and an offset
        // only moves a note that this row starts. It counts sample frames.
        offset = remember(c.memorySampleOffset, s.parameter);
        if (!c.noteStarted) return;
        const Sample* sample = voiceOf(p, c).sample;
        i32 bytes = i32(offset) * 256 * (sample && (sample->flags & SAMPLE_16BIT) ? 2 : 1);
        // A delayed note starts there when it starts.
        if (c.noteDelayed) {
            c.delayedOffset = c.rowOffset = bytes;
            return;
        }
        startAtOffset(p, c, u32(bytes));
        return;
    }
    sendOffset(p, c.voice, u32(offset) * 256);
    // A stopped voice has no sample any more: sounding it again would play
    // whatever its device voice last held.
    if (c.enabled && voiceOf(p, c).sample) sendActive(p, c.voice, 1);
}

void startAtOffset(Player& p, ChannelState& c, u32 bytes) {
    const Sample* sample = voiceOf(p, c).sample;
    if (sample && bytes >= sample->length) {
        // Past the end: FastTracker 2 plays nothing; ProTracker plays the
        // loop, or nothing without one.
        const bool looped = sample->loopMode != LOOP_OFF && sample->loopEnd > sample->loopBegin;
        const SongFormat format = songFormat(p);
        if (format == SongFormat::Xm || (format == SongFormat::Mod && !looped)) {
            stopVoice(p, c.voice);
            return;
        }
        if (format == SongFormat::Mod) bytes = sample->loopBegin;
    }
    sendOffset(p, c.voice, bytes);
    if (c.enabled && voiceOf(p, c).sample) sendActive(p, c.voice, 1);
}

// ProTracker and Scream Tracker 3: a loop going back leaves a jump or break
// on its row for the pass that ends the loop. FastTracker 2: a jump or break
// always leaves the pattern; a loop on its row only chooses the row.
bool loopHoldsFlow(Player& p) {
    const SongFormat format = songFormat(p);
    if (format == SongFormat::Xm && p.loopJumped) {
        p.jumpPending = 0; // the next position, unless this jump names one
        p.loopJumped = 0;
    }
    p.flowJumped = 1;
    return (format == SongFormat::Mod || format == SongFormat::S3m) && p.loopJumped;
}

void rowPositionJump(Player& p, ChannelState& c, EffectSlot& s) {
    if (loopHoldsFlow(p)) return;
    p.fetchPosition = 1;
    p.jumpPending = 1;
    p.breakRow = 0;
    p.jumpTarget = s.parameter;
}

void rowPatternBreak(Player& p, ChannelState& c, EffectSlot& s) {
    if (loopHoldsFlow(p)) return;
    p.fetchPosition = 1;
    p.breakRow = u16(hi(s.parameter) * 10 + lo(s.parameter)); // decimal digits
}

void rowSpeedTempo(Player& p, ChannelState& c, EffectSlot& s) {
    if (usesFormatRules(p)) {
        // 20h is a tempo there; Scream Tracker 3's tempo command (read as F)
        // ignores the values below it.
        if (s.parameter >= kLowestTempo)
            setPlayerTempo(p, s.parameter);
        else if (s.parameter != 0 && songFormat(p) != SongFormat::S3m) {
            p.speed = s.parameter;
            p.tickCounter = s.parameter;
        }
        return;
    }
    if (s.parameter > kLargestSpeed)
        setPlayerTempo(p, s.parameter);
    else if (s.parameter != 0) {
        p.speed = s.parameter;
        p.tickCounter = s.parameter;
    }
}

void rowKeyOff(Player& p, ChannelState& c, EffectSlot& s) {
    // The formats release the note at tick x of the row.
    if (usesFormatRules(p) && s.parameter != 0) {
        s.counter = s.parameter;
        s.tickHandler = tickKeyOff;
        return;
    }
    keyOffVoice(p, c.voice);
}

void tickKeyOff(Player& p, ChannelState& c, EffectSlot& s) {
    if (s.counter == 0) {
        keyOffVoice(p, c.voice);
        s.tickHandler = nullptr;
    } else
        --s.counter;
}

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
    const SongFormat format = songFormat(p);
    if (format != SongFormat::Native) {
        // ProTracker and FastTracker 2 keep a loop per channel, Scream
        // Tracker 3 one for the song; all count x repeats after the first
        // pass and keep the start row when the loop ends, except Scream
        // Tracker 3, whose next loop starts after the row that ended this one.
        const bool shared = format == SongFormat::S3m;
        u8& loopRow = shared ? p.songLoopRow : c.loopRow;
        u8& counter = shared ? p.songLoopCounter : c.loopCounter;
        if (y == 0) {
            loopRow = u8(p.row);
            return;
        }
        if (counter == 0)
            counter = u8(y);
        else if (--counter == 0) {
            if (shared) loopRow = u8(p.row + 1);
            return;
        }
        if (format == SongFormat::Xm && p.flowJumped) {
            // A jump or break before it on the row: the pattern is left
            // all the same, at the loop's row.
            p.breakRow = loopRow;
            return;
        }
        jumpToLoopRow(p, loopRow);
        if (format == SongFormat::Xm) p.loopRestartRow = loopRow;
        return;
    }
    if (y == 0) {
        s.loopRow = u8(p.row);
        return;
    }
    if (s.loopCounter == 0) s.loopCounter = u8(y + 1);
    --s.loopCounter;
    if (s.loopCounter != 0) jumpToLoopRow(p, s.loopRow);
}

void rowRetrig(Player& p, ChannelState& c, EffectSlot& s) {
    s.counter = lo(s.parameter);
    s.amount = lo(s.parameter);
    s.tickHandler = tickRetrig;
    // ProTracker also restarts on the row's first tick when the row has no note.
    if (songFormat(p) == SongFormat::Mod && !c.noteStarted && s.amount != 0) s.counter = 0;
}

void rowNoteDelay(Player& p, ChannelState& c, EffectSlot& s) {
    s.counter = lo(s.parameter);
    s.tickHandler = tickNoteDelay;
}

void rowPatternDelay(Player& p, ChannelState& c, EffectSlot& s) {
    int y = lo(s.parameter);
    if (usesFormatRules(p)) {
        // The row plays y more times at the current speed.
        p.rowRepeats = u16(y);
        return;
    }
    // The row lasts y x (speed + 1) ticks; a delay of 0 leaves it as it is.
    if (y != 0) p.tickCounter = y * (p.speed + 1);
}

void rowFinePatternDelay(Player& p, ChannelState& c, EffectSlot& s) {
    // S6x of S3M files: the row lasts x ticks longer. Nothing elsewhere.
    if (songFormat(p) == SongFormat::S3m) p.tickCounter += lo(s.parameter);
}

void tickRetrig(Player& p, ChannelState& c, EffectSlot& s) {
    if (s.counter == 0) {
        sendOffset(p, c.voice, 0);
        // The formats' players restart the sample at the volume it has now
        // (a note cut stays cut).
        const i32 volume = voiceOf(p, c).volume;
        if (c.enabled) triggerNote(p, indexOf(p, c));
        if (usesFormatRules(p)) voiceOf(p, c).volume = volume;
        s.counter = s.amount;
    }
    --s.counter;
}

void tickNoteDelay(Player& p, ChannelState& c, EffectSlot& s) {
    if (s.counter == 0) {
        // ProTracker and Scream Tracker 3 delay a note; without one the
        // sound goes on.
        const SongFormat format = songFormat(p);
        const bool restarts =
            c.noteDelayed || (format != SongFormat::Mod && format != SongFormat::S3m);
        if (c.noteDelayed) restartWaves(p, c);
        if (c.enabled && restarts) triggerNote(p, indexOf(p, c));
        if (c.delayedOffset >= 0) {
            startAtOffset(p, c, u32(c.delayedOffset));
            c.delayedOffset = -1;
        }
        if (c.delayedVolume >= 0) {
            voiceOf(p, c).volume = c.delayedVolume;
            c.volume = u8(c.delayedVolume);
            c.delayedVolume = -1;
        }
        s.tickHandler = nullptr;
    } else
        --s.counter;
}

} // namespace kvb::fx

namespace kvb {

void repeatRow(Player& p) {
    for (int ch = 0; ch < p.tracksPlayed && ch < MAX_TRACKS; ++ch) {
        ChannelState& c = p.channels[ch];
        for (EffectSlot* s : {&c.left, &c.right}) {
            if (s->command != FX_EXTENDED) continue;
            switch (fx::hi(s->parameter)) {
            case EX_NOTE_DELAY:
                fx::rowNoteDelay(p, c, *s);
                c.delayedOffset = c.rowOffset;
                break;
            case EX_RETRIG:
                fx::rowRetrig(p, c, *s);
                break;
            case EX_NOTE_CUT:
                fx::rowNoteCut(p, c, *s);
                break;
            default:
                break;
            }
        }
    }
}

} // namespace kvb
