// Writing a module file so that the file it replaces can never be lost: the
// writer fills a new file beside the target, which takes the target's place
// only when it is complete. Shared by the save command and the rescue copies.
#pragma once

#include "pc/Dos.h"
#include "sound/Module.h"

#include <string>

namespace zk {

// Format indexes of the module files (as the format tables number them).
constexpr kvb::u8 kFormatS3m = 1, kFormatXm = 2, kFormatZkm = 3, kFormatMod = 4;

// The full path by which the song file is kept: its own long names when the
// DOS offers them (aliases change when other files arrive), else the DOS
// full path; the path as given when it does not resolve.
std::string songFilePath(const std::string& path);
// The path lies on a floppy drive (A: or B:).
bool floppyPath(const std::string& fullPath);

// The writer of a format (2 XM, 3 ZKM, 4 MOD; others write ZKM): its
// FileError code.
kvb::u8 writeModuleTo(pc::dos::Handle file, kvb::u8 format, const kvb::Module& module);

enum class SaveOutcome { Saved, CannotCreate, Failed };
// Writes the module to `target`. With `safetyCopy` the previous file is
// also kept as "backup.zkm" in the target's folder while the save runs, and
// that copy is removed after success. Whatever fails, the previous file is
// as it was and no partial file remains; FileError tells why.
SaveOutcome writeModuleFile(const std::string& target, kvb::u8 format, const kvb::Module& module,
                            bool safetyCopy);

} // namespace zk
