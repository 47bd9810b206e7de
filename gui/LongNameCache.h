// The per-directory title cache "LONGNAME.ZK": the titles stored inside the
// files of a directory, kept with the file's modification time so that a
// listing reads a file only when it is new or has changed. The cache files
// live in the user's cache folder, in a tree that mirrors the folders listed,
// never in the folders themselves.
#pragma once

#include "pc/Dos.h"
#include "pc/Types.h"

#include <memory>
#include <string>
#include <vector>

namespace gui {

using pc::u16;
using pc::u32;
using pc::u8;

class LongNameCache {
  public:
    static constexpr const char* kFileName = "LONGNAME.ZK";
    static constexpr u16 kVersion = 256;
    static constexpr u16 kFirstUnreadVersion = 512;
    static constexpr u32 kHeaderSize = 41;
    static constexpr u32 kRecordSize = 47;

    struct Record {
        char name[12] = {};  // 8.3 name, zero-padded, not necessarily terminated
        char title[32] = {}; // zero-padded
        u16 time = 0;        // DOS time field of the file's last change (no date)
        u8 seen = 0;
    };

    // `directory` is the prefix that names files of the directory: "" for the
    // current one, or "C:\SONGS\".
    explicit LongNameCache(std::string directory);

    // Where the cache of a directory is kept ("" when the user has no cache
    // folder: titles are then read afresh every time).
    static std::string cacheFileFor(const std::string& directory);
    const std::string& cacheFile() const { return cacheFile_; }

    // Reads the cache file; a missing, short, foreign or newer file is an
    // empty cache. Records beyond the file's bytes are not trusted.
    void load();
    // The title of a file the listing found: from the cache when its time still
    // matches, else read from the file and recorded.
    std::string titleFor(const pc::dos::FindData& file);
    // End of a listing: drops records of files that are gone and were not seen,
    // and writes the cache back when anything changed. False if writing failed.
    bool finish();

    const std::vector<Record>& records() const { return records_; }
    bool changed() const { return changed_; }

  private:
    Record* find(const char* name);
    bool write() const;

    std::string directory_;
    std::string cacheFile_;
    std::vector<Record> records_;
    bool changed_ = false;
};

// A find-first/find-next search that also fills in each file's title.
struct TitledEntry {
    pc::dos::FindData find;
    std::string title;
    std::shared_ptr<LongNameCache> cache; // lives from the first to the last call
};

// Like the DOS calls; the call that finds nothing more writes the cache back.
bool findFirstWithTitle(const std::string& mask, u8 attributes, TitledEntry& entry);
bool findNextWithTitle(TitledEntry& entry);
// Ends a search early, still writing the cache back.
void endTitledSearch(TitledEntry& entry);

} // namespace gui
