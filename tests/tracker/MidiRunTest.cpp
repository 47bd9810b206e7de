// The real program with a MIDI keyboard: bytes fed to the Sound Blaster 16's
// MIDI port by the script (as the host's sequencer feeds them) are notes in
// the song it saves, while the card plays on the same interrupt line.
#include "TrackerProcess.h"

#include "host/Headless.h"
#include "sound/Module.h"
#include "sound/formats/FormatTables.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace {

using apptest::TrackerProcess;

TEST(MidiRun, NotesPlayedOnAMidiKeyboardAreSavedWithTheSong) {
    TrackerProcess run;
    const std::string script =
        "0.5 key Enter\n1.0 key Enter\n"                    // past the welcome boxes
        "1.2 key F8\n1.4 key F2\n"                          // stop the demo, open the editor
        "1.6 key Ctrl+PgUp\n1.8 key Space\n"                // row 0, edit mode on
        "2.0 midi 90 3C 64\n2.1 midi 80 3C 00\n"            // C-4
        "2.2 midi 90 3E 50\n2.3 midi 3E 00\n"               // D-4, its note-off by running status
        "2.4 midi 91 40 7F\n2.45 midi F8\n2.5 midi 40 00\n" // E-4 on channel 2, a clock between
        "2.6 midi B0 07 64 C0 05\n"                   // a controller and a program change: no note
        "2.7 midi 90 43 64 80 43 00 90 45 64 45 00\n" // G-4 and A-4 in one burst
        "3.5 key Alt+'S'\n5 quit\n";
    std::filesystem::copy_file(std::string(ZK_SOURCE_DIR) + "/data/demo.zkm", run.path("song.zkm"));
    TrackerProcess::Result r = run.run(script, "song.zkm");
    EXPECT_EQ(r.status, 0) << r.errors;
    host::HeadlessPc pc;
    kvb::u8 format = 0;
    kvb::Module* m = kvb::LoadModule(run.path("song.zkm"), &format);
    ASSERT_NE(m, nullptr) << r.errors;
    const kvb::Pattern& p = m->patterns[m->orders[0].pattern];
    const kvb::u8 notes[] = {48, 50, 52, 55, 57};
    for (int row = 0; row < 5; ++row) {
        const kvb::PatternEvent& e = kvb::eventAt(*m, p, kvb::u32(row), 0);
        EXPECT_EQ(e.note, notes[row]) << row;
        EXPECT_EQ(e.instrument, 1) << row;
    }
    kvb::destroyModule(m);
}

TEST(MidiRun, ABadMidiLineStopsTheScript) {
    TrackerProcess run;
    for (const char* line : {"0.5 midi\n", "0.5 midi 100\n", "0.5 midi 9G\n"}) {
        SCOPED_TRACE(line);
        TrackerProcess::Result r = run.run(line);
        EXPECT_EQ(r.status, 2);
        EXPECT_NE(r.errors.find("line 1"), std::string::npos) << r.errors;
    }
}

} // namespace
