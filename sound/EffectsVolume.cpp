// Volume and panning effects: slides, tremolo, tremor, retrigger with volume
// change, note cut, global volume, panning.
#include "sound/EffectHandlers.h"

#include "sound/PitchTables.h"

namespace kvb::fx {

namespace {

constexpr u8 kSurroundParameter = 0xA4;

// Slide of the xy form: down by y if y is set, else up by x.
i32 slideOf(u8 parameter) {
    return lo(parameter) ? -lo(parameter) : hi(parameter);
}

// ProTracker and FastTracker 2 slide volumes up by x when both are set.
i32 volumeSlideOf(const Player& p, u8 parameter) {
    const SongFormat format = songFormat(p);
    if ((format == SongFormat::Mod || format == SongFormat::Xm) && hi(parameter))
        return hi(parameter);
    return slideOf(parameter);
}

// The foreign formats' players keep one volume per channel: what a slide
// or retrigger leaves is what the next note without an instrument number
// starts at. Our own songs start such a note at the volume last set.
void setVolume(Player& p, ChannelState& c, i32 volume) {
    voiceOf(p, c).volume = volume;
    if (usesFormatRules(p)) c.volume = u8(volume);
}

void changeVolume(Player& p, ChannelState& c, i32 delta) {
    setVolume(p, c, clampVolume(voiceOf(p, c).volume + delta));
}

i32 retrigVolume(i32 volume, int operation) {
    switch (operation) {
    case 1:
        return volume - 1;
    case 2:
        return volume - 2;
    case 3:
        return volume - 4;
    case 4:
        return volume - 8;
    case 5:
        return volume - 16;
    case 6:
        return volume * 2 / 3;
    case 7:
        return volume / 2;
    case 9:
        return volume + 1;
    case 10:
        return volume + 2;
    case 11:
        return volume + 4;
    case 12:
        return volume + 8;
    case 13:
        return volume + 16;
    case 14:
        return volume * 3 / 2;
    case 15:
        return volume * 2;
    default:
        return volume; // 0 and 8
    }
}

// The fine variants of d and k: true when the parameter was one (and acted).
bool fineVolumeSlide(Player& p, ChannelState& c, u8 m) {
    // 0x3F goes up by 3 and 0xF3 down by 3. This test comes first, so 0xFF, which fits both, goes
    // up by 15. 0x0F and 0xF0 fit neither and are left to the caller as ordinary slides.
    if (lo(m) == 15 && hi(m) != 0) {
        changeVolume(p, c, hi(m));
        return true;
    }
    if (hi(m) == 15 && lo(m) != 0) {
        changeVolume(p, c, -lo(m));
        return true;
    }
    return false;
}

} // namespace

// ---- row actions ---------------------------------------------------------------------

void rowTonePortaVolume(Player& p, ChannelState& c, EffectSlot& s) {
    setPortamentoTarget(p, c, s);
    // Scream Tracker 3's Lxy slides the volume as Dxy does, fine variants too.
    if (songFormat(p) == SongFormat::S3m && fineVolumeSlide(p, c, s.parameter)) {
        s.tickHandler = tickTonePorta;
        return;
    }
    if (s.parameter) s.volumeSlide = volumeSlideOf(p, s.parameter);
    s.tickHandler = tickTonePortaVolume;
}

void rowVibratoVolume(Player& p, ChannelState& c, EffectSlot& s) {
    if (s.parameter) s.volumeSlide = volumeSlideOf(p, s.parameter);
    s.tickHandler = tickVibratoVolume;
}

void rowTremolo(Player& p, ChannelState& c, EffectSlot& s) {
    // The ticks add the wave to this base, not to the volume the previous tick left, so the swings
    // within a row do not pile up.
    s.savedVolume = u8(clampVolume(voiceOf(p, c).volume));
    // Each half is kept on its own when zero: 0x40 sets the speed to 4 and leaves the depth alone.
    if (hi(s.parameter)) s.tremoloSpeed = hi(s.parameter);
    if (lo(s.parameter)) s.tremoloDepth = lo(s.parameter);
    s.tickHandler = tickTremolo;
}

// Parameters 0, 64 and 128 give -128, 0 and 128. The surround value must be tested first, as the
// formula would turn it into a panning of 200.
void rowFinePan(Player& p, ChannelState& c, EffectSlot& s) {
    if (s.parameter == kSurroundParameter)
        sendSurround(p, c.voice, 1);
    else
        applyVoicePanning(p, c.voice, s.parameter * 2 - 128);
}

void rowVolumeSlide(Player& p, ChannelState& c, EffectSlot& s) {
    // A zero parameter goes on with the slide this column had.
    if (s.parameter) s.volumeSlide = volumeSlideOf(p, s.parameter);
    s.tickHandler = tickVolumeSlide;
}

void rowSetVolume(Player& p, ChannelState& c, EffectSlot& s) {
    i32 v = s.parameter > 64 ? 64 : s.parameter;
    // FastTracker 2 and Scream Tracker 3 set the volume beside a note delay
    // when the delay ends, with or without a note.
    const SongFormat format = songFormat(p);
    if (c.rowDelayed && (format == SongFormat::Xm || format == SongFormat::S3m)) {
        c.delayedVolume = v;
        return;
    }
    voiceOf(p, c).volume = v;
    c.volume = u8(v);
}

void rowGlobalVolume(Player& p, ChannelState& c, EffectSlot& s) {
    p.globalVolume = s.parameter > 64 ? 64 : s.parameter;
}

void rowGlobalSlide(Player& p, ChannelState& c, EffectSlot& s) {
    s.amount = volumeSlideOf(p, remember(s.memoryGlobalSlide, s.parameter));
    s.tickHandler = tickGlobalSlide;
}

void rowPanSlide(Player& p, ChannelState& c, EffectSlot& s) {
    s.amount = slideOf(remember(s.memoryPanSlide, s.parameter));
    s.tickHandler = tickPanSlide;
}

void rowRetrigVolume(Player& p, ChannelState& c, EffectSlot& s) {
    u8 m = remember(s.memoryRetrig, s.parameter);
    // The counter runs down to the next retrigger, while amount keeps the interval for reloading
    // it.
    s.counter = lo(m);
    s.amount = lo(m);
    s.retrigOperation = hi(m);
    s.tickHandler = tickRetrigVolume;
}

void rowTremor(Player& p, ChannelState& c, EffectSlot& s) {
    // The result is not needed, since tickTremor reads both lengths from the memory itself. Phase
    // and counter are not reset, so the pattern runs on across rows.
    remember(s.memoryTremor, s.parameter);
    i32 volume = voiceOf(p, c).volume;
    // Zero may be the silent phase of the tremor itself; saving it would leave nothing to come
    // back to.
    if (volume != 0) s.savedVolume = u8(clampVolume(volume));
    s.tickHandler = tickTremor;
}

void rowS3mVolumeSlide(Player& p, ChannelState& c, EffectSlot& s) {
    u8 m = remember(s.memoryVolumeSlide, s.parameter);
    // A fine slide acts once, here on the row, and sets no tick handler.
    if (fineVolumeSlide(p, c, m)) return;
    s.volumeSlide = slideOf(m);
    s.tickHandler = tickVolumeSlide;
}

void rowS3mVibratoVolume(Player& p, ChannelState& c, EffectSlot& s) {
    u8 m = remember(s.memoryVolumeSlide, s.parameter);
    if (fineVolumeSlide(p, c, m)) {
        // The volume part is done, but the vibrato still has to run on the ticks.
        s.tickHandler = tickVibrato;
        return;
    }
    s.volumeSlide = slideOf(m);
    s.tickHandler = tickVibratoVolume;
}

void rowPanning(Player& p, ChannelState& c, EffectSlot& s) {
    // Only the low digit counts: 0 to 15 give -120 to 120 in steps of 16. There is no exact
    // centre, as 7 gives -8 and 8 gives 8.
    applyVoicePanning(p, c.voice, lo(s.parameter) * 16 - 120);
}

void rowFineVolumeUp(Player& p, ChannelState& c, EffectSlot& s) {
    changeVolume(p, c, remember(s.memoryFineVolumeUp, u8(lo(s.parameter))));
}

void rowFineVolumeDown(Player& p, ChannelState& c, EffectSlot& s) {
    changeVolume(p, c, -remember(s.memoryFineVolumeDown, u8(lo(s.parameter))));
}

void rowNoteCut(Player& p, ChannelState& c, EffectSlot& s) {
    s.counter = lo(s.parameter);
    s.tickHandler = tickNoteCut;
}

// ---- tick handlers -------------------------------------------------------------------

void tickVolumeSlide(Player& p, ChannelState& c, EffectSlot& s) {
    // The foreign formats slide on the ticks after the row tick only.
    if (p.rowTick && slidesSkipRowTick(p)) return;
    changeVolume(p, c, s.volumeSlide);
}

void tickTonePortaVolume(Player& p, ChannelState& c, EffectSlot& s) {
    // The foreign formats leave the pitch alone where 3xx does.
    if (!(usesFormatRules(p) && isSkippedTick(p))) tonePortaStep(p, c, s);
    // The slide makes its own test of the row tick, so pitch and volume need not move on the same
    // ticks.
    tickVolumeSlide(p, c, s);
}

void tickVibratoVolume(Player& p, ChannelState& c, EffectSlot& s) {
    tickVibrato(p, c, s);
    tickVolumeSlide(p, c, s);
}

void tickTremolo(Player& p, ChannelState& c, EffectSlot& s) {
    s.counter &= 63;
    const i32* wave = c.tremoloWaveform ? c.tremoloWaveform : sineWave();
    // The foreign formats swing around the channel's volume, which the
    // tremolo leaves alone, and move the wave after a row's first tick only;
    // ProTracker and FastTracker 2 swing twice as far as our own rules.
    const bool formats = usesFormatRules(p);
    const SongFormat format = songFormat(p);
    const i32 base = formats ? c.volume : s.savedVolume;
    const i32 scale = format == SongFormat::Mod || format == SongFormat::Xm ? 32 : 64;
    // ProTracker sounds the channel's own volume on that first tick.
    const bool plain = format == SongFormat::Mod && isSkippedTick(p);
    voiceOf(p, c).volume =
        plain ? base : clampVolume(base + (wave[s.counter] * s.tremoloDepth) / scale);
    if (!formats || !isSkippedTick(p)) s.counter += s.tremoloSpeed;
}

void tickGlobalSlide(Player& p, ChannelState& c, EffectSlot& s) {
    // Like the volume slides, after the row tick only in the foreign formats.
    if (p.rowTick && slidesSkipRowTick(p)) return;
    p.globalVolume = clampVolume(p.globalVolume + s.amount);
}

void tickPanSlide(Player& p, ChannelState& c, EffectSlot& s) {
    if (p.rowTick && slidesSkipRowTick(p)) return;
    applyVoicePanning(p, c.voice, voiceOf(p, c).panning + s.amount);
}

void tickRetrigVolume(Player& p, ChannelState& c, EffectSlot& s) {
    if (s.counter != 0) {
        --s.counter;
        return;
    }
    Voice& v = voiceOf(p, c);
    i32 volume = clampVolume(retrigVolume(v.volume, s.retrigOperation));
    sendOffset(p, c.voice, 0);
    if (c.enabled) triggerNote(p, indexOf(p, c));
    setVolume(p, c, volume);
    s.counter = s.amount - 1;
}

void tickTremor(Player& p, ChannelState& c, EffectSlot& s) {
    Voice& v = voiceOf(p, c);
    if (songFormat(p) == SongFormat::Xm) {
        // FastTracker 2: x + 1 ticks on and y + 1 off, counted on the ticks
        // after a row's first and carried from row to row; on is the
        // channel's volume. Phase 1 is on.
        if (isSkippedTick(p)) return;
        if (--s.tremorCounter < 0) {
            s.tremorPhase = s.tremorPhase ? 0 : 1;
            s.tremorCounter = s.tremorPhase ? hi(s.memoryTremor) : lo(s.memoryTremor);
        }
        v.volume = s.tremorPhase ? c.volume : 0;
        return;
    }
    ++s.tremorCounter;
    if (s.tremorPhase == 0) {
        if (s.tremorCounter >= 2 * hi(s.memoryTremor)) {
            s.tremorCounter = 0;
            v.volume = 0;
            s.tremorPhase = 1;
        }
    } else if (s.tremorCounter >= 2 * lo(s.memoryTremor)) {
        s.tremorCounter = 0;
        v.volume = clampVolume(s.savedVolume);
        s.tremorPhase = 0;
    }
}

void tickNoteCut(Player& p, ChannelState& c, EffectSlot& s) {
    if (s.counter == 0) {
        voiceOf(p, c).volume = 0;
        // ProTracker and FastTracker 2 cut the channel's volume: a note
        // without an instrument number stays silent.
        const SongFormat format = songFormat(p);
        if (format == SongFormat::Mod || format == SongFormat::Xm) c.volume = 0;
        s.tickHandler = nullptr;
    } else
        --s.counter;
}

} // namespace kvb::fx
