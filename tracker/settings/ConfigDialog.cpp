/*
 * Builds a modal window with four tabbed pages, runs it until it is closed, then shows a notice if
 * a video mode was chosen. Two pages are laid out here from tables that buildPage turns into
 * widgets; buildSoundPage and buildKeyMapPage fill the other two. Radio groups and edit fields get
 * pointers into app().config, so closing has nothing to copy back. The program's global keys are
 * off while the window runs, and a key pressed during a key map capture skips the dialog's own
 * handling.
 */
#include "tracker/settings/ConfigDialog.h"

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
#include "tracker/common/AppState.h"
#include "tracker/common/TrackerWindow.h"
#include "tracker/settings/ConfigPages.h"

#include <cstdio>
#include <cstring>
#include <iterator>

namespace zk {

namespace {

using gui::Point;
using gui::Rect;

// The pages take rows 18 to 199 (18 + 182 - 1), and of the 29 rows left below them the Close
// button uses 205 to 223.
constexpr gui::i16 kClientWidth = 408, kClientHeight = 229;
constexpr gui::i16 kTabHeight = 18;
constexpr gui::i16 kPageHeight = 182;

// Choosing a mode here only raises a flag, which openConfigDialog clears before the dialog runs
// and reads after it. Going back to the first mode does not lower it again.
class VideoModeGroup final : public gui::RadioGroup {
  public:
    VideoModeGroup() : RadioGroup(&app().config.videoMode) {}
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
        // Handing the key straight to the child widgets keeps Dialog::keyEvent from acting on it
        // first; clientOffset moves the origin from the window to its client area, where the
        // children are placed.
        if (keyMapCaptureUnderWay()) return children.dispatchKey(key, origin + clientOffset);
        return Dialog::keyEvent(key, origin);
    }
    // The groups and the texts are members because the display page's widgets are given their
    // addresses and may go on using them after buildDisplayPage has returned.
    VideoModeGroup videoModes;
    NoteSetGroup noteSets;
    char displayValues[3][40] = {}; // the display page's labels show them
};

// A page's controls: a label's and a radio button's place is its corner; a
// field edits `text`, a radio button stands for `value`.
enum class Kind : gui::u8 { Group, Label, Field, Mode, NoteSet };
struct PageControl {
    const char* name;
    Kind kind;
    Rect place;
    char* text;
    gui::i32 value;
};

// Adds the widgets in table order. `d` is used for Mode and NoteSet rows alone, so a page without
// them, such as the files page, may pass null.
void buildPage(gui::WidgetList& page, const PageControl* controls, std::size_t count,
               ConfigurationDialog* d) {
    for (std::size_t i = 0; i < count; ++i) {
        const PageControl& c = controls[i];
        const Point corner{c.place.x1, c.place.y1};
        switch (c.kind) {
        case Kind::Group:
            page.add(new gui::GroupFrame(c.place, c.name));
            break;
        case Kind::Label:
            page.add(new gui::Label(corner, c.name));
            break;
        case Kind::Field:
            page.add(new gui::EditField(c.place, c.text, 39));
            break;
        case Kind::Mode:
            page.add(new gui::RadioButton(&d->videoModes, c.value, corner, c.name));
            break;
        case Kind::NoteSet:
            page.add(new gui::RadioButton(&d->noteSets, c.value, corner, c.name));
            break;
        }
    }
}

void buildFilesPage(gui::WidgetList& page) {
    Config& c = app().config;
    // clang-format off
    const PageControl controls[] = {
        // name                   kind          place              text                   value
        {"Default directories",   Kind::Group,  {8, 8, 399, 84},   {},                    0},
        {"Modules",               Kind::Label,  {16, 32, 16, 32},  {},                    0},
        {{},                      Kind::Field,  {72, 30, 391, 47}, c.moduleDirectory,     0},
        {"Instr.",                Kind::Label,  {16, 56, 16, 56},  {},                    0},
        {{},                      Kind::Field,  {72, 54, 391, 71}, c.instrumentDirectory, 0},
    };
    // clang-format on
    buildPage(page, controls, std::size(controls), nullptr);
}

void buildDisplayPage(gui::WidgetList& page, ConfigurationDialog& d) {
    auto& values = d.displayValues;
    std::snprintf(values[0], sizeof values[0], "%s", gfx::Screen::cardName());
    gui::u16 v = gfx::Screen::vbeVersion();
    // The high byte is the major version and the low byte the minor: 0x0102 shows as 1.2 and
    // 0x0200 as 2.0.
    std::snprintf(values[1], sizeof values[1], "%X.%X", v >> 8, v & 0xFF);
    std::snprintf(values[2], sizeof values[2], "%s",
                  gfx::Screen::surface() ? gfx::Screen::surface()->name() : "Banked");
    // clang-format off
    const PageControl controls[] = {
        // name                   kind           place                 text  value
        {"Video card :",          Kind::Label,   {8, 8, 8, 8},         {},   0},
        {values[0],               Kind::Label,   {128, 8, 128, 8},     {},   0},
        {"VESA version :",        Kind::Label,   {8, 32, 8, 32},       {},   0},
        {values[1],               Kind::Label,   {128, 32, 128, 32},   {},   0},
        {"Memory access :",       Kind::Label,   {8, 56, 8, 56},       {},   0},
        {values[2],               Kind::Label,   {128, 56, 128, 56},   {},   0},
        {"Format",                Kind::Group,   {8, 80, 120, 180},    {},   0},
        {"640x400",               Kind::Mode,    {16, 96, 16, 96},     {},   0x100},
        {"640x480",               Kind::Mode,    {16, 112, 16, 112},   {},   0x101},
        {"800x600",               Kind::Mode,    {16, 128, 16, 128},   {},   0x103},
        {"1024x768",              Kind::Mode,    {16, 144, 16, 144},   {},   0x105},
        {"1280x1024",             Kind::Mode,    {16, 160, 16, 160},   {},   0x106},
        {"Options",               Kind::Group,   {240, 104, 400, 180}, {},   0},
        {"Note set :",            Kind::Label,   {248, 128, 248, 128}, {},   0},
        {"C, D, E, F, G, A, B",   Kind::NoteSet, {248, 144, 248, 144}, {},   0},
        {"Do, R\x82, Mi, Fa...",  Kind::NoteSet, {248, 160, 248, 160}, {},   1},
    };
    // clang-format on
    buildPage(page, controls, std::size(controls), &d);
}

} // namespace

