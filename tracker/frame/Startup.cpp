/*
 * Takes the tracker from the stored arguments to its exit: runTracker brings up mouse, sound,
 * desktop, configuration and graphics, loads a song, runs the main loop and then undoes the
 * set-up. The state is shared through app(), where readConfig chooses the configuration path that
 * reopenWindows and writeConfig use later. The order matters: the desktop exists before readConfig
 * fills its options, and the graphics run before a message box can report a sound failure.
 * Settings the device cannot follow are corrected in the configuration itself, so the corrected
 * values are what writeConfig saves at exit.
 */
#include "tracker/frame/Startup.h"

#include "gfx/Mouse.h"
#include "gfx/Screen.h"
#include "gui/EditField.h"
#include "gui/FileSelector.h"
#include "gui/FolderListing.h"
#include "gui/Input.h"
#include "gui/MessageBox.h"
#include "pc/Dos.h"
#include "pc/Platform.h"
#include "sound/Mixer.h"
#include "sound/Player.h"
#include "sound/SoundLibrary.h"
#include "sound/devices/SoundBlaster.h"
#include "tracker/common/AppState.h"
#include "tracker/common/MidiKeyboard.h"
#include "tracker/common/NoteKeyboardHook.h"
#include "tracker/common/ProgramFiles.h"
#include "tracker/common/ProgramTexts.h"
#include "tracker/common/Transport.h"
#include "tracker/frame/CommandLine.h"
#include "tracker/frame/HostLink.h"
#include "tracker/frame/MainWindow.h"
#include "tracker/frame/TrackerDesktop.h"
#include "tracker/frame/WindowRegistry.h"
#include "tracker/help/HelpWindow.h"
#include "tracker/song/ModuleFiles.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace zk {

namespace {

namespace dos = pc::dos;

constexpr gui::u16 kSpeakerPort = 0x61;
constexpr gui::u8 kSpeakerBits = 0x03;
constexpr gui::u8 kCriticalErrorVector = 0x24;
constexpr gui::u8 kCtrlBreakVector = 0x23;
constexpr int kMinMixKHz = 8, kMaxMixKHz = 45;
constexpr gui::i32 kMessagePathWidth = 440;

// Answers every critical error with Ignore; Ctrl-Break does nothing.
void ignoreCriticalError() {}
void ignoreCtrlBreak() {}

// The user's configuration folder of the host, as a path the DOS layer takes.
std::string userConfigFolder() {
    // Only an absolute path counts; an unset, empty or relative value falls through to HOME. With
    // HOME as /home/u the result is /home/u/.config/zktrack. An empty result means there is no
    // user folder, and callers test for it.
    if (const char* xdg = dos::getEnv("XDG_CONFIG_HOME"); xdg && *xdg == '/')
        return std::string(xdg) + "/zktrack";
    if (const char* home = dos::getEnv("HOME"); home && *home == '/')
        return std::string(home) + "/.config/zktrack";
    return "";
}

// The test is opening for reading, so a file that is there but cannot be opened counts as missing.
bool fileExists(const std::string& path) {
    dos::Handle h = dos::open(path, dos::OpenMode::Read);
    if (h == dos::kInvalidHandle) return false;
    dos::close(h);
    return true;
}

// The file as the user finds it: its whole path, under its own names.
std::string shownPath(const std::string& path) {
    std::string full = dos::longNamesOffered() ? dos::longPath(path) : dos::fullPath(path);
    return full.empty() ? path : full;
}

} // namespace

const std::string& configPath() {
    return app().startup.configPath;
}

// Compares the modes by area and skips those whose resolution is unknown or exceeds the display in
// either direction. For a display of 1000x700, modes of 640x480 (307200) and 800x600 (480000) both
// fit and the second wins, while 1024x768 is too wide. When none fits, the default mode is
// returned, whatever its size.
int largestModeFitting(int width, int height) {
    int best = Config::defaults().videoMode;
    gui::i32 bestArea = 0;
    for (gui::u16 mode : {0x100, 0x101, 0x103, 0x105, 0x106}) {
        gui::i32 w = 0, h = 0;
        if (!gfx::Screen::resolution(mode, w, h) || w > width || h > height) continue;
        if (w * h > bestArea) {
            best = mode;
            bestArea = w * h;
        }
    }
    return best;
}

// A null path is stored as the empty string, which runTracker takes as no built-in song.
void setDefaultModule(const char* dosPath) {
    app().startup.defaultModule = dosPath ? dosPath : "";
}

