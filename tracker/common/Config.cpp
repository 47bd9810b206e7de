/*
 * Converts the settings between a Config in memory and the bytes of the configuration file, and
 * resets values this machine cannot use. The file is a 36-byte header, the fixed-offset record
 * and, when windows are remembered, a list of 14-byte entries closed by kind -1. readConfigFile
 * starts from Config::defaults() and lets load() lay the file's bytes over it, so what the file
 * lacks stays at its default. writeConfigFile builds the whole image in memory with store() and
 * hands it to DosNewFile. Reading does not check the values; repairConfig is a separate step for
 * the caller.
 */
#include "tracker/common/Config.h"

#include "gfx/Screen.h"
#include "pc/Dos.h"
#include "sound/FileIo.h"
#include "tracker/common/DosNewFile.h"
#include "tracker/settings/SoundPage.h"

#include <cctype>
#include <cstring>
#include <utility>

namespace zk {

namespace {

namespace dos = pc::dos;
using gui::u8;

constexpr char kSignature[] = "Korvantrisel configuration file";
// The signature's 31 characters fill bytes 0 to 30 and byte 31 holds 0x1A, the DOS end-of-text
// character; the record's length follows in bytes 32 to 35.
constexpr int kSignatureSize = 32;
constexpr int kHeaderSize = 36;
// Kind in bytes 0 to 3, rectangle in bytes 4 to 11; the last two are written as zero and ignored
// on reading.
constexpr int kWindowEntrySize = 14;

// Field offsets of the stored record.
enum : int {
    // These offsets are the file format, and store() and load() must both follow them. They are
    // not aligned (the 32-bit mixing rate sits at 34), so the struct cannot be copied as a block.
    // Moving a field would misread existing files; one added at the end also needs a larger
    // kConfigRecordSize.
    kScopes = 0,
    kUnused8 = 8,
    kChannels = 16,
    kUnused24 = 24,
    kStereo = 32,
    kFilter = 33,
    kMixing = 34,
    kOpaqueMove = 38,
    kLiveResize = 39,
    kScopesMode = 40,
    kInstrumentList = 41,
    kRemember = 49,
    kModuleDir = 50,
    kModuleVars = 130,
    kAmplification = 138,
    kPatternEditor = 142,
    kUnused150 = 150,
    kCursorFollows = 154,
    kSkipLocked = 155,
    kOrder = 156,
    kNewRows = 164,
    kInstrumentDir = 166,
    kLibrary = 246,
    kAskReplace = 254,
    kOutput16 = 255,
    kMixerChoice = 256,
    kMidiVelocity = 257,
    kTransparent = 258,
    kInstrumentEditor = 259,
    kVideoMode = 267,
    kHelp = 271,
    kHelpSetting = 279,
    kNoteSet = 281,
};

// A coordinate of -1 is stored as 0xFFFF, and the cast to i16 in getRect makes it -1 again, so
// "none remembered" survives the file.
void putRect(u8* p, const ConfigRect& r) {
    kvb::putU16le(p, gui::u16(r.x1));
    kvb::putU16le(p + 2, gui::u16(r.y1));
    kvb::putU16le(p + 4, gui::u16(r.x2));
    kvb::putU16le(p + 6, gui::u16(r.y2));
}
ConfigRect getRect(const u8* p) {
    return ConfigRect{gui::i16(kvb::getU16le(p)), gui::i16(kvb::getU16le(p + 2)),
                      gui::i16(kvb::getU16le(p + 4)), gui::i16(kvb::getU16le(p + 6))};
}
// Copies at most 79 characters and zeroes the rest of the 80, so the stored text ends in a zero
// and no leftover bytes reach the file.
void putText(u8* p, const char* text) {
    std::memset(p, 0, kConfigDirectoryLength);
    std::memcpy(p, text, strnlen(text, kConfigDirectoryLength - 1));
}
// A file may hold 80 bytes without a zero among them; forcing the last one keeps the text inside
// its array.
void getText(char* text, const u8* p) {
    std::memcpy(text, p, kConfigDirectoryLength);
    text[kConfigDirectoryLength - 1] = 0;
}

// Reads exactly `count` bytes; false on a short read.
bool readAll(dos::Handle h, void* buffer, gui::u32 count) {
    return dos::read(h, buffer, count) == gui::i32(count);
}

} // namespace

Config Config::defaults() {
    Config c;
    std::memset(c.unused8, 0xFF, sizeof c.unused8);
    c.unused24 = ConfigRect{194, 184, 426, 293};
    c.instrumentListRect = ConfigRect{159, 197, 469, 338};
    c.moduleVarsRect = ConfigRect{60, 16, 378, 479};
    c.patternEditorRect = ConfigRect{118, 174, 637, 475};
    c.orderRect = ConfigRect{100, 100, 180, 200};
    c.instrumentLibraryRect = ConfigRect{221, 78, 538, 297};
    c.instrumentEditorRect = ConfigRect{159, 197, 469, 338};
    c.helpRect = ConfigRect{159, 197, 469, 479};
    // Without a configuration the output is 16-bit wherever the card can.
    c.output16Bit = 1;
    return c;
}

// The caller provides kConfigRecordSize bytes; all of them are written.
void Config::store(u8* b) const {
    std::memset(b, 0, kConfigRecordSize);
    putRect(b + kScopes, scopesRect);
    std::memcpy(b + kUnused8, unused8, 8);
    putRect(b + kChannels, channelsRect);
    putRect(b + kUnused24, unused24);
    b[kStereo] = stereo;
    b[kFilter] = outputFilter;
    kvb::putU32le(b + kMixing, gui::u32(mixingKHz));
    b[kOpaqueMove] = opaqueMove;
    b[kLiveResize] = liveResize;
    b[kScopesMode] = scopesMode;
    putRect(b + kInstrumentList, instrumentListRect);
    b[kRemember] = rememberWindows;
    putText(b + kModuleDir, moduleDirectory);
    putRect(b + kModuleVars, moduleVarsRect);
    kvb::putU32le(b + kAmplification, gui::u32(amplification));
    putRect(b + kPatternEditor, patternEditorRect);
    kvb::putU32le(b + kUnused150, gui::u32(unused150));
    b[kCursorFollows] = cursorFollowsScroll;
    b[kSkipLocked] = skipLockedTracks;
    putRect(b + kOrder, orderRect);
    kvb::putU16le(b + kNewRows, gui::u16(newPatternRows));
    putText(b + kInstrumentDir, instrumentDirectory);
    putRect(b + kLibrary, instrumentLibraryRect);
    b[kAskReplace] = askBeforeReplacing;
    b[kOutput16] = output16Bit;
    // Four choices share one byte, and load() takes them apart with the same shifts. Interpolation
    // 2 with ramps, and export interpolation 1 with ramps, give 2 | 4 | 8 | 0x20 = 0x2E.
    // Interpolation values above 3 would lose their upper bits.
    b[kMixerChoice] = u8((mixerInterpolation & 3) | (mixerRamping ? 4 : 0) |
                         (exportInterpolation & 3) << 3 | (exportRamping ? 0x20 : 0));
    b[kMidiVelocity] = midiVelocity;
    b[kTransparent] = transparentPaste;
    putRect(b + kInstrumentEditor, instrumentEditorRect);
    kvb::putU32le(b + kVideoMode, gui::u32(videoMode));
    putRect(b + kHelp, helpRect);
    kvb::putU16le(b + kHelpSetting, gui::u16(helpSetting));
    kvb::putU32le(b + kNoteSet, gui::u32(noteSet));
}

// A record of 256 bytes, for example, replaces everything up to output16Bit and leaves the mixer
// byte and all later fields as they were. A length of zero or less changes nothing.
void Config::load(const u8* bytes, int length) {
    if (length <= 0) return;
    // Bytes past the known record are dropped, which also keeps the copy within b.
    if (length > kConfigRecordSize) length = kConfigRecordSize;
    // The stored form of what we hold, overwritten by the file's bytes as far
    // as they go: a short record keeps the later fields.
    u8 b[kConfigRecordSize];
    store(b);
    std::memcpy(b, bytes, std::size_t(length));
    scopesRect = getRect(b + kScopes);
    std::memcpy(unused8, b + kUnused8, 8);
    channelsRect = getRect(b + kChannels);
    unused24 = getRect(b + kUnused24);
    stereo = b[kStereo];
    outputFilter = b[kFilter];
    mixingKHz = gui::i32(kvb::getU32le(b + kMixing));
    opaqueMove = b[kOpaqueMove];
    liveResize = b[kLiveResize];
    scopesMode = b[kScopesMode];
    instrumentListRect = getRect(b + kInstrumentList);
    rememberWindows = b[kRemember];
    getText(moduleDirectory, b + kModuleDir);
    moduleVarsRect = getRect(b + kModuleVars);
    amplification = gui::i32(kvb::getU32le(b + kAmplification));
    patternEditorRect = getRect(b + kPatternEditor);
    unused150 = gui::i32(kvb::getU32le(b + kUnused150));
    cursorFollowsScroll = b[kCursorFollows];
    skipLockedTracks = b[kSkipLocked];
    orderRect = getRect(b + kOrder);
    newPatternRows = gui::i16(kvb::getU16le(b + kNewRows));
    getText(instrumentDirectory, b + kInstrumentDir);
    instrumentLibraryRect = getRect(b + kLibrary);
    askBeforeReplacing = b[kAskReplace];
    output16Bit = b[kOutput16];
    mixerInterpolation = b[kMixerChoice] & 3;
    mixerRamping = (b[kMixerChoice] >> 2) & 1;
    exportInterpolation = (b[kMixerChoice] >> 3) & 3;
    exportRamping = (b[kMixerChoice] >> 5) & 1;
    midiVelocity = b[kMidiVelocity];
    transparentPaste = b[kTransparent];
    instrumentEditorRect = getRect(b + kInstrumentEditor);
    videoMode = gui::i32(kvb::getU32le(b + kVideoMode));
    helpRect = getRect(b + kHelp);
    helpSetting = gui::i16(kvb::getU16le(b + kHelpSetting));
    noteSet = gui::i32(kvb::getU32le(b + kNoteSet));
}

namespace {
constexpr gui::i16 kMaxPatternRows = 999; // as the pattern editor's length field takes

// A folder that this machine has ("" is no folder asked for).
bool folderThere(const char* path) {
    std::string p = path;
    if (p.empty()) return true;
    // A trailing backslash would keep the search from finding the folder's own entry: "C:\SONGS\"
    // becomes "C:\SONGS". Stopping at three characters leaves "C:\" whole.
    while (p.size() > 3 && p.back() == '\\')
        p.pop_back();
    // A root directory has no entry of its own to find, so "C:" and "C:\" are settled by asking
    // whether the drive exists; drives count from 0, so C is 2.
    if (p.size() <= 3 && p.size() >= 2 && p[1] == ':')
        return dos::driveExists(std::toupper(static_cast<unsigned char>(p[0])) - 'A');
    dos::FindData f;
    if (!dos::findFirst(
            p, dos::kDirectory | dos::kHidden | dos::kSystem | dos::kReadOnly | dos::kArchive, f))
        return false;
    dos::findClose(f);
    // The search also matches plain files, so a file with the folder's name must be told apart
    // here.
    return (f.attributes & dos::kDirectory) != 0;
}
} // namespace

std::vector<std::string> repairConfig(Config& config) {
    const Config d = Config::defaults();
    std::vector<std::string> repaired;
    // Takes the outcome of a test already made; on failure it resets the field through the
    // reference and notes its name for the caller's message.
    auto check = [&](bool usable, const char* field, auto& value, auto fallback) {
        if (usable) return;
        value = fallback;
        repaired.push_back(field);
    };
    gui::i32 width = 0, height = 0;
    // The range is tested before the cast to u16, which would otherwise turn an invalid 0x10101
    // into the valid-looking 0x0101. Width and height are only there to receive the call's
    // results.
    check(config.videoMode >= 0 && config.videoMode <= 0xFFFF &&
              gfx::Screen::resolution(gui::u16(config.videoMode), width, height),
          "Video mode", config.videoMode, d.videoMode);
    check(config.amplification >= 0 && config.amplification <= kMaxAmplification, "Amplification",
          config.amplification, d.amplification);
    check(config.scopesMode <= 2, "Scopes mode", config.scopesMode, d.scopesMode);
    check(config.newPatternRows >= 1 && config.newPatternRows <= kMaxPatternRows,
          "New pattern rows", config.newPatternRows, d.newPatternRows);
    check(config.noteSet == 0 || config.noteSet == 1, "Note names", config.noteSet, d.noteSet);
    // Each pair holds a pointer to the directory's array inside config, not a copy of the text, so
    // clearing its first character empties the setting itself.
    for (auto [folder, field] : {std::pair{config.moduleDirectory, "Modules directory"},
                                 std::pair{config.instrumentDirectory, "Instruments directory"}}) {
        if (folderThere(folder)) continue;
        folder[0] = 0;
        repaired.push_back(field);
    }
    return repaired;
}

// Only the extension changes: "C:\ZK\PROG.EXE" gives "C:\ZK\PROG.CFG". A null program path is
// treated as an empty one.
std::string configPathBesideProgram(const char* programPath) {
    dos::PathParts parts = dos::splitPath(programPath ? programPath : "");
    parts.extension = ".CFG";
    return dos::makePath(parts);
}

Config readConfigFile(const std::string& path, std::vector<ConfigWindow>* windows) {
    Config config = Config::defaults();
    // Cleared before the file is opened, so that every early way out leaves an empty list and not
    // the caller's old one.
    if (windows) windows->clear();
    dos::Handle h = dos::open(path, dos::OpenMode::Read);
    if (h == dos::kInvalidHandle) return config;
    u8 header[kHeaderSize];
    if (readAll(h, header, kHeaderSize) &&
        std::memcmp(header, kSignature, sizeof kSignature - 1) == 0 &&
        header[kSignatureSize - 1] == 0x1A) {
        gui::u32 length = kvb::getU32le(header + kSignatureSize);
        u8 record[kConfigRecordSize];
        // The length in the file may exceed what this program knows. Of a 300-byte record 285
        // bytes are read, and the seek below uses the file's own length to find the window list at
        // 336.
        gui::u32 wanted =
            length < gui::u32(kConfigRecordSize) ? length : gui::u32(kConfigRecordSize);
        gui::i32 got = dos::read(h, record, wanted);
        if (got > 0) config.load(record, got);
        // rememberWindows is tested after load(), so the file's own setting decides. A record cut
        // short means that no list can follow it.
        if (windows && config.rememberWindows && got == gui::i32(wanted) &&
            dos::seek(h, gui::i32(kHeaderSize + length), 0) >= 0) {
            u8 entry[kWindowEntrySize];
            // The list ends at kind -1 or at the first incomplete entry; entries read before that
            // are kept.
            while (readAll(h, entry, kWindowEntrySize)) {
                gui::i32 kind = gui::i32(kvb::getU32le(entry));
                if (kind == -1) break;
                ConfigRect r = getRect(entry + 4);
                windows->push_back(ConfigWindow{kind, r.rect()});
            }
        }
    }
    dos::close(h);
    return config;
}

bool writeConfigFile(const std::string& path, const Config& config,
                     const std::vector<ConfigWindow>& windows) {
    // The vector starts zeroed at 36 + 285 = 321 bytes; two remembered windows and the end entry
    // add 3 * 14, for 363 in all.
    std::vector<u8> bytes(kHeaderSize + kConfigRecordSize);
    std::memcpy(bytes.data(), kSignature, sizeof kSignature - 1);
    bytes[kSignatureSize - 1] = 0x1A;
    kvb::putU32le(bytes.data() + kSignatureSize, kConfigRecordSize);
    config.store(bytes.data() + kHeaderSize);
    if (config.rememberWindows) {
        auto entry = [&](gui::i32 kind, const gui::Rect& r) {
            u8 e[kWindowEntrySize] = {};
            kvb::putU32le(e, gui::u32(kind));
            putRect(e + 4, ConfigRect::from(r));
            bytes.insert(bytes.end(), e, e + kWindowEntrySize);
        };
        // A window of kind -1 must not be in this list, since reading would stop there and lose
        // those after it.
        for (const ConfigWindow& w : windows)
            entry(w.kind, w.rect);
        entry(-1, gui::Rect{0, 0, 0, 0});
    }
    // Written beside the old file under a name of its own and put in its
    // place only when complete, so a failed write keeps what was there and
    // leaves nothing behind.
    const dos::PathParts parts = dos::splitPath(path);
    DosNewFile file(path, parts.drive + parts.directory);
    if (!file.isOpen()) return false;
    // DOS reports a full disk as a smaller count and not as an error, so the count itself must
    // match.
    if (dos::write(file.handle(), bytes.data(), gui::u32(bytes.size())) != gui::i32(bytes.size())) {
        file.abandon();
        return false;
    }
    return file.commit();
}

} // namespace zk
