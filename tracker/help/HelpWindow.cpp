/*
 * Shows the manual in a window that can change its height, and picks the section that belongs to
 * the window the user was in. The language, the context and the pointer to the open window live in
 * app().help, so openHelp and setHelpLanguage can reach a window that is already there. HelpWindow
 * owns the text and firstLine; the text area and the scroll bar refer to these same members, so
 * keys, wheel and bar all move one number. Any change of size or text must go through layout(),
 * which works out the visible lines and limits firstLine again.
 */
#include "tracker/help/HelpWindow.h"
#include "tracker/common/ProgramFiles.h"

#include "gfx/Font.h"
#include "gfx/Screen.h"
#include "gfx/Surface.h"
#include "gui/Desktop.h"
#include "gui/MessageBox.h"
#include "gui/ScrollBar.h"
#include "gui/ToggleButton.h"
#include "pc/Dos.h"
#include "tracker/common/AppState.h"
#include "tracker/common/ScrollArrowButton.h"
#include "tracker/common/TrackerWindow.h"
#include "tracker/help/HelpText.h"

#include <algorithm>
#include <memory>
#include <new>
#include <string_view>
#include <vector>

namespace zk {

namespace {

namespace dos = pc::dos;
using gui::i16;
using gui::i32;
using gui::Point;
using gui::Rect;
using gui::u16;
using gui::u32;
using gui::u8;

constexpr i16 kTopBarHeight = 18;
constexpr i16 kLineHeight = 14;
constexpr i16 kTextWidth = 600;
// Client height that is not text: the top bar and the band under the text.
constexpr i16 kBorderRows = 47;
constexpr i16 kMinimumLines = 4;
// Outer size around the client area of a framed window.
constexpr i16 kFrameHeight = 30;

// context, English line, French line
struct Section {
    int context;
    int english;
    int french;
};
// The lines count from 1 and belong to the two manual files: when lines are added to or removed
// from a manual, its column here has to follow.
constexpr Section kSections[] = {
    {kKindMain, 113, 121},
    {kKindScopes, 586, 622},
    {kKindInstrumentList, 479, 502},
    {kKindChannels, 580, 615},
    {kKindModuleVars, 569, 602},
    {kKindPatternEditor, 138, 150},
    {kKindOrder, 562, 595},
    {kKindInstrumentLibrary, 535, 565},
    {kKindInstrumentEditor, 485, 507},
};

void reportMissing() {
    gui::messageBox("Error", "Help file not found.", "OK");
}

class HelpWindow;
HelpWindow* openWindow();

class TopBar final : public gui::Widget {
  public:
    explicit TopBar(Rect place) : Widget(place) {}
    void paint(Point origin, Rect) override {
        gfx::panel(gui::context(origin), Point{0, 0}, Point{i16(width() - 1), i16(height() - 1)},
                   false);
    }
};

class LanguageButton final : public gui::ToggleButton {
  public:
    LanguageButton(Rect rect, const char* label, int language)
        : ToggleButton(rect, app().help.language == language ? 1 : 0), label(label),
          language(language) {}

    // Pressing the pressed one again changes nothing.
    bool toggled(u8 newState) override { return newState != 0 && setHelpLanguage(language); }

    // Centres the label: 40 pixels of text on a 72-pixel button start at x 16.
    void paintIcon(Point origin) override {
        const gfx::Font& font = gfx::font8x16();
        gfx::DrawContext dc = gui::context(origin, face, textColour(), gfx::kTextProportional);
        i32 x = (width() - gfx::textWidth(font, dc.style, label)) / 2;
        gfx::drawText(dc, Point{i16(x), i16((height() - 15) / 2)}, font, label);
    }

    const char* label;
    int language;
};

class TextArea final : public gui::Widget {
  public:
    // Both arguments are kept as references to members of HelpWindow, so the area sees a new text
    // or position at once, but still has to be repainted. The rectangle is a placeholder until
    // layout() sets it.
    TextArea(const HelpText& text, const i32& first)
        : Widget(Rect{0, kTopBarHeight, 0, kTopBarHeight}), text(text), first(first) {}

