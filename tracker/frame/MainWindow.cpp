/*
 * Builds the tracker's top panel from a table of controls and keeps its readings in step with the
 * player, the song and the application state. The buttons act on the player or go through the
 * transport functions, which in turn press the play, pause and repeat buttons made here and rely
 * on their toggled() answers. paint() draws the frames and labels, while update() compares the
 * current values with cache_ and draws those that differ. A change of songGeneration tells
 * update() that the song was replaced, so the instrument name and the track count are read again.
 */
#include "tracker/frame/MainWindow.h"

#include "gfx/DrawContext.h"
#include "gfx/Font.h"
#include "gui/Button.h"
#include "gui/CommandButton.h"
#include "gui/Desktop.h"
#include "gui/EditField.h"
#include "gui/Label.h"
#include "gui/MenuButton.h"
#include "gui/NumberDisplay.h"
#include "gui/RepeatButton.h"
#include "pc/Dpmi.h"
#include "sound/Player.h"
#include "sound/SoundLibrary.h"
#include "sound/Tempo.h"
#include "tracker/common/AppState.h"
#include "tracker/common/ProgramTexts.h"
#include "tracker/common/Transport.h"
#include "tracker/frame/WindowRegistry.h"
#include "tracker/song/ModuleFiles.h"

#include <cstdio>
#include <cstring>

