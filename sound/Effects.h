// The effect commands of the two effect columns: each command's row action,
// which may install a tick handler in its slot.
#pragma once

#include "sound/Player.h"

namespace kvb {

// Effect command numbers (the pattern editor's letters in the comments).
enum EffectCommand : u8 {
    FX_ARPEGGIO = 0,            // 0
    FX_PORTA_UP = 1,            // 1
    FX_PORTA_DOWN = 2,          // 2
    FX_TONE_PORTA = 3,          // 3
    FX_VIBRATO = 4,             // 4
    FX_TONE_PORTA_VOLUME = 5,   // 5
    FX_VIBRATO_VOLUME = 6,      // 6
    FX_TREMOLO = 7,             // 7
    FX_FINE_PAN = 8,            // 8
    FX_SAMPLE_OFFSET = 9,       // 9
    FX_VOLUME_SLIDE = 10,       // A
    FX_POSITION_JUMP = 11,      // B
    FX_SET_VOLUME = 12,         // C
    FX_PATTERN_BREAK = 13,      // D
    FX_EXTENDED = 14,           // E
    FX_SPEED_TEMPO = 15,        // F
    FX_GLOBAL_VOLUME = 16,      // G
    FX_GLOBAL_SLIDE = 17,       // H
    FX_KEY_OFF = 20,            // K
    FX_ENVELOPE_POSITION = 21,  // L
    FX_PAN_SLIDE = 25,          // P
    FX_RETRIG_VOLUME = 27,      // R
    FX_TREMOR = 29,             // T
    FX_FINE_VIBRATO = 30,       // U
    FX_EXTRA_FINE_PORTA = 33,   // X
    FX_S3M_VOLUME_SLIDE = 36,   // d
    FX_S3M_PORTA_UP = 37,       // f
    FX_S3M_PORTA_DOWN = 38,     // e
    FX_S3M_VIBRATO_VOLUME = 39, // k
    FX_S3M_SPEED = 40,          // a
};
constexpr u8 FX_LAST = 40;

// Extended commands: the high nibble of the parameter of command E.
enum ExtendedCommand : u8 {
    EX_FINE_PORTA_UP = 1,
    EX_FINE_PORTA_DOWN = 2,
    EX_GLISSANDO = 3,
    EX_VIBRATO_WAVEFORM = 4,
    EX_FINETUNE = 5,
    EX_PATTERN_LOOP = 6,
    EX_TREMOLO_WAVEFORM = 7,
    EX_PANNING = 8,
    EX_RETRIG = 9,
    EX_FINE_VOLUME_UP = 10,
    EX_FINE_VOLUME_DOWN = 11,
    EX_NOTE_CUT = 12,
    EX_NOTE_DELAY = 13,
    EX_PATTERN_DELAY = 14,
    EX_FINE_PATTERN_DELAY = 15, // S3M files only
};

// True for a column that delays its row's note (EDx).
inline bool isNoteDelay(u8 command, u8 parameter) {
    return command == FX_EXTENDED && (parameter >> 4) == EX_NOTE_DELAY;
}
inline bool isTonePortamento(u8 command) {
    return command == FX_TONE_PORTA || command == FX_TONE_PORTA_VOLUME;
}

// Runs the row action of the slot's command and parameter (already stored in
// the slot, its tick handler cleared). Commands above 40 do nothing.
void runRowAction(Player& player, ChannelState& channel, EffectSlot& slot);
// A note starts on the channel (format rules): its vibrato and tremolo start
// from the beginning of their waves, unless E4x / E7x said to keep them.
void restartWaves(const Player& player, ChannelState& channel);
// The start of a repetition of a row held by a pattern delay (format rules):
// note delays, retriggers and note cuts count their ticks again.
void repeatRow(Player& player);

} // namespace kvb