void readConfig(const char* programPath) {
    std::string beside = configPathBesideProgram(programPath);
    std::string folder = userConfigFolder();
    // The user's copy carries the name of the file beside the program, with .CFG as its extension.
    // It stays empty without a user folder, and that rules out the user's copy here and in
    // writeConfig.
    app().startup.userConfigPath =
        folder.empty() ? "" : folder + "/" + dos::splitPath(beside).name + ".CFG";
    // The user's copy exists only when the program's folder could not be
    // written; it is read first. An installed program always keeps its
    // configuration there: its folder belongs to the system.
    bool installed = !app().startup.userConfigPath.empty() && runsInstalled(programPath);
    app().startup.configPath = !app().startup.userConfigPath.empty() &&
                                       (installed || fileExists(app().startup.userConfigPath))
                                   ? app().startup.userConfigPath
                                   : beside;
    // Judged on the path just chosen: a first start is one where that file cannot be opened, even
    // if the other place holds one.
    app().firstStart = !fileExists(app().startup.configPath);
    app().config = readConfigFile(app().startup.configPath, nullptr);
    // The names of the repaired settings are kept, because no message box can be shown yet;
    // runTracker reports them once the graphics run.
    app().repairedSettings = repairConfig(app().config);
    // The module dialogs open first in the configured folder.
    if (app().config.moduleDirectory[0])
        app().moduleDialog.lastDirectory = gui::keptFolder(app().config.moduleDirectory);
    if (gui::Desktop* d = app().desktop) {
        d->options.opaqueMove = app().config.opaqueMove != 0;
        d->options.liveResize = app().config.liveResize != 0;
    }
}

// Needs an initialised sound device and a configuration already read. Functions the device lacks
// are null and are skipped.
void applySoundConfig() {
    Config& c = app().config;
    if (kvb::deviceHasStereo()) {
        if (kvb::soundDevice.setStereo) kvb::soundDevice.setStereo(c.stereo);
    } else {
        c.stereo = 0;
    }
    // The filter is set only for DSP versions with 3 as the high byte: 0x302 passes, 0x405 does
    // not. For other devices the version counts as 0, so the setting is cleared.
    gui::u16 dsp = kvb::deviceNumber == 1 ? kvb::sbDspVersion() : 0;
    if (dsp >= 0x300 && dsp <= 0x3FF)
        kvb::setOutputFilter(c.outputFilter);
    else
        c.outputFilter = 0;
    // The present mode is read first so that only the 16-bit flag changes and the other bits
    // survive.
    gui::u16 mode = kvb::getOutputMode();
    if (c.output16Bit)
        mode = gui::u16(mode | kvb::CAP_16BIT);
    else
        mode = gui::u16(mode & ~kvb::CAP_16BIT);
    kvb::setOutputMode(mode);
    // A value outside the range becomes the maximum, not the nearest limit: 4 gives 45, just as 60
    // does. This also keeps the product below within 16 bits, at 45000 at most.
    if (c.mixingKHz < kMinMixKHz || c.mixingKHz > kMaxMixKHz) c.mixingKHz = kMaxMixKHz;
    if (kvb::soundDevice.setMixFrequency)
        kvb::soundDevice.setMixFrequency(gui::u16(c.mixingKHz * 1000));
    if (kvb::soundDevice.setAmplification)
        kvb::soundDevice.setAmplification(gui::u16(c.amplification * 8));
    // The program's own mixer, whose output a Sound Blaster plays.
    kvb::mixerSetInterpolation(c.mixerInterpolation);
    kvb::mixerSetRamping(c.mixerRamping != 0);
}

// Reads the file a second time for its window list alone; the settings it returns are dropped, so
// corrections already made in app().config stand. The windows open in file order, which is the
// bottom-up order writeConfig saved.
void reopenWindows() {
    if (!app().config.rememberWindows) return;
    std::vector<ConfigWindow> windows;
    readConfigFile(app().startup.configPath, &windows);
    for (const ConfigWindow& w : windows) {
        if (w.kind == kKindHelp && !helpFileAvailable()) continue;
        // The main window is left out because runTracker creates it itself.
        if (w.kind > kKindHelp || w.kind == kKindMain || w.kind == kKindInstrumentLibrary) continue;
        if (!windowKindInfo(w.kind)) continue;
        openWindowAt(w.kind, w.rect);
    }
}

