// A new file that appears under its name only when it is complete. Where the
// file system can make one, the data goes into an unnamed file (O_TMPFILE),
// linked to its name at the end: a process killed on the way leaves nothing
// behind. Elsewhere it goes into a temporary beside the name, which every
// path out of this class that the program still runs removes.
#pragma once

#include <string>
#include <sys/types.h>

namespace host {

// Writes past the process's file-size limit then fail with EFBIG, as any
// other write error, instead of killing the process with SIGXFSZ.
void failWritesPastSizeLimit();
// What a failed write's errno says ("file too large" for EFBIG).
std::string writeErrorText(int code);

class NewFile {
  public:
    NewFile() = default;
    ~NewFile() { abandon(); }
    NewFile(const NewFile&) = delete;
    NewFile& operator=(const NewFile&) = delete;

    // Opens a new file for writing (O_CLOEXEC) that is to take the name
    // `path`, replacing what is there, once committed; the descriptor stays
    // the caller's to write and close after commit() or abandon(). -1 with
    // errno set on failure.
    int create(const std::string& path, mode_t mode);
    // The data is in a file with no name until commit().
    bool unnamed() const { return unnamed_; }
    // A name by which another opener reaches the file while it is made.
    std::string reachableName() const;
    // Gives the complete file its name. False with errno set when it cannot.
    bool commit();
    // Drops the unfinished file.
    void abandon();

  private:
    std::string path_;
    std::string temporary_; // the named temporary where no unnamed file could be made
    int fd_ = -1;
    bool unnamed_ = false;
};

} // namespace host
