// The configuration's default module folder ("Modules" on the Files page):
// the module dialogs open there first.
#include "tracker/SongShots.h"
#include "tracker/TrackerProcess.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

using apptest::titleBar;
using apptest::TrackerProcess;

// The record follows the file's 36-byte header; the folder is 80 bytes of
// text at 50 in it.
constexpr std::size_t kModuleDirectoryAt = 36 + 50;

void setModuleDirectory(TrackerProcess& run, const std::string& folder) {
    std::vector<unsigned char> file = apptest::readBytes(run.path("zktrack.CFG"));
    ASSERT_GE(file.size(), kModuleDirectoryAt + 80);
    std::fill(file.begin() + kModuleDirectoryAt, file.begin() + kModuleDirectoryAt + 80, 0);
    std::copy(folder.begin(), folder.end(), file.begin() + kModuleDirectoryAt);
    std::ofstream(run.path("zktrack.CFG"), std::ios::binary)
        .write(reinterpret_cast<const char*>(file.data()), std::streamsize(file.size()));
}

TEST(ModuleDirectoryRun, TheLoadDialogOpensFirstInTheConfiguredFolder) {
    TrackerProcess run;
    // The demo under another name in a folder of its own.
    std::vector<unsigned char> song = apptest::demoNamed("Song in its folder!!");
    ASSERT_FALSE(song.empty());
    std::filesystem::create_directory(run.path("SONGS"));
    std::ofstream(run.path("SONGS/HERE.ZKM"), std::ios::binary)
        .write(reinterpret_cast<const char*>(song.data()), std::streamsize(song.size()));

    TrackerProcess::Result r = run.run("0.5 key Enter\n1.0 key Enter\n1.5 quit\n");
    ASSERT_EQ(r.status, 0) << r.errors;
    run.keepConfiguration = true;
    // Load (Ctrl+O), the file's bare name, Enter.
    const std::string load =
        "0.5 key Ctrl+'O'\n1.0 type \"HERE.ZKM\"\n1.5 key Enter\n2.5 shot loaded.png\n";
    setModuleDirectory(run, "SONGS");
    r = run.run(load + "3.0 quit\n");
    ASSERT_EQ(r.status, 0) << r.errors;
    std::filesystem::rename(run.path("loaded.png"), run.path("inFolder.png"));
    r = run.run("1.0 shot named.png\n1.5 quit\n", "SONGS/HERE.ZKM");
    ASSERT_EQ(r.status, 0) << r.errors;
    // Without the setting the dialog opens in the program's folder, where
    // no such file is.
    setModuleDirectory(run, "");
    r = run.run(load + "3.0 key Enter\n3.5 key Esc\n4.0 quit\n"); // the error, the dialog
    ASSERT_EQ(r.status, 0) << r.errors;

    std::vector<pc::u8> loaded = titleBar(run.path("inFolder.png"));
    ASSERT_FALSE(loaded.empty());
    EXPECT_EQ(loaded, titleBar(run.path("named.png"))) << "the song in the folder is in";
    EXPECT_NE(loaded, titleBar(run.path("loaded.png")));
}

} // namespace
