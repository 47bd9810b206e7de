// A module dropped on the tracker's window (the host's drop event, fed by
// the script as a person's drop would arrive) loads as the Load command
// loads it.
#include "tracker/SongShots.h"
#include "tracker/TrackerProcess.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

namespace {

using apptest::titleBar;
using apptest::TrackerProcess;

TEST(DropRun, AModuleDroppedOnTheWindowLoadsAsFromTheCommandLine) {
    TrackerProcess run;
    // The demo under another name, so that the panel shows which song is in.
    std::vector<unsigned char> song = apptest::demoNamed("A song dropped here!");
    ASSERT_FALSE(song.empty());
    std::ofstream(run.path("dropped.zkm"), std::ios::binary)
        .write(reinterpret_cast<const char*>(song.data()), std::streamsize(song.size()));

    const std::string boxes = "0.5 key Enter\n1.0 key Enter\n";
    TrackerProcess::Result r = run.run(boxes + "1.5 drop " + run.path("dropped.zkm") +
                                       "\n2.5 shot dropped.png\n3.0 quit\n");
    ASSERT_EQ(r.status, 0) << r.errors;
    r = run.run(boxes + "2.5 shot named.png\n3.0 quit\n", "'" + run.path("dropped.zkm") + "'");
    ASSERT_EQ(r.status, 0) << r.errors;
    r = run.run(boxes + "2.5 shot demo.png\n3.0 quit\n");
    ASSERT_EQ(r.status, 0) << r.errors;

    std::vector<pc::u8> dropped = titleBar(run.path("dropped.png"));
    ASSERT_FALSE(dropped.empty());
    EXPECT_EQ(dropped, titleBar(run.path("named.png"))) << "the dropped song is the one shown";
    EXPECT_NE(dropped, titleBar(run.path("demo.png"))) << "not the demo any more";
}

TEST(DropRun, ABadDropLineStopsTheScript) {
    TrackerProcess run;
    TrackerProcess::Result r = run.run("0.5 drop\n");
    EXPECT_EQ(r.status, 2);
    EXPECT_NE(r.errors.find("line 1"), std::string::npos) << r.errors;
}

} // namespace
