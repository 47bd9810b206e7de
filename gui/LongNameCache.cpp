/*
 * Gives files found by a DOS search their titles, remembering them in one cache file per folder.
 * findFirstWithTitle loads the folder's cache into the entry, and each file found is then looked
 * up by name and time; its title is read from the file itself when the record is missing or out of
 * date. When the search runs out, finish() drops records of vanished files and writes the cache if
 * it changed. A caller that stops early must call endTitledSearch, which closes the search and
 * does the same.
 */
#include "gui/LongNameCache.h"

#include "gui/LongNameFormat.h"
#include "gui/UserFolders.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <unordered_set>

namespace gui {

namespace {

// The signature is the text followed by an end-of-file mark, 35 bytes.
constexpr char kSignature[] = "Korvantrisel Longs Names Directory\x1A";
constexpr u32 kSignatureSize = 35;
// sizeof counts the terminating zero, which is not part of the signature.
static_assert(sizeof kSignature - 1 == kSignatureSize);
constexpr const char* kTemporaryName = "LONGNAME.$$$";
constexpr const char* kTitlesFolder = "\\titles";

// Built byte by byte, so the file is little-endian and needs no alignment: 34 12 in hex reads as
// 0x1234.
u16 get16(const u8* p) {
    return u16(p[0] | p[1] << 8);
}
u32 get32(const u8* p) {
    return u32(p[0]) | u32(p[1]) << 8 | u32(p[2]) << 16 | u32(p[3]) << 24;
}
void put16(u8* p, u16 v) {
    p[0] = u8(v);
    p[1] = u8(v >> 8);
}
void put32(u8* p, u32 v) {
    for (int i = 0; i < 4; ++i)
        p[i] = u8(v >> (8 * i));
}

// Names fill up to 12 bytes, and a full 8.3 name such as ABCDEFGH.MOD has no terminating zero, so
// the comparison stops at 12.
bool sameName(const char* a, const char* b) {
    for (int i = 0; i < 12; ++i) {
        int ca = std::toupper(static_cast<unsigned char>(a[i]));
        int cb = std::toupper(static_cast<unsigned char>(b[i]));
        if (ca != cb) return false;
        if (ca == 0) return true;
    }
    return true;
}

// Zero padding marks the end of a short text; one that fills the field has no terminator and is
// read back through fieldLength.
void copyField(char* field, std::size_t size, const std::string& text) {
    std::memset(field, 0, size);
    std::memcpy(field, text.data(), std::min(size, text.size()));
}

std::string directoryOf(const std::string& mask) {
    // The separator is kept, so a file name can be appended directly: "C:\SONGS\*.MOD" gives
    // "C:\SONGS\", and a bare "*.MOD" gives an empty string for the current directory.
    std::size_t cut = mask.find_last_of("\\:");
    return cut == std::string::npos ? std::string() : mask.substr(0, cut + 1);
}

} // namespace

LongNameCache::LongNameCache(std::string directory)
    : directory_(std::move(directory)), cacheFile_(cacheFileFor(directory_)) {}

std::string LongNameCache::cacheFileFor(const std::string& directory) {
    std::string root = userCacheFolder();
    // The folder by its own long names, so the mirror does not depend on
    // aliases that change when other files arrive.
    std::string folder = pc::dos::longPath(directory.empty() ? "." : directory);
    // An empty result means no cache file: load() then reads nothing and finish() writes nothing,
    // while titles still come from the files.
    if (root.empty() || folder.size() < 3) return "";
    if (folder.back() == '\\') folder.pop_back();
    return root + kTitlesFolder + "\\" + folder[0] + folder.substr(2) + "\\" + kFileName;
}

void LongNameCache::load() {
    records_.clear();
    changed_ = false;
    if (cacheFile_.empty()) return;
    pc::dos::Handle h = pc::dos::open(cacheFile_, pc::dos::OpenMode::Read);
    if (h < 0) return;
    u8 header[kHeaderSize];
    // The header holds the signature, the version at byte 35 and the record count at 37. If a
    // check fails the cache stays empty and titles are read afresh.
    bool ok = pc::dos::read(h, header, kHeaderSize) == pc::i32(kHeaderSize) &&
              std::memcmp(header, kSignature, kSignatureSize) == 0 &&
              get16(header + 35) < kFirstUnreadVersion;
    if (ok) {
        // The stated count is only a claim: never read past what the file holds.
        u32 count = get32(header + 37);
        pc::i32 length = pc::dos::fileLength(h);
        u32 room = length > pc::i32(kHeaderSize) ? (u32(length) - kHeaderSize) / kRecordSize : 0;
        count = std::min(count, room);
        records_.reserve(count);
        std::unordered_set<std::string> names;
        u8 raw[kRecordSize];
        for (u32 i = 0; i < count; ++i) {
            if (pc::dos::read(h, raw, kRecordSize) != pc::i32(kRecordSize)) break;
            // A damaged record whose name could name no file of the folder
            // (".", "..", a path), or names one a record before it named, is
            // left out, or it would be kept for ever.
            std::string name(reinterpret_cast<const char*>(raw),
                             fieldLength(reinterpret_cast<const char*>(raw), 12));
            if (name == "." || name == ".." || name.find_first_of("\\/:") != std::string::npos)
                continue;
            // Capitals serve the duplicate test, matching sameName, which ignores case; the record
            // keeps the name as stored.
            for (char& c : name)
                c = char(std::toupper(static_cast<unsigned char>(c)));
            if (!names.insert(name).second) continue;
            Record r;
            std::memcpy(r.name, raw, 12);
            std::memcpy(r.title, raw + 12, 32);
            r.time = get16(raw + 44);
            r.seen = 0;
            records_.push_back(r);
        }
    }
    pc::dos::close(h);
}

// The pointer is valid until records_ grows or is erased from.
LongNameCache::Record* LongNameCache::find(const char* name) {
    for (Record& r : records_)
        if (sameName(r.name, name)) return &r;
    return nullptr;
}

std::string LongNameCache::titleFor(const pc::dos::FindData& file) {
    char name[12] = {};
    std::memcpy(name, file.name, fieldLength(file.name, 12));
    // The cache's own file gets neither a title nor a record.
    if (sameName(name, kFileName)) return {};
    Record* record = find(name);
    if (record) {
        // Set even when the time differs, since the file is known to exist and finish() need not
        // ask the disk.
        record->seen = 1;
        if (record->time == file.time)
            return std::string(record->title, fieldLength(record->title, 32));
    }
    std::string title = readFileTitle(directory_ + file.name);
    if (!record) {
        // Grow in steps of 16 records, as the cache files are small.
        if (records_.size() == records_.capacity()) records_.reserve(records_.size() + 16);
        records_.emplace_back();
        record = &records_.back();
        std::memcpy(record->name, name, 12);
    }
    // The record holds at most 32 characters, while this first call returns the title uncut; a
    // caller that wants the same text each time cuts it, as listFolder does.
    copyField(record->title, sizeof record->title, title);
    record->time = file.time;
    record->seen = 1;
    changed_ = true;
    return title;
}

bool LongNameCache::finish() {
    std::size_t before = records_.size();
    records_.erase(std::remove_if(records_.begin(), records_.end(),
                                  [&](const Record& r) {
                                      // A search may cover just part of the folder, so being
                                      // unseen is not enough to drop a record: after "*.MOD", the
                                      // record of an .XM file goes only if that file no longer
                                      // exists.
                                      if (r.seen) return false;
                                      std::string name(r.name, fieldLength(r.name, 12));
                                      return name.empty() || !pc::dos::exists(directory_ + name);
                                  }),
                   records_.end());
    if (records_.size() != before) changed_ = true;
    // Clears the marks for a further search with the same cache.
    for (Record& r : records_)
        r.seen = 0;
    if (!changed_ || cacheFile_.empty()) return true;
    bool ok = write();
    // After a failed write the flag stays set, so another finish() tries again.
    if (ok) changed_ = false;
    return ok;
}

bool LongNameCache::write() const {
    // Written beside the old cache and swapped in, so a failed write keeps it.
    if (cacheFile_.empty()) return false;
    std::string folder = cacheFile_.substr(0, cacheFile_.rfind('\\'));
    // The mirrored folder may not exist yet when a directory is cached for the first time.
    if (!makeFolders(folder)) return false;
    std::string temporary = folder + "\\" + kTemporaryName;
    const std::string& target = cacheFile_;
    pc::dos::Handle h = pc::dos::open(temporary, pc::dos::OpenMode::Create);
    if (h < 0) return false;
    std::vector<u8> bytes(kHeaderSize + kRecordSize * records_.size(), 0);
    std::memcpy(bytes.data(), kSignature, kSignatureSize);
    put16(bytes.data() + 35, kVersion);
    put32(bytes.data() + 37, u32(records_.size()));
    u8* p = bytes.data() + kHeaderSize;
    for (const Record& r : records_) {
        std::memcpy(p, r.name, 12);
        std::memcpy(p + 12, r.title, 32);
        put16(p + 44, r.time);
        p[46] = 0;
        p += kRecordSize;
    }
    bool ok = pc::dos::write(h, bytes.data(), u32(bytes.size())) == pc::i32(bytes.size());
    // close comes first in the expression so that the handle is released after a failed write too;
    // a failing close also counts as failure.
    ok = pc::dos::close(h) && ok;
    if (!ok) {
        pc::dos::remove(temporary);
        return false;
    }
    // The DOS rename does not replace an existing file, so the old cache has to go first.
    if (pc::dos::exists(target)) pc::dos::remove(target);
    return pc::dos::rename(temporary, target);
}

namespace {

void fillTitle(TitledEntry& entry) {
    // Directories and volume labels have no contents to take a title from.
    bool isFile = (entry.find.attributes & (pc::dos::kDirectory | pc::dos::kVolumeLabel)) == 0;
    entry.title = isFile ? entry.cache->titleFor(entry.find) : std::string();
}

// The search has ended (DOS closed it): the cache goes back to disk.
void finishSearch(TitledEntry& entry) {
    entry.cache->finish();
    // Dropping the cache also marks the entry as ended: findNextWithTitle then returns false and
    // endTitledSearch does nothing.
    entry.cache.reset();
    entry.title.clear();
}

} // namespace

bool findFirstWithTitle(const std::string& mask, u8 attributes, TitledEntry& entry) {
    entry.cache = std::make_shared<LongNameCache>(directoryOf(mask));
    entry.cache->load();
    entry.title.clear();
    if (!pc::dos::findFirst(mask, attributes, entry.find)) {
        // Done even when nothing matched, so that records of deleted files still leave the cache.
        finishSearch(entry);
        return false;
    }
    fillTitle(entry);
    return true;
}

bool findNextWithTitle(TitledEntry& entry) {
    if (!entry.cache) return false;
    if (!pc::dos::findNext(entry.find)) {
        finishSearch(entry);
        return false;
    }
    fillTitle(entry);
    return true;
}

void endTitledSearch(TitledEntry& entry) {
    if (!entry.cache) return;
    // Closed before the cache is finished; a search that ran out by itself does not come this way,
    // as its cache is already gone.
    pc::dos::findClose(entry.find);
    finishSearch(entry);
}

} // namespace gui
