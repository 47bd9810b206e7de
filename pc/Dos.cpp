// DOS services answered from the host file system. Drive C: is the host's
// root; other drives exist only when mounted (ZK_DRIVE_A=/some/dir or
// mountDrive). A DOS path is resolved element by element against the host
// directories: the exact host name first, then a case-insensitive match, then
// the 8.3 alias the directory listing gives.
#include "pc/Dos.h"

#include "pc/DosNames.h"
#include "pc/Machine.h"

#include <array>
#include <cctype>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <dirent.h>
#include <fcntl.h>
#include <map>
#include <memory>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace pc::dos {

namespace {

constexpr int kDriveCount = 26;
constexpr int kDriveC = 2;
constexpr Handle kFirstHandle = 5; // 0-4 are the standard devices
constexpr int kMaxHandles = 250;
constexpr std::size_t kMaxSearches = 64;
// A current directory ("\..." without the drive) fits a 128-byte path
// buffer with its drive. DOS itself keeps 64 characters, which a host
// directory tree outgrows quickly.
constexpr std::size_t kMaxDosPath = 125;
// Seconds from 1970 to 1980-01-01, the start of DOS time.
constexpr i64 kDosEpoch = 315532800;

struct Drive {
    bool present = false;
    std::string root;             // host directory of the drive's root, no trailing '/'
    std::vector<std::string> cwd; // host names from the root down
};

struct Search {
    std::vector<FindData> entries;
    std::size_t next = 0;
};

struct State {
    bool initialised = false;
    std::array<Drive, kDriveCount> drives{};
    int current = kDriveC;
    std::map<Handle, int> files; // DOS handle -> host descriptor
    Error error = kNoError;
    Failure failure = Failure::None;
    int createFault = 0; // errno values injected by tests
    int writeFault = 0;
    std::map<int, Search> searches;
    int nextSearch = 1;
    std::map<std::string, std::string> defaults; // environment defaults
    bool longNames = true;
};

State& state() {
    static State s;
    return s;
}

std::vector<std::string> splitHost(const std::string& path) {
    std::vector<std::string> out;
    std::string cur;
    for (char c : path) {
        if (c == '/') {
            if (!cur.empty()) out.push_back(cur);
            cur.clear();
        } else {
            cur += c;
        }
    }
    if (!cur.empty()) out.push_back(cur);
    return out;
}

void initialise() {
    State& s = state();
    if (s.initialised) return;
    s.initialised = true;
    s.drives[kDriveC].present = true;
    s.drives[kDriveC].root = "";
    char buffer[PATH_MAX];
    if (::getcwd(buffer, sizeof buffer)) s.drives[kDriveC].cwd = splitHost(buffer);
    // Further drives are host settings: ZK_DRIVE_A=/home/user/floppy.
    for (int d = 0; d < kDriveCount; ++d) {
        if (d == kDriveC) continue;
        std::string name = std::string("ZK_DRIVE_") + char('A' + d);
        if (const char* root = std::getenv(name.c_str())) mountDrive(d, root);
    }
    if (const char* lfn = std::getenv("ZK_LFN")) s.longNames = std::string(lfn) != "0";
}

void yieldFile() {
    if (Machine* m = Machine::current()) m->yield(Yield::File);
}

// In real time the machine keeps running (and the cards keep sounding)
// while a long host transfer blocks; only the system call runs outside.
struct HostTransfer {
    // Not from an interrupt handler: the program must not run beside it.
    Machine* m =
        Machine::current() && !Machine::current()->inInterrupt() ? Machine::current() : nullptr;
    HostTransfer() {
        if (m) m->releaseCpu();
    }
    ~HostTransfer() {
        if (m) m->acquireCpu();
    }
    HostTransfer(const HostTransfer&) = delete;
    HostTransfer& operator=(const HostTransfer&) = delete;
};

ssize_t hostRead(int fd, u8* p, u32 n) {
    HostTransfer t;
    return ::read(fd, p, n);
}

ssize_t hostWrite(int fd, const u8* p, u32 n) {
    HostTransfer t;
    return ::write(fd, p, n);
}

bool fail(Error e) {
    state().error = e;
    state().failure = e == kPathNotFound || e == kInvalidDrive ? Failure::NoSuchFolder
                      : e == kAccessDenied                     ? Failure::NotAllowed
                                                               : Failure::Other;
    return false;
}

Failure failureFromHost(int e) {
    switch (e) {
    case ENOENT:
    case ENOTDIR:
        return Failure::NoSuchFolder;
    case EROFS:
    case EACCES:
        return Failure::ReadOnly;
    case ENOSPC:
    case EDQUOT:
        return Failure::DiskFull;
    case EFBIG: // the process's file-size limit
        return Failure::TooLarge;
    case EPERM:
        return Failure::NotAllowed;
    default:
        return Failure::Other;
    }
}

std::string joinHost(const std::string& root, const std::vector<std::string>& names,
                     std::size_t count) {
    std::string out = root;
    for (std::size_t i = 0; i < count && i < names.size(); ++i)
        out += "/" + names[i];
    return out.empty() ? "/" : out;
}

bool statHost(const std::string& path, struct stat& st) {
    return ::stat(path.c_str(), &st) == 0;
}

bool isDirectory(const std::string& path) {
    struct stat st {};
    return statHost(path, st) && S_ISDIR(st.st_mode);
}

std::vector<std::string> listHost(const std::string& dir) {
    std::vector<std::string> names;
    DIR* d = ::opendir(dir.c_str());
    if (!d) return names;
    while (dirent* e = ::readdir(d)) {
        std::string n = e->d_name;
        if (n != "." && n != "..") names.push_back(n);
    }
    ::closedir(d);
    return names;
}

bool equalNoCase(const std::string& a, const std::string& b) {
    return a.size() == b.size() && upperCase(a) == upperCase(b);
}

// A directory's DOS names, with look-ups by name. Resolving a path and
// checking names one by one would otherwise list and sort a large
// directory for every name.
struct Listing {
    std::vector<NamedEntry> entries;            // in byte order of the host names
    std::map<std::string, std::size_t> byUpper; // upper-cased host name -> first entry
    std::map<std::string, std::size_t> byDos;
    std::map<std::string, std::size_t> byHost;
};

struct CachedListing {
    std::string dir;
    struct timespec changed {};
    std::shared_ptr<const Listing> listing;
};

constexpr std::size_t kCachedListings = 8;
std::vector<CachedListing>& listingCache() {
    static std::vector<CachedListing> cache;
    return cache;
}

// Our own changes drop every cached listing at once.
void forgetListings() {
    listingCache().clear();
}

std::shared_ptr<const Listing> namedListing(const std::string& dir) {
    struct stat st {};
    bool known = ::stat(dir.c_str(), &st) == 0;
    // A directory changed within the last seconds may change again within
    // its timestamp's resolution: it is listed afresh.
    bool settled = known && std::time(nullptr) - st.st_mtim.tv_sec > 2;
    auto& cache = listingCache();
    if (settled) {
        for (const CachedListing& c : cache)
            if (c.dir == dir && c.changed.tv_sec == st.st_mtim.tv_sec &&
                c.changed.tv_nsec == st.st_mtim.tv_nsec)
                return c.listing;
    }
    auto l = std::make_shared<Listing>();
    l->entries = dosNames(listHost(dir));
    for (std::size_t i = 0; i < l->entries.size(); ++i) {
        l->byUpper.emplace(upperCase(l->entries[i].host), i);
        l->byDos.emplace(l->entries[i].dos, i);
        l->byHost.emplace(l->entries[i].host, i);
    }
    if (settled) {
        std::erase_if(cache, [&](const CachedListing& c) { return c.dir == dir; });
        if (cache.size() >= kCachedListings) cache.erase(cache.begin());
        cache.push_back({dir, st.st_mtim, l});
    }
    return l;
}

// The host name in `dir` that a DOS path element names, or "" if none.
std::string findElement(const std::string& dir, const std::string& element) {
    struct stat st {};
    std::string base = dir == "/" ? "" : dir;
    if (::lstat((base + "/" + element).c_str(), &st) == 0) return element;
    auto l = namedListing(dir);
    std::string upper = upperCase(element);
    if (auto it = l->byUpper.find(upper); it != l->byUpper.end())
        return l->entries[it->second].host;
    if (auto it = l->byDos.find(upper); it != l->byDos.end()) return l->entries[it->second].host;
    // A name shown in code page 437: the host's UTF-8 name it stands for.
    std::string host = hostFromOem(element);
    if (host == element) return "";
    if (::lstat((base + "/" + host).c_str(), &st) == 0) return host;
    if (auto it = l->byUpper.find(upperCase(host)); it != l->byUpper.end())
        return l->entries[it->second].host;
    return "";
}

// The DOS name of an existing host entry.
std::string dosNameOf(const std::string& dir, const std::string& host) {
    // An upper-case 8.3 name always keeps its own form (it sorts first among
    // the names that differ from it only in case).
    if (fits83(host) && upperCase(host) == host) return host;
    auto l = namedListing(dir);
    if (auto it = l->byHost.find(host); it != l->byHost.end()) return l->entries[it->second].dos;
    return upperCase(host);
}

struct Resolved {
    int drive = kDriveC;
    std::vector<std::string> names; // host names of the elements
    bool lastExists = false;        // false: the last name is as typed (to be created)
};

// Resolves a DOS path (or a host path as typed). With `allowMissingLast`
// the final element may be absent; every directory above it must exist.
bool resolve(const std::string& input, Resolved& out, bool allowMissingLast) {
    initialise();
    State& s = state();
    out = Resolved{};
    // DOS paths end at their first NUL, as in an ASCIIZ string.
    std::string path = input.substr(0, input.find('\0'));
    if (path.empty()) return fail(kFileNotFound);
    std::vector<std::string> names;
    int drive = s.current;
    bool absolute = false;
    if (path.size() >= 2 && path[1] == ':' && std::isalpha(static_cast<unsigned char>(path[0]))) {
        drive = std::toupper(static_cast<unsigned char>(path[0])) - 'A';
        path = path.substr(2);
    } else if (path[0] == '/') {
        // A host path typed as it is: it names the host's tree, drive C:.
        std::string parent = path.substr(0, path.find_last_of('/') + 1);
        struct stat st {};
        if (::lstat(path.c_str(), &st) == 0 || isDirectory(parent)) drive = kDriveC;
    }
    if (drive < 0 || drive >= kDriveCount || !s.drives[drive].present) return fail(kPathNotFound);
    const Drive& d = s.drives[drive];
    if (!path.empty() && (path[0] == '\\' || path[0] == '/')) absolute = true;
    if (!absolute) names = d.cwd;

    std::vector<std::string> elements;
    std::string cur;
    for (char c : path) {
        if (c == '\\' || c == '/') {
            if (!cur.empty()) elements.push_back(cur);
            cur.clear();
        } else {
            cur += c;
        }
    }
    if (!cur.empty()) elements.push_back(cur);

    bool lastExists = true;
    for (std::size_t i = 0; i < elements.size(); ++i) {
        const std::string& e = elements[i];
        bool last = i + 1 == elements.size();
        if (e == ".") continue;
        if (e == "..") {
            if (!names.empty()) names.pop_back();
            continue;
        }
        std::string dir = joinHost(d.root, names, names.size());
        std::string host = findElement(dir, e);
        if (host.empty()) {
            if (!last) return fail(kPathNotFound);
            if (!allowMissingLast) return fail(kFileNotFound);
            // A new name typed in code page 437 is made under its UTF-8 form.
            names.push_back(hostFromOem(e));
            lastExists = false;
            break;
        }
        if (!last && !isDirectory(dir + (dir == "/" ? "" : "/") + host)) return fail(kPathNotFound);
        names.push_back(host);
    }
    out.drive = drive;
    out.names = std::move(names);
    out.lastExists = lastExists;
    return true;
}

std::string hostOf(const Resolved& r) {
    const Drive& d = state().drives[r.drive];
    return joinHost(d.root, r.names, r.names.size());
}

// The DOS form of a resolved path below its drive: "\HOME\USER" ("\" at the root).
std::string dosDirectory(const Resolved& r) {
    const Drive& d = state().drives[r.drive];
    std::string out;
    for (std::size_t i = 0; i < r.names.size(); ++i) {
        bool existing = i + 1 < r.names.size() || r.lastExists;
        std::string dir = joinHost(d.root, r.names, i);
        out += "\\" + (existing ? dosNameOf(dir, r.names[i]) : upperCase(r.names[i]));
    }
    return out.empty() ? "\\" : out;
}

// A name the program may create: no wildcards, separators or device
// characters.
bool creatableName(const std::string& name) {
    if (name.empty() || name == "." || name == "..") return false;
    for (char ch : name) {
        auto c = static_cast<unsigned char>(ch);
        if (c < 0x20 || std::string("*?<>|\":").find(char(c)) != std::string::npos) return false;
    }
    return true;
}

Error errorFromHost(int e) {
    switch (e) {
    case ENOENT:
        return kFileNotFound;
    case ENOTDIR:
        return kPathNotFound;
    case EMFILE:
    case ENFILE:
        return kTooManyOpenFiles;
    case EXDEV:
        return kNotSameDevice;
    default:
        return kAccessDenied;
    }
}

// A failed host call: DOS's code and the finer reason.
bool failHost(int e) {
    fail(errorFromHost(e));
    state().failure = failureFromHost(e);
    return false;
}

int descriptor(Handle h) {
    auto& files = state().files;
    auto it = files.find(h);
    return it == files.end() ? -1 : it->second;
}

void packTime(std::time_t t, u16& time, u16& date, u32& seconds) {
    std::tm local{};
    ::localtime_r(&t, &local);
    int year = local.tm_year + 1900;
    if (year < 1980) {
        time = 0;
        date = (1 << 5) | 1; // 1980-01-01
        seconds = 0;
        return;
    }
    if (year > 2107) {
        time = u16((23 << 11) | (59 << 5) | 29);
        date = u16((127 << 9) | (12 << 5) | 31);
        seconds = 0xFFFFFFFFu;
        return;
    }
    time = u16((local.tm_hour << 11) | (local.tm_min << 5) | (local.tm_sec / 2));
    date = u16(((year - 1980) << 9) | ((local.tm_mon + 1) << 5) | local.tm_mday);
    // Local wall-clock seconds, so the count agrees with the packed fields.
    i64 wall = i64(::timegm(&local)) - kDosEpoch;
    seconds = wall < 0 ? 0 : wall > i64(0xFFFFFFFFu) ? 0xFFFFFFFFu : u32(wall);
}

u8 attributesOf(const std::string& hostName, const std::string& fullHost, const struct stat& st) {
    u8 a = 0;
    if (S_ISDIR(st.st_mode))
        a |= kDirectory;
    else
        a |= kArchive;
    if (!hostName.empty() && hostName[0] == '.' && hostName != "." && hostName != "..")
        a |= kHidden;
    // Read-only: nobody may write it, or we may not.
    if ((st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0 || ::access(fullHost.c_str(), W_OK) != 0)
        a |= kReadOnly;
    return a;
}

void fillEntry(FindData& f, const std::string& dosName, const std::string& hostName, u8 attributes,
               const struct stat& st) {
    std::snprintf(f.name, sizeof f.name, "%s", dosName.c_str());
    f.longName = oemFromHost(hostName);
    f.attributes = attributes;
    f.size = S_ISDIR(st.st_mode) ? 0 : st.st_size > i64(0xFFFFFFFF) ? 0xFFFFFFFFu : u32(st.st_size);
    packTime(st.st_mtime, f.time, f.date, f.modified);
}

bool takeNext(FindData& data) {
    auto& searches = state().searches;
    auto it = searches.find(data.search);
    if (it == searches.end()) return fail(kNoMoreFiles);
    Search& s = it->second;
    if (s.next >= s.entries.size()) {
        searches.erase(it);
        data.search = -1;
        return fail(kNoMoreFiles);
    }
    int id = data.search;
    data = s.entries[s.next++];
    data.search = id;
    return true;
}

} // namespace

Error lastError() {
    return state().error;
}
Failure lastFailure() {
    return state().failure;
}
void injectCreateError(int hostError) {
    state().createFault = hostError;
}
void injectWriteError(int hostError) {
    state().writeFault = hostError;
}

bool mountDrive(int drive, const std::string& hostRoot) {
    initialise();
    if (drive < 0 || drive >= kDriveCount || !isDirectory(hostRoot)) return fail(kInvalidDrive);
    Drive& d = state().drives[drive];
    d.present = true;
    d.root = hostRoot;
    while (d.root.size() > 1 && d.root.back() == '/')
        d.root.pop_back();
    if (d.root == "/") d.root.clear();
    d.cwd.clear();
    return true;
}

bool unmountDrive(int drive) {
    initialise();
    if (drive == kDriveC || !driveExists(drive)) return fail(kInvalidDrive);
    State& s = state();
    s.drives[drive] = Drive{};
    if (s.current == drive) s.current = kDriveC;
    return true;
}

bool driveExists(int drive) {
    initialise();
    return drive >= 0 && drive < kDriveCount && state().drives[drive].present;
}

// ---- files -------------------------------------------------------------------

Handle open(const std::string& path, OpenMode mode) {
    yieldFile();
    state().failure = Failure::None;
    Resolved r;
    if (!resolve(path, r, mode == OpenMode::Create)) return kInvalidHandle;
    if (r.names.empty()) return fail(kAccessDenied), kInvalidHandle; // the root itself
    State& s = state();
    if (int(s.files.size()) >= kMaxHandles) return fail(kTooManyOpenFiles), kInvalidHandle;
    std::string host = hostOf(r);
    if (!r.lastExists && !creatableName(r.names.back())) return fail(kAccessDenied), kInvalidHandle;
    struct stat st {};
    if (statHost(host, st) && !S_ISREG(st.st_mode)) {
        // Directories, devices and pipes are no files to DOS; a pipe would
        // also block the program.
        return fail(kAccessDenied), kInvalidHandle;
    }
    int flags = O_CLOEXEC;
    switch (mode) {
    case OpenMode::Read:
        flags |= O_RDONLY;
        break;
    case OpenMode::ReadWrite:
        flags |= O_RDWR;
        break;
    case OpenMode::Create:
        flags |= O_RDWR | O_CREAT | O_TRUNC;
        break;
    }
    if (mode == OpenMode::Create) forgetListings();
    int fd = -1;
    if (mode == OpenMode::Create && s.createFault)
        errno = s.createFault;
    else
        fd = ::open(host.c_str(), flags, 0666);
    if (fd < 0) return failHost(errno), kInvalidHandle;
    Handle h = kFirstHandle;
    while (s.files.count(h))
        ++h;
    s.files[h] = fd;
    s.error = kNoError;
    return h;
}

bool close(Handle h) {
    yieldFile();
    auto& files = state().files;
    auto it = files.find(h);
    if (it == files.end()) return fail(kBadHandle);
    int rc = ::close(it->second);
    files.erase(it);
    if (rc != 0) return fail(errorFromHost(errno));
    return true;
}

i32 read(Handle h, void* buffer, u32 count) {
    yieldFile();
    int fd = descriptor(h);
    if (fd < 0) return fail(kBadHandle), -1;
    if (count > u32(INT32_MAX)) count = u32(INT32_MAX);
    auto* p = static_cast<u8*>(buffer);
    u32 done = 0;
    while (done < count) {
        ssize_t n = hostRead(fd, p + done, count - done);
        if (n < 0) {
            if (errno == EINTR) continue;
            return fail(errorFromHost(errno)), -1;
        }
        if (n == 0) break;
        done += u32(n);
    }
    return i32(done);
}

i32 write(Handle h, const void* buffer, u32 count) {
    yieldFile();
    state().failure = Failure::None;
    int fd = descriptor(h);
    if (fd < 0) return fail(kBadHandle), -1;
    if (count > u32(INT32_MAX)) count = u32(INT32_MAX);
    const auto* p = static_cast<const u8*>(buffer);
    u32 done = 0;
    while (done < count) {
        ssize_t n = -1;
        if (state().writeFault)
            errno = state().writeFault;
        else
            n = hostWrite(fd, p + done, count - done);
        if (n < 0) {
            if (errno == EINTR) continue;
            if (done > 0) { // the disk filled up: report what was written
                state().failure = failureFromHost(errno);
                break;
            }
            return failHost(errno), -1;
        }
        done += u32(n);
    }
    return i32(done);
}

i32 seek(Handle h, i32 offset, int whence) {
    yieldFile();
    int fd = descriptor(h);
    if (fd < 0) return fail(kBadHandle), -1;
    int how = whence == 0 ? SEEK_SET : whence == 1 ? SEEK_CUR : whence == 2 ? SEEK_END : -1;
    if (how < 0) return fail(kInvalidFunction), -1;
    off_t base = 0;
    if (how == SEEK_CUR) base = ::lseek(fd, 0, SEEK_CUR);
    if (how == SEEK_END) {
        struct stat st {};
        if (::fstat(fd, &st) != 0) return fail(errorFromHost(errno)), -1;
        base = st.st_size;
    }
    i64 target = i64(base) + offset;
    if (target < 0 || target > INT32_MAX) return fail(kInvalidFunction), -1;
    if (::lseek(fd, off_t(target), SEEK_SET) < 0) return fail(errorFromHost(errno)), -1;
    return i32(target);
}

i32 tell(Handle h) {
    yieldFile();
    int fd = descriptor(h);
    if (fd < 0) return fail(kBadHandle), -1;
    off_t p = ::lseek(fd, 0, SEEK_CUR);
    if (p < 0 || p > INT32_MAX) return fail(kInvalidFunction), -1;
    return i32(p);
}

i32 fileLength(Handle h) {
    yieldFile();
    int fd = descriptor(h);
    if (fd < 0) return fail(kBadHandle), -1;
    struct stat st {};
    if (::fstat(fd, &st) != 0) return fail(errorFromHost(errno)), -1;
    return st.st_size > INT32_MAX ? INT32_MAX : i32(st.st_size);
}

// ---- names in directories ------------------------------------------------------

bool remove(const std::string& path) {
    yieldFile();
    Resolved r;
    if (!resolve(path, r, false)) return false;
    std::string host = hostOf(r);
    if (r.names.empty() || isDirectory(host)) return fail(kAccessDenied);
    forgetListings();
    if (::unlink(host.c_str()) != 0) return fail(errorFromHost(errno));
    return true;
}

namespace {

// Renames `from` to `to` on the same drive. Without `replace`, as DOS does,
// never over an existing name (the safety copy relies on that: it deletes
// the old copy first), except the file's own name in another case. With it,
// over an existing regular file in one step.
bool moveName(const std::string& from, const std::string& to, bool replace) {
    yieldFile();
    Resolved a, b;
    if (!resolve(from, a, false)) return false;
    if (!resolve(to, b, true)) return fail(kPathNotFound);
    if (a.names.empty() || b.names.empty()) return fail(kAccessDenied);
    if (a.drive != b.drive) return fail(kNotSameDevice);
    std::string src = hostOf(a), dst = hostOf(b);
    if (b.lastExists && replace) {
        struct stat st {};
        if (::stat(dst.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return fail(kAccessDenied);
    } else if (b.lastExists) {
        if (src != dst) return fail(kAccessDenied);
        // Same file: the new name is the one typed.
        std::string typed = to.substr(to.find_last_of("\\/:") + 1);
        if (typed.empty() || typed == "." || typed == "..") return fail(kAccessDenied);
        b.names.back() = typed;
        dst = hostOf(b);
    }
    if (!b.lastExists && !creatableName(b.names.back())) return fail(kAccessDenied);
    forgetListings();
    if (::rename(src.c_str(), dst.c_str()) != 0) return fail(errorFromHost(errno));
    return true;
}

} // namespace

bool rename(const std::string& from, const std::string& to) {
    return moveName(from, to, false);
}

// Readers see either the old file or the new one, never a partial one.
bool replaceFile(const std::string& from, const std::string& to) {
    return moveName(from, to, true);
}

bool makeDirectory(const std::string& path) {
    yieldFile();
    Resolved r;
    if (!resolve(path, r, true)) return fail(kPathNotFound);
    if (r.lastExists || r.names.empty() || !creatableName(r.names.back()))
        return fail(kAccessDenied);
    forgetListings();
    if (::mkdir(hostOf(r).c_str(), 0777) != 0) return fail(errorFromHost(errno));
    return true;
}

bool removeDirectory(const std::string& path) {
    yieldFile();
    Resolved r;
    if (!resolve(path, r, false)) return fail(kPathNotFound);
    std::string host = hostOf(r);
    if (!isDirectory(host)) return fail(kPathNotFound);
    if (r.names.empty()) return fail(kAccessDenied);
    // DOS refuses to remove the current directory of any drive (or one above it).
    for (const Drive& d : state().drives) {
        if (!d.present) continue;
        std::string cwd = joinHost(d.root, d.cwd, d.cwd.size());
        if (cwd == host || cwd.rfind(host + "/", 0) == 0) return fail(kCurrentDirectory);
    }
    forgetListings();
    if (::rmdir(host.c_str()) != 0)
        return fail(errno == ENOTEMPTY || errno == EEXIST ? kAccessDenied : errorFromHost(errno));
    return true;
}

bool exists(const std::string& path) {
    yieldFile();
    Resolved r;
    Error saved = state().error;
    bool ok = resolve(path, r, false);
    state().error = saved;
    return ok;
}

// ---- find first / next -----------------------------------------------------------

bool findFirst(const std::string& mask, u8 attributes, FindData& data) {
    yieldFile();
    initialise();
    State& s = state();
    // A search left unfinished is simply abandoned, as with a reused DTA;
    // copies of an entry may still be stepping through it.
    data.search = -1;
    // Split the mask into its directory and its last element.
    auto cut = mask.find_last_of("\\/:");
    std::string dirPart = cut == std::string::npos ? std::string() : mask.substr(0, cut + 1);
    std::string pattern = cut == std::string::npos ? mask : mask.substr(cut + 1);
    if (pattern.empty()) pattern = "*.*";
    Resolved r;
    if (dirPart.empty()) {
        if (!resolve(".", r, false)) return false;
    } else {
        std::string dir = dirPart;
        // "C:" and "C:\" name a drive's current directory and its root.
        if (dir.size() > 1 && (dir.back() == '\\' || dir.back() == '/') &&
            dir[dir.size() - 2] != ':')
            dir.pop_back();
        if (dir.size() == 2 && dir[1] == ':') dir += ".";
        if (!resolve(dir, r, false)) return fail(kPathNotFound);
    }
    std::string dirHost = hostOf(r);
    if (!isDirectory(dirHost)) return fail(kPathNotFound);

    // Asked for the volume label alone, DOS lists nothing else; the host
    // has no labels.
    if (attributes == kVolumeLabel) return fail(kNoMoreFiles);

    Search search;
    auto accept = [&](u8 attr) {
        // Hidden, system and directory entries only when asked for; the
        // other bits never exclude an entry.
        u8 special = attr & (kHidden | kSystem | kDirectory);
        return (special & ~attributes) == 0;
    };
    bool wild = hasWildcards(pattern);
    if (!r.names.empty() && (attributes & kDirectory)) {
        for (const char* dot : {".", ".."}) {
            if (!wildcardMatch(pattern, dot)) continue;
            struct stat st {};
            std::string target = std::string(dot) == "." ? dirHost
                                                         : joinHost(state().drives[r.drive].root,
                                                                    r.names, r.names.size() - 1);
            if (!statHost(target, st)) continue;
            FindData f;
            fillEntry(f, dot, dot, kDirectory, st);
            search.entries.push_back(f);
        }
    }
    std::string base = dirHost == "/" ? "" : dirHost;
    auto listing = namedListing(dirHost);
    for (const NamedEntry& e : listing->entries) {
        bool match = wild ? wildcardMatch(pattern, e.dos)
                          : (e.dos == upperCase(pattern) || equalNoCase(e.host, pattern) ||
                             e.host == pattern);
        if (!match) continue;
        std::string full = base + "/" + e.host;
        struct stat st {};
        if (!statHost(full, st)) continue; // a dangling link
        if (!S_ISDIR(st.st_mode) && !S_ISREG(st.st_mode)) continue;
        u8 attr = attributesOf(e.host, full, st);
        if (!accept(attr)) continue;
        FindData f;
        fillEntry(f, e.dos, e.host, attr, st);
        search.entries.push_back(f);
        if (search.entries.size() % 256 == 0) yieldFile(); // a large directory takes a while
    }
    if (search.entries.empty()) return fail(kNoMoreFiles);
    if (s.searches.size() >= kMaxSearches)
        s.searches.erase(s.searches.begin()); // abandoned searches
    int id = s.nextSearch++;
    if (s.nextSearch < 0) s.nextSearch = 1;
    s.searches[id] = std::move(search);
    data.search = id;
    return takeNext(data);
}

bool findNext(FindData& data) {
    yieldFile();
    return takeNext(data);
}

void findClose(FindData& data) {
    if (data.search >= 0) state().searches.erase(data.search);
    data.search = -1;
}

// ---- drives and directories ------------------------------------------------------------

int currentDrive() {
    initialise();
    return state().current;
}

bool setCurrentDrive(int drive) {
    if (!driveExists(drive)) return fail(kInvalidDrive);
    state().current = drive;
    return true;
}

std::string currentDirectory(int drive) {
    initialise();
    if (!driveExists(drive)) return "";
    Resolved r;
    r.drive = drive;
    r.names = state().drives[drive].cwd;
    r.lastExists = true;
    return dosDirectory(r);
}

bool changeDirectory(const std::string& path) {
    yieldFile();
    Resolved r;
    if (!resolve(path, r, false)) return fail(kPathNotFound);
    if (!isDirectory(hostOf(r))) return fail(kPathNotFound);
    Drive& d = state().drives[r.drive];
    Resolved probe = r;
    probe.lastExists = true;
    if (dosDirectory(probe).size() > kMaxDosPath) return fail(kPathNotFound);
    d.cwd = r.names;
    return true;
}

std::string fullPath(const std::string& path) {
    Resolved r;
    if (!resolve(path, r, true)) return "";
    return std::string(1, char('A' + r.drive)) + ":" + dosDirectory(r);
}

bool longNamesOffered() {
    initialise();
    return state().longNames;
}

void setLongNamesOffered(bool on) {
    initialise();
    state().longNames = on;
}

std::string longPath(const std::string& path) {
    Resolved r;
    if (!resolve(path, r, true)) return "";
    std::string out(1, char('A' + r.drive));
    out += ":";
    for (const std::string& name : r.names)
        out += "\\" + oemFromHost(name);
    return r.names.empty() ? out + "\\" : out;
}

std::string hostPath(const std::string& path) {
    Resolved r;
    if (!resolve(path, r, true)) return "";
    return hostOf(r);
}

// ---- environment and shell ---------------------------------------------------------

const char* getEnv(const std::string& name) {
    if (const char* v = std::getenv(name.c_str())) return v;
    auto& defaults = state().defaults;
    auto it = defaults.find(name);
    return it == defaults.end() ? nullptr : it->second.c_str();
}

void setEnv(const std::string& name, const std::string& value) {
    state().defaults[name] = value;
}

std::vector<std::string> environment() {
    std::vector<std::string> env;
    for (char** e = environ; e && *e; ++e)
        env.emplace_back(*e);
    for (const auto& [name, value] : state().defaults)
        if (!std::getenv(name.c_str())) env.push_back(name + "=" + value);
    return env;
}

int runShell(const std::string& arguments) {
    std::string shell;
    if (const char* c = getEnv("COMSPEC"); c && *c) {
        shell = c;
        // A DOS path ("C:\BIN\BASH") names the host program it resolves to.
        if (shell[0] != '/' && shell.find_first_of(":\\") != std::string::npos)
            shell = hostPath(shell);
        if (shell.empty()) return -1;
    } else if (const char* sh = std::getenv("SHELL"); sh && *sh)
        shell = sh;
    else
        shell = "/bin/sh";
    // The arguments become separate words; no shell ever parses them.
    std::vector<std::string> words{shell};
    std::string cur;
    for (char c : arguments) {
        if (c == ' ' || c == '\t') {
            if (!cur.empty()) words.push_back(cur);
            cur.clear();
        } else {
            cur += c;
        }
    }
    if (!cur.empty()) words.push_back(cur);
    std::vector<char*> argv;
    for (std::string& w : words)
        argv.push_back(w.data());
    argv.push_back(nullptr);

    // The child starts in the DOS current directory.
    std::string cwd = hostPath(".");
    char saved[PATH_MAX];
    bool haveSaved = ::getcwd(saved, sizeof saved) != nullptr;
    bool moved = !cwd.empty() && ::chdir(cwd.c_str()) == 0;
    // The child sees the DOS environment: the host's plus the defaults.
    std::vector<std::string> env = environment();
    std::vector<char*> envp;
    for (std::string& e : env)
        envp.push_back(e.data());
    envp.push_back(nullptr);
    // Writes past the file-size limit fail here instead of ending the
    // program; the shell and what it runs get the signal's usual action.
    posix_spawnattr_t attributes;
    ::posix_spawnattr_init(&attributes);
    sigset_t defaults;
    sigemptyset(&defaults);
    sigaddset(&defaults, SIGXFSZ);
    ::posix_spawnattr_setsigdefault(&attributes, &defaults);
    ::posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF);
    pid_t pid = 0;
    int rc = ::posix_spawnp(&pid, shell.c_str(), nullptr, &attributes, argv.data(), envp.data());
    ::posix_spawnattr_destroy(&attributes);
    if (moved && haveSaved && ::chdir(saved) != 0) {
        // The host directory went away; DOS paths never depend on it.
    }
    if (rc != 0) return -1;
    int status = 0;
    {
        Machine* m = Machine::current();
        if (m) m->releaseCpu();
        while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
        if (m) m->acquireCpu();
    }
    if (WIFEXITED(status)) return WEXITSTATUS(status);
    return -1;
}

} // namespace pc::dos
