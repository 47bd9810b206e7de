// The widgets page: overlapping windows holding every control of the
// toolkit, the lower one partly covered.
#include "PageDesktop.h"
#include "Pages.h"

#include "gui/Button.h"
#include "gui/CheckBox.h"
#include "gui/EditField.h"
#include "gui/GroupFrame.h"
#include "gui/Label.h"
#include "gui/ListView.h"
#include "gui/MenuButton.h"
#include "gui/NumberDisplay.h"
#include "gui/NumberField.h"
#include "gui/RadioButton.h"
#include "gui/RadioGroup.h"
#include "gui/RepeatButton.h"
#include "gui/ScrollBar.h"
#include "gui/TabHeader.h"
#include "gui/TabPanel.h"
#include "gui/TextField.h"
#include "gui/ToggleButton.h"
#include "gui/Window.h"

#include "gfx/DrawContext.h"
#include "gfx/Font.h"

#include <algorithm>
#include <cstdio>

namespace gallery {

namespace {

using gui::i16;
using gui::i32;
using gui::Point;
using gui::Rect;

// The values the controls edit, alive for the program's run.
struct Values {
    gui::u8 loop = 1;
    gui::u8 stereo = 0;
    // Matches the number of a radio button in controlsWindow: 2 is "44100 Hz".
    i32 rate = 2;
    i32 volume = 48;
    i32 tempo = 125;
    i32 speed = 6;
    i32 panning = 32;
    i32 scroll = 20;
    // Room for 32 characters and the terminator; the fields below are given 32 as their limit.
    char name[33] = "Dream flight";
    char comment[33] = "edit me";
    // This and the links below hold addresses of members of the same object. A copy of Values
    // would still point into the original, so use it only by reference through values().
    gui::RadioGroup rates{&rate};
    gui::RepaintingLink volumeLink{&volume, 0, 64};
    gui::ValueLink tempoLink{&tempo, 32, 255};
    gui::ValueLink speedLink{&speed, 1, 31};
};
// Built on the first call and never replaced, so edits survive when the page is drawn again with
// new widgets.
Values& values() {
    static Values v;
    return v;
}

// A toggle showing a small speaker that is crossed out while pressed.
class MuteToggle final : public gui::ToggleButton {
  public:
    using ToggleButton::ToggleButton;
    void paintIcon(Point origin) override {
        gfx::DrawContext dc = gui::context(origin, face, 48);
        gfx::fillRect(dc, Point{6, 7}, Point{9, 12});
        // Draws the cone as five columns, each one pixel taller at both ends: x 10 spans y 7 to
        // 12, x 14 spans y 3 to 16.
        for (int i = 0; i < 5; ++i)
            gfx::vlineAt(dc, 10 + i, 7 - i, 12 + i);
        if (state) {
            dc.pen = 36;
            gfx::line(dc, Point{4, 3}, Point{18, 16});
        }
    }
};

class SongList final : public gui::ListView {
  public:
    using ListView::ListView;
    // The twelve names repeat, while the number keeps counting from 0: row 2 reads "02  Chorus"
    // and row 14 "14  Chorus". A negative index would read outside the table.
    void paintItem(Point origin, i32 index) override {
        static const char* const names[] = {"Intro", "Verse", "Chorus", "Bridge", "Break", "Solo",
                                            "Outro", "Coda",  "Fill",   "Jam",    "Bonus", "Extra"};
        gfx::DrawContext dc = gui::context(origin, 48, 63, gfx::kTextProportional);
        char text[48];
        std::snprintf(text, sizeof text, "%02d  %s", int(index), names[index % 12]);
        gfx::drawText(dc, Point{4, 0}, gfx::font8x16(), text);
    }
};

gui::Window* controlsWindow() {
    Values& v = values();
    auto* w = new gui::Window(gui::Window::outerRect(Point{16, 16}, 330, 300), "Controls",
                              gui::Window::kCloseBox);
    w->add(new gui::Label(Point{10, 6}, "Buttons and steppers"));
    w->add(new gui::Button(Rect{10, 28, 89, 46}, "Play"));
    auto* disabled = new gui::Button(Rect{100, 28, 179, 46}, "Record");
    // Or-ing the flag in keeps the flags the constructor set.
    disabled->controlFlags |= gui::Control::kControlDisabled;
    w->add(disabled);
    w->add(new MuteToggle(Rect{190, 27, 211, 47}));
    auto* pressed = new MuteToggle(Rect{220, 27, 241, 47}, 1);
    w->add(pressed);

    w->add(new gui::Label(Point{10, 58}, "Volume"));
    auto* display = new gui::NumberDisplay(Rect{70, 58, 101, 73}, &v.volumeLink, "%3d");
    // The link lives on in Values while the display is new for each window, so the target has to
    // be set on every build. Left alone, it would still point at the display of an earlier window.
    // The two repeat buttons below share this link with the display.
    v.volumeLink.target = display;
    w->add(display);
    w->add(new gui::RepeatButton(Rect{104, 57, 119, 74}, gui::RepeatButton::Direction::Down,
                                 &v.volumeLink));
    w->add(new gui::RepeatButton(Rect{120, 57, 135, 74}, gui::RepeatButton::Direction::Up,
                                 &v.volumeLink));
    // These two get no link and so have no value to step; they are here to show the other two
    // arrows.
    w->add(new gui::RepeatButton(Rect{150, 57, 165, 74}, gui::RepeatButton::Direction::Left));
    w->add(new gui::RepeatButton(Rect{166, 57, 181, 74}, gui::RepeatButton::Direction::Right));

    w->add(new gui::GroupFrame(Rect{8, 86, 160, 190}, "Options"));
    w->add(new gui::CheckBox(&v.loop, Point{18, 106}, "Loop song"));
    w->add(new gui::CheckBox(&v.stereo, Point{18, 126}, "Stereo"));
    // Bound to the same variable as "Loop song", so both boxes stand for one value, but this one
    // is disabled.
    auto* greyed = new gui::CheckBox(&v.loop, Point{18, 146}, "Locked");
    greyed->controlFlags |= gui::Control::kControlDisabled;
    w->add(greyed);

    w->add(new gui::GroupFrame(Rect{170, 86, 322, 190}, "Mixing rate"));
    // The second argument is the value this button stands for in v.rate; the three must differ for
    // the group to tell them apart.
    w->add(new gui::RadioButton(&v.rates, 1, Point{180, 106}, "22050 Hz"));
    w->add(new gui::RadioButton(&v.rates, 2, Point{180, 126}, "44100 Hz"));
    w->add(new gui::RadioButton(&v.rates, 3, Point{180, 146}, "48000 Hz"));

    w->add(new gui::Label(Point{10, 202}, "Tempo"));
    // The range is given here and again in tempoLink's initialiser; change both together. The
    // speed field below repeats its 1 to 31 in the same way.
    w->add(new gui::NumberField(Rect{70, 202, 120, 217}, &v.tempoLink, 32, 255));
    w->add(new gui::Label(Point{140, 202}, "Speed"));
    w->add(new gui::NumberField(Rect{190, 202, 230, 217}, &v.speedLink, 1, 31));
    w->add(new gui::Label(Point{10, 228}, "Panning"));
    w->add(new gui::ValueScrollBar(Rect{70, 228, 322, 241}, &v.panning, 0, 64, 8));
    w->add(new gui::Label(Point{10, 252}, "Scroll"));
    w->add(new gui::ScrollBar(Rect{70, 252, 322, 265}, &v.scroll, 0, 100, 25, true));
    auto* menu = new gui::MenuList();
    menu->append(new gui::MenuItem("New"));
    menu->append(new gui::MenuItem("Open..."));
    w->add(new gui::MenuButton(Rect{10, 276, 89, 294}, "File", menu));
    return w;
}

// Builds the resizable window. Its fields edit the buffers in Values directly, so those must
// outlive the window.
gui::Window* fieldsWindow() {
    Values& v = values();
    auto* w = new gui::Window(gui::Window::outerRect(Point{300, 120}, 320, 330), "Song",
                              gui::Window::kCloseBox | gui::Window::kWidthResizable |
                                  gui::Window::kHeightResizable);
    w->minWidth = 200;
    w->minHeight = 150;
    w->add(new gui::Label(Point{10, 8}, "Name"));
    w->add(new gui::TextField(Rect{70, 8, 300, 23}, v.name, 32));
    w->add(new gui::Label(Point{10, 32}, "Comment"));
    w->add(new gui::EditField(Rect{70, 32, 300, 47}, v.comment, 32, gfx::font8x16(),
                              gfx::kTextProportional, true));

    // The panel is made first because the headers need its pointer. Their last argument is the
    // page index, which follows the order of the addPage calls below: 0 is general, 1 is playback.
    // The headers end at y 75, where the panel starts, so that the tabs join it.
    auto* panel = new gui::TabPanel(Rect{10, 75, 300, 150});
    w->add(new gui::TabHeader(Rect{10, 58, 79, 75}, "General", panel, 0));
    w->add(new gui::TabHeader(Rect{80, 58, 149, 75}, "Playback", panel, 1));
    gui::WidgetList* general = panel->addPage();
    general->add(new gui::Label(Point{10, 10}, "Tracks: 8   Patterns: 12"));
    general->add(new gui::Label(Point{10, 30}, "Instruments: 5"));
    gui::WidgetList* playback = panel->addPage();
    playback->add(new gui::Label(Point{10, 10}, "Amiga limits"));
    w->add(panel);

    // The rectangle is 303 - 160 + 1 = 144 pixels high, which is nine rows of the 16-pixel font.
    // The scroll bar has the same height and starts in the next column, 282.
    auto* list = new SongList(Rect{10, 160, 281, 303}, 9);
    w->add(list);
    w->add(list->makeScrollBar(Rect{282, 160, 299, 303}));
    list->setCount(40);
    list->selected = 2;
    return w;
}

// Flags of 0 leave out the close box and the resizing that the other windows have.
gui::Window* smallWindow() {
    auto* w = new gui::Window(gui::Window::outerRect(Point{150, 330}, 180, 80), "Notes", 0);
    w->add(new gui::Label(Point{10, 10}, "The controls window"));
    w->add(new gui::Label(Point{10, 30}, "lies partly under here."));
    return w;
}

// Keeps a window on a small screen (640x400).
gui::Window* onScreen(gui::Window* w, const gui::Desktop& d) {
    // The shift is never positive, so a window that fits stays where it is. With the screen ending
    // at y 399, a window ending at 479 gets dy = -80. Only the right and bottom edges are checked:
    // a window larger than the screen would start at a negative coordinate.
    i16 dx = i16(std::min(0, d.screen.x2 - w->rect.x2)),
        dy = i16(std::min(0, d.screen.y2 - w->rect.y2));
    w->setRect(w->rect.offset(Point{dx, dy}));
    return w;
}

// The order of insertion is the stacking order, with the controls window at the bottom. Each
// window is moved onto the screen before it is inserted.
void drawWidgets() {
    gui::Desktop& d = newDesktop();
    d.insert(onScreen(controlsWindow(), d));
    d.insert(onScreen(fieldsWindow(), d));
    d.insert(onScreen(smallWindow(), d));
}

void interactWidgets(host::Video& video) {
    runDesktop(video);
}

const PageRegistrar kPage{
    {"widgets", "overlapping windows with every control", &drawWidgets, &interactWidgets}};

} // namespace

} // namespace gallery
