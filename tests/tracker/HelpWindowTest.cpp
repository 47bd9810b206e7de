// The help viewer: F1 opens the manual beside the program at the section of
// the window on top, the language buttons, missing files, CR LF files and the
// height snapping. The manuals are small files written by the tests: every
// line is empty except the section lines, which are a row of solid blocks,
// so the screen shows at once which line is on top.
#include "tracker/AppFixture.h"

#include "gui/GuiTestDirectory.h"
#include "gui/MessageBox.h"
#include "tracker/common/ProgramFiles.h"
#include "tracker/frame/CommandLine.h"
#include "tracker/frame/WindowRegistry.h"
#include "tracker/help/HelpWindow.h"

#include <string>
#include <vector>

namespace {

using namespace apptest;

constexpr char kBlock = '\xDB'; // solid in the PC character set
const std::string kSolid(8, kBlock);

std::vector<std::string> g_boxes;
int recordBox(const char* title, const char* text, const char*) {
    g_boxes.push_back(std::string(title) + ": " + text);
    return 1;
}

// `lines` CR LF lines, solid where `marked` says.
std::string manual(int lines, const std::vector<int>& marked) {
    std::vector<bool> solid(std::size_t(lines) + 1, false);
    for (int m : marked)
        solid[std::size_t(m)] = true;
    std::string text;
    for (int i = 1; i <= lines; ++i)
        text += (solid[std::size_t(i)] ? kSolid : "") + "\r\n";
    return text;
}

// A window that stands for one of the application's windows of a kind.
class KindWindow final : public zk::TrackerWindow {
  public:
    explicit KindWindow(gui::u8 kind)
        : TrackerWindow(Rect{300, 80, 500, 160}, "Stand-in", kCloseBox, kind) {}
};

struct HelpViewer : AppFixture {
    guitest::TempDirectory dir;
    std::string program;
    char* arguments[2] = {nullptr, nullptr};

    void SetUp() override {
        AppFixture::SetUp();
        ASSERT_TRUE(dir.ok);
        program = (dir.root / "zktrack").string();
        arguments[0] = program.data();
        zk::setProgramArguments(1, arguments);
        g_boxes.clear();
        gui::setMessageBoxAnswer(recordBox);
    }
    void TearDown() override {
        gui::setMessageBoxAnswer(nullptr);
        AppFixture::TearDown();
        zk::setProgramArguments(0, nullptr);
    }

    void writeManuals(bool french = true) {
        dir.file("ZK_ENG.TXT", manual(700, sectionLines(zk::kHelpEnglish)));
        if (french) dir.file("ZK_FR.TXT", manual(700, sectionLines(zk::kHelpFrench)));
        g_boxes.clear();
        zk::setHelpLanguage(zk::kHelpEnglish);
    }

    gui::WindowBase* help() { return zk::findWindow(zk::kKindHelp); }

    // Where the viewer opens each window's section, as lines from 1, and as
    // the first visible line from 0.
    static std::vector<int> sectionLines(int language) {
        std::vector<int> lines;
        for (int kind : {zk::kKindMain, zk::kKindPatternEditor, zk::kKindInstrumentList,
                         zk::kKindInstrumentEditor, zk::kKindInstrumentLibrary, zk::kKindOrder,
                         zk::kKindModuleVars, zk::kKindChannels, zk::kKindScopes})
            lines.push_back(zk::helpSectionLine(kind, language));
        return lines;
    }
    static int first(int kind, int language = zk::kHelpEnglish) {
        return zk::helpSectionLine(kind, language) - 1;
    }

    // The colour in the middle of the first character of a visible text row.
    u8 textRow(int row, int column = 0) {
        gui::Point o = help()->clientOrigin();
        return pixel(o.x + 8 * column + 4, o.y + 18 + 14 * row + 7);
    }

