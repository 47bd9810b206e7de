// Fuzz target: the names the instrument library saves under. Whatever an
// instrument is called, its file stays in its folder under an 8.3 name that
// names no file there yet.
#include "tracker/instruments/InstrumentNames.h"
#include "fuzz/FuzzFiles.h"

#include <filesystem>
#include <string>

namespace {

void requireBase(const std::string& base) {
    zkfuzz::require(base.size() <= zk::kFileBaseLength, "a base holds at most 8 characters");
    for (char c : base)
        zkfuzz::require(zk::allowedInFileName(static_cast<unsigned char>(c)),
                        "a base holds only what a file name may");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    zkfuzz::ensureMachine();
    if (size == 0) return 0;
    // The first byte: how many of the names tried first are taken already.
    const int taken = data[0] % 6;
    std::string name(reinterpret_cast<const char*>(data + 1), size - 1);
    name = name.substr(0, name.find('\0'));
    if (name.size() > 64) name.resize(64);

    const std::string base = zk::fileBaseFromName(name.c_str());
    requireBase(base);
    zkfuzz::require(base.find('-') == std::string::npos, "no '-' is taken into a name");

    static const std::string folder = [] {
        std::string f = zkfuzz::scratchFolder() + "library/";
        std::filesystem::create_directories(f);
        return f;
    }();
    for (const auto& e : std::filesystem::directory_iterator(folder))
        std::filesystem::remove_all(e.path());
    // The names tried in turn, the first `taken` of them made as files.
    std::string tried = base.empty() ? "Untitled" : base;
    for (int n = 2; n < 2 + taken; ++n) {
        zkfuzz::writeFile(folder + tried + ".ZKI", data, 0);
        std::string next = zk::numberedBase(tried, n);
        requireBase(next);
        zkfuzz::require(next.size() >= std::to_string(n).size() + 1 &&
                            next.compare(next.size() - std::to_string(n).size(), std::string::npos,
                                         std::to_string(n)) == 0,
                        "a try ends in its number");
        tried = next;
    }
    const std::string directory = zkfuzz::dosPathOf(folder);
    const std::string file = zk::freeFileName(directory, name.c_str(), "ZKI");
    zkfuzz::require(file.size() > 4 && file.compare(file.size() - 4, 4, ".ZKI") == 0,
                    "a name is found, with its extension");
    requireBase(file.substr(0, file.size() - 4));
    zkfuzz::require(!pc::dos::exists(directory + file), "the name is free");
    if (taken == 0) zkfuzz::require(file == tried + ".ZKI", "a free first name is taken");
    return 0;
}
