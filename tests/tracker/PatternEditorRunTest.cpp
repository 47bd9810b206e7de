// The real program, driven by a script: a melody and an effect typed into
// the pattern editor are in the song it saves.
#include "TrackerProcess.h"

#include <filesystem>

#include "host/Headless.h"
#include "sound/Module.h"
#include "sound/formats/FormatTables.h"

#include <gtest/gtest.h>

namespace {

using apptest::TrackerProcess;

TEST(PatternEditorRun, AMelodyTypedWithTheNoteKeysIsSavedWithTheSong) {
    TrackerProcess run;
    const std::string script =
        "0.5 key Enter\n1.0 key Enter\n"     // past the welcome boxes
        "1.2 key F8\n1.4 key F2\n"           // stop the demo, open the editor
        "1.6 key Ctrl+PgUp\n1.8 key Space\n" // row 0, edit mode on
        "2.0 key 'q'\n2.2 key 'w'\n2.4 key 'e'\n2.6 key 'r'\n2.8 key 't'\n2.9 key Enter\n"
        "3.0 key Ctrl+PgUp\n3.1 key Right\n3.2 key Right\n3.3 key Right\n3.4 type \"a\"\n"
        "3.5 key Ctrl+PgUp\n3.6 key Right\n3.7 type \"4\"\n3.75 key Ctrl+PgUp\n3.8 key Right\n3.9 "
        "type \"2\"\n"
        // Alt+S saves over the file the song came from.
        "4.5 key Alt+'S'\n6 quit\n";
    std::filesystem::copy_file(std::string(ZK_SOURCE_DIR) + "/data/demo.zkm", run.path("song.zkm"));
    TrackerProcess::Result r = run.run(script, "song.zkm");
    EXPECT_EQ(r.status, 0) << r.errors;
    host::HeadlessPc pc;
    kvb::u8 format = 0;
    kvb::Module* m = kvb::LoadModule(run.path("song.zkm"), &format);
    ASSERT_NE(m, nullptr) << r.errors;
    EXPECT_EQ(format, kvb::FORMAT_ZKM);
    ASSERT_GE(m->patternCount, 1);
    const kvb::Pattern& p = m->patterns[m->orders[0].pattern];
    const kvb::u8 notes[] = {48, 50, 52, 53, 55, kvb::NOTE_OFF};
    for (int row = 0; row < 6; ++row) {
        const kvb::PatternEvent& e = kvb::eventAt(*m, p, kvb::u32(row), 0);
        EXPECT_EQ(e.note, notes[row]) << row;
        EXPECT_EQ(e.instrument, row < 5 ? 1 : 0) << row;
    }
    const kvb::PatternEvent& first = kvb::eventAt(*m, p, 0, 0);
    EXPECT_EQ(first.leftCommand, 10); // A
    EXPECT_EQ(first.leftParameter, 0x42);
    kvb::destroyModule(m);
}

} // namespace
