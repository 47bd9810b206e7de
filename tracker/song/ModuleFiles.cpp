#include "tracker/song/ModuleFiles.h"

#include "gui/FileSelector.h"
#include "gui/Input.h"
#include "gui/Label.h"
#include "gui/MessageBox.h"
#include "gui/RadioButton.h"
#include "pc/Dos.h"
#include "pc/DosNames.h"
#include "sound/Player.h"
#include "sound/SampleStorage.h"
#include "sound/SoundLibrary.h"
#include "sound/formats/ConversionLoss.h"
#include "sound/formats/FileError.h"
#include "sound/formats/FormatTables.h"
#include "tracker/common/AppState.h"
#include "tracker/common/Transport.h"
#include "tracker/song/ModuleWriting.h"

#include <cctype>
#include <cstdio>
#include <string>

namespace zk {

namespace dos = pc::dos;

namespace {

constexpr const char* kModuleMask = "*.ZKM *.MOD *.NST *.S3M *.XM";

// The busy pointer while a file is read or written.
class BusyPointer {
  public:
    BusyPointer() : before_(gui::input().cursor()) {
        gui::input().setCursor(gui::CursorShape::Busy);
    }
    ~BusyPointer() { gui::input().setCursor(before_); }
    BusyPointer(const BusyPointer&) = delete;
    BusyPointer& operator=(const BusyPointer&) = delete;

  private:
    gui::CursorShape before_;
};

void showFileError(const char* what, const std::string& path) {
    gui::messageBox("Error", fileErrorText(what, path).c_str(), "OK");
}

// A long path is cut at the front to keep the box on the screen.
constexpr gui::i32 kMessagePathWidth = 440;

const char* failureText(dos::Failure f) {
    switch (f) {
    case dos::Failure::NoSuchFolder:
        return "no such folder";
    case dos::Failure::ReadOnly:
        return "read-only folder";
    case dos::Failure::DiskFull:
        return "disk full";
    case dos::Failure::TooLarge:
        return "file too large";
    case dos::Failure::NotAllowed:
        return "not allowed";
    default:
        return nullptr;
    }
}

const char* extensionOf(kvb::u8 format) {
    return format == kFormatMod ? ".MOD" : format == kFormatXm ? ".XM" : ".ZKM";
}

// Every voice quiet, before the samples they play go away and after.
void silenceVoices() {
    for (int v = 0; v < kvb::MAX_VOICES; ++v)
        kvb::stopVoice(v);
}

std::string capitalised(std::string s) {
    if (!s.empty()) s[0] = char(std::toupper(static_cast<unsigned char>(s[0])));
    return s;
}

class LoadSelector final : public gui::FileSelector {
  public:
    // The mask is selected with the keyboard: a typed name replaces it.
    LoadSelector() : FileSelector("Load Module", app().moduleDialog, kModuleMask) {
        proposeName(name);
    }
    // Closes only when the module loaded.
    bool accept(const std::string& path) override { return loadModuleFile(path.c_str()); }
};

class SaveSelector final : public gui::FileSelector {
  public:
    static constexpr gui::i16 kFormatRow = 24;
    SaveSelector()
        : FileSelector("Save Module", app().moduleDialog, kModuleMask, kFormatRow),
          formats_(&format_) {
        // A place is the control's corner; a radio button stands for format
        // `value`, ZKM chosen first.
        enum class Kind : gui::u8 { Label, Format };
        struct Control {
            const char* name;
            Kind kind;
            gui::Rect place;
            kvb::u8 value;
        };
        // clang-format off
        const Control controls[] = {
            // name      kind          place             value
            {"Format",   Kind::Label,  {8, 8, 8, 8},     0},
            {"ZKM",      Kind::Format, {88, 8, 88, 8},   kFormatZkm},
            {"MOD",      Kind::Format, {144, 8, 144, 8}, kFormatMod},
            {"XM",       Kind::Format, {200, 8, 200, 8}, kFormatXm},
        };
        // clang-format on
        for (const Control& c : controls) {
            const gui::Point corner{c.place.x1, c.place.y1};
            switch (c.kind) {
            case Kind::Label:
                add(new gui::Label(corner, c.name));
                break;
            case Kind::Format: {
                auto* button = new gui::RadioButton(&formats_, c.value, corner, c.name);
                if (c.value == kFormatZkm) formats_.selected = button;
                add(button);
                break;
            }
            }
        }
        proposeName(proposedFileName());
    }
    bool accept(const std::string& typed) override {
        return acceptSaveName(typed, kvb::u8(format_));
    }

