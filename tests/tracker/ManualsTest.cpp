// The two manuals: PC-character-set text in CR LF lines that fit the help
// window, whose sections begin at the lines where the help viewer opens them
// for each window, and which the build puts beside the program.
#include "tracker/frame/WindowRegistry.h"
#include "tracker/help/HelpWindow.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

constexpr std::size_t kColumns = 73;          // 8-pixel characters left of the scroll bar
const std::string kHeadingMark = "\xCD\xCD "; // double bars

struct Manual {
    const char* file;
    int language;
};
constexpr Manual kManuals[] = {{"ZK_ENG.TXT", zk::kHelpEnglish}, {"ZK_FR.TXT", zk::kHelpFrench}};

std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// The lines without their CR LF; `fault` tells of the first break that is
// not CR LF and of the first control byte that is not part of one.
std::vector<std::string> splitLines(const std::string& bytes, std::string& fault) {
    std::vector<std::string> lines;
    std::string line;
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        unsigned char c = static_cast<unsigned char>(bytes[i]);
        if (c == '\r') {
            if (i + 1 >= bytes.size() || bytes[i + 1] != '\n') {
                fault = "CR without LF at line " + std::to_string(lines.size() + 1);
                return lines;
            }
            lines.push_back(line);
            line.clear();
            ++i;
        } else if (c == '\n') {
            fault = "LF without CR at line " + std::to_string(lines.size() + 1);
            return lines;
        } else if (c < 32 || c == 127) {
            fault = "control byte " + std::to_string(c) + " at line " +
                    std::to_string(lines.size() + 1);
            return lines;
        } else {
            line += char(c);
        }
    }
    if (!line.empty()) fault = "last line without CR LF";
    return lines;
}

std::vector<std::string> manualLines(const Manual& m) {
    std::string fault;
    std::vector<std::string> lines =
        splitLines(readFile(std::string(ZK_SOURCE_DIR) + "/data/" + m.file), fault);
    EXPECT_EQ(fault, "") << m.file;
    return lines;
}

TEST(Manuals, AreCrLfLinesOfPrintableCharactersThatFitTheWindow) {
    for (const Manual& m : kManuals) {
        SCOPED_TRACE(m.file);
        std::vector<std::string> lines = manualLines(m);
        ASSERT_GT(lines.size(), 600u);
        for (std::size_t i = 0; i < lines.size(); ++i)
            EXPECT_LE(lines[i].size(), kColumns) << "line " << i + 1;
    }
}

TEST(Manuals, EachWindowsSectionBeginsWhereTheViewerOpensIt) {
    // window kind, English heading, French heading (PC character set)
    const struct {
        int kind;
        const char* english;
        const char* french;
    } sections[] = {
        {zk::kKindHelp, "ZK Tracker \xC4 User's guide", "ZK Tracker \xC4 Guide de l'utilisateur"},
        {zk::kKindMain, "2. The main window", "2. La fen\x88tre principale"},
        {zk::kKindPatternEditor, "3. The pattern editor (F2)",
         "3. L'\x82"
         "diteur de patterns (F2)"},
        {zk::kKindInstrumentList, "4. The instrument list (F3)",
         "4. La liste des instruments (F3)"},
        {zk::kKindInstrumentEditor, "5. The instrument editor (Shift+F3)",
         "5. L'\x82"
         "diteur d'instruments (Shift+F3)"},
        {zk::kKindInstrumentLibrary, "6. The instrument library",
         "6. La biblioth\x8Aque d'instruments"},
        {zk::kKindOrder, "7. The order list (F4)", "7. La liste d'ordre (F4)"},
        {zk::kKindModuleVars, "8. Module vars (F10)", "8. Module vars (F10)"},
        {zk::kKindChannels, "9. Channels (F11)", "9. Channels (F11)"},
        {zk::kKindScopes, "10. Scopes (F12)", "10. Scopes (F12)"},
    };
    for (const Manual& m : kManuals) {
        SCOPED_TRACE(m.file);
        std::vector<std::string> lines = manualLines(m);
        int previous = 0;
        for (const auto& s : sections) {
            SCOPED_TRACE(s.kind);
            const int line = zk::helpSectionLine(s.kind, m.language);
            ASSERT_GE(line, 1);
            ASSERT_LE(std::size_t(line), lines.size());
            const std::string expected =
                kHeadingMark + (m.language == zk::kHelpFrench ? s.french : s.english) + " \xCD";
            EXPECT_EQ(lines[std::size_t(line - 1)].substr(0, expected.size()), expected);
            // The sections follow the order of their numbers.
            EXPECT_GT(line, previous);
            previous = line;
        }
        // Every heading, numbered from 2 on, stands in its order.
        int headings = 0;
        for (const std::string& l : lines) {
            if (l.rfind(kHeadingMark, 0) != 0) continue;
            if (headings > 0) {
                const std::string number = std::to_string(headings + 1) + ". ";
                EXPECT_EQ(l.substr(kHeadingMark.size(), number.size()), number) << l;
            }
            ++headings;
        }
        EXPECT_EQ(headings, 17); // the title, then sections 2 to 17
    }
}

TEST(Manuals, LieBesideTheProgramInTheBuild) {
    for (const Manual& m : kManuals) {
        SCOPED_TRACE(m.file);
        const std::string built = readFile(std::string(ZK_BINARY_DIR) + "/bin/" + m.file);
        EXPECT_FALSE(built.empty());
        EXPECT_EQ(built, readFile(std::string(ZK_SOURCE_DIR) + "/data/" + m.file));
    }
}

} // namespace
