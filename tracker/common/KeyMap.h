// Keys as the command handlers compare them, the bindable commands with their
// default keys, and the display names of keys.
#pragma once

#include "gui/Types.h"

#include <array>

namespace zk {

// A key press as commands compare it: the character (1..255), else 256 + the
// scan code; plus 512 while a Shift key is held.
using KeyCode = gui::u16;
constexpr KeyCode kShiftBit = 512;

// Builds the code of a key word (character low, scan code high) with the
// shift state read now from the BIOS.
KeyCode keyCodeOf(gui::u16 key);
// The same with a given shift state.
KeyCode keyCodeOf(gui::u16 key, bool shift);

// The bindable commands; the numbers index the key map and never change.
enum KeyCommand : int {
    kCmdQuit = 0,
    kCmdPlay = 1,
    kCmdStop = 2,
    kCmdMainMenu = 3,
    kCmdPlayPattern = 4,
    kCmdPlayFromCursor = 5,
    kCmdOrder = 6,
    kCmdModuleVars = 7,
    kCmdConfiguration = 8,
    kCmdDeleteField = 9,
    kCmdInsertLine = 10,
    kCmdDeleteLine = 11,
    kCmdDeletePreviousLine = 12,
    kCmdCopyBlock = 13,
    kCmdPasteBlock = 14,
    kCmdCutBlock = 15,
    kCmdClearBlock = 16,
    kCmdPreviousPosition = 17,
    kCmdNextPosition = 18,
    kCmdCutTrack = 19,
    kCmdCopyTrack = 20,
    kCmdPasteTrack = 21,
    kCmdCutPattern = 22,
    kCmdCopyPattern = 23,
    kCmdPastePattern = 24,
    kCmdTransposeUp = 25,
    kCmdTransposeDown = 26,
    kCmdTransposeOctUp = 27,
    kCmdTransposeOctDown = 28,
    kCmdPatternEditor = 29,
    kCmdInstrumentList = 30,
    kCmdLoad = 31,
    kCmdChannels = 32,
    kCmdOctaveDown = 33,
    kCmdOctaveUp = 34,
    kCmdSave = 35,
    kCmdDeletePreviousEvent = 36,
    kCmdInsertEvent = 37,
    kCmdDeleteEvent = 38,
    kCmdKeyOff = 39,
    kCmdFirstRow = 40,
    kCmdLastRow = 41,
    kCmdFirstTrack = 42,
    kCmdLastTrack = 43,
    kCmdScopes = 44,
    kCmdPreviousInstrument = 45,
    kCmdNextInstrument = 46,
    kCmdInstrumentEditor = 47,
    kCmdDeselectAll = 48,
    kCmdInstrumentMinus10 = 49,
    kCmdInstrumentPlus10 = 50,
    kCmdTrackMinus10 = 51,
    kCmdTrackPlus10 = 52,
    kCmdJumpToTrack = 53,
    kCmdInterpolateLeft = 54,
    kCmdInterpolateRight = 55,
    kCmdHelp = 56,
    kCmdUndo = 57,
    kCmdMarkBlockBegin = 58,
    kCmdMarkBlockEnd = 59,
    kCmdMarkTrackPattern = 60,
    kCmdRedo = 61,
};
constexpr int kKeyCommandCount = 62;

enum class KeyClass : gui::u8 { Global = 0, Move = 1, Editor = 2, Block = 3 };

struct KeyCommandInfo {
    KeyClass keyClass;
    int command;
    const char* name;
    KeyCode defaultCode;
};

// The commands by class, in the order the key map page lists them.
extern const std::array<KeyCommandInfo, kKeyCommandCount> kKeyCommands;
// The entry for a command number.
const KeyCommandInfo& keyCommandInfo(int command);

struct KeyMap {
    std::array<KeyCode, kKeyCommandCount> codes{};
    KeyCode operator[](int command) const { return codes[std::size_t(command)]; }
    bool operator==(const KeyMap&) const = default;
};

const KeyMap& defaultKeyMap();
// The current map becomes a copy of the default map.
void resetKeyMap();
bool keyMapDiffers();

// The key's display name; `buffer` holds at least 28 bytes.
void keyName(char* buffer, KeyCode code);

// Further default keys, as today's editors have them (Ctrl+Z Undo,
// Shift+Ctrl+Z Redo, Ctrl+S Save, Ctrl+O Load): each works for its command
// while no command of the current map is bound to it.
struct ExtraKey {
    int command;
    KeyCode code;
};
extern const std::array<ExtraKey, 4> kExtraKeys;

// True when the current map binds `command` to `code`, or the code is one of
// the command's further keys that the map leaves free.
bool keyMatches(int command, KeyCode code);

} // namespace zk