  private:
    gui::i32 format_ = kFormatZkm;
    gui::RadioGroup formats_;
};

} // namespace

bool loadModuleFile(const char* path) {
    std::string name = path ? path : "";
    // Taken now: a bare name is relative to the directory current at this moment.
    std::string full = songFilePath(name);
    bool wasPlaying = song().isPlaying != 0;
    // Nothing may keep sounding, or keep the buttons pressed, across the
    // change of song, whether or not the new one loads.
    stopEverything();
    bool outputWasRunning = kvb::isOutputRunning();
    if (outputWasRunning && kvb::soundDevice.stopOutput) kvb::soundDevice.stopOutput();
    silenceVoices();
    app().songModified = false;

    // The old song stays in place until the new one is read: interrupts run
    // during the load and must never meet a song that is gone.
    kvb::u8 format = 0;
    kvb::Module* loaded = nullptr;
    {
        BusyPointer busy;
        loaded = kvb::LoadModule(name, &format);
    }
    kvb::u8 error = kvb::FileError;
    if (loaded) {
        setCurrentSong(loaded);
        kvb::fitDeviceMemory(); // a wavetable card takes the new samples
    } else {
        createSong();
    }
    kvb::preparePlay(song());
    songReplaced();
    if (outputWasRunning && kvb::soundDevice.startOutput) kvb::soundDevice.startOutput();

    if (!loaded) {
        silenceVoices();
        app().currentFileName.clear();
        app().currentFormat = 0;
        kvb::FileError = error;
        showFileError("Error while loading", name);
        return false;
    }
    app().currentFileName = full;
    app().currentFormat = format;
    // The song loaded without all the file promised: say what is missing.
    std::string missing = error == kvb::kSamplesTruncated ? kvb::fileErrorMessage(error) : "";
    if (kvb::FileWarning) missing += (missing.empty() ? "" : ".\n") + std::string(kvb::FileWarning);
    if (!missing.empty()) gui::messageBox("Warning", (missing + ".").c_str(), "OK");
    if (wasPlaying && song().positionCount > 0) pressPlay();
    return true;
}

bool confirmLoseSong() {
    if (!app().songModified) return false;
    switch (gui::messageBox("Warning", "Current song will be lost !\nSave ?", "Yes,No,Cancel")) {
    case 1:
        return !saveModule();
    case 2:
        return false;
    default:
        return true;
    }
}

void openLoadDialog() {
    if (confirmLoseSong()) return;
    gui::FileSelector::run(new LoadSelector());
}

void openDroppedFile(const char* path) {
    if (confirmLoseSong()) return;
    loadModuleFile(path);
}

bool acceptSaveName(const std::string& typed, kvb::u8 format) {
    std::string path = typed;
    dos::PathParts parts = dos::splitPath(path);
    const char* wanted = extensionOf(format);
    if (parts.extension.empty()) {
        path += wanted;
    } else if (dos::upperCase(parts.extension) != wanted) {
        if (gui::messageBox("Warning", "Extension does not match with format.\nSave anyway ?",
                            "Yes,No") != 1)
            return false;
    }
    if (dos::exists(path) &&
        gui::messageBox("Warning", "Overwrite existing file ?", "OK,Cancel", 2) != 1)
        return false;
    // What the format cannot hold is told before anything is written.
    if (format == kFormatXm || format == kFormatMod) {
        std::vector<kvb::Loss> losses = kvb::conversionLosses(song(), format);
        if (!losses.empty()) {
            std::string text =
                std::string(format == kFormatXm ? "XM" : "MOD") + " cannot hold all of this song:";
            for (const kvb::Loss& loss : losses)
                text += "\n" + kvb::lossText(loss);
            text += "\nSave anyway ?";
            if (gui::messageBox("Warning", text.c_str(), "Save,Cancel") != 1) return false;
        }
    }
    app().currentFileName = songFilePath(path);
    app().currentFormat = format;
    return saveModule();
}

gui::FileSelectorState& moduleDialogState() {
    return app().moduleDialog;
}

bool openSaveDialog() {
    return gui::FileSelector::run(new SaveSelector()) == 1;
}

bool saveModule() {
    kvb::u8 format = app().currentFormat;
    if (app().currentFileName.empty() ||
        (format != kFormatXm && format != kFormatZkm && format != kFormatMod))
        return openSaveDialog();
    const std::string& path = app().currentFileName;
    // Floppies get no safety copy: they have little room.
    SaveOutcome outcome;
    {
        BusyPointer busy;
        outcome = writeModuleFile(path, format, song(), !floppyPath(path));
    }
    if (outcome == SaveOutcome::CannotCreate) {
        gui::messageBox("Error", cannotCreateText(path).c_str(), "OK");
        return false;
    }
    if (outcome == SaveOutcome::Failed) {
        showFileError("Error while saving", path);
        return false;
    }
    app().songModified = false;
    return true;
}

std::string proposedFileName() {
    std::string name = dos::splitPath(app().currentFileName).name;
    if (name.empty()) {
        // Letters and digits of the song's name, blanks as underscores.
        bool longNames = dos::longNamesOffered();
        for (const char* c = song().songName; *c; ++c) {
            auto u = static_cast<unsigned char>(*c);
            if (std::isalnum(u) || *c == '-' || *c == '_')
                name += *c;
            else if (*c == ' ' && !name.empty() && name.back() != '_')
                name += '_';
            if (!longNames && name.size() == 8) break;
        }
        while (!name.empty() && name.back() == '_')
            name.pop_back();
    }
    return name.empty() ? "untitled" : name;
}

std::string cannotCreateText(const std::string& path) {
    const char* why = failureText(dos::lastFailure());
    char text[512];
    std::snprintf(text, sizeof text, "Cannot create file %s :\n%s.",
                  gui::shortenPath(path, kMessagePathWidth).c_str(),
                  why ? capitalised(why).c_str() : "Access denied");
    return text;
}

std::string fileErrorText(const char* what, const std::string& path) {
    char text[512];
    const char* why =
        kvb::FileError == kvb::kCannotWrite ? failureText(dos::lastFailure()) : nullptr;
    std::string shown = gui::shortenPath(path, kMessagePathWidth);
    if (why)
        std::snprintf(text, sizeof text, "%s %s :\n%s (%s).", what, shown.c_str(),
                      kvb::fileErrorMessage(kvb::FileError), why);
    else
        std::snprintf(text, sizeof text, "%s %s :\n%s.", what, shown.c_str(),
                      kvb::fileErrorMessage(kvb::FileError));
    return text;
}

} // namespace zk
