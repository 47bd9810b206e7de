// --info and --convert.
#pragma once

#include "Options.h"
#include "sound/Module.h"
#include "sound/SongLength.h"

namespace zkplay {

// `key: value` lines about the module.
void printInfo(const kvb::Module& module, kvb::u8 format, const kvb::SongLength& length);
// Saves through the writer that OUT's extension names; 0 done, 1 failed.
int convertModule(kvb::Module& module, const std::string& out);

} // namespace zkplay
