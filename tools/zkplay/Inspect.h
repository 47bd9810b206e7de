// --info and --convert.
#pragma once

#include "Options.h"
#include "sound/Module.h"

#include <string>

namespace zkplay {

// `key: value` lines about the module, or a JSON object (which also echoes
// the playing settings of `options`); `first` is false for the second and
// later files of one call.
void printInfo(const std::string& file, const kvb::Module& module, kvb::u8 format, bool json,
               bool first, const Options& options = Options{});
// Opens and closes the list of objects of several files' JSON.
void beginJsonList(std::size_t files);
void endJsonList(std::size_t files);
// Saves through the writer that OUT's extension names, telling what the
// format cannot hold; 0 done, 1 failed.
int convertModule(const Options& options, const std::string& file, kvb::Module& module);
// "m:ss.mmm", or "h:mm:ss.mmm" from an hour on.
std::string clockText(double seconds);

} // namespace zkplay