    // Drawn off screen in one piece, then copied, so that scrolling does not
    // flicker.
    void paint(Point origin, Rect) override {
        gfx::Surface* screen = gfx::drawSurface();
        if (!screen) return;
        const i32 rows = height();
        std::unique_ptr<gfx::MemorySurface> image = gfx::MemorySurface::create(kTextWidth, rows);
        if (!image) {
            // Without memory for the image the area is only cleared, so no old text stays on the
            // screen.
            gfx::fillRect(gui::context(origin, 48), Point{0, 0},
                          Point{i16(width() - 1), i16(rows - 1)});
            return;
        }
        // From here on drawing goes to the image, so there must be no return before the surface is
        // put back below.
        gfx::setDrawSurface(image.get());
        gfx::DrawContext dc = gui::context(Point{0, 0}, 48, 63);
        gfx::fillRect(dc, Point{0, 0}, Point{i16(kTextWidth - 1), i16(rows - 1)});
        // Runs while a row still begins inside the area, so a partly visible one is drawn too: 113
        // pixel rows give nine lines, the last showing only its top pixel row. Past the end of the
        // text line() returns an empty view.
        for (i32 i = 0; i * kLineHeight < rows; ++i)
            gfx::drawText(dc, Point{0, i16(i * kLineHeight)}, gfx::font8x16(),
                          text.line(first + i));
        // Without this, later drawing would go to an image that is freed when paint() returns.
        gfx::setDrawSurface(screen == gfx::Screen::surface() ? nullptr : screen);
        // Only as wide as the area, so that the scroll bar stays whole.
        gfx::PixelBitmap shown(image->buffer(), std::min<i32>(width(), kTextWidth), rows,
                               kTextWidth);
        screen->blit(origin, shown);
    }

    const HelpText& text;
    const i32& first;
};

class HelpBar final : public gui::ScrollBar {
  public:
    // The range is empty here; layout() sets the real one once the text is read and the size is
    // known.
    HelpBar(i32* first, gui::Widget* area)
        : ScrollBar(Rect{0, 0, 17, 17}, first, 0, 0, 1), area(area) {}
    void scrolled() override {
        if (area) area->repaint();
    }
    gui::Widget* area = nullptr;
};

class HelpWindow final : public TrackerWindow {
  public:
    explicit HelpWindow(Rect rect)
        : TrackerWindow(rect, "Help", kCloseBox | kHeightResizable, kKindHelp) {
        // The top row: a bar, then a button per language; the text and its
        // scroll bar follow the window's size.
        struct Top {
            const char* name;
            Rect place;
            int language; // -1 for the bar
            // The member that receives the button, so that reload() can set its state later.
            LanguageButton* HelpWindow::*slot;
        };
        // clang-format off
        static const Top kTop[] = {
            // name            place              language      slot
            {nullptr,          {0, 0, 473, 17},   -1,           nullptr},
            {"Fran\x87" "ais", {474, 0, 545, 17}, kHelpFrench,  &HelpWindow::french},
            {"English",        {546, 0, 617, 17}, kHelpEnglish, &HelpWindow::english},
        };
        // clang-format on
        for (const Top& t : kTop) {
            if (t.language < 0)
                add(new TopBar(t.place));
            else
                add(this->*t.slot = new LanguageButton(t.place, t.name, t.language));
        }
        area = new TextArea(text, firstLine);
        add(area);
        bar = new HelpBar(&firstLine, area);
        add(bar);
        up = new ScrollArrowButton(Rect{0, 0, 17, 17}, gui::RepeatButton::Direction::Up, bar);
        down = new ScrollArrowButton(Rect{0, 0, 17, 17}, gui::RepeatButton::Direction::Down, bar);
        add(up);
        add(down);
        // The order matters: layout() needs the widgets and the line count, and goToContext()
        // needs the visible lines from layout() to limit the position. A failed read leaves no
        // lines, and the window opens empty.
        text.read(helpFilePath(app().help.language));
        layout();
        goToContext();
        app().help.window = this;
    }

