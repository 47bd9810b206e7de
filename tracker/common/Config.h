// The settings record kept in the configuration file from one run to the
// next, with the list of the windows that were open. The record is stored as
// 285 bytes at fixed offsets; in memory it is a plain struct read and written
// field by field.
#pragma once

#include "gui/Types.h"

#include <string>
#include <vector>

namespace zk {

// A remembered window rectangle; all four -1: none remembered.
struct ConfigRect {
    gui::i16 x1 = -1, y1 = -1, x2 = -1, y2 = -1;
    bool remembered() const { return x1 != -1; }
    gui::Rect rect() const { return gui::Rect{x1, y1, x2, y2}; }
    static ConfigRect from(const gui::Rect& r) { return ConfigRect{r.x1, r.y1, r.x2, r.y2}; }
};

constexpr int kConfigRecordSize = 285;
constexpr int kConfigDirectoryLength = 80;

struct Config {
    ConfigRect scopesRect{};                               // 0
    gui::u8 unused8[8] = {};                               // 8, not read
    ConfigRect channelsRect{};                             // 16
    ConfigRect unused24{};                                 // 24, not read
    gui::u8 stereo = 1;                                    // 32
    gui::u8 outputFilter = 1;                              // 33, Sound Blaster Pro
    gui::i32 mixingKHz = 0;                                // 34, out of 8..45 taken as 45
    gui::u8 opaqueMove = 1;                                // 38
    gui::u8 liveResize = 1;                                // 39
    gui::u8 scopesMode = 1;                                // 40: 0 dots, 1 lines, 2 surfaces
    ConfigRect instrumentListRect{};                       // 41
    gui::u8 rememberWindows = 1;                           // 49
    char moduleDirectory[kConfigDirectoryLength] = {};     // 50
    ConfigRect moduleVarsRect{};                           // 130
    gui::i32 amplification = 16;                           // 138, x 8 for the library (128 = unity)
    ConfigRect patternEditorRect{};                        // 142
    gui::i32 unused150 = 1;                                // 150, not read
    gui::u8 cursorFollowsScroll = 1;                       // 154
    gui::u8 skipLockedTracks = 1;                          // 155
    ConfigRect orderRect{};                                // 156
    gui::i16 newPatternRows = 64;                          // 164
    char instrumentDirectory[kConfigDirectoryLength] = {}; // 166
    ConfigRect instrumentLibraryRect{};                    // 246
    gui::u8 askBeforeReplacing = 1;                        // 254
    gui::u8 output16Bit = 1;                               // 255 (see defaults())
    // 256, one byte: bits 0-1 how the program's mixer reads between sample
    // values (kvb::MixerInterpolation), bit 2 its volume ramps; bits 3-4 and
    // 5 the same as last chosen for a WAV export. Older files hold 0 there:
    // nearest, no ramps.
    gui::i32 mixerInterpolation = 0;
    gui::u8 mixerRamping = 0;
    gui::i32 exportInterpolation = 0;
    gui::u8 exportRamping = 0;
    gui::u8 midiVelocity = 0;          // 257: MIDI velocity as the volume
    gui::u8 transparentPaste = 0;      // 258
    ConfigRect instrumentEditorRect{}; // 259
    gui::i32 videoMode = 0x101;        // 267
    ConfigRect helpRect{};             // 271
    gui::i16 helpSetting = 0;          // 279
    gui::i32 noteSet = 0;              // 281: 0 letters, 1 do-re-mi

    // The built-in defaults.
    static Config defaults();
    // The record as stored (285 bytes) and back; `length` bytes of a shorter
    // record are read over what the struct holds.
    void store(gui::u8* bytes) const;
    void load(const gui::u8* bytes, int length);
};

// Sets every field that this machine cannot honour (a video mode the
// program has no table entry for, values out of their controls' ranges)
// back to its default; returns the names of the fields so repaired.
std::vector<std::string> repairConfig(Config& config);

// One entry of the window list: a kind and its rectangle.
struct ConfigWindow {
    gui::i32 kind = -1;
    gui::Rect rect{};
};

// The configuration file's name: beside the program, with the extension CFG.
// Where that folder cannot be written the user's configuration folder holds
// it instead, and is read first (the host tells which, see ConfigLocation).
std::string configPathBesideProgram(const char* programPath);

// Reads the file over the defaults (missing, foreign or damaged files give
// the defaults; a short record keeps the later defaults). `windows` receives
// the window list when the record asks to remember windows.
Config readConfigFile(const std::string& path, std::vector<ConfigWindow>* windows);
// Writes under a temporary name and renames it over the file; false when it
// could not be written (the old file then stays as it was).
bool writeConfigFile(const std::string& path, const Config& config,
                     const std::vector<ConfigWindow>& windows);

} // namespace zk
