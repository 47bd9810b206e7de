// DOS file, directory and process services as the C library of a DOS
// extender offers them, answered from the host file system.
//
// Paths are DOS paths: "C:\SONGS\TUNE.MOD", "TUNE.MOD", "..\X.XM". Drive C:
// is the host's root; the program starts in the host's working directory.
// Names resolve case-insensitively; host names that do not fit 8.3 are listed
// under stable aliases ("DREAMF~1.MOD") and both forms open. Host paths given
// as typed ("/home/user/x.mod") are accepted too.
//
// Every call yields the CPU (Yield::File) so interrupts keep running.
//
// Host errors never raise a DOS critical error: calls fail with the codes
// below. The program's critical-error (INT 24h) and Ctrl-Break (INT 23h)
// handlers are installed with pc::setVector and stay as installed.
#pragma once

#include "pc/Types.h"

#include <string>
#include <vector>

namespace pc::dos {

using Handle = int;
constexpr Handle kInvalidHandle = -1;

enum class OpenMode {
    Read,      // existing file, read only
    ReadWrite, // existing file, read and write
    Create,    // create or truncate, write (and read)
};

// Error of the last failed call, in DOS's codes.
enum Error : int {
    kNoError = 0,
    kInvalidFunction = 1, // also a seek before the start of a file
    kFileNotFound = 2,
    kPathNotFound = 3,
    kTooManyOpenFiles = 4,
    kAccessDenied = 5,
    kBadHandle = 6, // "invalid handle" (kInvalidHandle is the handle value)
    kInvalidDrive = 15,
    kCurrentDirectory = 16,
    kNotSameDevice = 17,
    kNoMoreFiles = 18,
    kFileExists = 80,
};
Error lastError();

// Why the last failed call failed, in finer terms than DOS's codes (which
// call most of these "access denied"), for the program's messages.
enum class Failure { None, NoSuchFolder, ReadOnly, DiskFull, TooLarge, NotAllowed, Other };
Failure lastFailure();
// Tests: every host call that creates a file, or that writes to one, fails
// as the host's would with this errno value, until it is set back to 0.
void injectCreateError(int hostError);
void injectWriteError(int hostError);

Handle open(const std::string& path, OpenMode mode);
bool close(Handle h);
// Bytes transferred, or -1 on an error.
i32 read(Handle h, void* buffer, u32 count);
i32 write(Handle h, const void* buffer, u32 count);
// whence: 0 from start, 1 from the current position, 2 from the end.
// Returns the new position, or -1.
i32 seek(Handle h, i32 offset, int whence);
i32 tell(Handle h);
i32 fileLength(Handle h);

bool remove(const std::string& path);
// Moves a file or directory within one drive; never replaces an existing
// name (kAccessDenied), except the same file renamed in another case.
bool rename(const std::string& from, const std::string& to);
// Replaces `to` (a regular file, or no file) by `from` in one step.
bool replaceFile(const std::string& from, const std::string& to);
bool makeDirectory(const std::string& path);
bool removeDirectory(const std::string& path);
bool exists(const std::string& path);

// File attributes of find first/next.
constexpr u8 kReadOnly = 0x01;
constexpr u8 kHidden = 0x02;
constexpr u8 kSystem = 0x04;
constexpr u8 kVolumeLabel = 0x08;
constexpr u8 kDirectory = 0x10;
constexpr u8 kArchive = 0x20;

struct FindData {
    char name[13] = {}; // 8.3 name as DOS lists it (upper case, alias if needed)
    u8 attributes = 0;
    u32 size = 0;
    u16 time = 0; // DOS packed time and date of the last change
    u16 date = 0;
    u32 modified = 0;     // the same moment as seconds since 1980 (for caches)
    std::string longName; // the entry's own host name, in code page 437 where it holds it
                          // ("." and ".." as they are)
    int search = -1;      // internal: the search this entry belongs to
};
// mask: a path whose last element may hold * and ? ("C:\SONGS\*.MOD").
// Directories, hidden and system files are listed only when asked for by
// attributes, as DOS does. "." and ".." are listed in sub-directories.
bool findFirst(const std::string& mask, u8 attributes, FindData& data);
bool findNext(FindData& data);
// Ends a search early (findNext ends it by itself when nothing is left).
void findClose(FindData& data);

// The long-file-name functions of late DOS versions (INT 21h AX=71xxh) are
// answered unless the host setting ZK_LFN=0 turns them off; programs then
// show and accept the host's own names.
bool longNamesOffered();
void setLongNamesOffered(bool on);
// The long form of a path: every element under its host name, in code page
// 437 where it holds it ("C:\home\user\Songs\Area 1 long.mod"); the last
// element may be missing (it is kept as given). "" when the path does not
// resolve. Host names shown in code page 437 are accepted by every call.
std::string longPath(const std::string& path);

// Drives are numbered 0 = A:, 2 = C:. C: is always there; others exist when
// mounted on a host directory (the host setting ZK_DRIVE_A=/dir mounts A:).
int currentDrive();
bool driveExists(int drive);
bool mountDrive(int drive, const std::string& hostRoot);
// Takes a drive away again (not C:); its current directory is forgotten.
bool unmountDrive(int drive);
bool setCurrentDrive(int drive);
// Current directory of a drive without the drive letter, "\HOME\USER".
std::string currentDirectory(int drive);
// "D:\X" changes D:'s directory, not the current drive. A current
// directory holds at most 125 characters ("\...", so that it fits a
// 128-byte buffer with its drive); deeper ones are refused.
bool changeDirectory(const std::string& path);
// "C:\HOME\USER\SONGS\TUNE.MOD" for any path the calls above accept.
std::string fullPath(const std::string& path);
// Host path for a DOS path (for host-side tools and tests), "" if none.
std::string hostPath(const std::string& path);

// The C library's path splitting and building: "C:\SONGS\TUNE.MOD" is
// drive "C:", directory "\SONGS\" (with its last backslash), name "TUNE"
// and extension ".MOD" (with its dot). Any part may be empty.
struct PathParts {
    std::string drive;
    std::string directory;
    std::string name;
    std::string extension;
};
PathParts splitPath(const std::string& path);
// The reverse; adds the backslash after a directory and the dot before an
// extension when they are missing.
std::string makePath(const PathParts& parts);

// Environment: the host's, plus the card defaults set at start. setEnv gives
// such a default: the host's own value of the name, when it has one, wins.
const char* getEnv(const std::string& name);
void setEnv(const std::string& name, const std::string& value);
// Every string of the environment, "NAME=value", as a program walking its
// environment block sees them: the host's in its order, then the defaults
// the host does not give.
std::vector<std::string> environment();

// Runs the command interpreter named by COMSPEC (else the host's $SHELL, else
// /bin/sh) in the DOS current directory and waits for it; the arguments are
// split at blanks into words that no shell parses. Returns the exit code, or
// -1 when it cannot be run.
int runShell(const std::string& arguments);

} // namespace pc::dos