namespace zk {

namespace {

using gui::i16;
using gui::Point;
using gui::Rect;
using gui::u8;

constexpr u8 kFace = 61, kBlack = 48, kWhite = 63, kTitle = 28, kValue = 23, kLabel = 39;

MainPanel* mainWindow() {
    return app().mainWindow;
}

// The cross at the top left: a quit request.
class QuitButton final : public gui::Control {
  public:
    explicit QuitButton(Rect r) : Control(r) {}
    void paint(Point origin, Rect) override {
        paintFace(origin);
        gfx::DrawContext dc = gui::context(origin + shift(), face, kBlack);
        gfx::line(dc, Point{5, 5}, Point{11, 11});
        gfx::line(dc, Point{11, 5}, Point{5, 11});
    }
    void action() override { requestQuit(); }
};

// The position buttons: two triangles pointing the button's way, repeating
// while held.
class PositionButton final : public gui::RepeatButton {
  public:
    PositionButton(Rect r, bool forward)
        : RepeatButton(r, forward ? Direction::Right : Direction::Left) {}
    void paint(Point origin, Rect) override {
        paintFace(origin);
        gfx::DrawContext dc = gui::context(origin + shift(), face, kBlack);
        int cy = (height() - 1) / 2;
        bool right = direction == Direction::Right;
        // Each triangle is five upright bars growing by one pixel up and down per step away from
        // the tip. Pointing right, the tips lie at x 15 and 23 and the bars go left; pointing
        // left, they lie at 16 and 8 and the bars go right.
        for (int t = 0; t < 2; ++t) {
            int tip = right ? 15 + t * 8 : 16 - t * 8; // x of the triangle's point
            for (int i = 0; i < 5; ++i) {
                int x = right ? tip - i : tip + i;
                gfx::vlineAt(dc, x, cy - i, cy + i);
            }
        }
    }
    void action() override {
        if (direction == Direction::Right)
            nextPosition();
        else
            previousPosition();
    }
};

// The stop button stops at the press itself, then tracks it like any control.
class StopButton final : public gui::Control {
  public:
    explicit StopButton(Rect r) : Control(r) {}
    void mouseEvent(Point point, const gui::MouseEvent& event, Point origin) override {
        if (event.flags & gui::kLeftPress) stopEverything();
        Control::mouseEvent(point, event, origin);
    }
    void paint(Point origin, Rect) override {
        paintFace(origin);
        gfx::DrawContext dc = gui::context(origin + shift(), kBlack, kBlack);
        gfx::fillRect(dc, Point{19, 4}, Point{28, 12});
    }
};

class PauseButton final : public gui::ToggleButton {
  public:
    explicit PauseButton(Rect r) : ToggleButton(r) {}
    void paintIcon(Point origin) override {
        u8 c = state ? kLabel : kBlack;
        gfx::DrawContext dc = gui::context(origin, c, c);
        gfx::fillRect(dc, Point{19, 4}, Point{22, 12});
        gfx::fillRect(dc, Point{25, 4}, Point{28, 12});
    }
    // Pausing stops the player and lifts the play button with setState(), not through its answer:
    // PlayButton::toggled(0) would set the position again and refuse the release. Letting go of
    // pause starts nothing by itself; playing resumes when play is pressed.
    bool toggled(u8 newState) override {
        if (newState) {
            kvb::Module& m = song();
            if (m.isPlaying) {
                kvb::stop(m);
                if (MainPanel* w = mainWindow()) w->playButton->setState(0);
            }
        }
        return true;
    }
};

class PlayButton final : public gui::ToggleButton {
  public:
    explicit PlayButton(Rect r) : ToggleButton(r) {}
    void paintIcon(Point origin) override {
        u8 c = state ? kValue : kBlack;
        gfx::DrawContext dc = gui::context(origin, c, c);
        for (int i = 0; i < 5; ++i)
            gfx::vlineAt(dc, 21 + i, 4 + i, 12 - i);
    }
    // True lets the button take the new state, false leaves it as it was. A click on the lit
    // button therefore restarts the position and the button stays lit, and a song without
    // positions cannot be started.
    bool toggled(u8 newState) override {
        kvb::Module& m = song();
        if (!newState) {
            // Clicked while pressed: the current position again from its start.
            kvb::setPosition(kvb::currentPosition());
            return false;
        }
        if (m.positionCount == 0) return false;
        MainPanel* w = mainWindow();
        // With pause down, play goes on from the row where the song was halted, and pause is
        // released. Without it, the current position starts at row 0.
        if (w && w->pauseButton->state)
            w->pauseButton->setState(0);
        else
            kvb::setRow(0);
        // pressPlay() asks for state 1 whatever the button showed before, so the song may already
        // be running here.
        if (!m.isPlaying) kvb::play(m);
        return true;
    }
};

class RepeatToggle final : public gui::ToggleButton {
  public:
    explicit RepeatToggle(Rect r) : ToggleButton(r) {}
    void paintIcon(Point origin) override {
        gfx::DrawContext dc =
            gui::context(origin, kFace, state ? 15 : kBlack, gfx::kTextProportional);
        const gfx::Font& font = gfx::font8x16();
        gfx::drawText(dc, Point{4, i16((height() - font.height) / 2)}, font, "Rep");
    }
    bool toggled(u8 newState) override {
        kvb::player().loopPattern = newState;
        return true;
    }
};

// The New button's items.
void newModule() {
    if (confirmLoseSong()) return;
    if (song().isPlaying) stopEverything();
    if (!createSong()) return;
    kvb::preparePlay(song());
    app().currentFileName.clear();
    app().currentFormat = 0;
    songReplaced();
}

// Resets the song in place where newModule() asks for another one. The generation moves on all the
// same, since what the windows show belongs to the old contents.
void newSong() {
    if (confirmLoseSong()) return;
    if (song().isPlaying) stopEverything();
    kvb::resetSong(song());
    app().currentFileName.clear();
    app().currentFormat = 0;
    songReplaced();
    kvb::preparePlay(song());
}

// Returns early when there are no instruments, leaving the file name and the generation alone.
// Otherwise the voices are stopped first and the instruments freed after that.
void newInstruments() {
    if (confirmLoseSong()) return;
    kvb::Module& m = song();
    if (m.instrumentCount == 0) return;
    silenceTracks();
    kvb::freeInstruments(m);
    app().currentFileName.clear();
    app().currentFormat = 0;
    songReplaced();
}

} // namespace

// The instrument name field edits a copy of the current instrument's name and
// stores it back when the edit ends, so it never points into an instrument
// that a load or New has freed.
class InstrumentNameField final : public gui::EditField {
  public:
    explicit InstrumentNameField(Rect r)
        : EditField(r, text_, 0, gfx::font8x16(), gfx::kTextProportional) {}

