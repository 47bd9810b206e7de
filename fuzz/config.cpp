// Fuzz target: the configuration file reader. What it reads, written back
// and read again, is what it read.
#include "tracker/common/Config.h"
#include "fuzz/FuzzFiles.h"

#include <cstring>
#include <vector>

// Puts the input in the scratch folder as a host file, then reads, rewrites and rereads it through
// its DOS path. The checks compare the two readings with each other and not with the input, so
// malformed bytes pass if what was made of them survives the round trip.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    zkfuzz::ensureMachine();
    const std::string host = zkfuzz::scratchFolder() + "ZKTRACK.CFG";
    if (!zkfuzz::writeFile(host, data, size)) return 0;
    const std::string path = zkfuzz::dosPathOf(host);
    std::vector<zk::ConfigWindow> windows;
    zk::Config config = zk::readConfigFile(path, &windows);
    zkfuzz::require(zk::writeConfigFile(path, config, windows), "the configuration is written");
    std::vector<zk::ConfigWindow> again;
    zk::Config reread = zk::readConfigFile(path, &again);
    gui::u8 a[zk::kConfigRecordSize] = {}, b[zk::kConfigRecordSize] = {};
    config.store(a);
    reread.store(b);
    zkfuzz::require(std::memcmp(a, b, sizeof a) == 0, "the record reads back as written");
    // Windows found in the input are expected back only when rememberWindows is set; otherwise the
    // second list must be empty.
    zkfuzz::require(again.size() == (config.rememberWindows ? windows.size() : 0),
                    "the window list reads back whole");
    for (std::size_t i = 0; i < again.size(); ++i)
        zkfuzz::require(again[i].kind == windows[i].kind &&
                            std::memcmp(&again[i].rect, &windows[i].rect, sizeof again[i].rect) ==
                                0,
                        "each window reads back as written");
    return 0;
}
