/*
 * Moves the song between disk and memory. The dialog functions obtain a path, loadModuleFile turns
 * a file into the current song, and writeModule turns the current song into a file. A load that
 * yields no module calls createSong for a fresh song, while a failed save leaves the file name,
 * format and modified mark in app() as they were. Errors travel through the kvb::FileError
 * variable, which showError reads when it is called.
 */
#include "tracker/ModuleFiles.h"

#include "gui/FileSelector.h"
#include "gui/MessageBox.h"
#include "pc/Dos.h"
#include "sound/Player.h"
#include "sound/SampleStorage.h"
#include "sound/ZkmFormat.h"
#include "sound/formats/FileError.h"
#include "sound/formats/FormatTables.h"
#include "sound/formats/ModFormat.h"
#include "sound/formats/XmFormat.h"
#include "tracker/AppState.h"
#include "tracker/ProgramEntry.h"
#include "tracker/TrackerDesktop.h"
#include "tracker/Transport.h"

#include <cstdio>
#include <string>

namespace zk {

namespace {

namespace dos = pc::dos;

constexpr gui::u8 kFormatXm = 2, kFormatZkm = 3, kFormatMod = 4;

// Kept outside the selectors, one for loading and one for saving, so each outlives the dialog that
// uses it.
gui::FileSelectorState g_loadState;
gui::FileSelectorState g_saveState;

// snprintf cuts the text at 511 characters, so a very long path can push out the reason but cannot
// overrun the buffer.
void showError(const char* what, const std::string& path) {
    char text[512];
    std::snprintf(text, sizeof text, "%s %s :\n%s.", what, path.c_str(),
                  kvb::fileErrorMessage(kvb::FileError));
    gui::messageBox("Error", text, "OK");
}

// Writes to a second file and swaps it in at the end, so an existing file is not touched while
// writing: A.ZKM is first written as A.ZKM.NEW. Any format other than MOD or XM is written as ZKM.
bool writeModule(const std::string& path, gui::u8 format) {
    std::string temporary = path + ".NEW";
    dos::Handle h = dos::open(temporary, dos::OpenMode::Create);
    if (h == dos::kInvalidHandle) {
        kvb::FileError = kvb::kCannotWrite;
        return false;
    }
    gui::u8 result = format == kFormatMod  ? kvb::writeModModule(h, song())
                     : format == kFormatXm ? kvb::writeXmModule(h, song())
                                           : kvb::writeZkmModule(h, song());
    // close stands first in the condition so that the handle is closed even after a failed write;
    // the file is replaced or removed only after that.
    bool ok = dos::close(h) && result == kvb::kFileOk;
    if (ok) ok = dos::replaceFile(temporary, path);
    if (!ok) dos::remove(temporary);
    return ok;
}

class LoadSelector final : public gui::FileSelector {
  public:
    LoadSelector() : FileSelector("Load module", g_loadState, "*.ZKM *.MOD *.S3M *.XM") {}
    // Only stores the path; the loading itself starts after run has returned.
    bool accept(const std::string& path) override {
        chosen = path;
        return true;
    }
    std::string chosen;
};

class SaveSelector final : public gui::FileSelector {
  public:
    SaveSelector() : FileSelector("Save module", g_saveState, "*.ZKM") {}
    bool accept(const std::string& path) override {
        chosen = path;
        return true;
    }
    std::string chosen;
};

} // namespace

bool loadModuleFile(const char* path) {
    // Read before stopEverything, so that playback can resume with the new song at the end.
    bool wasPlaying = song().isPlaying;
    stopEverything();
    gui::u8 format = 0;
    kvb::Module* loaded = kvb::LoadModule(path, &format);
    // Only a module whose sample data ended early is kept after an error.
    if (kvb::FileError != kvb::kFileOk) showError("Error while loading", path);
    if (!loaded) {
        createSong();
        kvb::preparePlay(song());
        app().currentFileName.clear();
        app().currentFormat = 0;
        app().songModified = false;
        songReplaced();
        return false;
    }
    // Hands the module over and destroys the previous song, so a reference taken from song()
    // earlier is dead from here on.
    setCurrentSong(loaded);
    kvb::fitDeviceMemory();
    kvb::preparePlay(song());
    app().currentFileName = dos::fullPath(path);
    app().currentFormat = format;
    app().songModified = false;
    songReplaced();
    if (wasPlaying) pressPlay();
    return true;
}

void openLoadDialog() {
    if (confirmLoseSong()) return;
    auto* selector = new LoadSelector();
    std::string* chosen = &selector->chosen;
    std::string path;
    if (gui::FileSelector::run(selector)) path = *chosen;
    if (!path.empty()) loadModuleFile(path.c_str());
}

bool saveModule() {
    if (app().currentFileName.empty()) return openSaveDialog();
    gui::u8 format = app().currentFormat == kFormatMod || app().currentFormat == kFormatXm
                         ? app().currentFormat
                         : kFormatZkm;
    if (!writeModule(app().currentFileName, format)) {
        showError("Error while saving", app().currentFileName);
        return false;
    }
    app().currentFormat = format;
    app().songModified = false;
    return true;
}

bool openSaveDialog() {
    auto* selector = new SaveSelector();
    std::string* chosen = &selector->chosen;
    std::string path;
    if (gui::FileSelector::run(selector)) path = *chosen;
    if (path.empty()) return false;
    // SONG becomes SONG.ZKM; a name that has an extension stays as it was entered.
    if (dos::splitPath(path).extension.empty()) path += ".ZKM";
    if (!writeModule(path, kFormatZkm)) {
        showError("Error while saving", path);
        return false;
    }
    app().currentFileName = dos::fullPath(path);
    app().currentFormat = kFormatZkm;
    app().songModified = false;
    return true;
}

void openExportDialog() {}

void autosaveIdle() {}
void autosaveNow() {}
void offerRescueCopy() {}

} // namespace zk
