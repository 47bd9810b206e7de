/*
 * Writes a new file under a temporary name and lets it replace the target only in commit, so the
 * target is not touched while data is still being written.
 */
#include "tracker/song/DosNewFile.h"

#include "tracker/song/ModuleWriting.h"

#include <utility>

namespace zk {

namespace dos = pc::dos;

DosNewFile::DosNewFile(std::string target, const std::string& folder)
    : target_(std::move(target)), temporary_(temporaryNameIn(folder)) {
    if (!temporary_.empty()) handle_ = dos::open(temporary_, dos::OpenMode::Create);
    // Nothing to remove, and the reason the DOS gave stays to be shown.
    if (handle_ == dos::kInvalidHandle) temporary_.clear();
}

bool DosNewFile::commit() {
    if (handle_ == dos::kInvalidHandle) return false;
    bool closed = dos::close(handle_);
    handle_ = dos::kInvalidHandle;
    // A failed close may mean lost data, so the replacement is then skipped.
    bool ok = closed && dos::replaceFile(temporary_, target_);
    if (ok)
        temporary_.clear();
    else
        abandon();
    return ok;
}

void DosNewFile::abandon() {
    if (handle_ != dos::kInvalidHandle) dos::close(handle_);
    handle_ = dos::kInvalidHandle;
    if (!temporary_.empty()) dos::remove(temporary_);
    // With both members reset, a further call does nothing.
    temporary_.clear();
}

} // namespace zk
