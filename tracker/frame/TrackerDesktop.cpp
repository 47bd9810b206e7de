/*
 * Builds the desktop's main menu, turns clicks and keys into tracker commands, and switches
 * between the graphics screen and the text screen. A key goes to the base desktop first; what it
 * leaves is compared with the key map, then handled as a space or digit, and otherwise kept in
 * app().pendingEditorKey. The DOS shell and idle mode both leave through leaveGraphics and come
 * back through returnToGraphics, which needs the hook state that the first one returned. Coming
 * back sets the screen up again through startGraphics, so a failure there ends the program through
 * the quit flag.
 */
#include "tracker/frame/TrackerDesktop.h"

#include "gfx/Keyboard.h"
#include "gfx/Mouse.h"
#include "gfx/Screen.h"
#include "gui/Input.h"
#include "gui/MessageBox.h"
#include "gui/PopupMenu.h"
#include "pc/Dos.h"
#include "pc/Dpmi.h"
#include "tracker/common/AppState.h"
#include "tracker/common/NoteKeyboardHook.h"
#include "tracker/common/ProgramTexts.h"
#include "tracker/common/Transport.h"
#include "tracker/frame/HostLink.h"
#include "tracker/frame/MainWindow.h"
#include "tracker/frame/WindowRegistry.h"
#include "tracker/help/HelpWindow.h"
#include "tracker/settings/ConfigDialog.h"
#include "tracker/song/ModuleFiles.h"

#include <cstdio>

