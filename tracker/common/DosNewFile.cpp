/*
 * Writes a new file under an unused temporary name and swaps it in for the target on commit(). An
 * empty temporary_ means that nothing is left to remove, which lets the destructor call abandon()
 * after any outcome.
 */
#include "tracker/common/DosNewFile.h"

#include <cstdio>
#include <utility>

namespace zk {

namespace dos = pc::dos;

std::string temporaryNameIn(const std::string& folder) {
    for (int i = 0; i < 1000; ++i) {
        char name[16];
        std::snprintf(name, sizeof name, "ZKSAVE%02d.$$$", i % 100);
        // Both patterns fit DOS's 8.3 names: ZKSAVE00 to ZKSAVE99, then ZKS00100 to ZKS00999. If
        // all are taken the result is empty.
        if (i >= 100) std::snprintf(name, sizeof name, "ZKS%05d.$$$", i);
        std::string path = folder + name;
        if (!dos::exists(path)) return path;
    }
    return "";
}

DosNewFile::DosNewFile(std::string target, const std::string& folder)
    : target_(std::move(target)), temporary_(temporaryNameIn(folder)) {
    if (!temporary_.empty()) handle_ = dos::open(temporary_, dos::OpenMode::Create);
    // Nothing to remove, and the reason the DOS gave stays to be shown.
    if (handle_ == dos::kInvalidHandle) temporary_.clear();
}

bool DosNewFile::commit() {
    if (handle_ == dos::kInvalidHandle) return false;
    bool closed = dos::close(handle_);
    // Reset at once, so that abandon() does not close the handle a second time.
    handle_ = dos::kInvalidHandle;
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
    temporary_.clear();
}

} // namespace zk