// Must run while the desktop still exists, since the move and resize options and the window list
// come from it. Without a desktop the stored options stay as they are and an empty list is
// written.
void writeConfig() {
    Config& c = app().config;
    if (gui::Desktop* d = app().desktop) {
        c.opaqueMove = d->options.opaqueMove;
        c.liveResize = d->options.liveResize;
    }
    std::vector<ConfigWindow> windows;
    if (c.rememberWindows && app().desktop) {
        // In the order of the desktop's list, from the bottom up.
        for (gui::WindowBase* w = app().desktop->bottom; w; w = w->above)
            if (w->kind != kKindMain && windowKindInfo(w->kind) &&
                w->kind != kKindInstrumentLibrary)
                windows.push_back(ConfigWindow{w->kind, w->rect});
    }
    auto makeUserFolder = [] {
        // Called only when userConfigPath is set, so the folder is not empty. The parent is made
        // first, as in /home/u/.config before /home/u/.config/zktrack. The results are ignored
        // because the folders may already exist; the write that follows shows whether they can be
        // used.
        std::string folder = userConfigFolder();
        dos::makeDirectory(folder.substr(0, folder.rfind('/')));
        dos::makeDirectory(folder);
    };
    if (!app().startup.userConfigPath.empty() &&
        app().startup.configPath == app().startup.userConfigPath) {
        makeUserFolder();
        writeConfigFile(app().startup.configPath, c, windows);
        return;
    }
    if (writeConfigFile(app().startup.configPath, c, windows)) return;
    // The program's folder cannot be written: the user's folder keeps it.
    if (app().startup.userConfigPath.empty()) return;
    makeUserFolder();
    // The path changes only after the write succeeded, so configPath does not move to a file that
    // was not written.
    if (writeConfigFile(app().startup.userConfigPath, c, windows))
        app().startup.configPath = app().startup.userConfigPath;
}

// The inner loop handles input until a quit request or the host ends it; the outer loop decides
// whether that end holds. The quit flag is tested before each event is taken, so a request leaves
// the remaining events in the queue.
void runMainLoop() {
    gui::Desktop& d = *app().desktop;
    for (;;) {
        while (!d.quitRequested) {
            pollHost();
            if (hostAsksToEnd()) break;
            if (std::string dropped;
                hostLink().takeDroppedFile && hostLink().takeDroppedFile(dropped))
                openDroppedFile(dropped.c_str());
            gui::MouseEvent e;
            while (!d.quitRequested && gui::input().takeMouseEvent(e))
                d.mouseEvent(e);
            while (!d.quitRequested && gui::input().keyAvailable()) {
                // Tested between keys too, so that a long queue of typed keys does not delay the
                // end.
                if (hostAsksToEnd()) break;
                d.keyEvent(gui::input().readKey());
            }
            d.updatePass();
            d.updatePass();
            autosaveIdle();
            gui::input().idle();
        }
        // When the host ends the program or the graphics are gone, the user is not asked about the
        // song.
        if (hostAsksToEnd() || app().graphicsLost) return;
        if (!confirmLoseSong()) return;
        // The user chose to stay. If the flag stayed set, the inner loop would end at once and the
        // question would return.
        d.quitRequested = 0;
    }
}