namespace zk {

namespace {

constexpr gui::u8 kBackground = 10;
constexpr gui::u32 kVirtualMemoryBit = 0x04; // DPMI 0x0400, BX

gui::MenuItem* command(const char* label, gui::CommandItem::Command c) {
    return new gui::CommandItem(label, c);
}

// Decides once, while the menu is built, whether "Idle mode" is offered: the item exists only when
// the DPMI host reports virtual memory.
bool virtualMemory() {
    return (pc::dpmi::getVersion().flags & kVirtualMemoryBit) != 0;
}

} // namespace

void WindowItem::choose() {
    openWindow(kind);
}

// Ticks the item while a window of its kind exists. The else branch is needed because flags
// outlives the call: a tick set earlier would otherwise stay after the window closed. The other
// flag bits are kept.
void WindowItem::prepare() {
    if (findWindow(kind))
        flags |= kTicked;
    else
        flags &= gui::u8(~kTicked);
}

void WindowItem::openAt(gui::Rect rect) {
    openWindowAt(kind, rect);
}

TrackerDesktop::TrackerDesktop(gui::Rect screen) : Desktop(screen) {
    background = kBackground;
    gui::MenuList& m = mainMenu;
    m.append(command("Load...", openLoadDialog));
    m.append(command("Save", [] { saveModule(); }));
    m.append(command("Save as...", [] { openSaveDialog(); }));
    m.append(command("Export WAV...", openExportDialog));
    m.append(gui::MenuItem::separator());
    m.append(new WindowItem("Help", kKindHelp));
    m.append(new WindowItem("Pattern editor", kKindPatternEditor));
    m.append(new WindowItem("Instrument list", kKindInstrumentList));
    m.append(new WindowItem("Instrument editor", kKindInstrumentEditor));
    m.append(new WindowItem("Order", kKindOrder));
    m.append(new WindowItem("Module vars", kKindModuleVars));
    m.append(new WindowItem("Channels", kKindChannels));
    m.append(new WindowItem("Scopes", kKindScopes));
    m.append(command("Configuration...", openConfigDialog));
    m.append(gui::MenuItem::separator());
    m.append(command("About", showAbout));
    m.append(gui::MenuItem::separator());
    if (virtualMemory()) m.append(command("Idle mode", runIdleMode));
    m.append(command("DOS shell", runDosShell));
    m.append(command("Quit", requestQuit));
}

TrackerDesktop::~TrackerDesktop() = default;

void TrackerDesktop::redrawArea(gui::Point origin, gui::Rect area) {
    Desktop::redrawArea(origin, area);
}

void TrackerDesktop::setEventMask(gui::u16 mask) {
    Desktop::setEventMask(mask);
}

gui::u16 TrackerDesktop::eventMask() const {
    return Desktop::eventMask();
}

void TrackerDesktop::showMainMenu(gui::Point at) {
    gui::runPopup(mainMenu, at);
}

// The base desktop gets the event first, so the menu comes up only for a right press that it did
// not take. The event counts as handled either way.
bool TrackerDesktop::mouseEvent(const gui::MouseEvent& event) {
    if (Desktop::mouseEvent(event)) return true;
    if (event.flags & gui::kRightPress) showMainMenu(event.point());
    return true;
}

// Alt-Tab, and any key while there is no top window, is left to the base desktop alone, so the
// command keys below need a window on the desktop.
bool TrackerDesktop::keyEvent(gui::u16 key) {
    if (key == gui::kKeyAltTab || !top) return Desktop::keyEvent(key);
    if (Desktop::keyEvent(key)) return true;
    // A key that a modal box left is not a command of the windows behind it.
    if (gui::modalActive()) return true;
    AppState& a = app();
    const KeyCode code = keyCodeOf(key);
    // The code without Shift serves the two commands that step through the instruments: they also
    // answer when Shift is held, provided that the key map holds the unshifted code. The other
    // commands need keyMatches.
    const KeyCode unshifted = KeyCode(code & ~kShiftBit);
    const KeyMap& map = a.keyMap;
    // The search does not stop at a match, so two global commands on one key both run, in the
    // order of their numbers. A matched key also goes on to the space and digit handling below.
    for (int c = 0; c < kKeyCommandCount; ++c) {
        const KeyCommandInfo& info = keyCommandInfo(c);
        if (info.keyClass != KeyClass::Global) continue;
        bool ignoresShift = c == kCmdPreviousInstrument || c == kCmdNextInstrument;
        if (!keyMatches(c, code) && !(ignoresShift && map[c] == unshifted)) continue;
        switch (c) {
        case kCmdQuit:
            requestQuit();
            break;
        case kCmdHelp:
            // top is tested again because a command run earlier in this loop may have changed the
            // windows.
            openHelp(top ? int(top->kind) : int(kKindMain));
            break;
        case kCmdOrder:
            openWindow(kKindOrder);
            break;
        case kCmdScopes:
            openWindow(kKindScopes);
            break;
        case kCmdPatternEditor:
            openWindow(kKindPatternEditor);
            break;
        case kCmdInstrumentList:
            openWindow(kKindInstrumentList);
            break;
        case kCmdInstrumentEditor:
            openWindow(kKindInstrumentEditor);
            break;
        case kCmdChannels:
            openWindow(kKindChannels);
            break;
        case kCmdModuleVars:
            openWindow(kKindModuleVars);
            break;
        case kCmdLoad:
            openLoadDialog();
            break;
        case kCmdSave:
            saveModule();
            break;
        case kCmdConfiguration:
            openConfigDialog();
            break;
        case kCmdPlay:
            commandPlay();
            break;
        case kCmdPlayPattern:
            commandPlayPattern();
            break;
        case kCmdPlayFromCursor:
            commandPlayFromCursor();
            break;
        case kCmdStop:
            stopEverything();
            break;
        case kCmdMainMenu:
            showMainMenu(gui::input().mouseState().position);
            break;
        case kCmdPreviousPosition:
            previousPosition();
            break;
        case kCmdNextPosition:
            nextPosition();
            break;
        case kCmdOctaveDown:
            // The octave stays within 0 to 9: at either end the key does nothing.
            if (a.currentOctave > 0) a.octaveLink.set(a.currentOctave - 1);
            break;
        case kCmdOctaveUp:
            if (a.currentOctave < 9) a.octaveLink.set(a.currentOctave + 1);
            break;
        case kCmdPreviousInstrument:
            if (a.currentInstrument > 0) a.instrumentLink.set(a.currentInstrument - 1);
            break;
        case kCmdNextInstrument:
            if (a.currentInstrument < 999) a.instrumentLink.set(a.currentInstrument + 1);
            break;
        case kCmdInstrumentMinus10:
            // A step that would pass below 0 is dropped rather than shortened: instrument 10 goes
            // to 0, but 9 stays 9.
            if (a.currentInstrument > 9) a.instrumentLink.set(a.currentInstrument - 10);
            break;
        case kCmdInstrumentPlus10:
            if (a.currentInstrument <= 245) a.instrumentLink.set(a.currentInstrument + 10);
            break;
        default:
            break;
        }
    }
    gui::u8 character = gui::u8(key & 0xFF);
    if (character == ' ') {
        // A space brings an open pattern editor to the front, but does not open one.
        gui::WindowBase* editor = findWindow(kKindPatternEditor);
        if (editor && top != editor) raise(editor);
        // The low byte becomes 0xFF so that the editor's key no longer reads as a typed space,
        // while the high byte is kept: 0x3920 becomes 0x39FF.
        key = gui::u16((key & 0xFF00) | 0xFF);
    } else if (character >= '0' && character <= '9' && a.globalKeysEnabled) {
        // A digit replaces the last decimal place of the instrument number: with 37 current, 5
        // selects 35. The key ends here and does not reach the editor.
        a.instrumentLink.set(a.currentInstrument / 10 * 10 + (character - '0'));
        return true;
    }
    // There is room for one key only; a later key overwrites one that has not been fetched yet.
    a.pendingEditorKey = key;
    return true;
}

void showAbout() {
    char text[256];
    // snprintf cuts the two lines to 255 characters and the closing zero if they are longer.
    std::snprintf(text, sizeof text, "%s\n\n%s", bannerLine(), secondBannerLine());
    gui::messageBox("About", text, "OK");
}

// The screen must be started before its limits are read, as they depend on the mode. The limits
// are the last pixels, so the desktop's size is one more: a maxX of 639 gives a width of 640 and a
// pointer at 319. Without a desktop, the sizing, the drawing and the mouse handler are skipped.
int startGraphics() {
    gfx::detectMouse();
    if (gfx::Screen::start(gui::u16(app().config.videoMode)) != 0) return -1;
    const gui::i16 maxX = gui::i16(gfx::Screen::maxX()), maxY = gui::i16(gfx::Screen::maxY());
    gfx::setMousePosition(gui::Point{gui::i16(maxX / 2), gui::i16(maxY / 2)});
    gfx::setMouseLimits(gui::Point{0, 0}, gui::Point{maxX, maxY});
    if (gui::Desktop* d = app().desktop) {
        d->setSize(gui::i16(maxX + 1), gui::i16(maxY + 1));
        d->redrawArea(gui::Point{0, 0}, gui::Rect{0, 0, maxX, maxY});
        gfx::installMouseHandler(d->eventMask());
    }
    return 0;
}

namespace {

// Leaves the graphics screen for the text screen; the song keeps playing.
bool leaveGraphics() {
    // The state is read before the hook is removed, because the caller has to pass it to
    // returnToGraphics; otherwise the hook would be lost or installed where there was none.
    bool hooked = noteKeyboardHookInstalled();
    if (hooked) removeNoteKeyboardHook();
    gfx::removeMouseHandler();
    gfx::detectMouse();
    gfx::Screen::stop();
    return hooked;
}

void returnToGraphics(bool hooked) {
    if (startGraphics() != 0) {
        // Without a screen nothing can be drawn: end the program in order.
        if (app().desktop) app().desktop->quitRequested = 1;
        // Set besides the quit request, so that the end of the program can tell a lost screen from
        // a quit the user chose. The cursor and the keyboard hook are not put back on this path.
        app().graphicsLost = true;
        return;
    }
    gfx::setCursor(&gfx::cursorImage(gfx::CursorKind::Arrow));
    gfx::showCursor();
    if (hooked) installNoteKeyboardHook();
}

} // namespace

void runDosShell() {
    // The shell runs in the terminal the program was started from; without
    // one there is nothing to run it in.
    if (hostLink().terminalAvailable && !hostLink().terminalAvailable()) return;
    bool hooked = leaveGraphics();
    pc::dos::runShell("");
    returnToGraphics(hooked);
}

void runIdleMode() {
    bool hooked = leaveGraphics();
    std::printf("%s\n\nIdle mode : press Enter to return to the environnement\n", bannerLine());
    std::fflush(stdout);
    // Keys other than Enter are read and dropped, so that they do not pile up. With no key
    // waiting, idle() runs between the checks. A request of the host to end leaves the loop too,
    // and the graphics are restored in both cases.
    while (!hostAsksToEnd()) {
        if (gfx::keyAvailable()) {
            if (gfx::readKeyCode() == gui::kKeyEnter) break;
        } else {
            gui::input().idle();
        }
    }
    returnToGraphics(hooked);
}

} // namespace zk
