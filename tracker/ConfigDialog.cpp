/*
 * Builds the configuration dialog, four tabbed pages above a Close button, and runs it modally.
 * The radio groups and directory fields are given the addresses of the configuration's own
 * members, so they work on the live settings rather than on a copy. openConfigDialog() turns the
 * global keys off around the dialog and afterwards tells the user if a video mode choice has to
 * wait for the next start.
 */
#include "tracker/ConfigDialog.h"

#include "gfx/Font.h"
#include "gfx/Screen.h"
#include "gfx/Surface.h"
#include "gui/DialogButton.h"
#include "gui/EditField.h"
#include "gui/GroupFrame.h"
#include "gui/Label.h"
#include "gui/MessageBox.h"
#include "gui/RadioButton.h"
#include "gui/RadioGroup.h"
#include "gui/TabHeader.h"
#include "gui/TabPanel.h"
#include "tracker/AppState.h"
#include "tracker/ConfigPages.h"
#include "tracker/WindowRegistry.h"

#include <cstdio>
#include <cstring>

namespace zk {

namespace {

using gui::Point;
using gui::Rect;

constexpr gui::i16 kClientWidth = 408, kClientHeight = 229;
constexpr gui::i16 kTabHeight = 18;
// The pages fill rows 18 to 199 (18 + 182 - 1), which leaves the Close button at 205 to 223 clear
// inside the 229 rows.
constexpr gui::i16 kPageHeight = 182;


class VideoModeGroup final : public gui::RadioGroup {
  public:
    VideoModeGroup() : RadioGroup(&app().config.videoMode) {}
    // Only notes that a choice was made; openConfigDialog() clears the flag before the dialog runs
    // and reads it afterwards.
    void chosen(gui::i32) override { app().settings.videoModeChosen = true; }
};

class NoteSetGroup final : public gui::RadioGroup {
  public:
    NoteSetGroup() : RadioGroup(&app().config.noteSet) {}
    // The pattern editor's note names change at once.
    void chosen(gui::i32) override { repaintAllWindows(); }
};

class ConfigurationDialog final : public gui::Dialog {
  public:
    ConfigurationDialog() : Dialog("Configuration") {}
    // A key being captured for the key map is that key, Alt+F3 included.
    bool keyEvent(gui::u16 key, Point origin) override {
        // Going straight to the children bypasses Dialog::keyEvent(), which could otherwise act on
        // the key first. The origin is moved by clientOffset because this path hands it to the
        // children directly.
        if (keyMapCaptureUnderWay()) return children.dispatchKey(key, origin + clientOffset);
        return Dialog::keyEvent(key, origin);
    }
    VideoModeGroup videoModes;
    NoteSetGroup noteSets;
    char displayValues[3][40] = {}; // the display page's labels show them
};

void addLabel(gui::WidgetList& page, Point at, const char* text) {
    page.add(new gui::Label(at, text));
}

void buildFilesPage(gui::WidgetList& page) {
    Config& c = app().config;
    page.add(new gui::GroupFrame(Rect{8, 8, 399, 84}, "Default directories"));
    addLabel(page, Point{16, 32}, "Modules");
    page.add(new gui::EditField(Rect{72, 30, 391, 47}, c.moduleDirectory, 39));
    addLabel(page, Point{16, 56}, "Instr.");
    page.add(new gui::EditField(Rect{72, 54, 391, 71}, c.instrumentDirectory, 39));
}

// The value texts and radio groups live in the dialog, not in this function, because the page's
// controls are given their addresses and are used after it returns.
void buildDisplayPage(gui::WidgetList& page, ConfigurationDialog& d) {
    auto& values = d.displayValues;
    std::snprintf(values[0], sizeof values[0], "%s", gfx::Screen::cardName());
    gui::u16 v = gfx::Screen::vbeVersion();
    // The high byte is the major version and the low byte the minor: 0x0102 shows as "1.2".
    std::snprintf(values[1], sizeof values[1], "%X.%X", v >> 8, v & 0xFF);
    // Without a surface there is no name to ask for, and the text is "Banked".
    std::snprintf(values[2], sizeof values[2], "%s",
                  gfx::Screen::surface() ? gfx::Screen::surface()->name() : "Banked");
    const char* labels[3] = {"Video card :", "VESA version :", "Memory access :"};
    for (int i = 0; i < 3; ++i) {
        addLabel(page, Point{8, gui::i16(8 + 24 * i)}, labels[i]);
        addLabel(page, Point{128, gui::i16(8 + 24 * i)}, values[i]);
    }
    page.add(new gui::GroupFrame(Rect{8, 80, 120, 180}, "Format"));
    // label, mode value
    static const struct {
        const char* label;
        gui::i32 mode;
    } kModes[] = {{"640x400", 0x100},
                  {"640x480", 0x101},
                  {"800x600", 0x103},
                  {"1024x768", 0x105},
                  {"1280x1024", 0x106}};
    // Five buttons 16 apart start at 96, 112, 128, 144 and 160, inside the frame that ends at 180;
    // a sixth would start at 176 and run into its edge.
    gui::i16 y = 96;
    for (const auto& m : kModes) {
        page.add(new gui::RadioButton(&d.videoModes, m.mode, Point{16, y}, m.label));
        y = gui::i16(y + 16);
    }
    page.add(new gui::GroupFrame(Rect{240, 104, 400, 180}, "Options"));
    addLabel(page, Point{248, 128}, "Note set :");
    page.add(new gui::RadioButton(&d.noteSets, 0, Point{248, 144}, "C, D, E, F, G, A, B"));
    // Byte 0x82 is the accented e of code page 437. The comma ends the hex escape, which would
    // swallow a hex digit placed right after it.
    page.add(new gui::RadioButton(&d.noteSets, 1, Point{248, 160}, "Do, R\x82, Mi, Fa..."));
}

} // namespace

void openConfigDialog() {
    AppState& a = app();
    // The old value is put back afterwards instead of a plain 1, since the keys may already be off
    // when the dialog opens.
    gui::u8 savedKeys = a.globalKeysEnabled;
    a.globalKeysEnabled = 0;
    // Cleared on each opening, so a choice made in an earlier visit does not bring the message up
    // again.
    app().settings.videoModeChosen = false;

    auto* d = new ConfigurationDialog();
    auto* panel = new gui::TabPanel(
        Rect{0, kTabHeight, gui::i16(kClientWidth - 1), gui::i16(kTabHeight + kPageHeight - 1)});
    // caption, left, right
    static const struct {
        const char* caption;
        gui::i16 x1, x2;
    } kTabs[] = {
        {"Files", 0, 47}, {"Display", 48, 111}, {"Sound", 112, 159}, {"Key map", 160, 223}};
    // The page order must match kTabs: header i is tied to page i, so "Sound", entry 2, has to
    // open the page built by case 2.
    for (int i = 0; i < 4; ++i) {
        gui::WidgetList* page = panel->addPage();
        switch (i) {
        case 0:
            buildFilesPage(*page);
            break;
        case 1:
            buildDisplayPage(*page, *d);
            break;
        case 2:
            buildSoundPage(*page);
            break;
        default:
            buildKeyMapPage(*page);
            break;
        }
    }
    d->add(panel);
    for (int i = 0; i < 4; ++i)
        d->add(new gui::TabHeader(Rect{kTabs[i].x1, 0, kTabs[i].x2, kTabHeight}, kTabs[i].caption,
                                  panel, i));
    d->add(new gui::DialogButton(Rect{320, 205, 399, 223}, "Close", 1));
    gui::runModal(d, kClientWidth, kClientHeight);

    a.globalKeysEnabled = savedKeys;
    // The flag is kept in the application state, so reading it here does not depend on the dialog
    // still existing.
    if (app().settings.videoModeChosen)
        gui::messageBox("Configuration", "Some changes will take\neffect at next startup", "OK");
}

} // namespace zk
