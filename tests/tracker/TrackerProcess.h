// The tracker as a separate process driven by a script (ZK_SCRIPT), in a
// directory of its own: the binary is linked there so that its configuration
// file lies beside it and runs do not see each other's settings. Each run
// starts without a configuration unless `keepConfiguration` is set.
#pragma once

#include "zkplay/ZkplayRun.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <unistd.h>

namespace apptest {

inline std::string trackerBinary() {
    const char* dir = std::getenv("ZK_BINARY_DIR");
    return std::string(dir ? dir : ZK_BINARY_DIR) + "/bin/zktrack";
}

inline std::vector<unsigned char> readBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<unsigned char>(std::istreambuf_iterator<char>(in), {});
}

inline std::string readText(const std::string& path) {
    std::vector<unsigned char> b = readBytes(path);
    return std::string(b.begin(), b.end());
}

class TrackerProcess {
  public:
    TrackerProcess() {
        // A name that fits 8.3, which DOS shows as it is: a long one has an
        // alias (ZKTRAC~3) that names another folder as soon as other runs
        // make or remove folders beside it.
        std::string name = (std::filesystem::temp_directory_path() / "ZRXXXXXX").string();
        if (!::mkdtemp(name.data())) {
            ADD_FAILURE() << "cannot make a folder for the run: " << name;
            return;
        }
        dir_ = name;
        std::filesystem::create_symlink(trackerBinary(), dir_ / "zktrack");
    }
    ~TrackerProcess() {
        std::error_code ec;
        if (!dir_.empty()) std::filesystem::remove_all(dir_, ec);
    }
    TrackerProcess(const TrackerProcess&) = delete;
    TrackerProcess& operator=(const TrackerProcess&) = delete;

    std::string path(const std::string& name) const { return (dir_ / name).string(); }
    const std::filesystem::path& dir() const { return dir_; }

    struct Result {
        int status = -1; // exit code, or -1 when the process did not exit normally
        std::string out, errors;
    };

    // Runs the script (its text) with arguments (words, a part in single
    // quotes kept whole) and extra environment assignments ("ZK_CARDS=gus
    // ..."); the process starts in the run's directory, its sound goes to
    // sound.wav there.
    Result run(const std::string& script, const std::string& arguments = "",
               const std::string& environment = "") {
        // Every run is a first start unless the test wants the last one's
        // configuration kept.
        if (!keepConfiguration) {
            std::error_code ec;
            std::filesystem::remove(dir_ / "zktrack.CFG", ec);
            std::filesystem::remove(dir_ / ".config" / "zktrack" / "zktrack.CFG", ec);
        }
        std::ofstream(path("script.txt")) << script;
        zkplaytest::Start s;
        s.program = "./zktrack";
        s.arguments = zkplaytest::words(arguments);
        s.folder = dir_.string();
        s.environment = {{"HOME", dir_.string()},     {"XDG_CONFIG_HOME", ""},
                         {"XDG_DATA_HOME", ""},       {"XDG_CACHE_HOME", ""},
                         {"ZK_SCRIPT", "script.txt"}, {"ZK_AUDIO", "wav:sound.wav"}};
        for (const std::string& w : zkplaytest::words(environment)) {
            std::size_t equals = w.find('=');
            EXPECT_NE(equals, std::string::npos) << "not NAME=VALUE: " << w;
            if (equals != std::string::npos)
                s.environment.emplace_back(w.substr(0, equals), w.substr(equals + 1));
        }
        zkplaytest::Outcome o = zkplaytest::run(s);
        Result r;
        r.status = o.code;
        r.out = o.out;
        r.errors = o.err;
        return r;
    }

    bool keepConfiguration = false;

  private:
    std::filesystem::path dir_;
};

} // namespace apptest