    ~HelpWindow() override {
        // Clears the pointer only if it names this window, so that another window registered since
        // then is not forgotten.
        if (openWindow() == this) app().help.window = nullptr;
    }

    // Whole lines, and at least four of them.
    void adjustSize(i16& width, i16& height) override {
        // Rounds the height down to whole lines: 200 leaves 170 for the client area, room for 8
        // lines, and becomes 48 + 112 + 30 = 190. A height of 100 is raised to the minimum of four
        // lines, 134.
        i32 client = height - kFrameHeight;
        i32 lines = std::max<i32>(kMinimumLines, (client - 48) / kLineHeight);
        height = i16(48 + kLineHeight * lines + kFrameHeight);
    }

    void placed(Rect) override { layout(); }

    // The wheel scrolls the text three lines a step, wherever it is turned.
    bool mouseEvent(Point point, const gui::MouseEvent& event, Point origin) override {
        if ((event.flags & gfx::kWheelMoved) &&
            !(event.flags & (gui::kLeftPress | gui::kRightPress))) {
            scrollTo(firstLine + 3 * gfx::wheelSteps(event));
            return true;
        }
        return TrackerWindow::mouseEvent(point, event, origin);
    }

    // The base class has the first choice; the keys below get only what it left, and false hands
    // an unknown key back to the caller. None of the cases checks the bounds, because scrollTo()
    // limits the line.
    bool keyEvent(u16 key, Point origin) override {
        if (TrackerWindow::keyEvent(key, origin)) return true;
        switch (key) {
        case gui::kKeyUp:
            scrollTo(firstLine - 1);
            return true;
        case gui::kKeyDown:
            scrollTo(firstLine + 1);
            return true;
        case gui::kKeyPageUp:
            scrollTo(firstLine - visibleLines);
            return true;
        case gui::kKeyPageDown:
            scrollTo(firstLine + visibleLines);
            return true;
        case gui::kKeyHome:
            scrollTo(0);
            return true;
        case gui::kKeyEnd:
            scrollTo(lastFirstLine());
            return true;
        default:
            return false;
        }
    }

    // After the language changed: the buttons, the other manual, the section.
    void reload() {
        // Both buttons are set from the stored language, because pressing one does not by itself
        // release the other.
        french->setState(app().help.language == kHelpFrench ? 1 : 0);
        english->setState(app().help.language == kHelpEnglish ? 1 : 0);
        text.read(helpFilePath(app().help.language));
        layout();
        // The repaint is forced: the section may start at the same line as before, yet the text
        // under it is a different one.
        goToContext(true);
    }

    void goToContext(bool repaintAnyway = false) {
        scrollTo(helpSectionLine(app().help.context, app().help.language) - 1, repaintAnyway);
    }

    void scrollTo(i32 line, bool repaintAnyway = false) {
        line = std::clamp(line, 0, lastFirstLine());
        if (line == firstLine && !repaintAnyway) return;
        firstLine = line;
        // A window that is not on a desktop only stores the position, as there is nothing to
        // repaint yet.
        if (!desktop) return;
        bar->repaintBar();
        area->repaint();
    }

    // The last position that still fills the window: 100 lines with 20 visible give 80. A text
    // shorter than the window gives 0, which also keeps the clamp in scrollTo() valid.
    i32 lastFirstLine() const { return std::max(0, text.lineCount() - visibleLines); }

    HelpText text;
    i32 firstLine = 0;
    i32 visibleLines = 0;
    LanguageButton* french = nullptr;
    LanguageButton* english = nullptr;
    gui::Widget* area = nullptr;
    HelpBar* bar = nullptr;
    ScrollArrowButton* up = nullptr;
    ScrollArrowButton* down = nullptr;