    // Shows the name of instrument `number` of song generation `generation`
    // (an edit under way for another instrument or song is dropped).
    void show(int number, gui::u32 generation) {
        // A repaint of the window asks again for what it shows: an edit of
        // that name goes on.
        if (number == number_ && generation == generation_) {
            refresh();
            return;
        }
        if (editing()) {
            // endEditing() leads to editingEnded(), which would store the text. Clearing keep_
            // beforehand makes it drop the text instead, and it sets keep_ again for the next
            // edit.
            keep_ = false;
            endEditing();
        }
        number_ = number;
        generation_ = generation;
        refresh();
    }
    // Follows a rename made elsewhere while nobody edits here.
    void refresh() {
        // update() calls this on every pass, so without this test the text being typed would be
        // overwritten by the stored name.
        if (editing()) return;
        const kvb::Instrument* instrument = currentInstrumentRecord();
        const char* name = instrument ? instrument->name : "";
        capacity = instrument ? kvb::NAME_LENGTH : 0;
        // An unchanged name ends here, which spares a repaint on each update pass.
        if (std::strncmp(name, text_, sizeof text_) == 0) return;
        std::snprintf(text_, sizeof text_, "%s", name);
        repaint();
    }
    // Stores the text only if the instrument and the song generation are still those the edit
    // began with. Otherwise a name typed for instrument 3 could land in instrument 4, or in a song
    // loaded meanwhile. An unchanged name is not written, so it does not mark the song as
    // modified.
    void editingEnded() override {
        EditField::editingEnded();
        kvb::Instrument* instrument = currentInstrumentRecord();
        bool same = keep_ && instrument && number_ == app().currentInstrument &&
                    generation_ == app().songGeneration;
        keep_ = true;
        if (!same || std::strncmp(instrument->name, text_, sizeof text_) == 0) return;
        std::snprintf(instrument->name, sizeof instrument->name, "%s", text_);
        markModified();
    }