void openConfigDialog() {
    AppState& a = app();
    // The old value is kept, not assumed to be 1, so a caller that already had the keys off gets
    // them back off.
    gui::u8 savedKeys = a.globalKeysEnabled;
    a.globalKeysEnabled = 0;
    app().settings.videoModeChosen = false;

    auto* d = new ConfigurationDialog();
    auto* panel = new gui::TabPanel(
        Rect{0, kTabHeight, gui::i16(kClientWidth - 1), gui::i16(kTabHeight + kPageHeight - 1)});
    // caption, left, right
    static const struct {
        // Both ends of a tab belong to it, so the next starts one pixel on: 47, then 48. The
        // entries stand in page order.
        const char* caption;
        gui::i16 x1, x2;
    } kTabs[] = {
        {"Files", 0, 47}, {"Display", 48, 111}, {"Sound", 112, 159}, {"Key map", 160, 223}};
    // Pages are added in tab order, as header i below is tied to page i; moving a case means
    // moving its kTabs entry too.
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

    // The keys come back before the notice, so it runs under the caller's setting. The flag read
    // next lives in app() and not in the dialog, which is not touched after runModal.
    a.globalKeysEnabled = savedKeys;
    if (app().settings.videoModeChosen)
        gui::messageBox("Configuration", "Some changes will take\neffect at next startup", "OK");
}

} // namespace zk
