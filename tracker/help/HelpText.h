// The manual in memory, as the help viewer shows it: every CR and LF made a
// zero, and where each line starts.
#pragma once

#include "gui/Types.h"

#include <string>
#include <string_view>
#include <vector>

namespace zk {

// A manual is a few tens of kilobytes; a file far beyond that is not one.
constexpr gui::i32 kLargestHelpFile = 16 * 1024 * 1024;

class HelpText {
  public:
    // False when the file cannot be opened; a file that does not fit in
    // memory leaves the text empty.
    bool read(const std::string& path);
    gui::i32 lineCount() const { return gui::i32(starts_.size()); }
    // The line (from 0) without its line end; empty beyond the last.
    std::string_view line(gui::i32 index) const;

  private:
    std::vector<char> bytes_;
    std::vector<gui::u32> starts_;
};

} // namespace zk
