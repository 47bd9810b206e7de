#include "sound/Effects.h"

#include "sound/EffectHandlers.h"

namespace kvb {

namespace {

using RowAction = void (*)(Player&, ChannelState&, EffectSlot&);

// Row actions by command number; null = no action.
constexpr RowAction kRowActions[FX_LAST + 1] = {
    fx::rowArpeggio,         // 0  arpeggio
    fx::rowPortaUp,          // 1  portamento up
    fx::rowPortaDown,        // 2  portamento down
    fx::rowTonePorta,        // 3  tone portamento
    fx::rowVibrato,          // 4  vibrato
    fx::rowTonePortaVolume,  // 5  tone portamento + volume slide
    fx::rowVibratoVolume,    // 6  vibrato + volume slide
    fx::rowTremolo,          // 7  tremolo
    fx::rowFinePan,          // 8  panning
    fx::rowSampleOffset,     // 9  sample offset
    fx::rowVolumeSlide,      // A  volume slide
    fx::rowPositionJump,     // B  position jump
    fx::rowSetVolume,        // C  volume
    fx::rowPatternBreak,     // D  pattern break
    nullptr,                 // E  extended: below
    fx::rowSpeedTempo,       // F  speed / tempo
    fx::rowGlobalVolume,     // G  global volume
    fx::rowGlobalSlide,      // H  global volume slide
    nullptr,                 // 18
    nullptr,                 // 19
    fx::rowKeyOff,           // K  key off
    fx::rowEnvelopePosition, // L  volume envelope position
    nullptr,                 // 22
    nullptr,                 // 23
    nullptr,                 // 24
    fx::rowPanSlide,         // P  panning slide
    nullptr,                 // 26
    fx::rowRetrigVolume,     // R  retrigger with volume change
    nullptr,                 // 28
    fx::rowTremor,           // T  tremor
    fx::rowFineVibrato,      // U  fine vibrato
    nullptr,                 // 31
    nullptr,                 // 32
    fx::rowExtraFinePorta,   // X  extra fine portamento
    nullptr,                 // 34
    nullptr,                 // 35
    fx::rowS3mVolumeSlide,   // d  volume slide with fine variants
    fx::rowS3mPortaUp,       // f  portamento up with fine variants
    fx::rowS3mPortaDown,     // e  portamento down with fine variants
    fx::rowS3mVibratoVolume, // k  vibrato + volume slide with fine variants
    fx::rowS3mSpeed,         // a  speed
};

// Extended row actions by the high nibble of the parameter.
constexpr RowAction kExtendedActions[16] = {
    nullptr,                 // E0
    fx::rowFinePortaUp,      // E1
    fx::rowFinePortaDown,    // E2
    fx::rowGlissando,        // E3
    fx::rowVibratoWaveform,  // E4
    fx::rowFinetune,         // E5
    fx::rowPatternLoop,      // E6
    fx::rowTremoloWaveform,  // E7
    fx::rowPanning,          // E8
    fx::rowRetrig,           // E9
    fx::rowFineVolumeUp,     // EA
    fx::rowFineVolumeDown,   // EB
    fx::rowNoteCut,          // EC
    fx::rowNoteDelay,        // ED
    fx::rowPatternDelay,     // EE
    fx::rowFinePatternDelay, // EF
};

// Scream Tracker 3 keeps one memory for these: a zero parameter of any of
// them takes the last non-zero one of any.
bool sharesS3mMemory(u8 command) {
    switch (command) {
    case FX_S3M_VOLUME_SLIDE:
    case FX_S3M_PORTA_UP:
    case FX_S3M_PORTA_DOWN:
    case FX_S3M_VIBRATO_VOLUME:
    case FX_TONE_PORTA_VOLUME:
    case FX_TREMOR:
    case FX_RETRIG_VOLUME:
        return true;
    default:
        return false;
    }
}

// ProTracker has no memory for these: a zero parameter does nothing.
bool forgetsInMod(u8 command, u8 parameter) {
    switch (command) {
    case FX_PORTA_UP:
    case FX_PORTA_DOWN:
    case FX_VOLUME_SLIDE:
        return parameter == 0;
    case FX_EXTENDED:
        switch (parameter >> 4) {
        case EX_FINE_PORTA_UP:
        case EX_FINE_PORTA_DOWN:
        case EX_FINE_VOLUME_UP:
        case EX_FINE_VOLUME_DOWN:
            return (parameter & 15) == 0;
        default:
            return false;
        }
    default:
        return false;
    }
}

} // namespace

void runRowAction(Player& p, ChannelState& c, EffectSlot& s) {
    if (s.command > FX_LAST) return;
    switch (songFormat(p)) {
    case SongFormat::S3m:
        if (sharesS3mMemory(s.command)) {
            if (s.parameter != 0)
                c.memoryShared = s.parameter;
            else
                s.parameter = c.memoryShared;
        } else if ((s.command == FX_VIBRATO || s.command == FX_FINE_VIBRATO) && s.parameter != 0) {
            // A vibrato keeps its own speed and depth, and leaves its
            // parameter in the memory too.
            c.memoryShared = s.parameter;
        }
        break;
    case SongFormat::Mod:
        if (forgetsInMod(s.command, s.parameter)) return;
        // The volume half of 5xy and 6xy slides by nothing either.
        if ((s.command == FX_TONE_PORTA_VOLUME || s.command == FX_VIBRATO_VOLUME) &&
            s.parameter == 0)
            s.volumeSlide = 0;
        break;
    default:
        break;
    }
    RowAction action =
        s.command == FX_EXTENDED ? kExtendedActions[s.parameter >> 4] : kRowActions[s.command];
    if (action) action(p, c, s);
}

} // namespace kvb
