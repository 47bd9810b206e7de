// Fuzz target: the title cache of a folder and the titles read from files.
// The bytes are the folder's cache file and, under names of every kind the
// lists show titles for, the files themselves; a listing reads both and
// writes the cache back.
#include "fuzz/FuzzFiles.h"
#include "gui/LongNameCache.h"
#include "gui/LongNameFormat.h"

#include <cstdlib>
#include <filesystem>
#include <string>

namespace {

constexpr const char* kNames[] = {"SONG.MOD", "SONG.S3M", "SONG.XM",  "SONG.ZKM", "SONG.ZKI",
                                  "SONG.XI",  "SONG.ZKS", "SONG.WAV", "SONG.IFF", "NOEXT"};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    zkfuzz::ensureMachine();
    static const std::string root = [] {
        std::string r = zkfuzz::scratchFolder() + "titles/";
        ::setenv("XDG_CACHE_HOME", (r + "cache").c_str(), 1);
        std::filesystem::create_directories(r + "music");
        return r;
    }();
    const std::string music = root + "music";
    for (const char* name : kNames)
        zkfuzz::writeFile(music + "/" + name, data, size);
    const std::string folder = zkfuzz::dosPathOf(music) + "\\";
    const std::string cache = gui::LongNameCache::cacheFileFor(folder);
    zkfuzz::require(!cache.empty(), "the folder has a cache file");
    // The cache's DOS path back to the host's, to lay the bytes there.
    std::string hostCache = cache.substr(2);
    for (char& c : hostCache)
        if (c == '\\') c = '/';
    std::filesystem::create_directories(std::filesystem::path(hostCache).parent_path());
    zkfuzz::writeFile(hostCache, data, size);

    for (int pass = 0; pass < 2; ++pass) {
        gui::TitledEntry entry;
        for (bool found = gui::findFirstWithTitle(folder + "*.*", 0, entry); found;
             found = gui::findNextWithTitle(entry))
            zkfuzz::require(entry.title.size() <= 32, "a title holds at most 32 characters");
    }
    gui::LongNameCache written(folder);
    written.load();
    if (written.records().size() > std::size(kNames))
        for (const gui::LongNameCache::Record& r : written.records())
            std::fprintf(stderr, "record \"%.12s\": %s\n", r.name,
                         pc::dos::exists(folder + std::string(r.name, gui::fieldLength(r.name, 12)))
                             ? "exists"
                             : "gone");
    zkfuzz::require(written.records().size() <= std::size(kNames),
                    "the cache written back holds only the folder's files");
    return 0;
}
