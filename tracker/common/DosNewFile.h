// A file written through DOS under a temporary name beside its target, that
// takes the target's place only when it is complete: a failed write keeps
// the file that was there and leaves no partial one.
#pragma once

#include "pc/Dos.h"

#include <string>

namespace zk {

// A name for a new file in `folder` ("C:\SONGS\" or ""), not yet taken.
std::string temporaryNameIn(const std::string& folder);

class DosNewFile {
  public:
    // Made in `folder` ("C:\SONGS\" or ""), to become `target`.
    DosNewFile(std::string target, const std::string& folder);
    ~DosNewFile() { abandon(); }
    DosNewFile(const DosNewFile&) = delete;
    DosNewFile& operator=(const DosNewFile&) = delete;

    // kInvalidHandle when the file could not be made (the DOS's reason kept).
    pc::dos::Handle handle() const { return handle_; }
    bool isOpen() const { return handle_ != pc::dos::kInvalidHandle; }
    // Closes the file and gives it the target's name; false, and the file
    // dropped, when either fails.
    bool commit();
    // Closes and drops the unfinished file.
    void abandon();

  private:
    std::string target_;
    std::string temporary_;
    pc::dos::Handle handle_ = pc::dos::kInvalidHandle;
};

} // namespace zk