// Relies on programEntry having stored the arguments. Returns 1 when the mouse or the graphics are
// missing, and 0 after a sound failure or a normal exit.
int runTracker(const Console& console) {
    AppState& a = app();
    CommandLine line(programArgumentCount(), programArguments());

    if (!gfx::detectMouse()) {
        console.print("Error : no mouse detected.");
        return 1;
    }
    pc::setVector(kCriticalErrorVector, ignoreCriticalError);
    pc::setVector(kCtrlBreakVector, ignoreCtrlBreak);
    readDeviceOptions(line, kvb::deviceSettings);
    // A failure is only remembered here and is shown in a message box once the graphics run.
    bool soundOk = initSoundFromOptions(line);
    gfx::Screen::forbidLinearFrameBuffer(line.hasOption("F"));

    // Created before readConfig, which copies the move and resize options into it.
    a.desktop = new TrackerDesktop(gui::Rect{0, 0, 639, 479});
    // Fields that edit text turn the command and note keys off meanwhile.
    gui::EditField::globalKeys = &a.globalKeysEnabled;
    readConfig(programArguments()[0]);
    installHostInput();
    // A first start in a window takes the largest screen the display has room for.
    int displayWidth = 0, displayHeight = 0;
    bool windowed = hostLink().displaySize && hostLink().displaySize(displayWidth, displayHeight);
    if (a.firstStart && windowed)
        a.config.videoMode = largestModeFitting(displayWidth, displayHeight);

    int started = startGraphics();
    if (started != 0 && a.config.videoMode != Config::defaults().videoMode) {
        // A mode that this card cannot set gives way to the default one, so
        // that no configuration can keep the program from starting.
        a.config.videoMode = Config::defaults().videoMode;
        std::vector<std::string>& repaired = a.repairedSettings;
        // repairConfig may already have listed this setting; the search keeps it from appearing
        // twice in the message.
        if (std::find(repaired.begin(), repaired.end(), "Video mode") == repaired.end())
            repaired.push_back("Video mode");
        started = startGraphics();
    }
    if (started != 0) {
        kvb::shutdownSound();
        char text[128];
        std::snprintf(text, sizeof text, "Error : %s\n", gfx::Screen::errorText());
        console.print(text);
        removeHostInput();
        delete a.desktop;
        a.desktop = nullptr;
        return 1;
    }
    a.desktop->redrawArea(gui::Point{0, 0}, a.desktop->screen);
    gfx::setCursor(&gfx::cursorImage(gfx::CursorKind::Arrow));
    gfx::showCursor();

    if (!soundOk) {
        char text[256];
        std::snprintf(text, sizeof text, "Initialisation error :\n%s", kvb::soundErrorText());
        gui::messageBox("Sound System", text, "OK");
        gfx::removeMouseHandler();
        gfx::detectMouse();
        gfx::Screen::stop();
        removeHostInput();
        delete a.desktop;
        a.desktop = nullptr;
        return 0;
    }
    applySoundConfig();
    if (!a.repairedSettings.empty()) {
        std::string fields;
        for (const std::string& f : a.repairedSettings)
            fields += (fields.empty() ? "" : ", ") + f;
        char text[512];
        std::snprintf(
            text, sizeof text,
            "The configuration file %s\nholds settings this machine cannot use:\n%s.\nTheir "
            "defaults are taken.",
            gui::shortenPath(shownPath(app().startup.configPath), kMessagePathWidth).c_str(),
            fields.c_str());
        gui::messageBox("Configuration", text, "OK");
    }

    createSong();
    kvb::preparePlay(song());
    // Before the output starts: the card's driver then hooks the shared
    // interrupt over the MIDI keyboard's and hands MIDI bytes on to it.
    installMidiKeyboard();
    if (kvb::soundDevice.startOutput) kvb::soundDevice.startOutput();

    a.mainWindow = new MainWindow();
    a.desktop->insert(a.mainWindow);
    reopenWindows();
    // The welcome appears only if no reopened window lies above the main one. It is decided before
    // the pattern editor opens, which could otherwise take the top place and suppress it.
    bool welcome = a.firstStart && a.desktop->top == a.mainWindow;
    if (a.firstStart && windowed) openWindow(kKindPatternEditor);
    if (welcome) {
        char text[256];
        std::snprintf(text, sizeof text,
                      "Welcome to %s \n\nIn the tracker, press the right mouse\nbutton to display "
                      "the main menu.",
                      bannerLine());
        gui::messageBox("Welcome", text, "OK");
    }
    // Later starts go straight to the music; About stays in the menu.
    if (a.firstStart) showAbout();
    installNoteKeyboardHook();
    resetKeyMap();
    a.globalKeysEnabled = 1;
    offerRescueCopy();

    char module[ARGUMENT_LENGTH + 1] = {};
    line.nextArgument(module);
    // A module named on the command line goes before the built-in song.
    bool demo = module[0] == 0 && !app().startup.defaultModule.empty();
    const char* name = module[0] ? module : demo ? app().startup.defaultModule.c_str() : "";
    // The song plays only after a successful load; otherwise the one from createSong stays.
    if (name[0] && !hostAsksToEnd() && loadModuleFile(name)) {
        if (demo) {
            // The built-in song belongs to no file: Save asks for a name.
            a.currentFileName.clear();
            a.currentFormat = 0;
        }
        pressPlay();
        songReplaced();
    }

    runMainLoop();

    // Exit.
    a.songModified = false;
    if (noteKeyboardHookInstalled()) removeNoteKeyboardHook();
    if (kvb::soundDevice.stopOutput) kvb::soundDevice.stopOutput();
    // Comes before a.desktop is cleared, because the windows and options to save are read from it.
    writeConfig();
    gui::Desktop* desktop = a.desktop;
    // Both pointers are cleared before the delete, so code that runs during the destruction finds
    // null instead of a half-destroyed object.
    a.mainWindow = nullptr;
    a.desktop = nullptr;
    delete desktop;
    removeHostInput();
    gfx::removeMouseHandler();
    gfx::detectMouse();
    kvb::shutdownSound();
    // The reverse of the start: the sound driver hooked the interrupt over the MIDI keyboard's, so
    // it has to let go first.
    removeMidiKeyboard();
    if (!a.graphicsLost) gfx::Screen::stop();
    // Clears the two low bits and writes the others back as they were: 0x33 becomes 0x30.
    pc::outp(kSpeakerPort, gui::u8(pc::inp(kSpeakerPort) & ~kSpeakerBits));
    // Last, because the player was prepared with this song and the sound must be shut down before
    // it goes.
    destroySong();
    return 0;
}

} // namespace zk
