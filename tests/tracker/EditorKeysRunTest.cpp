// The real program, driven by a script: keys typed into a box stay in the
// box, and whole-pattern edits undo and redo as one step. Every run saves the
// song over the file it came from, and the file is read back.
#include "TrackerProcess.h"

#include "host/Headless.h"
#include "sound/Module.h"
#include "sound/formats/FormatTables.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>

namespace {

using apptest::TrackerProcess;

// Past the welcome boxes, the demo stopped, the pattern editor open on row 2
// of the first pattern in edit mode.
constexpr const char* kOpening = "0.5 key Enter\n1.0 key Enter\n1.2 key F8\n1.4 key F2\n"
                                 "1.6 key Ctrl+PgUp\n1.8 key Space\n1.9 key Down\n2.0 key Down\n";
// A note typed and undone: the song is marked modified with nothing changed,
// so the save at the end writes it, and Redo has something to give back.
constexpr const char* kNoteUndone = "'q'\nShift+Backspace";

// Script lines from `keys` ("NAME" per line, or `type "TEXT"`), from `start`
// seconds on, a tenth of a second apart.
std::string timed(const std::string& keys, double& at) {
    std::istringstream in(keys);
    std::ostringstream out;
    for (std::string line; std::getline(in, line);) {
        if (line.empty()) continue;
        out << at
            << (line.rfind("type ", 0) == 0 || line.rfind("click ", 0) == 0 ||
                        line.rfind("shot ", 0) == 0
                    ? " "
                    : " key ")
            << line << "\n";
        at += 0.1;
    }
    return out.str();
}

// Runs the opening, then `keys`, then Alt+S; the song file's bytes after it.
std::vector<unsigned char> runAndSave(const std::string& keys, std::string* errors = nullptr,
                                      std::string* songPath = nullptr,
                                      TrackerProcess* keep = nullptr) {
    TrackerProcess own;
    TrackerProcess& run = keep ? *keep : own;
    std::filesystem::copy_file(std::string(ZK_SOURCE_DIR) + "/data/demo.zkm", run.path("song.zkm"),
                               std::filesystem::copy_options::overwrite_existing);
    double at = 2.2;
    std::string script = std::string(kOpening) + timed(keys, at);
    script += timed("Alt+'S'", at);
    at += 1;
    script += std::to_string(at) + " quit\n";
    TrackerProcess::Result r = run.run(script, "song.zkm");
    EXPECT_EQ(r.status, 0) << r.errors;
    if (errors) *errors = r.errors;
    if (songPath) *songPath = run.path("song.zkm");
    return apptest::readBytes(run.path("song.zkm"));
}

// Notes and editor keys: the note keys, Backspace (delete previous event),
// Delete, Insert, the period (a note key and "Delete field"), Undo, Redo,
// Ctrl+Z, delete line, clear block.
constexpr const char* kTypedKeys = "type \"zxvbqwe\"\nBackspace\nBackspace\nBackspace\nDelete\n"
                                   "Insert\n'.'\nShift+Backspace\nCtrl+'Y'\nCtrl+'Z'\n"
                                   "Alt+Delete\nCtrl+Delete\n";

TEST(EditorKeysRun, KeysTypedIntoAModalBoxLeaveTheSongByteForByte) {
    const std::vector<unsigned char> baseline = runAndSave(kNoteUndone);
    ASSERT_GT(baseline.size(), 1000u);
    struct Case {
        const char* name;
        std::string open, close;
        bool songChanges;
    } cases[] = {
        // Without a box the same keys do edit: the comparison can fail.
        {"no box", "", "", true},
        {"main menu", "Esc", "Esc", false},
        // "No" to the question about the modified song; the load dialog opens.
        {"load dialog", "Ctrl+'O'\n'n'", "Esc", false},
        {"save dialog", "Esc\nDown\nDown\nEnter", "Esc", false},
        {"lose-song question", "Alt+'L'", "Esc", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string errors;
        const std::vector<unsigned char> saved = runAndSave(
            std::string(kNoteUndone) + "\n" + c.open + "\n" + kTypedKeys + c.close, &errors);
        ASSERT_FALSE(saved.empty()) << errors;
        EXPECT_EQ(saved != baseline, c.songChanges) << errors;
    }
}

struct Song {
    host::HeadlessPc pc;
    kvb::Module* m = nullptr;
    explicit Song(const std::string& path) {
        kvb::u8 format = 0;
        m = kvb::LoadModule(path, &format);
    }
    ~Song() {
        if (m) kvb::destroyModule(m);
    }
    const kvb::PatternEvent& at(int track, int row) const {
        return kvb::eventAt(*m, m->patterns[m->orders[0].pattern], kvb::u32(row), kvb::u32(track));
    }
};

bool emptyEvent(const kvb::PatternEvent& e) {
    return e.note == kvb::NOTE_NONE && e.instrument == 0 && e.leftCommand == 0 &&
           e.rightCommand == 0 && e.leftParameter == 0 && e.rightParameter == 0;
}

bool sameEvent(const kvb::PatternEvent& a, const kvb::PatternEvent& b) {
    return a.note == b.note && a.instrument == b.instrument && a.leftCommand == b.leftCommand &&
           a.rightCommand == b.rightCommand && a.leftParameter == b.leftParameter &&
           a.rightParameter == b.rightParameter;
}

// Ctrl+L twice marks every track of the demo's first pattern; Shift+Delete
// cuts it: 6 tracks x 64 rows x 6 records, more than a fixed journal of 2048.
constexpr const char* kCutWholePattern = "Ctrl+'L'\nCtrl+'L'\nShift+Delete";
// The Redo button, right of Undo in the editor's top row where the window
// opens.
constexpr const char* kRedoButton = "click 534 233";

TEST(EditorKeysRun, AWholePatternCutUndoesRedoesAndKeepsTheEditBeforeIt) {
    TrackerProcess baseRun, undoRun, redoRun, chainRun;
    std::string basePath, undoPath, redoPath, chainPath, errors;
    const std::vector<unsigned char> baseline =
        runAndSave(kNoteUndone, &errors, &basePath, &baseRun);
    ASSERT_GT(baseline.size(), 1000u) << errors;

    // Cut, then Undo twice: the cut and the note before it are both undone.
    const std::vector<unsigned char> undone =
        runAndSave(std::string("'q'\n") + kCutWholePattern +
                       "\nshot cut.png\nShift+Backspace\nshot undone.png\nCtrl+'Z'",
                   &errors, &undoPath, &undoRun);
    EXPECT_EQ(undone, baseline) << errors;

    // Both undone, then both redone (Ctrl+Y, the button, Shift+Ctrl+Z: the
    // third has nothing left): the first pattern is empty, the note too.
    runAndSave(std::string("'q'\n") + kCutWholePattern + "\nCtrl+'Z'\nCtrl+'Z'\nCtrl+'Y'\n" +
                   kRedoButton + "\nshot redone.png\nShift+Ctrl+'Z'",
               &errors, &redoPath, &redoRun);
    {
        Song base(basePath), redone(redoPath);
        ASSERT_NE(base.m, nullptr);
        ASSERT_NE(redone.m, nullptr) << errors;
        ASSERT_EQ(redone.m->patternCount, base.m->patternCount);
        const int first = base.m->orders[0].pattern;
        int filled = 0;
        for (int row = 0; row <= base.m->patterns[first].lastRow; ++row)
            for (int t = 0; t < base.m->trackCount; ++t) {
                EXPECT_TRUE(emptyEvent(redone.at(t, row))) << t << "," << row;
                filled += !emptyEvent(base.at(t, row));
            }
        EXPECT_GT(filled, 6);
        // The other patterns are as they were.
        for (int p = 0; p < base.m->patternCount; ++p) {
            if (p == first) continue;
            const kvb::Pattern &a = base.m->patterns[p], &b = redone.m->patterns[p];
            ASSERT_EQ(a.lastRow, b.lastRow);
            for (int row = 0; row <= a.lastRow; ++row)
                for (int t = 0; t < base.m->patternWidth; ++t)
                    EXPECT_TRUE(sameEvent(kvb::eventAt(*base.m, a, row, t),
                                          kvb::eventAt(*redone.m, b, row, t)))
                        << p << ":" << t << "," << row;
        }
    }

    // An edit after the Undo (a note on row 4, back on the first track) ends
    // the chain: Ctrl+Y redoes nothing.
    runAndSave(std::string("'q'\n") + kCutWholePattern +
                   "\nCtrl+'Z'\nCtrl+PgUp\nHome\nDown\nDown\nDown\nDown\n'w'\nCtrl+'Y'",
               &errors, &chainPath, &chainRun);
    {
        Song base(basePath), chained(chainPath);
        ASSERT_NE(chained.m, nullptr) << errors;
        const int rows = base.m->patterns[base.m->orders[0].pattern].lastRow + 1;
        for (int row = 0; row < rows; ++row)
            for (int t = 0; t < base.m->trackCount; ++t) {
                if (t == 0 && (row == 2 || row == 4)) {
                    EXPECT_NE(chained.at(t, row).note, kvb::NOTE_NONE) << row;
                    continue;
                }
                EXPECT_TRUE(sameEvent(chained.at(t, row), base.at(t, row))) << t << "," << row;
            }
    }
}

} // namespace

namespace {

using apptest::TrackerProcess;

// The load dialog opens with the keyboard in its name field: a name typed at
// once replaces the mask, and Enter loads that file.
TEST(EditorKeysRun, ANameTypedAsTheLoadDialogOpensIsTheFileLoaded) {
    TrackerProcess run;
    const std::string demo = std::string(ZK_SOURCE_DIR) + "/data/demo.zkm";
    std::filesystem::copy_file(demo, run.path("song.zkm"));
    std::filesystem::copy_file(demo, run.path("other.zkm"));
    const std::string script = "0.5 key Enter\n1.0 key Enter\n1.2 key F8\n"
                               "1.4 key Ctrl+'O'\n1.6 type \"other.zkm\"\n2.0 key Enter\n"
                               "2.4 key F8\n2.6 key F2\n2.8 key Ctrl+PgUp\n3.0 key Space\n"
                               "3.2 key 'q'\n3.4 key Ctrl+'S'\n4.0 quit\n";
    TrackerProcess::Result r = run.run(script, "song.zkm");
    EXPECT_EQ(r.status, 0) << r.errors;
    const std::vector<unsigned char> original = apptest::readBytes(demo);
    EXPECT_EQ(apptest::readBytes(run.path("song.zkm")), original);
    const std::vector<unsigned char> other = apptest::readBytes(run.path("other.zkm"));
    EXPECT_FALSE(other.empty());
    EXPECT_NE(other, original) << "the note went into the loaded file, saved with Ctrl+S";
}

} // namespace
