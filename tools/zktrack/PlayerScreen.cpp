/*
 * Shows the current song in one window and drives its playback. The buttons and keys end in the
 * same few operations, which act on whatever currentSong() returns at that moment; loadSong()
 * replaces that song and starts the new one. update() rebuilds the two status lines on each call
 * but touches a label only when its text differs from the one last shown. Quitting just sets
 * quitAsked, which the main loop has to notice.
 */
#include "PlayerScreen.h"

#include "gfx/Font.h"
#include "gui/Button.h"
#include "gui/MessageBox.h"
#include "pc/Dos.h"
#include "sound/Player.h"
#include "sound/SampleStorage.h"
#include "sound/SoundLibrary.h"
#include "sound/Tempo.h"
#include "sound/formats/FileError.h"
#include "sound/formats/FormatTables.h"
#include "tracker/ProgramEntry.h"

#include <cstdio>

namespace zk {

namespace {

constexpr gui::i16 kClientWidth = 468;
constexpr gui::i16 kClientHeight = 150;
// The four buttons start at x 12 and advance by 92 + 12, so the last one ends at 415, inside the
// client width of 468. A fifth would need a wider window.
constexpr gui::i16 kButtonY = 118;
constexpr gui::i16 kButtonWidth = 92;
constexpr gui::i16 kButtonHeight = 19;

// Format of the current song. loadSong() changes it only after a load has succeeded, so a failed
// load leaves the old name on show.
pc::u8 g_format = kvb::FORMAT_ZKM;

// A button that calls one operation of the screen.
class ScreenButton : public gui::Button {
public:
    ScreenButton(gui::Rect rect, const char* label, PlayerScreen& screen, void (PlayerScreen::*op)())
        : gui::Button(rect, label), screen_(screen), op_(op) {}
    // The operation is a pointer to member, so one button class serves every row of kButtons.
    void action() override { (screen_.*op_)(); }

private:
    PlayerScreen& screen_;
    void (PlayerScreen::*op_)();
};

struct ButtonRow {
    const char* label;
    void (PlayerScreen::*op)();
};

// label        operation
const ButtonRow kButtons[] = {
    {"Play", &PlayerScreen::play},
    {"Stop", &PlayerScreen::stop},
    {"Load...", &PlayerScreen::loadModule},
    {"Quit", &PlayerScreen::quit},
};

struct TextRow {
    gui::i16 y;
    const char* caption;
};

// y    caption
const TextRow kCaptions[] = {
    {8, "Song"},
    {28, "Format"},
    {48, "Device"},
};

// Screen corners are inclusive, hence the + 1. Without a desktop 640x480 is assumed: the 480x180
// outer size used by the constructor then lands at (80, 150).
gui::Point centred(gui::i16 width, gui::i16 height) {
    gui::Desktop* d = gui::Desktop::current();
    gui::i16 sw = d ? gui::i16(d->screen.x2 + 1) : 640;
    gui::i16 sh = d ? gui::i16(d->screen.y2 + 1) : 480;
    return gui::Point{gui::i16((sw - width) / 2), gui::i16((sh - height) / 2)};
}

class LoadDialog : public gui::FileSelector {
public:
    LoadDialog(gui::FileSelectorState& state, PlayerScreen& screen)
        : gui::FileSelector("Load Module", state, "*.ZKM *.MOD *.NST *.S3M *.XM"), screen_(screen) {}
    // The labels are refreshed only after a successful load; otherwise they still describe the
    // song that stayed.
    bool accept(const std::string& path) override {
        if (!loadSong(path)) return false;
        screen_.songChanged();
        return true;
    }

private:
    PlayerScreen& screen_;
};

} // namespace

const char* currentFormatName() {
    switch (g_format) {
    case kvb::FORMAT_S3M: return "S3M";
    case kvb::FORMAT_XM: return "XM";
    case kvb::FORMAT_MOD: return "MOD";
    default: return "ZKM";
    }
}

bool loadSong(const std::string& file) {
    if (file.empty()) return false;
    pc::u8 format = kvb::FORMAT_ZKM;
    kvb::Module* loaded = kvb::LoadModule(file, &format);
    // Copied straight after the load, so the message and the test below use the outcome of this
    // load.
    pc::u8 error = kvb::FileError;
    if (!loaded || error != kvb::kFileOk) {
        char text[400];
        std::snprintf(text, sizeof text, "Error while loading %s :\n%s.", file.c_str(), kvb::fileErrorMessage(error));
        gui::messageBox("Error", text, "OK");
        // Only a module whose sample data ended early is kept.
        if (!loaded) return false;
    }
    kvb::Module* old = currentSong();
    // The old song must stop while it is still the current one, before the new module takes its
    // place.
    if (old && old->isPlaying) kvb::stop(*old);
    setCurrentSong(loaded);
    g_format = format;
    kvb::fitDeviceMemory();
    // Preparing comes before playing, as in PlayerScreen::play().
    kvb::preparePlay(*loaded);
    kvb::play(*loaded);
    return true;
}

PlayerScreen::PlayerScreen()
    : gui::Window(outerRect(centred(kClientWidth + 12, kClientHeight + 30), kClientWidth, kClientHeight),
                  "ZK Tracker", 0) {
    for (const TextRow& row : kCaptions) add(new gui::Label(gui::Point{12, row.y}, row.caption));
    song_ = new gui::Label(gui::Point{80, 8}, "");
    format_ = new gui::Label(gui::Point{80, 28}, "");
    device_ = new gui::Label(gui::Point{80, 48}, kvb::deviceName());
    status_ = new gui::Label(gui::Point{12, 72}, "", gfx::font8x14(), 0);
    speed_ = new gui::Label(gui::Point{12, 90}, "", gfx::font8x14(), 0);
    for (gui::Label* l : {song_, format_, device_, status_, speed_}) add(l);
    gui::i16 x = 12;
    for (const ButtonRow& b : kButtons) {
        // Rectangles include their right and bottom edges, so a width of 92 from x 12 ends at 103
        // and the next button begins at 116.
        add(new ScreenButton(gui::Rect{x, kButtonY, gui::i16(x + kButtonWidth - 1), gui::i16(kButtonY + kButtonHeight - 1)},
                             b.label, *this, b.op));
        x = gui::i16(x + kButtonWidth + 12);
    }
    // Must come after the labels are created, because it writes through song_ and format_.
    songChanged();
}

void PlayerScreen::songChanged() {
    kvb::Module* m = currentSong();
    song_->setText(m && m->songName[0] ? m->songName : "(untitled)");
    format_->setText(currentFormatName());
    // Forgetting the shown texts makes the next update() set both status lines again, even if the
    // new song yields the same words.
    shownStatus_.clear();
    shownSpeed_.clear();
}

void PlayerScreen::update() {
    kvb::Module* m = currentSong();
    if (!m) return;
    char text[120];
    // Elapsed time is counted in timer clocks; dividing by their rate gives whole seconds, so 125
    // seconds are shown as 2:05.
    pc::u32 seconds = kvb::elapsedTime() / pc::kPitClockHz;
    std::snprintf(text, sizeof text, "%s  Position %3u/%-3u  Pattern %3u  Row %3u  %u:%02u",
                  m->isPlaying ? "Playing" : "Stopped", unsigned(kvb::currentPosition()),
                  unsigned(m->positionCount), unsigned(kvb::currentPattern()), unsigned(kvb::currentRow()),
                  unsigned(seconds / 60), unsigned(seconds % 60));
    if (shownStatus_ != text) {
        shownStatus_ = text;
        status_->setText(text);
    }
    std::snprintf(text, sizeof text, "Speed %2d  Tempo %3d  Tracks %2d", int(kvb::player().speed),
                  int(kvb::player().tempo), int(m->trackCount));
    if (shownSpeed_ != text) {
        shownSpeed_ = text;
        speed_->setText(text);
    }
}

// Space and Esc are taken before gui::Window sees them, so they work the same whatever control is
// active; other keys go on to the window.
bool PlayerScreen::keyEvent(gui::u16 key, gui::Point origin) {
    if (key == ' ') {
        playOrStop();
        return true;
    }
    if (key == gui::kKeyEscape) {
        quit();
        return true;
    }
    return gui::Window::keyEvent(key, origin);
}

bool PlayerScreen::canClose() {
    quit();
    return false; // the main loop ends the program
}

void PlayerScreen::playOrStop() {
    kvb::Module* m = currentSong();
    if (m && m->isPlaying)
        stop();
    else
        play();
}

void PlayerScreen::play() {
    kvb::Module* m = currentSong();
    // A song already playing is left alone, so pressing Play twice does not restart it.
    if (!m || m->isPlaying) return;
    kvb::preparePlay(*m);
    kvb::play(*m);
}

void PlayerScreen::stop() {
    if (kvb::Module* m = currentSong(); m && m->isPlaying) kvb::stop(*m);
}

void PlayerScreen::loadModule() {
    gui::FileSelector::run(new LoadDialog(files_, *this));
}

void PlayerScreen::quit() { quitAsked = true; }

} // namespace zk
