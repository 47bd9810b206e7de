/*
 * Translates key presses into key codes, decides which command a code triggers and gives codes
 * readable names. kKeyCommands supplies each command's name and default code, from which
 * defaultKeyMap() builds the map that resetKeyMap() copies into the application state. A press
 * goes through keyCodeOf() and then keyMatches(), which asks the map in force first and the fixed
 * extra keys second. Code, map and names share one numbering: the character where there is one,
 * otherwise 256 plus the scan code, with kShiftBit added for Shift.
 */
#include "tracker/common/KeyMap.h"

#include "tracker/common/AppState.h"

#include "gfx/Keyboard.h"

#include <cstdio>
#include <cstring>

namespace zk {

namespace {

constexpr gui::u8 kShiftFlags = 0x03; // either Shift key in the BIOS flags

bool shiftHeld() {
    return (gfx::shiftFlags() & kShiftFlags) != 0;
}

constexpr KeyClass G = KeyClass::Global, M = KeyClass::Move, E = KeyClass::Editor,
                   B = KeyClass::Block;

struct NamedKey {
    KeyCode code;
    const char* name;
};
// Names for codes that keyName() cannot work out from a range. Those above 256 are scan codes: 327
// is 256 + 71, the Home key. Shifted forms need no rows, because keyName() removes the Shift bit
// before it searches.
constexpr NamedKey kNamedKeys[] = {
    {8, "Backspace"},       {9, "Tab"},           {13, "Enter"},           {27, "Esc"},
    {270, "Alt+Backspace"}, {287, "Alt+'S'"},     {294, "Alt+'L'"},        {301, "Alt+'X'"},
    {327, "Home"},          {335, "End"},         {338, "Insert"},         {339, "Delete"},
    {371, "Ctrl+Left"},     {372, "Ctrl+Right"},  {374, "Ctrl+Page down"}, {376, "Alt+'1'"},
    {386, "Alt+')'"},       {387, "Alt+'='"},     {388, "Ctrl+Page up"},   {389, "F11"},
    {390, "F12"},           {397, "Ctrl+Up"},     {398, "Ctrl+'-'"},       {400, "Ctrl+'+'"},
    {401, "Ctrl+Down"},     {402, "Ctrl+Insert"}, {403, "Ctrl+Delete"},    {405, "Ctrl+'/'"},
    {406, "Ctrl+'*'"},      {418, "Alt+Insert"},  {419, "Alt+Delete"},
};

} // namespace

// class, command, name, default key
const std::array<KeyCommandInfo, kKeyCommandCount> kKeyCommands = {{
    {G, kCmdMainMenu, "Main menu", 27},
    {G, kCmdLoad, "Load", 294},
    {G, kCmdSave, "Save", 287},
    {G, kCmdHelp, "Help", 315},
    {G, kCmdPatternEditor, "Pattern editor", 316},
    {G, kCmdInstrumentList, "Instrument list", 317},
    {G, kCmdInstrumentEditor, "Instrument editor", 854},
    {G, kCmdOrder, "Order", 318},
    {G, kCmdModuleVars, "Module vars", 324},
    {G, kCmdChannels, "Channels", 389},
    {G, kCmdScopes, "Scopes", 390},
    {G, kCmdConfiguration, "Configuration", 323},
    {G, kCmdQuit, "Quit", 17},
    {G, kCmdPlay, "Play", 319},
    {G, kCmdPlayPattern, "Play pattern", 320},
    {G, kCmdPlayFromCursor, "Play from cursor", 321},
    {G, kCmdStop, "Stop", 322},
    {G, kCmdOctaveUp, "Octave up", 42},
    {G, kCmdOctaveDown, "Octave down", 47},
    {G, kCmdPreviousInstrument, "Previous instrument", 60},
    {G, kCmdNextInstrument, "Next instrument", 62},
    {G, kCmdInstrumentMinus10, "Instrument -10", 45},
    {G, kCmdInstrumentPlus10, "Instrument +10", 43},
    {E, kCmdUndo, "Undo", 520},
    {E, kCmdKeyOff, "Key off", 13},
    {E, kCmdDeleteField, "Delete field", 46},
    {E, kCmdInsertEvent, "Insert event", 338},
    {E, kCmdDeleteEvent, "Delete event", 339},
    {E, kCmdDeletePreviousEvent, "Delete previous event", 8},
    {E, kCmdInsertLine, "Insert line", 418},
    {E, kCmdDeleteLine, "Delete line", 419},
    {E, kCmdDeletePreviousLine, "Delete previous line", 270},
    {E, kCmdDeselectAll, "Deselect All", 525},
    {E, kCmdCutTrack, "Cut track", 857},
    {E, kCmdCopyTrack, "Copy track", 858},
    {E, kCmdPasteTrack, "Paste track", 859},
    {E, kCmdCutPattern, "Cut pattern", 355},
    {E, kCmdCopyPattern, "Copy pattern", 356},
    {E, kCmdPastePattern, "Paste pattern", 357},
    {E, kCmdRedo, "Redo", 25},
    {B, kCmdMarkBlockBegin, "Mark block begin", 2},
    {B, kCmdMarkBlockEnd, "Mark block end", 5},
    {B, kCmdMarkTrackPattern, "Mark track/pattern", 12},
    {B, kCmdCutBlock, "Cut block", 851},
    {B, kCmdCopyBlock, "Copy block", 402},
    {B, kCmdPasteBlock, "Paste block", 850},
    {B, kCmdClearBlock, "Clear block", 403},
    {B, kCmdTransposeUp, "Transpose up", 400},
    {B, kCmdTransposeDown, "Transpose down", 398},
    {B, kCmdTransposeOctUp, "Transpose oct up", 406},
    {B, kCmdTransposeOctDown, "Transpose oct down", 405},
    {B, kCmdInterpolateLeft, "Interpolate left", 11},
    {B, kCmdInterpolateRight, "Interpolate right", 24},
    {M, kCmdPreviousPosition, "Previous position", 371},
    {M, kCmdNextPosition, "Next position", 372},
    {M, kCmdFirstRow, "First row", 388},
    {M, kCmdLastRow, "Last row", 374},
    {M, kCmdFirstTrack, "First track", 327},
    {M, kCmdLastTrack, "Last track", 335},
    {M, kCmdTrackMinus10, "Track -10", 386},
    {M, kCmdTrackPlus10, "Track +10", 387},
    {M, kCmdJumpToTrack, "Jump to track 1...", 376},
}};

// A command without a row gets the first row, so the returned reference is valid for any number.
const KeyCommandInfo& keyCommandInfo(int command) {
    for (const KeyCommandInfo& info : kKeyCommands)
        if (info.command == command) return info;
    return kKeyCommands[0];
}

// The low byte of a BIOS key is its character and the high byte its scan code. 0x011B (Esc) gives
// 27; 0x3B00 (F1) has no character and gives 256 + 59 = 315. Passing `shift` explicitly makes the
// result independent of the keyboard's present state.
KeyCode keyCodeOf(gui::u16 key, bool shift) {
    gui::u8 character = gui::u8(key & 0xFF);
    KeyCode code = character ? KeyCode(character) : KeyCode(256 + (key >> 8));
    if (shift) code = KeyCode(code + kShiftBit);
    return code;
}

// Shift is read at the moment of the call, not when the key was pressed, so call this while
// handling the key.
KeyCode keyCodeOf(gui::u16 key) {
    return keyCodeOf(key, shiftHeld());
}

const KeyMap& defaultKeyMap() {
    static const KeyMap map = [] {
        KeyMap m;
        // Codes are stored by command number and not by table row, so rows can be reordered
        // freely, but each command number must be a valid index into codes.
        for (const KeyCommandInfo& info : kKeyCommands)
            m.codes[std::size_t(info.command)] = info.defaultCode;
        return m;
    }();
    return map;
}

void resetKeyMap() {
    app().keyMap = defaultKeyMap();
}

bool keyMapDiffers() {
    return !(app().keyMap == defaultKeyMap());
}

// Second keys that work beside the map: Ctrl+Z, Shift+Ctrl+Z, Ctrl+S and Ctrl+O. They are not part
// of KeyMap, so keyMapDiffers() takes no notice of them.
const std::array<ExtraKey, 4> kExtraKeys = {{
    {kCmdUndo, 26},
    {kCmdRedo, KeyCode(kShiftBit + 26)},
    {kCmdSave, 19},
    {kCmdLoad, 15},
}};

bool keyMatches(int command, KeyCode code) {
    const KeyMap& map = app().keyMap;
    if (map[command] == code) return true;
    for (const ExtraKey& extra : kExtraKeys) {
        if (extra.command != command || extra.code != code) continue;
        // An extra key gives way as soon as any command is bound to its code. With Play bound to
        // 19 (Ctrl+S), Play matches that key and Save no longer does, so one press cannot trigger
        // both.
        for (KeyCode bound : map.codes)
            if (bound == code) return false;
        return true;
    }
    return false;
}

// The buffer must hold 28 bytes; longer names would be cut. The tests run from specific to
// general, and their order matters.
void keyName(char* buffer, KeyCode code) {
    constexpr std::size_t kSize = 28;
    const char* shift = "";
    if (code & kShiftBit) {
        shift = "Shift+";
        code = KeyCode(code & ~kShiftBit);
    }
    if (code >= 32 && code <= 255) {
        std::snprintf(buffer, kSize, "%s'%c'", shift, char(code));
        return;
    }
    // Searched before the ranges, because Backspace (8), Tab (9) and Enter (13) also lie in 1 to
    // 26 and would come out as Ctrl+'H', Ctrl+'I' and Ctrl+'M'.
    for (const NamedKey& k : kNamedKeys)
        if (k.code == code) {
            std::snprintf(buffer, kSize, "%s%s", shift, k.name);
            return;
        }
    // The BIOS has separate scan codes for function keys pressed with Shift, Ctrl or Alt, hence
    // four ranges of ten. Shift+F1 arrives as 340 plus the Shift bit: the bit supplies "Shift+"
    // and 340 - 339 the 1. Control characters become letters by adding 64, so 26 is Ctrl+'Z'.
    // Codes that fit nowhere still get a distinct text from their number, such as X74 for 330.
    if (code >= 315 && code <= 324)
        std::snprintf(buffer, kSize, "%sF%i", shift, code - 314);
    else if (code >= 340 && code <= 349)
        std::snprintf(buffer, kSize, "%sF%i", shift, code - 339);
    else if (code >= 350 && code <= 359)
        std::snprintf(buffer, kSize, "%sCtrl+F%i", shift, code - 349);
    else if (code >= 360 && code <= 369)
        std::snprintf(buffer, kSize, "%sAlt+F%i", shift, code - 359);
    else if (code >= 1 && code <= 26)
        std::snprintf(buffer, kSize, "%sCtrl+'%c'", shift, char(code + 64));
    else if (code <= 256)
        std::snprintf(buffer, kSize, "%sAlt+%3i", shift, int(code));
    else
        std::snprintf(buffer, kSize, "%sX%i", shift, code - 256);
}

} // namespace zk