    void pressLanguage(int language) {
        gui::Point o = help()->clientOrigin();
        click(o.x + (language == zk::kHelpFrench ? 509 : 581), o.y + 8);
    }
};

TEST_F(HelpViewer, F1OpensTheManualAtTheSectionOfTheWindowOnTop) {
    writeManuals();
    // kind of the window on top, first visible line (from 0)
    const struct {
        gui::u8 kind;
        int first;
    } cases[] = {{zk::kKindMain, first(zk::kKindMain)},
                 {zk::kKindPatternEditor, first(zk::kKindPatternEditor)},
                 {zk::kKindOrder, first(zk::kKindOrder)},
                 {zk::kKindScopes, first(zk::kKindScopes)},
                 {zk::kKindChannels, first(zk::kKindChannels)},
                 {zk::kKindHelp, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(int(c.kind));
        if (c.kind != zk::kKindMain && c.kind != zk::kKindHelp) {
            auto* w = new KindWindow(c.kind);
            zk::app().desktop->insert(w);
            pump(20 * kMs);
        }
        key(kScanF1);
        ASSERT_NE(help(), nullptr);
        EXPECT_EQ(zk::app().desktop->top, help());
        EXPECT_EQ(zk::helpFirstLine(), c.first);
        // The section's line is on top: solid, and the line under it empty.
        EXPECT_EQ(textRow(0), c.first == 0 ? 48 : 63);
        EXPECT_EQ(textRow(1), 48);
    }
    EXPECT_TRUE(g_boxes.empty());
}

TEST_F(HelpViewer, TheWheelScrollsTheTextThreeLinesAStep) {
    writeManuals();
    key(kScanF1);
    ASSERT_NE(help(), nullptr);
    const int top = first(zk::kKindMain);
    ASSERT_EQ(zk::helpFirstLine(), top);
    gui::Point o = help()->clientOrigin();
    for (const auto& [steps, first] :
         {std::pair{2, top + 6}, std::pair{-1, top + 3}, std::pair{-100, 0}}) {
        pc.moveMouse(o.x + 100, o.y + 100);
        pc.schedule(pc.now() + 3 * kMs, [this, s = steps] { pc.mouse().hostWheel(s); });
        pump(30 * kMs);
        EXPECT_EQ(zk::helpFirstLine(), first) << steps;
    }
}

TEST_F(HelpViewer, TheMainMenuItemOpensAtTheSectionOfTheWindowOnTopAndRaisesAnOpenViewer) {
    writeManuals();
    auto* order = new KindWindow(zk::kKindOrder);
    zk::app().desktop->insert(order);
    pump(20 * kMs);
    gui::WindowBase* viewer = zk::openWindow(zk::kKindHelp); // the item's choose
    ASSERT_NE(viewer, nullptr);
    EXPECT_EQ(zk::helpFirstLine(), first(zk::kKindOrder));
    // F1 with the viewer behind: raised, and at the new window's section.
    auto* scopes = new KindWindow(zk::kKindScopes);
    zk::app().desktop->insert(scopes);
    pump(20 * kMs);
    key(kScanF1);
    EXPECT_EQ(help(), viewer);
    EXPECT_EQ(zk::app().desktop->top, viewer);
    EXPECT_EQ(zk::helpFirstLine(), first(zk::kKindScopes));
    EXPECT_EQ(textRow(0), 63);
}

TEST_F(HelpViewer, TheLanguageButtonsSwitchTheManualAndKeepTheSection) {
    writeManuals();
    auto* editor = new KindWindow(zk::kKindPatternEditor);
    zk::app().desktop->insert(editor);
    pump(20 * kMs);
    key(kScanF1);
    ASSERT_NE(help(), nullptr);
    pressLanguage(zk::kHelpFrench);
    EXPECT_EQ(zk::helpLanguage(), zk::kHelpFrench);
    EXPECT_EQ(zk::helpFirstLine(), first(zk::kKindPatternEditor, zk::kHelpFrench));
    EXPECT_EQ(textRow(0), 63);
    pressLanguage(zk::kHelpEnglish);
    EXPECT_EQ(zk::helpLanguage(), zk::kHelpEnglish);
    EXPECT_EQ(zk::helpFirstLine(), first(zk::kKindPatternEditor));
    EXPECT_TRUE(g_boxes.empty());
}

TEST_F(HelpViewer, AMissingFrenchFileIsReportedAndTheEnglishTextStays) {
    writeManuals(false);
    key(kScanF1);
    ASSERT_NE(help(), nullptr);
    gui::Point o = help()->clientOrigin();
    auto buttons = [&] {
        std::vector<u8> face;
        for (int y = 0; y < 18; ++y)
            for (int x = 474; x < 618; ++x)
                face.push_back(pixel(o.x + x, o.y + y));
        return face;
    };
    const std::vector<u8> before = buttons();
    pressLanguage(zk::kHelpFrench);
    ASSERT_EQ(g_boxes.size(), 1u);
    EXPECT_EQ(g_boxes[0], "Error: Help file not found.");
    EXPECT_EQ(zk::helpLanguage(), zk::kHelpEnglish);
    EXPECT_EQ(zk::helpFirstLine(), first(zk::kKindMain));
    EXPECT_EQ(textRow(0), 63);
    // Neither button changed its look.
    EXPECT_EQ(buttons(), before);
}

TEST_F(HelpViewer, WithoutAManualF1ReportsItAndOpensNothing) {
    EXPECT_FALSE(zk::helpFileAvailable());
    key(kScanF1);
    EXPECT_EQ(help(), nullptr);
    ASSERT_EQ(g_boxes.size(), 1u);
    EXPECT_EQ(g_boxes[0], "Error: Help file not found.");
    // The main menu's item does the same.
    EXPECT_EQ(zk::openWindow(zk::kKindHelp), nullptr);
    EXPECT_EQ(g_boxes.size(), 2u);
}

TEST_F(HelpViewer, LinesEndAtTheirBreaksAndALastLineWithoutOneStillShows) {
    // file, row expected solid (the others empty)
    const struct {
        const char* name;
        std::string bytes;
        int solidRow;
    } files[] = {
        {"CR LF, last line unterminated", "\r\n\r\n\r\n\r\n" + kSolid, 4},
        {"LF only", "\n" + kSolid + "\n\n", 1},
        {"CR LF, last line terminated", "\r\n\r\n\r\n" + kSolid + "\r\n", 3},
    };
    for (const auto& f : files) {
        SCOPED_TRACE(f.name);
        dir.file("ZK_ENG.TXT", f.bytes);
        zk::setHelpLanguage(zk::kHelpEnglish);
        key(kScanF1);
        ASSERT_NE(help(), nullptr);
        EXPECT_EQ(zk::helpFirstLine(), 0);
        for (int row = 0; row < 6; ++row) {
            SCOPED_TRACE(row);
            EXPECT_EQ(textRow(row), row == f.solidRow ? 63 : 48);
            // Nothing drawn after the text: no glyph for a CR.
            EXPECT_EQ(textRow(row, 9), 48);
        }
        zk::app().desktop->closeTop();
        pump(20 * kMs);
        ASSERT_EQ(help(), nullptr);
    }
    // Scrolled to the end, a longer file shows its unterminated last line at
    // the bottom.
    std::string longer;
    for (int i = 0; i < 40; ++i)
        longer += "\r\n";
    dir.file("ZK_ENG.TXT", longer + kSolid);
    key(kScanF1);
    ASSERT_NE(help(), nullptr);
    key(kScanEnd, true);
    const int visible = (help()->height() - 30 - 47) / 14;
    EXPECT_EQ(zk::helpFirstLine(), 41 - visible);
    EXPECT_EQ(textRow(visible - 1), 63);
    EXPECT_EQ(textRow(visible - 2), 48);
}

TEST_F(HelpViewer, HeightsSnapToWholeLinesAndAtLeastFour) {
    writeManuals();
    key(kScanF1);
    ASSERT_NE(help(), nullptr);
    // requested client height, snapped client height
    const struct {
        gui::i16 requested, snapped;
    } cases[] = {{300, 300}, {286, 286}, {299, 286}, {301, 300}, {120, 118}, {30, 104}, {103, 104}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.requested);
        gui::i16 w = help()->width(), h = gui::i16(c.requested + 30);
        help()->adjustSize(w, h);
        EXPECT_EQ(h - 30, c.snapped);
    }
    // Through a real resize: the smallest window shows four lines; made
    // taller at the end of the text, its top line is lowered so that it shows
    // no more than the text.
    const gui::Rect r = help()->rect;
    gui::Rect small{r.x1, r.y1, r.x2, gui::i16(r.y1 + 40)};
    zk::app().desktop->constrainSize(help(), small);
    zk::app().desktop->resize(help(), small);
    EXPECT_EQ(help()->height() - 30, 104);
    key(kScanEnd, true);
    EXPECT_EQ(zk::helpFirstLine(), 700 - 4);
    EXPECT_EQ(textRow(3), 48);
    zk::app().desktop->resize(help(), r);
    const int visible = (help()->height() - 30 - 47) / 14;
    EXPECT_GT(visible, 4);
    EXPECT_EQ(zk::helpFirstLine(), 700 - visible);
}

} // namespace