  private:
    // The text area, the bar and its arrows follow the client size.
    void layout() {
        const i16 w = clientWidth(), h = clientHeight();
        // With a client height of 160, (160 - 47) / 14 gives 8 visible lines and 113 pixel rows,
        // so the text covers rows 18 to 130. The bar then ends at 94, and the arrows take 95 to
        // 112 and 113 to 130, level with the text.
        visibleLines = std::max(0, (h - kBorderRows) / kLineHeight);
        // A taller window or a shorter text lowers the last position, so firstLine is pulled back
        // before the bar gets its range.
        firstLine = std::min(firstLine, lastFirstLine());
        const i16 textRows = i16(std::max(1, h - kBorderRows));
        area->rect = Rect{0, kTopBarHeight, i16(std::min<i32>(kTextWidth, w - 29) - 1),
                          i16(kTopBarHeight + textRows - 1)};
        bar->rect = Rect{i16(w - 29), kTopBarHeight, i16(w - 12), i16(h - 66)};
        up->rect = Rect{i16(w - 29), i16(h - 65), i16(w - 12), i16(h - 48)};
        down->rect = Rect{i16(w - 29), i16(h - 47), i16(w - 12), i16(h - 30)};
        // The page size is kept at 1 or more, even when no whole line fits.
        bar->setRange(0, lastFirstLine(), std::max(visibleLines, 1));
    }
};

// The cast relies on help.window holding nothing but a HelpWindow: the constructor stores it and
// the destructor clears it.
HelpWindow* openWindow() {
    return static_cast<HelpWindow*>(app().help.window);
}

int contextOfTopWindow() {
    gui::WindowBase* top = app().desktop ? app().desktop->top : nullptr;
    return top ? int(top->kind) : int(kKindMain);
}

} // namespace

// The path depends on how the program was started; with no program name an empty one is used.
std::string helpFilePath(int language) {
    char** arguments = programArguments();
    const char* program = arguments && arguments[0] ? arguments[0] : "";
    const char* name = language == kHelpFrench ? "ZK_FR.TXT" : "ZK_ENG.TXT";
    return runsInstalled(program) ? installedDataFile(program, name) : besideProgram(program, name);
}

int helpSectionLine(int context, int language) {
    for (const Section& s : kSections)
        if (s.context == context) return language == kHelpFrench ? s.french : s.english;
    // A context without a section opens the manual at its first line.
    return 1;
}

int helpFirstLine() {
    return openWindow() ? openWindow()->firstLine : -1;
}

int helpLanguage() {
    return app().help.language;
}

bool helpFileAvailable() {
    return dos::exists(helpFilePath(app().help.language));
}

void openHelp(int context) {
    app().help.context = context;
    if (!helpFileAvailable()) {
        reportMissing();
        return;
    }
    if (!openWindow()) {
        // Tells createHelpWindow() to keep the context set above; otherwise it would take that of
        // the top window. It is cleared right after, so that a later opening from the menu chooses
        // for itself.
        app().help.contextGiven = true;
        openKindWindow(kKindHelp, createHelpWindow);
        app().help.contextGiven = false;
        return;
    }
    gui::Desktop* d = openWindow()->desktop;
    if (d && d->top != openWindow()) d->raise(openWindow());
    openWindow()->goToContext();
}

// The context is taken before the new window exists, while the window the user was in is still on
// top. A missing manual gives null, and no window is made.
gui::WindowBase* createHelpWindow(Rect rect) {
    if (!app().help.contextGiven) app().help.context = contextOfTopWindow();
    if (!helpFileAvailable()) {
        reportMissing();
        return nullptr;
    }
    return new HelpWindow(rect);
}

bool setHelpLanguage(int language) {
    int old = app().help.language;
    // The new language is stored before the check, because helpFileAvailable() looks for the file
    // of the stored one. If that manual is missing, the old language is put back and false tells
    // the button that the change did not happen.
    app().help.language = language;
    if (!helpFileAvailable()) {
        app().help.language = old;
        reportMissing();
        return false;
    }
    if (openWindow()) openWindow()->reload();
    return true;
}

} // namespace zk
