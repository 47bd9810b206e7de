#include "tracker/song/ModuleWriting.h"

#include "sound/ZkmFormat.h"
#include "sound/formats/FileError.h"
#include "sound/formats/ModFormat.h"
#include "sound/formats/XmFormat.h"
#include "tracker/common/AppState.h"
#include "tracker/common/DosNewFile.h"

#include <cstdio>
#include <set>

namespace zk {

namespace dos = pc::dos;

namespace {

constexpr const char* kBackupName = "backup.zkm";

// The safety copies this program left after a failed save. Any other
// "backup.zkm" may hold another song and is never touched.
std::set<std::string>& ownBackups() {
    return app().ownBackups;
}

// Copies a file byte for byte; false (and no copy) when anything fails.
// The copy is made under a temporary name in `folder` and takes its name
// whole, so that no partial copy is ever found under it.
bool copyFile(const std::string& from, const std::string& to, const std::string& folder) {
    dos::Handle in = dos::open(from, dos::OpenMode::Read);
    if (in == dos::kInvalidHandle) return false;
    DosNewFile out(to, folder);
    bool ok = out.isOpen();
    char* buffer = app().copyBuffer;
    while (ok) {
        pc::i32 n = dos::read(in, buffer, sizeof app().copyBuffer);
        if (n <= 0) {
            ok = n == 0;
            break;
        }
        ok = dos::write(out.handle(), buffer, kvb::u32(n)) == n;
    }
    dos::close(in);
    return ok && out.commit();
}

} // namespace

std::string songFilePath(const std::string& path) {
    std::string full = dos::longNamesOffered() ? dos::longPath(path) : dos::fullPath(path);
    return full.empty() ? path : full;
}

bool floppyPath(const std::string& fullPath) {
    char drive = fullPath.empty() ? 0 : fullPath[0];
    return fullPath.size() >= 2 && fullPath[1] == ':' &&
           (drive == 'A' || drive == 'B' || drive == 'a' || drive == 'b');
}

kvb::u8 writeModuleTo(dos::Handle file, kvb::u8 format, const kvb::Module& module) {
    kvb::FileError = kvb::kFileOk;
    // The XM writer takes the module as changeable but only reads it.
    if (format == kFormatXm) return kvb::writeXmModule(file, const_cast<kvb::Module&>(module));
    if (format == kFormatMod) return kvb::writeModModule(file, module);
    return kvb::writeZkmModule(file, module);
}

SaveOutcome writeModuleFile(const std::string& target, kvb::u8 format, const kvb::Module& module,
                            bool safetyCopy) {
    dos::PathParts parts = dos::splitPath(target);
    std::string folder = parts.drive + parts.directory;
    // The safety copy sits beside the file; one already there belongs to
    // another save and is left alone.
    std::string backup = songFilePath(folder + kBackupName);
    bool backupFree = !dos::exists(backup) || ownBackups().count(backup) != 0;
    bool backedUp =
        safetyCopy && dos::exists(target) && backupFree && copyFile(target, backup, folder);
    if (backedUp) ownBackups().insert(backup);
    auto dropBackup = [&] {
        dos::remove(backup);
        ownBackups().erase(backup);
    };

    DosNewFile file(target, folder);
    if (!file.isOpen()) {
        if (backedUp) dropBackup();
        kvb::FileError = kvb::kCannotWrite;
        return SaveOutcome::CannotCreate;
    }
    kvb::u8 result = writeModuleTo(file.handle(), format, module);
    // The previous file gives way only to a complete new one.
    if (result == kvb::kFileOk && !file.commit()) result = kvb::kCannotWrite;
    kvb::FileError = result;
    if (result != kvb::kFileOk) {
        file.abandon();
        return SaveOutcome::Failed;
    }
    if (backedUp) dropBackup();
    return SaveOutcome::Saved;
}

} // namespace zk
