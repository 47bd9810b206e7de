#include "tracker/frame/HostLink.h"

#include "gui/Desktop.h"
#include "gui/Dialog.h"
#include "gui/Input.h"
#include "gui/PopupMenu.h"
#include "pc/DosNames.h"
#include "tracker/common/AppState.h"
#include "tracker/song/ModuleFiles.h"

#include <cstdio>
#include <string>

namespace zk {

namespace {

// The system's input with the host's requests folded in: while the host asks
// the program to end, every loop is answered Esc and sees no button held, so
// modal boxes, menus and drags all come back to the main loop.
class HostInput final : public gui::Input {
  public:
    explicit HostInput(gui::Input& system) : system_(system) {}
    bool takeMouseEvent(gui::MouseEvent& event) override {
        if (app().host.ending) return false;
        return system_.takeMouseEvent(event);
    }
    gui::MouseStatus mouseState() override {
        gui::MouseStatus s = system_.mouseState();
        if (app().host.ending) s.buttons = 0;
        return s;
    }
    bool keyAvailable() override {
        pollHost();
        return (app().host.ending && escapeReady_) || app().host.pendingEscapes > 0 ||
               system_.keyAvailable();
    }
    gui::u16 readKey() override {
        if (app().host.ending && escapeReady_) {
            // One Esc a turn, so a loop that drops typed-ahead keys still ends.
            escapeReady_ = false;
            return gui::kKeyEscape;
        }
        if (app().host.pendingEscapes > 0) {
            --app().host.pendingEscapes;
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

// A modal box or a menu is up: the close button then acts as Esc on it.
bool modalOnTop() {
    gui::Desktop* d = app().desktop;
    if (!d || !d->top) return false;
    return dynamic_cast<gui::Dialog*>(d->top) || dynamic_cast<gui::PopupMenu*>(d->top);
}

void showTitle() {
    if (!app().host.link.setTitle || !currentSong()) return;
    std::string title = currentSong()->songName;
    if (title.empty()) title = "untitled";
    if (app().songModified) title = "* " + title;
    title += " - ZK Tracker";
    if (title == app().host.shownTitle) return;
    app().host.shownTitle = title;
    // The song's name is code page 437 text; the host's title is UTF-8.
    app().host.link.setTitle(pc::dos::hostFromOem(title).c_str());
}

} // namespace

void setHostLink(const HostLink& link) {
    app().host.link = link;
}
const HostLink& hostLink() {
    return app().host.link;
}

bool hostAsksToEnd() {
    if (!app().host.ending && app().host.link.endRequested && app().host.link.endRequested()) {
        app().host.ending = true;
        // What was not saved is rescued before anything else happens.
        autosaveNow();
        if (app().desktop) app().desktop->quitRequested = 1;
    }
    return app().host.ending;
}

void pollHost() {
    hostAsksToEnd();
    if (app().host.link.takeCloseRequests) {
        for (int n = app().host.link.takeCloseRequests(); n > 0; --n) {
            if (modalOnTop())
                ++app().host.pendingEscapes;
            else if (app().desktop)
                app().desktop->quitRequested = 1;
        }
    }
    showTitle();
}

void installHostInput() {
    if (app().host.input) return;
    app().host.input = new HostInput(gui::input());
    gui::setInput(app().host.input);
}

} // namespace zk