  private:
    char text_[kvb::NAME_LENGTH + 1] = {};
    int number_ = -1;
    gui::u32 generation_ = 0;
    bool keep_ = true;
};

namespace {

// The tracks controls change the song's tracks in use and the voices.
class TracksLink final : public gui::ValueLink {
  public:
    explicit TracksLink(gui::i32* shown) : ValueLink(shown, 1, 32, 1) {}
    // Applies a new track count from the buttons or the number display; values outside 1 to 32 are
    // ignored. The shown number is read back from the module at the end, so it is right whether or
    // not setTrackCount() accepted the change.
    void set(gui::i32 v) override {
        if (v < minimum || v > maximum) return;
        kvb::Module& m = song();
        bool running = kvb::isOutputRunning();
        // The interrupt code walks the tracks: change them with the output stopped.
        if (running && kvb::soundDevice.stopOutput) kvb::soundDevice.stopOutput();
        if (kvb::setTrackCount(m, v)) {
            if (kvb::voiceOps.setVoiceCount) kvb::voiceOps.setVoiceCount(v);
            markModified();
        }
        // Output is started again only if it was running on entry, and also after a refused
        // change, so the sound does not stay off.
        if (running && kvb::soundDevice.startOutput) kvb::soundDevice.startOutput();
        *value = m.trackCount;
        if (target) target->repaint();
    }
    gui::Widget* target = nullptr;
};

} // namespace

// Gives free memory in bytes. A page count of 0xFFFFFFFF means that the host does not report it,
// and the largest block is used instead. The count is widened before it is multiplied, as the
// product can exceed 32 bits.
long long freeMemoryBytes() {
    pc::DpmiFreeMemory info = pc::dpmi::freeMemoryInfo();
    // The largest block stops at 2 GB; the free pages tell the whole.
    if (info.freePages != 0xFFFFFFFFu) return (long long)info.freePages * pc::kDpmiPageSize;
    return (long long)info.largestFreeBlock;
}

void requestQuit() {
    if (app().desktop) app().desktop->quitRequested = 1;
}

// Makes the controls from the table below, handing them to children_; members such as playButton
// and tracks_ only point at some of them. The link for the tracks is kept in app().editors and
// belongs to this window, whose destructor deletes it.
MainWindow::MainWindow() : MainPanel(Rect{0, 0, 639, 74}) {
    kind = kKindMain;
    mask_ = kEventMask;
    children_.ownerWindow = this;
    auto* list = new gui::MenuList();
    list->append(new gui::CommandItem("Module", newModule));
    list->append(new gui::CommandItem("Song", newSong));
    list->append(new gui::CommandItem("Instruments", newInstruments));
    auto* tracksLink = new TracksLink(&tracksShown);
    app().editors.tracksLink = tracksLink;
    // The link works on the address of tracksShown, so the number has to hold the song's count
    // before the display first draws it.
    tracksShown = song().trackCount;

    enum class Kind : u8 {
        Quit,
        New,
        Command,
        Back,
        Forward,
        Stop,
        Pause,
        Play,
        Repeat,
        Down,
        Up,
        Name,
        Label,
        Tracks
    };
    // One row of the table. Which of name, link and command are used depends on the kind; those
    // left null in a row are not read for it in the switch.
    struct Control {
        const char* name;
        Kind kind;
        Rect place;
        gui::ValueLink* link;
        void (*command)();
    };
    gui::ValueLink* octave = &app().octaveLink;
    gui::ValueLink* instrument = &app().instrumentLink;
    // "Rep" ends two columns short of "Oct", which starts at 299; a label's
    // place is its corner.
    // clang-format off
    const Control controls[] = {
        // name      kind            place                 link        command
        {{},         Kind::Quit,     {0, 0, 17, 17},       {},         {}},
        {"New",      Kind::New,      {0, 18, 39, 36},      {},         {}},
        {"Load",     Kind::Command,  {0, 37, 39, 55},      {},         openLoadDialog},
        {"Save",     Kind::Command,  {0, 56, 39, 74},      {},         [] { saveModule(); }},
        {{},         Kind::Back,     {44, 22, 75, 39},     {},         {}},
        {{},         Kind::Forward,  {76, 22, 107, 39},    {},         {}},
        {{},         Kind::Stop,     {108, 22, 155, 39},   {},         {}},
        {{},         Kind::Pause,    {156, 22, 203, 39},   {},         {}},
        {{},         Kind::Play,     {204, 22, 251, 39},   {},         {}},
        {{},         Kind::Repeat,   {252, 22, 297, 39},   {},         {}},
        {{},         Kind::Down,     {324, 22, 343, 35},   octave,     {}},
        {{},         Kind::Up,       {344, 22, 363, 35},   octave,     {}},
        {{},         Kind::Down,     {300, 39, 323, 54},   instrument, {}},
        {{},         Kind::Up,       {324, 39, 347, 54},   instrument, {}},
        {{},         Kind::Name,     {380, 39, 635, 54},   {},         {}},
        {"Library",  Kind::Command,  {300, 55, 371, 70},   {},         [] { openNewWindow(kKindInstrumentLibrary); }},
        {"Tracks",   Kind::Label,    {535, 22, 535, 22},   {},         {}},
        {{},         Kind::Down,     {587, 22, 602, 35},   tracksLink, {}},
        {{},         Kind::Up,       {603, 22, 618, 35},   tracksLink, {}},
        {{},         Kind::Tracks,   {619, 22, 634, 35},   tracksLink, {}},
    };
    // clang-format on
    using Dir = gui::RepeatButton::Direction;
    // The play, pause and repeat rows also set the pointers that the transport functions use
    // without a null check, so these three rows must stay in the table.
    for (const Control& c : controls) {
        const Rect& r = c.place;
        switch (c.kind) {
        case Kind::Quit:
            children_.add(new QuitButton(r));
            break;
        case Kind::New:
            children_.add(new gui::MenuButton(r, c.name, list));
            break;
        case Kind::Command:
            children_.add(new gui::CommandButton(r, c.name, c.command));
            break;
        case Kind::Back:
        case Kind::Forward:
            children_.add(new PositionButton(r, c.kind == Kind::Forward));
            break;
        case Kind::Stop:
            children_.add(new StopButton(r));
            break;
        case Kind::Pause:
            children_.add(pauseButton = new PauseButton(r));
            break;
        case Kind::Play:
            children_.add(playButton = new PlayButton(r));
            break;
        case Kind::Repeat:
            children_.add(repeatButton = new RepeatToggle(r));
            break;
        case Kind::Down:
        case Kind::Up:
            children_.add(
                new gui::RepeatButton(r, c.kind == Kind::Up ? Dir::Up : Dir::Down, c.link));
            break;
        case Kind::Name:
            children_.add(instrumentName_ = new InstrumentNameField(r));
            break;
        case Kind::Label:
            children_.add(
                new gui::Label(Point{r.x1, r.y1}, c.name, gfx::font8x14(), gfx::kTextProportional));
            break;
        case Kind::Tracks:
            children_.add(tracks_ = new gui::NumberDisplay(r, c.link, "%2i", gfx::font8x14()));
            break;
        }
    }
    // The display does not exist until the loop has run, so the link gets its repaint target only
    // now.
    tracksLink->target = tracks_;
}

MainWindow::~MainWindow() {
    // The display and buttons refer to the link; it goes after them.
    children_.clear();
    delete app().editors.tracksLink;
    app().editors.tracksLink = nullptr;
}

// Forgets what is on the screen, so that the next update() draws every field again, including the
// whole title bar.
void MainWindow::invalidate() {
    cache_ = Cache{};
}

bool MainWindow::mouseEvent(Point point, const gui::MouseEvent& event, Point origin) {
    return children_.dispatchMouse(point, event, origin);
}

bool MainWindow::keyEvent(gui::u16 key, Point origin) {
    return children_.dispatchKey(key, origin);
}

// Draws the text centred at the window's position without clearing what lies beneath; update()
// uses this to wipe an old title by drawing it once more in the bar's colour. A text 239 pixels
// wide starts at (639 - 239) / 2 = 200. Text beyond 95 characters is cut.
void MainWindow::drawTitle(const char* name, u8 colour) {
    char text[96];
    // An untitled song leaves the program's name alone.
    if (name && name[0])
        std::snprintf(text, sizeof text, "%s - %s", trackerIdentification(), name);
    else
        std::snprintf(text, sizeof text, "%s", trackerIdentification());
    const gfx::Font& font = gfx::font8x16();
    gfx::DrawContext dc = gui::context(position, kTitle, colour, gfx::kTextProportional);
    gui::i32 w = gfx::textWidth(font, dc.style, text);
    gfx::drawText(dc, Point{i16((639 - w) / 2), 1}, font, text);
}

void MainWindow::paint(Point origin, Rect clip) {
    gfx::DrawContext dc = gui::context(origin, kTitle, kBlack);
    gfx::panel(dc, Point{0, 0}, Point{639, 17}, false);
    Point saved = position;
    // drawTitle() takes its place from position, not from a parameter, so the origin being painted
    // is put there for the length of the call.
    position = origin;
    drawTitle(song().songName, kWhite);
    position = saved;
    cache_.songName = song().songName;
    cache_.songNameShown = true;

    dc.fill = kFace;
    gfx::fillRect(dc, Point{0, 18}, Point{39, 36});
    gfx::panel(dc, Point{40, 18}, Point{639, 74}, false);
    gfx::bevel(dc, Point{43, 21}, Point{284, 71}, true);
    dc.fill = kBlack;
    gfx::fillRect(dc, Point{44, 40}, Point{283, 70});

    gfx::DrawContext label = gui::context(origin, kBlack, kLabel);
    const gfx::Font& f8 = gfx::font8x8();
    gfx::drawText(label, Point{56, 41}, f8, "Pos :");
    gfx::drawText(label, Point{120, 41}, f8, "Pat :");
    gfx::drawText(label, Point{176, 41}, f8, "Row :");
    gfx::drawText(label, Point{228, 41}, f8, "Tempo :");
    label.pen = kWhite;
    gfx::drawText(label, Point{44, 63}, f8, "Free mem :");

    gfx::DrawContext value = gui::context(origin, kBlack, kValue, gfx::kTextOpaque);
    const gfx::Font& f14 = gfx::font8x14();
    kvb::Module& m = song();
    // The pairs drawn here are later redrawn half by half in update(), so the places must agree:
    // at 8 pixels a character, "%03i/" takes 32, and the second number starts at 44 + 32 = 76.
    gfx::drawTextF(value, Point{44, 49}, f14, "%03i/%03i", int(kvb::currentPosition()),
                   int(m.positionCount));
    gfx::drawTextF(value, Point{108, 49}, f14, "%03i/%03i", int(kvb::currentPattern()),
                   int(m.patternCount));
    // The 0 only holds the place of the row count; update(), called further down, writes the real
    // number over it.
    gfx::drawTextF(value, Point{172, 49}, f14, "%02i/%02i ", int(kvb::currentRow() % 100), 0);
    gfx::drawTextF(value, Point{220, 49}, f14, "%3i/%03i", int(kvb::player().speed),
                   int(kvb::player().tempo));

    gfx::DrawContext oct = gui::context(origin, kFace, kBlack);
    gfx::drawText(oct, Point{299, 22}, f14, "Oct");
    gfx::DrawContext bev = gui::context(origin, kFace, kBlack);
    gfx::bevel(bev, Point{323, 21}, Point{372, 36}, true);
    gfx::bevel(bev, Point{299, 38}, Point{372, 55}, true);
    gfx::bevel(bev, Point{379, 38}, Point{636, 55}, true);
    gfx::bevel(bev, Point{586, 21}, Point{636, 36}, false);

    // Everything but the title, the labels and the frames is drawn by update.
    std::string name = cache_.songName;
    // Clearing the cache makes the update() below draw every field. The song's name is put back
    // because the title has just been drawn and needs no second pass.
    cache_ = Cache{};
    cache_.songName = name;
    cache_.songNameShown = true;
    children_.paintAll(origin, clip);
    update();
    // Only what lies within the clip was drawn: the rest of the panel may
    // still show what it showed before (values and a title that have
    // changed since). The next update pass draws it all wherever the window
    // shows.
    cache_ = Cache{};
}

void MainWindow::update() {
    // A window that is not in a desktop has nothing to draw on, and the cache is left alone so
    // that nothing counts as shown.
    if (!desktop) return;
    kvb::Module& m = song();
    Point o = position;
    gfx::DrawContext value = gui::context(o, kBlack, kValue, gfx::kTextOpaque);
    const gfx::Font& f14 = gfx::font8x14();
    // Draws one number if it differs from the cached one. The cache entry is taken by reference
    // and changed before drawing, so each call keeps its own field up to date.
    auto field = [&](int& cached, int now, Point at, const char* format) {
        if (cached == now) return;
        cached = now;
        gfx::drawTextF(value, at, f14, format, now);
    };
    int pattern = kvb::currentPattern();
    // The pattern number is checked against the module before it is used as an index; when it does
    // not fit, the row count shows as 0. lastRow counts from 0, so a last row of 63 shows as 64.
    int rows = (m.patterns && pattern < m.patternCount) ? int(m.patterns[pattern].lastRow) + 1 : 0;
    field(cache_.position, kvb::currentPosition(), Point{44, 49}, "%03i");
    field(cache_.positions, m.positionCount, Point{76, 49}, "%03i");
    field(cache_.pattern, pattern, Point{108, 49}, "%03i");
    field(cache_.patterns, m.patternCount, Point{140, 49}, "%03i");
    // Only two digits fit before the slash, so row 123 shows as 23.
    field(cache_.row, kvb::currentRow() % 100, Point{172, 49}, "%02i");
    // After the row and its slash (the row takes 172..187, the slash 188).
    field(cache_.rows, rows, Point{196, 49}, "%02i ");
    field(cache_.speed, int(kvb::player().speed), Point{220, 49}, "%3i");
    field(cache_.tempo, int(kvb::player().tempo), Point{252, 49}, "%03i");

    gfx::DrawContext white = gui::context(o, kBlack, kWhite, gfx::kTextOpaque);
    const gfx::Font& f8 = gfx::font8x8();
    long long freeBytes = freeMemoryBytes();
    // The amount is split into groups of three digits: 12345678 bytes show as "12 345 678".
    if (freeBytes != cache_.freeMemory) {
        cache_.freeMemory = freeBytes;
        // Millions beyond two digits widen the text: what a longer one left goes first.
        gfx::DrawContext clear = gui::context(o, kBlack, kBlack);
        gfx::fillRect(clear, Point{120, 63}, Point{227, 70});
        gfx::drawTextF(white, Point{120, 63}, f8, "%2i %03i %03i", int(freeBytes / 1000000),
                       int(freeBytes / 1000 % 1000), int(freeBytes % 1000));
    }
    // Elapsed time comes in timer clocks and is compared in whole seconds, so the clock is redrawn
    // at most once a second. 3725 seconds show as 1:02:05.
    long long seconds = (long long)(kvb::elapsedTime() / pc::kPitClockHz);
    if (seconds != cache_.playSeconds) {
        cache_.playSeconds = seconds;
        gfx::drawTextF(white, Point{228, 63}, f8, "%1i:%02i:%02i", int(seconds / 3600),
                       int(seconds / 60 % 60), int(seconds % 60));
    }
    if (!cache_.songNameShown || cache_.songName != m.songName) {
        // If the old name is known, drawing it again in the bar's colour removes just its own
        // pixels, without the flicker of clearing the whole bar.
        if (cache_.songNameShown) {
            drawTitle(cache_.songName.c_str(), kTitle);
        } else {
            // What the bar shows is not known: all of it, right of the quit button.
            gfx::DrawContext bar = gui::context(o, kTitle, kTitle);
            gfx::fillRect(bar, Point{18, 1}, Point{638, 16});
        }
        drawTitle(m.songName, kWhite);
        cache_.songName = m.songName;
        cache_.songNameShown = true;
    }
    if (cache_.octave != app().currentOctave) {
        cache_.octave = app().currentOctave;
        gfx::drawTextF(white, Point{364, 22}, f14, "%i", app().currentOctave);
    }
    // Worked out once, before the cache takes the new generation, since both the instrument block
    // and the tracks block below depend on it.
    bool generationChanged = cache_.generation != app().songGeneration;
    instrumentName_->refresh();
    // The generation counts as well as the number: after a load the current instrument may have
    // the same number but be another one.
    if (cache_.instrument != app().currentInstrument || generationChanged) {
        cache_.instrument = app().currentInstrument;
        instrumentName_->show(app().currentInstrument, app().songGeneration);
        gfx::drawTextF(white, Point{348, 39}, gfx::font8x16(), "%03i", app().currentInstrument);
    }
    if (generationChanged) {
        cache_.generation = app().songGeneration;
        // The link sets the number when the user changes the tracks; a replaced song does not go
        // through the link, so its count is fetched here.
        tracksShown = m.trackCount;
        tracks_->repaint();
    }
}

} // namespace zk
