#include "tracker/HostLink.h"

#include "gui/Desktop.h"
#include "gui/Dialog.h"
#include "gui/Input.h"
#include "gui/PopupMenu.h"
#include "pc/DosNames.h"
#include "tracker/AppState.h"
#include "tracker/ModuleFiles.h"
#include "tracker/ProgramEntry.h"
#include "tracker/TrackerDesktop.h"

#include <cstdio>
#include <string>

namespace zk {

namespace {

HostLink g_link;
bool g_ending = false;
int g_pendingEscapes = 0;
std::string g_shownTitle;

// The system's input with the host's requests folded in: while the host asks
// the program to end, every loop is answered Esc and sees no button held, so
// modal boxes, menus and drags all come back to the main loop.
class HostInput final : public gui::Input {
  public:
    explicit HostInput(gui::Input& system) : system_(system) {}
    bool takeMouseEvent(gui::MouseEvent& event) override {
        if (g_ending) return false;
        return system_.takeMouseEvent(event);
    }
    gui::MouseStatus mouseState() override {
        gui::MouseStatus s = system_.mouseState();
        if (g_ending) s.buttons = 0;
        return s;
    }
    bool keyAvailable() override {
        pollHost();
        return (g_ending && escapeReady_) || g_pendingEscapes > 0 || system_.keyAvailable();
    }
    gui::u16 readKey() override {
        if (g_ending && escapeReady_) {
            // One Esc a turn, so a loop that drops typed-ahead keys still ends.
            escapeReady_ = false;
            return gui::kKeyEscape;
        }
        if (g_pendingEscapes > 0) {
            --g_pendingEscapes;
            return gui::kKeyEscape;
        }
        return system_.readKey();
    }
    gui::u8 keyShiftFlags() const override { return system_.keyShiftFlags(); }
    void setCursor(gui::CursorShape shape) override { system_.setCursor(shape); }
    gui::CursorShape cursor() const override { return system_.cursor(); }
    void setEventMask(gui::u16 mask) override { system_.setEventMask(mask); }
    gui::u16 eventMask() const override { return system_.eventMask(); }
    void idle() override {
        pollHost();
        escapeReady_ = true;
        system_.idle();
    }

  private:
    gui::Input& system_;
    bool escapeReady_ = true;
};

HostInput* g_input = nullptr;

// A modal box or a menu is up: the close button then acts as Esc on it.
bool modalOnTop() {
    TrackerDesktop* d = app().desktop;
    if (!d || !d->top) return false;
    return dynamic_cast<gui::Dialog*>(d->top) || dynamic_cast<gui::PopupMenu*>(d->top);
}

void showTitle() {
    if (!g_link.setTitle || !currentSong()) return;
    std::string title = currentSong()->songName;
    if (title.empty()) title = "untitled";
    if (app().songModified) title = "* " + title;
    title += " - ZK Tracker";
    if (title == g_shownTitle) return;
    g_shownTitle = title;
    // The song's name is code page 437 text; the host's title is UTF-8.
    g_link.setTitle(pc::dos::hostFromOem(title).c_str());
}

} // namespace

void setHostLink(const HostLink& link) {
    g_link = link;
}
const HostLink& hostLink() {
    return g_link;
}

bool hostAsksToEnd() {
    if (!g_ending && g_link.endRequested && g_link.endRequested()) {
        g_ending = true;
        // What was not saved is rescued before anything else happens.
        autosaveNow();
        if (app().desktop) app().desktop->quitRequested = 1;
    }
    return g_ending;
}

void pollHost() {
    hostAsksToEnd();
    if (g_link.takeCloseRequests) {
        for (int n = g_link.takeCloseRequests(); n > 0; --n) {
            if (modalOnTop())
                ++g_pendingEscapes;
            else if (app().desktop)
                app().desktop->quitRequested = 1;
        }
    }
    showTitle();
}

void installHostInput() {
    if (g_input) return;
    g_input = new HostInput(gui::input());
    gui::setInput(g_input);
}

void removeHostInput() {
    if (!g_input) return;
    gui::setInput(nullptr);
    delete g_input;
    g_input = nullptr;
}

} // namespace zk
